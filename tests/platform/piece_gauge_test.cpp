// The pieces a recording's device hands its sound over in, as measured from
// when they arrive.
#include "platform/piece_gauge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

namespace {

using platform::PieceGauge;
using std::chrono::microseconds;
using std::chrono::milliseconds;

struct Arrival {
  microseconds at;  // from the start
  microseconds sound;
};

struct GaugeCase {
  const char* what;
  std::vector<Arrival> arrivals;
  std::optional<microseconds> granularity;
};

// 20 ms fragments, as the program asks a server for.
constexpr microseconds kFragment = milliseconds(20);

// A server in 85.3 ms cycles sends each cycle's fragments together: four or
// five, as the cycles fall across them.
std::vector<Arrival> Cycles(int count, microseconds cycle) {
  std::vector<Arrival> arrivals;
  microseconds recorded{0}, sent{0};
  for (int i = 0; i < count; ++i) {
    recorded += cycle;
    microseconds at = cycle * i + microseconds(300);
    for (; sent + kFragment <= recorded; sent += kFragment) {
      arrivals.push_back({at, kFragment});
      at += microseconds(50);  // read one after the other
    }
  }
  return arrivals;
}

TEST(PieceGaugeTest, MeasuresTheDeliveriesAfterTheFirst) {
  const GaugeCase cases[] = {
      {"nothing arrived yet", {}, std::nullopt},
      {"only the first delivery: what waited before the start",
       {{microseconds(0), milliseconds(300)}},
       std::nullopt},
      {"fragments 20 ms apart, the first a backlog",
       {{microseconds(0), milliseconds(300)},
        {milliseconds(20), kFragment},
        {milliseconds(40), kFragment},
        {milliseconds(60), kFragment},
        {milliseconds(80), kFragment}},
       kFragment},
      {"a 4096-sample cycle: four or five fragments at once, 85.3 ms apart",
       Cycles(8, microseconds(85'333)), microseconds(85'333)},
      {"a 1024-sample cycle: one fragment a cycle, now and then none",
       Cycles(8, microseconds(21'333)), microseconds(21'333)},
      {"two deliveries: the first measured when the second begins",
       {{microseconds(0), kFragment},
        {milliseconds(85), milliseconds(80)},
        {milliseconds(170), milliseconds(100)}},
       milliseconds(85)},
  };
  for (const GaugeCase& c : cases) {
    PieceGauge gauge;
    gauge.restart();
    const PieceGauge::Clock::time_point start{std::chrono::hours(1)};
    for (const Arrival& arrival : c.arrivals) gauge.arrived(arrival.sound, start + arrival.at);
    const std::optional<microseconds> measured = gauge.granularity();
    ASSERT_EQ(measured.has_value(), c.granularity.has_value()) << c.what;
    if (measured) {
      EXPECT_NEAR(measured->count(), c.granularity->count(), 1500) << c.what;
    }
  }
}

TEST(PieceGaugeTest, StopsOnceMeasuredAndMeasuresAfreshAfterARestart) {
  PieceGauge gauge;
  const PieceGauge::Clock::time_point start{std::chrono::hours(1)};
  gauge.restart();
  // The first delivery, kMeasured measured, and the one that ends the last.
  for (int i = 0; i < PieceGauge::kMeasured + 2; ++i) {
    EXPECT_FALSE(gauge.measured());
    gauge.arrived(kFragment, start + kFragment * i);
  }
  EXPECT_TRUE(gauge.measured());
  // Later deliveries, however large, do not move it.
  gauge.arrived(milliseconds(500), start + milliseconds(600));
  EXPECT_EQ(gauge.granularity(), kFragment);

  gauge.restart();
  EXPECT_FALSE(gauge.measured());
  EXPECT_EQ(gauge.granularity(), std::nullopt);
}

}  // namespace
