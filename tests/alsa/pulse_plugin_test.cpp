// The program with VELMORA_AUDIO=alsa on ALSA's `default` devices, which
// the tests' private configuration sends through ALSA's pulse plugins to the
// private test server: a clocked PCM and a Master/Capture mixer. What
// reaches the speakers is recorded from their monitor with parec and
// judged: the tone, without gaps and without full-scale runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/Form2.h"
#include "app/Module1.h"
#include "app/level_meter.h"
#include "app/startup.h"
#include "mixer/discovery.h"
#include "platform/backend_registry.h"
#include "tests/alsa/private_config.h"
#include "tests/pulse/server_witness.h"
#include "tests/support/program_window.h"
#include "wave/loopback.h"

namespace alsa_test {
namespace {

using namespace pulse_test;
using std::chrono::steady_clock;
using ::testing::IsEmpty;

constexpr int kWaitMs = 15000;

class AlsaPulseTest : public testsupport::ProgramWindowTest {
 protected:
  void SetUp() override {
    if (std::getenv("PULSE_SERVER") == nullptr) {
      GTEST_SKIP() << "no private sound server: run `eval \"$(scripts/private-pulse.sh start)\"`";
    }
    UsePrivateAlsaConfig("alsa");
    RestoreServer();
  }

  void StartProgram() {
    std::unique_ptr<platform::Backend> backend = platform::ChooseBackend();
    ASSERT_EQ(backend->mixerCount(), 1u) << "ALSA's pulse plugins did not open";
    showWindow(std::move(backend));
  }
};

TEST_F(AlsaPulseTest, TheLoopbackPlaysTheMicrophoneWithoutGaps) {
  Recorder monitor(kSpeakersMonitor);
  ASSERT_TRUE(Eventually([&] { return monitor.size() > 0; }));
  StartProgram();
  ASSERT_EQ(InitializeMixer(), True);
  EXPECT_EQ(Module1.HasInputMeter, True);
  EXPECT_EQ(Module1.HasOutputMeter, True);

  const std::size_t startedAt = monitor.size();
  cmdTest_Click();
  ASSERT_EQ(Module1.IsLoopbackRunning, True);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const std::vector<std::uint8_t> heard = monitor.bytes();
        return FirstLoud(heard, 40, startedAt) + 3 * 22050 < heard.size();
      },
      kWaitMs));
  // Nothing can be played before the first 8192-byte buffer was recorded;
  // then three seconds (eight buffers) of the tone at half scale, going on
  // across the buffers' joins.
  ExpectTheToneAlone(monitor.bytes(), startedAt, 8192 - 441, 3 * 22050, 64,
                     [&] { return monitor.serverMissedCycles(); });

  // The level bars follow the sound the program records and plays.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->ProgressBar1->value() > 14000; }, kWaitMs));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->ProgressBar2->value() > 14000; }, kWaitMs));

  cmdTest_Click();
  EXPECT_EQ(Module1.IsLoopbackRunning, False);
  EXPECT_THAT(messages.texts(), IsEmpty());
}

// A header handed back leaves the recording with none queued until the
// program's next tick, which can come a tick late. What arrives meanwhile
// starts the next header, so that the tone goes on across every join
// without a jump. Each next header here comes 60 ms of the microphone's
// sound after the one before was done: more than a tick.
TEST_F(AlsaPulseTest, TheRecordingKeepsWhatArrivesWhileTheNextHeaderIsLate) {
  Recorder microphone(kMicrophone);
  ASSERT_TRUE(Eventually([&] { return microphone.size() > 0; }));
  platform::InstallBackend(platform::ChooseBackend());
  // Polled every millisecond: a slower poll would make the headers later.
  const auto waitFor = [](const std::function<bool()>& condition) {
    const auto limit = steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!condition()) {
      if (steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  };

  const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};
  HWAVEIN in = 0;
  ASSERT_EQ(waveInOpen(&in, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  constexpr std::size_t kHeaders = 5;
  constexpr DWORD kLength = 2205;  // 100 ms
  std::vector<std::vector<char>> data(kHeaders, std::vector<char>(kLength));
  std::vector<WAVEHDR> headers(kHeaders);
  for (std::size_t i = 0; i < kHeaders; ++i) {
    headers[i].lpData = data[i].data();
    headers[i].dwBufferLength = kLength;
    ASSERT_EQ(waveInPrepareHeader(in, &headers[i], SIZEOF_WAVEHDR), MMSYSERR_NOERROR);
  }
  ASSERT_EQ(waveInAddBuffer(in, &headers[0], SIZEOF_WAVEHDR), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  for (std::size_t i = 0; i + 1 < kHeaders; ++i) {
    ASSERT_TRUE(waitFor([&] { return (headers[i].dwFlags & WHDR_DONE) != 0; }));
    const std::size_t heardAt = microphone.size();
    ASSERT_TRUE(waitFor([&] { return microphone.size() >= heardAt + 22050 * 60 / 1000; }));
    ASSERT_EQ(waveInAddBuffer(in, &headers[i + 1], SIZEOF_WAVEHDR), MMSYSERR_NOERROR);
  }
  ASSERT_TRUE(waitFor([&] { return (headers.back().dwFlags & WHDR_DONE) != 0; }));
  EXPECT_EQ(waveInReset(in), MMSYSERR_NOERROR);
  for (WAVEHDR& header : headers) waveInUnprepareHeader(in, &header, SIZEOF_WAVEHDR);
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);

  std::vector<std::uint8_t> sound;
  for (const std::vector<char>& part : data) sound.insert(sound.end(), part.begin(), part.end());
  const std::size_t first = FirstLoud(sound, 40);
  ASSERT_LT(first, kLength) << "the first header holds no tone";
  // The tone moves by at most 8 between neighbours; sound left out at a
  // join jumps its phase, by 70 to 115 where 10 to 30 ms were dropped.
  int largestStep = 0;
  for (std::size_t i = first + 1; i < sound.size(); ++i) {
    largestStep = std::max(largestStep, std::abs(int{sound[i]} - int{sound[i - 1]}));
  }
  EXPECT_LE(largestStep, 32) << "a jump where sound was left out";
  EXPECT_THAT(messages.texts(), IsEmpty());
}

TEST_F(AlsaPulseTest, HalfDuplexRecordsTheToneAndPlaysItBack) {
  Recorder monitor(kSpeakersMonitor);
  ASSERT_TRUE(Eventually([&] { return monitor.size() > 0; }));
  StartProgram();
  Module1.IsHalfDuplex = True;
  ASSERT_EQ(InitializeMixer(), True);
  ShowHalfDuplexControls();

  window->cmdRecord->click();
  ASSERT_EQ(window->cmdRecord->text(), "&Stop");
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->cmdRecord->text() == "&Record"; }, kWaitMs));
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
  // Done once the block has been played, about three seconds later.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->cmdPlayback->text() == "&Playback"; }, kWaitMs));
  EXPECT_GE(steady_clock::now() - started, std::chrono::milliseconds(2700));

  ASSERT_TRUE(Eventually([&] { return monitor.size() > playedFrom + 4 * 22050; }));
  // All of it was played, the tone unbroken.
  ExpectTheToneAlone(monitor.bytes(), playedFrom, 0, 60000, 64,
                     [&] { return monitor.serverMissedCycles(); });
  EXPECT_THAT(messages.texts(), IsEmpty());
}

}  // namespace
}  // namespace alsa_test
