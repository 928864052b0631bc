// The wave devices of the virtual card through the multimedia layer, on a
// clock the test moves: when buffers are filled and played, what they hold,
// what reaches the record file, reset, busy devices and the meters.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "platform/multimedia.h"
#include "platform/virtual/wave_engine.h"
#include "platform/wave_timeline.h"
#include "tests/platform/small_card.h"
#include "tests/support/virtual_card.h"

namespace {

using namespace std::chrono_literals;
using layertest::Buffer;
using layertest::CardFormat;
using layertest::SmallCard;
using layertest::SmallCardSignal;

// Card time at which `samples` samples are over: samples / 22050 s, rounded up.
std::chrono::microseconds TimeOfSamples(std::int64_t samples) {
  return std::chrono::microseconds((samples * 1'000'000 + 22049) / 22050);
}

// Sound a capture device keeps while no buffer is queued, in samples.
constexpr std::int64_t kKeep = platform::virtualcard::WaveEngine::kKeep;
// Silence before an output device just opened starts, with no capture
// waiting for its next buffer: the whole lead.
constexpr std::int64_t kCushion = platform::virtualcard::WaveEngine::kLead;

class VirtualWave : public ::testing::Test {
 protected:
  void SetUp() override {
    const WAVEFORMATEX format = CardFormat();
    ASSERT_EQ(waveInOpen(&in, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  }

  void queue(Buffer& buffer) {
    ASSERT_EQ(waveInPrepareHeader(in, &buffer.header, SIZEOF_WAVEHDR), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(in, &buffer.header, SIZEOF_WAVEHDR), MMSYSERR_NOERROR);
  }
  void write(Buffer& buffer) {
    ASSERT_EQ(waveOutPrepareHeader(out, &buffer.header, SIZEOF_WAVEHDR), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out, &buffer.header, SIZEOF_WAVEHDR), MMSYSERR_NOERROR);
  }
  LONG meter(DWORD controlId) { return layertest::GetValues(controlId, 1, 0)[0]; }

  testsupport::VirtualCard card{SmallCard()};
  HWAVEIN in = 0;
  HWAVEOUT out = 0;
};

TEST_F(VirtualWave, InputBufferIsDoneOnceItsLastSampleHasArrivedAndHoldsTheSignal) {
  Buffer buffer(8192, 'x');
  queue(buffer);
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);

  card.advance(TimeOfSamples(8192) - 1us);
  EXPECT_FALSE(buffer.done());
  EXPECT_TRUE(buffer.queued());

  card.advance(1us);  // 8192 / 22050 s
  ASSERT_TRUE(buffer.done());
  EXPECT_FALSE(buffer.queued());
  EXPECT_EQ(buffer.header.dwFlags & WHDR_PREPARED, WHDR_PREPARED);
  EXPECT_EQ(buffer.header.dwBytesRecorded, 8192u);
  for (int i = 0; i < 8192; ++i) ASSERT_EQ(buffer.at(i), SmallCardSignal(i)) << "byte " << i;
}

// A buffer queued a little after the one before it was full starts where
// that one ended: the device kept what arrived meanwhile. After a longer
// pause it keeps only the latest kKeep.
TEST_F(VirtualWave, CaptureKeepsTheLatestSoundForTheNextBuffer) {
  Buffer first(1000), second(1000), third(1000), fourth(1000);
  queue(first);
  queue(second);
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  card.advance(100ms);  // 2205 samples: both buffers full, 205 kept
  ASSERT_TRUE(first.done());
  ASSERT_TRUE(second.done());
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(second.at(i), SmallCardSignal(1000 + i)) << i;

  queue(third);  // at sample 2205
  card.advance(TimeOfSamples(3000) - 100ms - 1us);
  EXPECT_FALSE(third.done());
  card.advance(1us);
  ASSERT_TRUE(third.done()) << "full once sample 2999 is there";
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(third.at(i), SmallCardSignal(2000 + i)) << i;

  card.advance(1s);
  const std::int64_t now = card.clock().now().count() * 22050 / 1'000'000;
  queue(fourth);
  card.advance(1us);  // its samples have all arrived
  ASSERT_TRUE(fourth.done());
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(fourth.at(i), SmallCardSignal(now - kKeep + i)) << i;
}

// A device keeps sound only while it runs: started again, it delivers what
// it captured after the start.
TEST_F(VirtualWave, ARestartedDeviceKeepsNothingFromBeforeItsStart) {
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  card.advance(40ms);
  ASSERT_EQ(waveInStop(in), MMSYSERR_NOERROR);
  card.advance(10ms);
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);  // at sample 1102
  card.advance(30ms);
  Buffer buffer(1000);
  queue(buffer);
  card.advance(TimeOfSamples(1102 + 1000) - 80ms);
  ASSERT_TRUE(buffer.done());
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(buffer.at(i), SmallCardSignal(1102 + i)) << i;
}

