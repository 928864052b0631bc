// A PCM that never makes the stream's thread wait (ALSA's `null`, the test
// card's PCM: playback into nothing and silence recorded, both at once)
// is moved at about its rate, not as fast as it answers: recording or
// playing three seconds of sound takes at least half as long, where a
// thread that did not wait would spin a core and be done at once. Ahead of
// the rate by no more than a real device can be (stream_pace.h: two
// buffers and a period in each second's window, and a round's reading),
// the thread moves it at most 1.7 times as fast. The bound only holds the
// sound to its rate from above: a loaded machine makes it slower.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/backend_registry.h"
#include "platform/multimedia.h"
#include "platform/null_backend.h"
#include "tests/alsa/private_config.h"
#include "tests/alsa/test_card.h"

namespace alsa_test {
namespace {

using namespace std::chrono_literals;

constexpr DWORD kRate = 22050;  // 8-bit mono: a byte a frame
constexpr DWORD kHeaderBytes = kRate / 4;
constexpr int kHeaders = 12;  // three seconds
constexpr auto kEarliest = 1500ms;

// Polls `condition` until it holds; the bound only catches a hang.
bool Eventually(const std::function<bool()>& condition) {
  const auto limit = std::chrono::steady_clock::now() + 30s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

struct Header {
  std::vector<char> data = std::vector<char>(kHeaderBytes, '\x80');
  WAVEHDR header{};
  Header() {
    header.lpData = data.data();
    header.dwBufferLength = kHeaderBytes;
  }
  bool done() const { return (header.dwFlags & WHDR_DONE) != 0; }
};

class AlsaNeverBlocking : public ::testing::Test {
 protected:
  void SetUp() override {
    UsePrivateAlsaConfig("alsa:velmora_card");
    std::unique_ptr<platform::Backend> backend = platform::ChooseBackend();
    ASSERT_EQ(backend->mixerCount(), 1u) << "the test card did not open";
    platform::InstallBackend(std::move(backend));
  }
  void TearDown() override { platform::InstallBackend(platform::CreateNullBackend()); }

  TestCard card;  // before the back end opens it
  const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, kRate, kRate, 1, 8, 0};
  std::vector<Header> headers = std::vector<Header>(kHeaders);
};

TEST_F(AlsaNeverBlocking, RecordingIsReadAtTheDevicesRate) {
  HWAVEIN in = 0;
  ASSERT_EQ(waveInOpen(&in, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  for (Header& h : headers) {
    ASSERT_EQ(waveInPrepareHeader(in, &h.header, SIZEOF_WAVEHDR), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(in, &h.header, SIZEOF_WAVEHDR), MMSYSERR_NOERROR);
  }
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  ASSERT_TRUE(Eventually([&] { return headers.back().done(); }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, kEarliest);
  EXPECT_EQ(waveInReset(in), MMSYSERR_NOERROR);
  for (Header& h : headers) waveInUnprepareHeader(in, &h.header, SIZEOF_WAVEHDR);
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
}

TEST_F(AlsaNeverBlocking, PlaybackIsWrittenAtTheDevicesRate) {
  HWAVEOUT out = 0;
  ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  const auto start = std::chrono::steady_clock::now();
  for (Header& h : headers) {
    ASSERT_EQ(waveOutPrepareHeader(out, &h.header, SIZEOF_WAVEHDR), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out, &h.header, SIZEOF_WAVEHDR), MMSYSERR_NOERROR);
  }
  ASSERT_TRUE(Eventually([&] { return headers.back().done(); }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, kEarliest);
  for (Header& h : headers) waveOutUnprepareHeader(out, &h.header, SIZEOF_WAVEHDR);
  EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

}  // namespace
}  // namespace alsa_test
