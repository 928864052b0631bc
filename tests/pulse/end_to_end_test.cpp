// The program's own routines on the private server: discovery with its
// report and voice preparation, and a slider release. (The loopback and
// half-duplex mode, end to end, are tests/wave/sound_systems_test.cpp's, on
// every sound system.) The window's timer runs for real here, as in the
// program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSlider>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/Form2.h"
#include "app/Module1.h"
#include "app/level_meter.h"
#include "app/startup.h"
#include "mixer/discovery.h"
#include "platform/backend_registry.h"
#include "platform/pulse/mixer_map.h"
#include "platform/pulse/pulse_backend.h"
#include "tests/pulse/server_witness.h"
#include "tests/support/program_window.h"
#include "tests/support/slider_thumb.h"

namespace pulse_test {
namespace {

using platform::pulse::ToServerVolume;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class PulseProgramTest : public testsupport::ProgramWindowTest {
 protected:
  void SetUp() override {
    if (std::getenv("PULSE_SERVER") == nullptr) {
      GTEST_SKIP() << "no private sound server: run `eval \"$(scripts/private-pulse.sh start)\"`";
    }
    RestoreServer();
  }

  // As the program starts: the back end connects to the server as it is
  // now, and the window is made.
  void StartProgram() {
    std::unique_ptr<platform::Backend> backend = platform::pulse::Connect();
    ASSERT_TRUE(backend) << "the server at PULSE_SERVER does not answer";
    showWindow(std::move(backend));
  }
};

TEST_F(PulseProgramTest, DiscoveryReportsTheServerAndPreparesItForVoice) {
  Pactl(std::string("set-sink-mute ") + kSpeakers + " 1");
  Pactl(std::string("set-default-source ") + kLineIn);
  StartProgram();

  ASSERT_EQ(InitializeMixer(), True);
  EXPECT_THAT(messages.texts(), IsEmpty());

  const std::string report = readProgramFile("mixerinfo.txt");
  EXPECT_THAT(report, HasSubstr("Number of destination lines: 2\r\n"));
  EXPECT_THAT(report, HasSubstr("Name: Speakers\r\n"));
  EXPECT_THAT(report, HasSubstr("Name: Line In\r\n")) << "the recording destination";
  EXPECT_THAT(report, HasSubstr("\r\nMic\r\n 0 \r\nMicrophone (Line In)\r\n 1 \r\n"))
      << "the recording source list as it was read: the input chosen is the one there";

  EXPECT_FALSE(SinkMuted()) << "the speakers were unmuted";
  EXPECT_EQ(DefaultSource(), kLineIn) << "the input the person chose stays chosen";

  EXPECT_EQ(Module1.HasInputMeter, True);
  EXPECT_EQ(Module1.HasOutputMeter, True);
  EXPECT_EQ(window->sldrOutVol->maximum(), 65535);
  EXPECT_EQ(window->sldrOutVol->value(), 65535) << "the sink's volume";
  EXPECT_EQ(window->ProgressBar1->maximum(), 32767);
}

// A point on the slider's track, left of its thumb.
QPoint LeftOfTheThumb(QSlider* slider) {
  const QRect thumb = testsupport::SliderThumb(slider);
  return QPoint(thumb.left() - 30, thumb.center().y());
}

TEST_F(PulseProgramTest, ASliderReleaseSetsTheVolumeThatPactlShows) {
  StartProgram();
  ASSERT_EQ(InitializeMixer(), True);

  // A click on the track left of the thumb pages it down; the release
  // writes the new position.
  QSlider* slider = window->sldrOutVol;
  QTest::mouseClick(slider, Qt::LeftButton, {}, LeftOfTheThumb(slider));
  ASSERT_LT(slider->value(), 65535);
  EXPECT_EQ(SinkVolume(), ToServerVolume(slider->value()));

  QSlider* microphone = window->sldrMicVol;
  QTest::mouseClick(microphone, Qt::LeftButton, {}, LeftOfTheThumb(microphone));
  ASSERT_LT(microphone->value(), 65535);
  EXPECT_EQ(SourceVolume(kMicrophone), ToServerVolume(microphone->value()));
}

}  // namespace
}  // namespace pulse_test