TEST_F(VirtualWave, NothingIsCapturedBeforeStartOrAfterStop) {
  Buffer buffer(500);
  queue(buffer);
  card.advance(1s);
  EXPECT_FALSE(buffer.done()) << "not started";

  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  card.advance(10ms);  // 220 samples
  ASSERT_EQ(waveInStop(in), MMSYSERR_NOERROR);
  ASSERT_TRUE(buffer.done()) << "stop hands back the buffer being filled";
  EXPECT_EQ(buffer.header.dwBytesRecorded, 220u);

  Buffer next(500);
  queue(next);
  card.advance(1s);
  EXPECT_FALSE(next.done()) << "stopped";
  ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
}

TEST_F(VirtualWave, InputResetMarksEveryQueuedBufferDoneWithWhatItHolds) {
  Buffer first(8192), second(8192);
  queue(first);
  queue(second);
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  card.advance(100ms);
  ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);

  EXPECT_TRUE(first.done());
  EXPECT_FALSE(first.queued());
  EXPECT_EQ(first.header.dwBytesRecorded, 2205u);
  EXPECT_TRUE(second.done());
  EXPECT_EQ(second.header.dwBytesRecorded, 0u);
  EXPECT_EQ(waveInUnprepareHeader(in, &first.header, SIZEOF_WAVEHDR), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
}

TEST_F(VirtualWave, OutputBufferPlaysForItsLengthIntoTheRecordFile) {
  Buffer buffer(4410);
  for (int i = 0; i < 4410; ++i) buffer.bytes[i] = static_cast<char>(i * 7);
  write(buffer);

  card.advance(TimeOfSamples(kCushion + 4410) - 1us);
  EXPECT_FALSE(buffer.done());
  EXPECT_EQ(card.recorded("speakers.wav").size(), 4409u) << "what has played so far";

  card.advance(1us);  // the cushion, then 200 ms
  ASSERT_TRUE(buffer.done());
  EXPECT_FALSE(buffer.queued());
  const std::vector<std::uint8_t> recorded = card.recorded("speakers.wav");
  ASSERT_EQ(recorded.size(), 4410u);
  for (int i = 0; i < 4410; ++i) ASSERT_EQ(recorded[i], buffer.at(i)) << i;
}

