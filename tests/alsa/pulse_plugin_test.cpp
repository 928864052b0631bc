// The bare-ALSA back end's recording on ALSA's `default` devices, which the
// tests' private configuration sends through ALSA's pulse plugins to the
// private test server, with headers that come late. (The loopback and
// half-duplex mode there, end to end, are tests/wave/sound_systems_test.cpp's.)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend_registry.h"
#include "tests/alsa/private_config.h"
#include "tests/pulse/server_witness.h"
#include "tests/support/program_window.h"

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
};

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

}  // namespace
}  // namespace alsa_test
