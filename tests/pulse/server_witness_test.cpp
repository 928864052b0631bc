// The witness of what the speakers hear, on recordings made up for the
// purpose: each fault it must catch is caught, and a clean tone passes.
#include "tests/pulse/server_witness.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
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

// What the witness finds wrong with `heard`, judged as the loopback test
// judges it: the messages of its failures.
std::vector<std::string> Judge(const std::vector<std::uint8_t>& heard) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    ExpectTheToneAlone(heard, 0, 8192 - 441, kToneLength - 100, 64);
  }
  std::vector<std::string> failures;
  for (int i = 0; i < results.size(); ++i)
    failures.emplace_back(results.GetTestPartResult(i).message());
  return failures;
}

TEST(SpeakersWitness, AcceptsTheCleanTone) { EXPECT_THAT(Judge(Heard()), IsEmpty()); }

TEST(SpeakersWitness, CatchesAGapLongerThanFiveMilliseconds) {
  std::vector<std::uint8_t> heard = Heard();
  std::fill_n(heard.begin() + kSilenceBefore + 5000, 120, 128);  // 5.4 ms
  EXPECT_THAT(Judge(heard), Contains(HasSubstr("a gap of")));
  heard = Heard();
  std::fill_n(heard.begin() + kSilenceBefore + 5000, 100, 128);  // 4.5 ms: allowed
  EXPECT_THAT(Judge(heard), IsEmpty());
}

TEST(SpeakersWitness, CatchesFullScaleSamples) {
  std::vector<std::uint8_t> heard = Heard();
  std::fill_n(heard.begin() + kSilenceBefore + 7000, 30, 0);  // a dry 8-bit stream
  EXPECT_THAT(Judge(heard), Contains(HasSubstr("full-scale samples")));
  heard = Heard();
  std::fill_n(heard.begin() + 100, 30, 0);  // a thump before the tone
  EXPECT_THAT(Judge(heard), Contains(HasSubstr("full-scale samples")));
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

}  // namespace
}  // namespace pulse_test
