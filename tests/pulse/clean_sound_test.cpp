// What the speakers hear from the program on the private server: the
// server sees 16-bit streams, the default loopback plays the microphone's
// tone as one unbroken stream over many buffers (judged on the speakers'
// monitor: the tone, no run at full scale, no silence, no step), and the
// wave volume and mute the program set hold on its playback stream where
// the server restores a remembered volume for it.
#include <gtest/gtest.h>

#include <QTest>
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
#include "wave/loopback.h"

namespace pulse_test {
namespace {

constexpr WAVEFORMATEX kFormat{WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};
constexpr std::size_t kFiveMs = 110;  // samples at 22050 Hz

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

// What the speakers' monitor shows of a stretch of sound: u8 samples at
// 22050 Hz, 128 is silence.
struct Judgement {
  double frequency = 0;
  int peak = 0;
  std::size_t fullScaleRun = 0;  // the longest run of samples at 0 or 255
  std::size_t longestQuiet = 0;  // the longest stretch within 2 of silence
  int largestStep = 0;           // between neighbouring samples
  double largestOffset = 0;      // of a 100 ms mean from silence
};

Judgement Judge(const std::vector<std::uint8_t>& s, std::size_t begin, std::size_t end) {
  Judgement j;
  j.frequency = FrequencyOf(s, begin, end);
  j.peak = PeakOf(s, begin, end);
  std::size_t fullRun = 0, quietRun = 0;
  for (std::size_t i = begin; i < end; ++i) {
    fullRun = (s[i] == 0 || s[i] == 255) ? fullRun + 1 : 0;
    quietRun = std::abs(int{s[i]} - 128) <= 2 ? quietRun + 1 : 0;
    j.fullScaleRun = std::max(j.fullScaleRun, fullRun);
    j.longestQuiet = std::max(j.longestQuiet, quietRun);
    if (i > begin) j.largestStep = std::max(j.largestStep, std::abs(int{s[i]} - int{s[i - 1]}));
  }
  // 100 ms hold 44 whole periods of the tone: their mean is silence unless
  // the sound steps away from it. Windows start every 10 ms.
  for (std::size_t at = begin; at + 2205 <= end; at += 220) {
    double sum = 0;
    for (std::size_t i = at; i < at + 2205; ++i) sum += s[i];
    j.largestOffset = std::max(j.largestOffset, std::abs(sum / 2205 - 128.0));
  }
  return j;
}

class CleanLoopbackTest : public testsupport::ProgramWindowTest {
 protected:
  void SetUp() override {
    if (std::getenv("PULSE_SERVER") == nullptr) {
      GTEST_SKIP() << "no private sound server: run `eval \"$(scripts/private-pulse.sh start)\"`";
    }
    RestoreServer();
  }
};

// The default mode with the window's own timer, for about eight buffers:
// from the first sound on, the speakers hear the microphone's tone with no
// gap between buffers (no quiet stretch of 5 ms), no click (no sample at
// full scale, no jump between neighbours larger than the tone makes) and
// no step away from silence.
TEST_F(CleanLoopbackTest, TheSpeakersHearTheToneUnbrokenAcrossBuffers) {
  Recorder monitor(kSpeakersMonitor);
  ASSERT_TRUE(Eventually([&] { return monitor.size() > 0; }));
  std::unique_ptr<platform::Backend> backend = platform::pulse::Connect();
  ASSERT_TRUE(backend);
  ASSERT_NO_FATAL_FAILURE(showWindow(std::move(backend)));
  ASSERT_EQ(InitializeMixer(), True);
  // The wave volume at full, as with its slider: a server may remember a
  // lower one for the program's stream from an earlier test.
  ASSERT_EQ(SetVolumeControl(window->MixerId, Module1.WaveOutVolumeControl, 65535,
                             Module1.WaveOutVolumeChannels),
            True);

  const std::size_t startedAt = monitor.size();
  cmdTest_Click();
  ASSERT_EQ(Module1.IsLoopbackRunning, True);
  constexpr std::size_t kHeard = 3 * 22050;  // eight buffers
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const std::vector<std::uint8_t> heard = monitor.bytes();
        return FirstLoud(heard, 40, startedAt) + kHeard + 2205 < heard.size();
      },
      20000));
  cmdTest_Click();
  const std::vector<std::uint8_t> heard = monitor.bytes();

  // Before the tone rises (the 25 samples before it reaches a third of its
  // level), the speakers hear silence.
  const Judgement before = Judge(heard, startedAt, FirstLoud(heard, 40, startedAt) - 25);
  EXPECT_EQ(before.fullScaleRun, 0u) << "nothing at full scale before the first sound";
  EXPECT_LE(before.peak, 2) << "silence before the first sound";

  // The tone fades in over the first few samples of the server's resampler.
  const std::size_t onset = FirstLoud(heard, 40, startedAt) + 50;
  const Judgement tone = Judge(heard, onset, onset + kHeard);
  EXPECT_NEAR(tone.frequency, 440.0, 10.0);
  EXPECT_NEAR(tone.peak, 64, 8) << "the sine at half scale";
  EXPECT_EQ(tone.fullScaleRun, 0u);
  EXPECT_LT(tone.largestOffset, 3.0) << "a step away from silence";
  // 440 Hz at half scale moves about 8 steps a sample at most: a larger
  // step is a click or a splice.
  std::vector<std::string> faults;
  if (tone.longestQuiet >= kFiveMs) {
    faults.push_back("a gap in the sound: " + std::to_string(tone.longestQuiet) + " samples");
  }
  if (tone.largestStep > 16)
    faults.push_back("a click: a step of " + std::to_string(tone.largestStep));
  ExpectUnbroken(faults, [&] { return monitor.serverMissedCycles(); });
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
