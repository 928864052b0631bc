// A half-duplex recording of the card's sine microphone, started at an odd
// moment and ended by the tick as the user would see it: the 65536 bytes are
// one unbroken stretch of the tone (no sample dropped, repeated or out of
// place), and the playback hands exactly those bytes to the speakers.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "app/Module1.h"
#include "app/startup.h"
#include "app/tick.h"
#include "tests/wave/wave_test.h"
#include "wave/record_playback.h"

namespace wavetest {
namespace {

constexpr std::size_t kBlock = 65536;
constexpr double kFrequency = 1000;  // one period is 22050 / 1000 samples; 441 samples repeat

// Sample n of a full-scale sine of kFrequency at 22050 samples per second.
int ToneAt(std::int64_t n) {
  return static_cast<int>(
      std::lround(128 + 127 * std::sin(2 * std::numbers::pi * kFrequency * n / 22050)));
}

// The first index from which `bytes` stops following the tone that starts at
// sample `first`; bytes.size() when it follows it to the end.
std::size_t FollowsToneUpTo(const std::string& bytes, std::int64_t first) {
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (static_cast<unsigned char>(bytes[i]) != ToneAt(first + static_cast<std::int64_t>(i)))
      return i;
  return bytes.size();
}

class RecordingContinuityTest : public WaveTest {};

TEST_F(RecordingContinuityTest, AFullRecordingIsOneUnbrokenStretchOfTheTone) {
  useCard(Json::parse(R"({"waveIn": {"signal": {"frequency": 1000, "amplitude": 1}},
                          "waveOut": {"record": "out.wav"}})"));
  Module1.IsHalfDuplex = True;
  ShowHalfDuplexControls();

  // Start between two ticks, then tick every 50 ms until the full block
  // ends the recording with its beep.
  microseconds now = milliseconds(1237);
  advanceTo(now);
  cmdRecord_Click();
  ASSERT_TRUE(Module1.IsRecording);
  for (int tick = 0; tick < 100 && messages.beeps() == 0; ++tick) {
    now += milliseconds(50);
    advanceTo(now);
    Timer1_Timer();
  }
  ASSERT_EQ(messages.beeps(), 1);
  ASSERT_FALSE(Module1.IsRecording);

  const WAVEHDR& header = Module1.WaveInHeaders[0];
  EXPECT_EQ(header.dwBytesRecorded, kBlock);
  const std::string recorded = BufferBytes(header);
  ASSERT_EQ(recorded.size(), kBlock);

  // Where in the tone the recording starts: the first sample to arrive
  // after the start, at 1237 ms.
  const std::int64_t first = SamplesBy(milliseconds(1237));
  EXPECT_EQ(FollowsToneUpTo(recorded, first), kBlock) << "the tone breaks off there";

  cmdPlayback_Click();
  for (int tick = 0; tick < 100 && Module1.IsPlaying; ++tick) {
    now += milliseconds(50);
    advanceTo(now);
    Timer1_Timer();
  }
  ASSERT_FALSE(Module1.IsPlaying);
  EXPECT_EQ(Played(), recorded);
  EXPECT_TRUE(messages.texts().empty());
}

}  // namespace
}  // namespace wavetest
