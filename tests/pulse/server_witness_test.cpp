// The witness of what the speakers hear, on recordings made up for the
// purpose: each fault it must catch is caught, and a clean tone passes.
#include "tests/pulse/server_witness.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace pulse_test {
namespace {

constexpr std::size_t kSilenceBefore = 9000;
constexpr std::size_t kToneLength = 22050;

// Silence, then a second of the 440 Hz tone at `level`, then silence.
std::vector<std::uint8_t> Heard(int level = 64) {
  std::vector<std::uint8_t> samples(kSilenceBefore + kToneLength + 2000, 128);
  for (std::size_t i = 0; i < kToneLength; ++i) {
    const double value = std::sin(2.0 * std::numbers::pi * 440.0 * double(i) / 22050.0 + 0.3);
    samples[kSilenceBefore + i] = static_cast<std::uint8_t>(std::lround(128.0 + level * value));
  }
  return samples;
}

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// What the witness finds wrong with `heard`, judged as the loopback test
// judges it: the messages of its failures.
// With `missedCycles`, the server's graph says it missed that many cycles.
std::vector<std::string> Judge(const std::vector<std::uint8_t>& heard, int missedCycles = 0,
                               int* skips = nullptr) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    ExpectTheToneAlone(heard, 0, 8192 - 441, kToneLength - 100, 64,
                       [missedCycles] { return missedCycles; });
  }
  std::vector<std::string> failures;
  for (int i = 0; i < results.size(); ++i) {
    const ::testing::TestPartResult& result = results.GetTestPartResult(i);
    if (result.skipped()) {
      if (skips != nullptr) ++*skips;
    } else {
      failures.emplace_back(result.message());
    }
  }
  return failures;
}

TEST(SpeakersWitness, AcceptsTheCleanTone) { EXPECT_THAT(Judge(Heard()), IsEmpty()); }

TEST(SpeakersWitness, CatchesAGapLongerThanFiveMilliseconds) {
  std::vector<std::uint8_t> heard = Heard();
  std::fill_n(heard.begin() + kSilenceBefore + 5000, 120, 128);  // 5.4 ms
  EXPECT_THAT(Judge(heard), Contains(HasSubstr("a gap of")));
  heard = Heard();
  std::fill_n(heard.begin() + kSilenceBefore + 5000, 100, 128);  // 4.5 ms: no gap, a splice
  EXPECT_THAT(Judge(heard), Not(Contains(HasSubstr("a gap of"))));
  EXPECT_THAT(Judge(heard), Contains(HasSubstr("splices")));
}

// A gap or a splice heard while the server's own graph missed cycles is the
// server's: the judgement says so and passes on it, skipping the test. A
// click is never the server's.
TEST(SpeakersWitness, LeavesAGapToAServerThatMissedCycles) {
  std::vector<std::uint8_t> heard = Heard();
  std::fill_n(heard.begin() + kSilenceBefore + 5000, 470, 128);  // a cycle of 1024 at 48 kHz
  int skips = 0;
  EXPECT_THAT(Judge(heard, 1, &skips), IsEmpty());
  EXPECT_EQ(skips, 1);
  skips = 0;
  EXPECT_THAT(Judge(heard, 0, &skips), Contains(HasSubstr("a gap of")));
  EXPECT_EQ(skips, 0);

  heard = Heard();
  std::fill_n(heard.begin() + kSilenceBefore + 7000, 30, 0);
  EXPECT_THAT(Judge(heard, 1), Contains(HasSubstr("full-scale samples")));
}

// pw-profiler's record, a line a cycle: the driver's four columns, then
// eight for each node, the seventh its state when the next cycle began.
TEST(GraphRecord, CountsTheCyclesInWhichANodeHadNotFinished) {
  const std::string blank = " \t \t \t \t \t \t \t \t";
  std::stringstream log;
  log << "42661\t341\t0\t42666\t54\t2\t160\t256\t158\t96\t3\t0\t" << blank << "\n"  // finished
      << "29866\t700\t0\t21333\t54\t2\t160\t256\t158\t96\t3\t0\t61\t5\t0\t0\t0\t0\t1\t0\t\n"
      << "21333\t341\t0\t21333\t54\t2\t160\t0\t158\t0\t2\t0\t" << blank << "\n"
      << "21333\t341\t0\t21333\t54\t2\t160\t256\t158\t96\t4\t0\t" << blank << "\n";  // inactive
  EXPECT_EQ(MissedCyclesIn(log), 2);
}

