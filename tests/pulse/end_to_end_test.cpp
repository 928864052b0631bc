// The program's own routines on the private server, with real sound:
// discovery with its report and voice preparation, a slider release, the
// default loopback and half-duplex record and playback. The window's timer
// runs for real here, as in the program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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
#include "wave/loopback.h"

namespace pulse_test {
namespace {

using platform::pulse::ToServerVolume;
using std::chrono::steady_clock;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr int kWaitMs = 15000;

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

// The speakers play the microphone's tone, one buffer late, without a gap
// or a click between buffers.
TEST_F(PulseProgramTest, TheLoopbackBringsTheMicrophoneToTheSpeakersOneBufferLate) {
  Recorder monitor(kSpeakersMonitor);
  ASSERT_TRUE(Eventually([&] { return monitor.size() > 0; }));
  StartProgram();
  ASSERT_EQ(InitializeMixer(), True);

  const std::size_t startedAt = monitor.size();
  cmdTest_Click();
  ASSERT_EQ(Module1.IsLoopbackRunning, True);
  // Two seconds of sound after the tone began, with the window's timer
  // pumping the buffers.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const std::vector<std::uint8_t> heard = monitor.bytes();
        return FirstLoud(heard, 40, startedAt) + 2 * 22050 < heard.size();
      },
      kWaitMs));
  const std::vector<std::uint8_t> heard = monitor.bytes();
  EXPECT_LE(PeakOf(heard, 0, startedAt), 3) << "a sound before the test began";
  // Nothing can be played before the first 8192-byte buffer was recorded;
  // the sine at half scale.
  ExpectTheToneAlone(heard, startedAt, 8192 - 441, 2 * 22050, 64,
                     [&] { return monitor.serverMissedCycles(); });

  // The level bars follow the microphone and the program's own playback.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->ProgressBar1->value() > 14000; }, kWaitMs));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->ProgressBar2->value() > 14000; }, kWaitMs));

  cmdTest_Click();
  EXPECT_EQ(Module1.IsLoopbackRunning, False);
  EXPECT_THAT(messages.texts(), IsEmpty());
}

// Fifteen seconds of the loopback, with the window's timer pumping the
// buffers: no gap and no splice, however long the server's graph cycle (the
// private PipeWire with 4096-sample cycles runs this too, "pipewire-4096.*").
TEST_F(PulseProgramTest, TheLoopbackHoldsTheToneForFifteenSeconds) {
  constexpr std::size_t kJudged = 15 * 22050;
  Recorder monitor(kSpeakersMonitor);
  ASSERT_TRUE(Eventually([&] { return monitor.size() > 0; }));
  StartProgram();
  ASSERT_EQ(InitializeMixer(), True);

  const std::size_t startedAt = monitor.size();
  cmdTest_Click();
  ASSERT_EQ(Module1.IsLoopbackRunning, True);
  // Only catches a hang: the sound takes fifteen seconds of it.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const std::vector<std::uint8_t> heard = monitor.bytes();
        return FirstLoud(heard, 40, startedAt) + kJudged < heard.size();
      },
      4 * kWaitMs));
  ExpectTheToneAlone(monitor.bytes(), startedAt, 8192 - 441, kJudged, 64,
                     [&] { return monitor.serverMissedCycles(); });

  cmdTest_Click();
  EXPECT_EQ(Module1.IsLoopbackRunning, False);
  EXPECT_THAT(messages.texts(), IsEmpty());
}

TEST_F(PulseProgramTest, HalfDuplexRecordsTheToneAndPlaysItBack) {
  Recorder monitor(kSpeakersMonitor);
  ASSERT_TRUE(Eventually([&] { return monitor.size() > 0; }));
  StartProgram();
  Module1.IsHalfDuplex = True;
  ASSERT_EQ(InitializeMixer(), True);
  ShowHalfDuplexControls();

  window->cmdRecord->click();
  ASSERT_EQ(window->cmdRecord->text(), "&Stop");
  // The tick ends the recording with a beep once the block is full.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->cmdRecord->text() == "&Record"; }, kWaitMs));
  EXPECT_EQ(messages.beeps(), 1);
  const WAVEHDR& recorded = Module1.WaveInHeaders[0];
  ASSERT_EQ(recorded.dwBytesRecorded, 65536u);
  const std::vector<std::uint8_t> sound(recorded.lpData, recorded.lpData + 65536);
  EXPECT_NEAR(FrequencyOf(sound, 0, sound.size()), 440.0, 10.0);
  EXPECT_NEAR(PeakOf(sound, 0, sound.size()), 64, 8);
  int largestStep = 0;  // the tone is continuous: no gap, no jump
  for (std::size_t i = 64; i < sound.size(); ++i) {
    largestStep = std::max(largestStep, std::abs(int{sound[i]} - int{sound[i - 1]}));
  }
  EXPECT_LE(largestStep, 16);

  const std::size_t playedFrom = monitor.size();
  const auto started = steady_clock::now();
  window->cmdPlayback->click();
  ASSERT_EQ(window->cmdPlayback->text(), "&Stop");
  // The tick ends the playback once the block has been played, about three
  // seconds later: not when it was handed to the server.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->cmdPlayback->text() == "&Playback"; }, kWaitMs));
  EXPECT_GE(steady_clock::now() - started, std::chrono::milliseconds(2700));
  EXPECT_EQ(messages.beeps(), 1) << "no beep after a playback";

  // All of it was played, as it was recorded.
  ASSERT_TRUE(Eventually([&] {
    const std::vector<std::uint8_t> heard = monitor.bytes();
    return FirstLoud(heard, 40, playedFrom) + 60000 < heard.size();
  }));
  const std::vector<std::uint8_t> heard = monitor.bytes();
  ExpectTheToneAlone(heard, playedFrom, 0, 60000, 64, [&] { return monitor.serverMissedCycles(); });
  EXPECT_THAT(messages.texts(), IsEmpty());
}

}  // namespace
}  // namespace pulse_test