TEST_F(VirtualWave, OutputBuffersPlayOneAfterAnotherAndResetKeepsOnlyWhatPlayed) {
  Buffer first(2205, 'a'), second(2205, 'b'), third(2205, 'c');
  write(first);
  write(second);
  write(third);
  card.advance(TimeOfSamples(kCushion + 2205 + 882));  // 882 samples of the second played
  EXPECT_TRUE(first.done());
  EXPECT_FALSE(second.done());

  ASSERT_EQ(waveOutReset(out), MMSYSERR_NOERROR);
  EXPECT_TRUE(second.done());
  EXPECT_TRUE(third.done());
  EXPECT_FALSE(third.queued());
  const std::vector<std::uint8_t> recorded = card.recorded("speakers.wav");
  EXPECT_EQ(recorded, [] {
    std::vector<std::uint8_t> expected(2205 + 882, 'b');
    std::fill_n(expected.begin(), 2205, 'a');
    return expected;
  }());

  card.advance(1s);
  EXPECT_EQ(card.recorded("speakers.wav").size(), 3087u) << "nothing plays after a reset";
  EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

// A device with nothing to play (just opened, or run dry) starts the lead
// after the write; a buffer written while one plays starts the moment that one
// ends.
TEST_F(VirtualWave, OutputStartsAfterItsCushionAndBuffersFollowWithoutAGap) {
  card.advance(1s);  // sample 22050
  Buffer first(2205, 'y'), second(2205, 'z');
  write(first);
  card.advance(TimeOfSamples(22050 + kCushion + 2205) - 1s - 1us);
  EXPECT_FALSE(first.done());
  write(second);  // 1 us before the first ends
  card.advance(1us);
  EXPECT_TRUE(first.done());
  card.advance(TimeOfSamples(22050 + kCushion + 4410) - card.clock().now() - 1us);
  EXPECT_FALSE(second.done()) << "the second follows the first";
  card.advance(1us);
  EXPECT_TRUE(second.done());
  EXPECT_EQ(card.recorded("speakers.wav").size(), 4410u);

  card.advance(10ms);
  Buffer third(2205, 'x');
  write(third);
  // The cushion again, from the next sample boundary.
  const std::int64_t at = (card.clock().now().count() * 22050 + 999'999) / 1'000'000;
  card.advance(TimeOfSamples(at + kCushion + 2205) - card.clock().now() - 1us);
  EXPECT_FALSE(third.done());
  card.advance(1us);
  EXPECT_TRUE(third.done());
  EXPECT_EQ(card.recorded("speakers.wav").size(), 6615u);
}

TEST_F(VirtualWave, EachDirectionOpensOnceAtATime) {
  const WAVEFORMATEX format = CardFormat();
  HWAVEIN secondIn = 0;
  HWAVEOUT secondOut = 0;
  EXPECT_EQ(waveInOpen(&secondIn, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
  EXPECT_EQ(waveOutOpen(&secondOut, 0, &format, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);

  ASSERT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutOpen(&secondOut, 0, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  EXPECT_NE(secondOut, out) << "a new handle";
}

TEST_F(VirtualWave, OnlyTheCardFormatOpens) {
  ASSERT_EQ(waveInClose(in), MMSYSERR_NOERROR);
  WAVEFORMATEX stereo{WAVE_FORMAT_PCM, 2, 22050, 44100, 2, 8, 0};
  WAVEFORMATEX fast{WAVE_FORMAT_PCM, 1, 44100, 44100, 1, 8, 0};
  EXPECT_EQ(waveInOpen(&in, WAVE_MAPPER, &stereo, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
  EXPECT_EQ(waveInOpen(&in, WAVE_MAPPER, &fast, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
}

TEST_F(VirtualWave, MetersFollowWhatIsCapturedAndPlayedNow) {
  EXPECT_EQ(meter(5), 0) << "input idle";
  EXPECT_EQ(meter(3), 0) << "output idle";

  Buffer capture(8192);
  queue(capture);
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  card.advance(50ms);
  // The sine's samples reach 63 from silence (128): 63 / 127 of full scale.
  EXPECT_EQ(meter(5), std::lround(63.0 / 127 * 32767));

  Buffer loud(2205, 0), quiet(2205, 100);
  write(loud);
  card.advance(60ms);
  EXPECT_EQ(meter(3), 0) << "the cushion before the output starts";
  // 50 ms into the loud buffer; the quiet one follows it.
  card.advance(std::chrono::milliseconds(platform::timeline::kLead) - 10ms);
  EXPECT_EQ(meter(3), 32767) << "sample 0 is full scale";
  write(quiet);
  card.advance(105ms);
  EXPECT_EQ(meter(3), std::lround(28.0 / 127 * 32767));
  card.advance(100ms);
  EXPECT_EQ(meter(3), 0) << "played out";

  ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
  EXPECT_EQ(meter(5), 0) << "capture stopped";
}

TEST_F(VirtualWave, ClosingWithQueuedBuffersIsRefusedAndSwitchingCardsLeavesHeadersAlone) {
  Buffer buffer(8192);
  queue(buffer);
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(in), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveInUnprepareHeader(in, &buffer.header, SIZEOF_WAVEHDR), WAVERR_STILLPLAYING);

  auto clock = card.clock().now();
  {
    testsupport::VirtualCard other(SmallCard());  // closes every handle of this card
    other.advance(1s);
  }
  card.advance(1s);
  EXPECT_EQ(clock + 1s, card.clock().now());
  EXPECT_FALSE(buffer.done()) << "the closed device no longer fills it";
  EXPECT_EQ(waveInClose(in), MMSYSERR_INVALHANDLE);
}

}  // namespace