TEST(SpeakersWitness, CatchesFullScaleSamples) {
  std::vector<std::uint8_t> heard = Heard();
  std::fill_n(heard.begin() + kSilenceBefore + 7000, 30, 0);  // a dry 8-bit stream
  EXPECT_THAT(Judge(heard), Contains(HasSubstr("full-scale samples")));
  heard = Heard();
  std::fill_n(heard.begin() + 100, 30, 0);  // a thump before the tone
  EXPECT_THAT(Judge(heard), Contains(HasSubstr("full-scale samples")));
}

// A stretch of the tone moved off silence, as a DC step moves it: the
// sine's own rule still holds there, so only the mean hears it.
TEST(SpeakersWitness, CatchesAStepAwayFromSilence) {
  std::vector<std::uint8_t> heard = Heard();
  for (std::size_t i = kSilenceBefore + 8000; i < kSilenceBefore + 12000; ++i) heard[i] += 6;
  EXPECT_THAT(Judge(heard), Contains(HasSubstr("a step away from silence")));
  EXPECT_THAT(Judge(heard), Not(Contains(HasSubstr("splices"))));
}

TEST(SpeakersWitness, CatchesSoundBeforeThereWasSoundToPlay) {
  std::vector<std::uint8_t> heard = Heard();
  heard[2000] = 150;
  EXPECT_THAT(Judge(heard), Contains(HasSubstr("before there was sound to play")));
}

TEST(SpeakersWitness, CatchesAnotherPitchOrLevel) {
  EXPECT_THAT(Judge(Heard(100)), Contains(HasSubstr("PeakOf")));
  std::vector<std::uint8_t> heard(kSilenceBefore + kToneLength + 2000, 128);
  for (std::size_t i = 0; i < kToneLength; ++i) {
    heard[kSilenceBefore + i] = static_cast<std::uint8_t>(
        std::lround(128.0 + 64 * std::sin(2.0 * std::numbers::pi * 500.0 * double(i) / 22050.0)));
  }
  EXPECT_THAT(Judge(heard), Contains(HasSubstr("FrequencyOf")));
}

// A splice: the tone from `at` on is the tone `cut` samples later (sound
// left out), or earlier (sound played twice) for a negative `cut`.
std::vector<std::uint8_t> Spliced(std::size_t at, long cut, int level = 64) {
  std::vector<std::uint8_t> samples = Heard(level);
  for (std::size_t i = at; i < kToneLength; ++i) {
    const double t = double(static_cast<long>(i) + cut) / 22050.0;
    const double value = std::sin(2.0 * std::numbers::pi * 440.0 * t + 0.3);
    samples[kSilenceBefore + i] = static_cast<std::uint8_t>(std::lround(128.0 + level * value));
  }
  return samples;
}

std::size_t SplicesInTheTone(const std::vector<std::uint8_t>& heard) {
  return Splices(heard, kSilenceBefore + 10, kSilenceBefore + kToneLength - 10).size();
}

TEST(SpeakersWitness, FindsNoSpliceInTheCleanToneAtAnyLevel) {
  for (int level : {8, 32, 64, 127}) EXPECT_EQ(SplicesInTheTone(Heard(level)), 0u) << level;
}

TEST(SpeakersWitness, FindsASpliceWhereSoundWasLeftOutOrRepeated) {
  // Whole cycles of the tone left out leave no trace, and a cut of a sample
  // or two barely any; from a quarter of a millisecond on it shows.
  for (long cut : {5L, 22L, 110L, 441L, 2025L, -30L, -441L}) {
    const std::vector<std::size_t> places =
        Splices(Spliced(5000, cut), kSilenceBefore + 10, kSilenceBefore + kToneLength - 10);
    ASSERT_EQ(places.size(), 1u) << cut;
    EXPECT_NEAR(double(places[0]), double(kSilenceBefore + 5000), 3.0) << cut;
  }
}

TEST(SpeakersWitness, CatchesASpliceWithoutAGap) {
  EXPECT_THAT(Judge(Spliced(5000, 110)), Contains(HasSubstr("splices")));
  EXPECT_THAT(Judge(Spliced(5000, -30)), Contains(HasSubstr("splices")));
}

TEST(SpeakersWitness, FindsAGapAsASpliceAtEachEnd) {
  std::vector<std::uint8_t> heard = Heard();
  std::fill_n(heard.begin() + kSilenceBefore + 5000, 60, 128);  // 2.7 ms: one place
  EXPECT_EQ(SplicesInTheTone(heard), 1u);
  heard = Heard();
  std::fill_n(heard.begin() + kSilenceBefore + 5000, 441, 128);  // 20 ms
  EXPECT_EQ(SplicesInTheTone(heard), 2u);
}

}  // namespace
}  // namespace pulse_test
