// The program's sound as the private server takes it: the server sees
// 16-bit streams, and the wave volume and mute the program set hold on its
// playback stream where the server restores a remembered volume for it.
// (What the speakers hear of the loopback is tests/wave/sound_systems_test.cpp's.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/Form2.h"
#include "app/Module1.h"
#include "mixer/control_value.h"
#include "mixer/discovery.h"
#include "platform/backend_registry.h"
#include "platform/null_backend.h"
#include "platform/pulse/mixer_map.h"
#include "platform/pulse/pulse_backend.h"
#include "tests/pulse/own_server.h"
#include "tests/pulse/server_fixture.h"
#include "tests/pulse/server_witness.h"
#include "tests/support/program_window.h"

namespace pulse_test {
namespace {

constexpr WAVEFORMATEX kFormat{WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};

class StreamFormatTest : public ServerTest {};

TEST_F(StreamFormatTest, TheServerSeesSixteenBitStreamsForTheProgramsEightBitSound) {
  HWAVEIN in = 0;
  HWAVEOUT out = 0;
  ASSERT_EQ(waveInOpen(&in, WAVE_MAPPER, &kFormat, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &kFormat, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  const std::string playback = StreamReport("sink-inputs", "Microphone test playback");
  const std::string recording = StreamReport("source-outputs", "Microphone test recording");
  EXPECT_NE(playback.find("Sample Specification: s16le 1ch 22050Hz"), std::string::npos)
      << playback;
  EXPECT_NE(recording.find("Sample Specification: s16le 1ch 22050Hz"), std::string::npos)
      << recording;
  EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
}

// A desktop's server remembers the volume of the program's playback stream
// (PulseAudio's module-stream-restore, WirePlumber on PipeWire), here muted
// at 31 %: the volume and mute the program set are what its stream gets and
// what the controls read.
class StreamRestoreTest : public ServerTest {
 protected:
  void SetUp() override {
    if (std::getenv("PULSE_SERVER") == nullptr) GTEST_SKIP() << "no private sound server";
    server = std::make_unique<OwnServer>();
    ASSERT_TRUE(server->ok()) << "the test's own server did not start";
    // PipeWire's session manager restores stream volumes by itself; a
    // PulseAudio daemon needs module-stream-restore, which the server's
    // start script loads as a desktop's does. Loaded a second time it would
    // fail, so it is loaded here only where it is missing.
    if (Pactl("info").find("on PipeWire") == std::string::npos &&
        Pactl("list short modules").find("module-stream-restore") == std::string::npos) {
      Pactl("load-module module-stream-restore");
    }
    ServerTest::SetUp();  // a back end on the test's own server
  }
  void TearDown() override {
    ServerTest::TearDown();
    server.reset();
  }
  // A new start of the program on the same server.
  static void Restart() {
    platform::InstallBackend(platform::CreateNullBackend());
    platform::InstallBackend(platform::pulse::Connect());
  }
  HWAVEOUT Open() {
    HWAVEOUT out = 0;
    EXPECT_EQ(waveOutOpen(&out, WAVE_MAPPER, &kFormat, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    return out;
  }

  std::unique_ptr<OwnServer> server;
};

TEST_F(StreamRestoreTest, TheWaveVolumeAndMuteTheProgramSetHoldOnItsStream) {
  // The server learns a volume for the stream: muted at 31 %.
  HWAVEOUT out = Open();
  std::string stream = StreamReport("sink-inputs", "Microphone test playback");
  const std::size_t hash = stream.find('#');
  ASSERT_NE(hash, std::string::npos);
  const std::string index = stream.substr(hash + 1, stream.find('\n') - hash - 1);
  Pactl("set-sink-input-volume " + index + " 20316");  // 31 %
  Pactl("set-sink-input-mute " + index + " 1");
  ASSERT_EQ(waveOutClose(out), MMSYSERR_NOERROR);

  // Opened again by a program that set nothing, the stream gets it back.
  Restart();
  out = Open();
  stream = StreamReport("sink-inputs", "Microphone test playback");
  ASSERT_NE(stream.find("Mute: yes"), std::string::npos) << "the server restores\n" << stream;
  ASSERT_NE(stream.find("20316 /"), std::string::npos) << stream;
  ASSERT_EQ(waveOutClose(out), MMSYSERR_NOERROR);

  // The voice preparation sets the wave volume and unmutes it before the
  // loopback opens the stream.
  Restart();
  const MIXERCONTROL volume =
      FindControl(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, MIXERCONTROL_CONTROLTYPE_VOLUME);
  const MIXERCONTROL mute =
      FindControl(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, MIXERCONTROL_CONTROLTYPE_MUTE);
  ASSERT_EQ(WriteControl(volume, 50000), MMSYSERR_NOERROR);
  ASSERT_EQ(WriteControl(mute, 0), MMSYSERR_NOERROR);
  out = Open();
  stream = StreamReport("sink-inputs", "Microphone test playback");
  EXPECT_NE(stream.find("Mute: no"), std::string::npos) << stream;
  EXPECT_NE(stream.find(std::to_string(platform::pulse::ToServerVolume(50000)) + " /"),
            std::string::npos)
      << stream;
  EXPECT_TRUE(Eventually([&] { return ReadControl(mute) == 0 && ReadControl(volume) == 50000; }))
      << "the controls read " << ReadControl(mute) << " and " << ReadControl(volume);
  EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

}  // namespace
}  // namespace pulse_test
