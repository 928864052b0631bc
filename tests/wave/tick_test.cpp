// The tick's level meters: the magnitude of a peak reading, never beyond the
// control's maximum, and no mixer read for a meter that was not bound.
#include "app/tick.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "app/Module1.h"
#include "app/level_meter.h"
#include "tests/wave/wave_test.h"

namespace wavetest {
namespace {

using ::testing::IsEmpty;

constexpr DWORD kInputMeterId = 11;
constexpr DWORD kOutputMeterId = 12;
constexpr LONG kMeterMaximum = 32767;

// A mixer whose two peak meters hold stored readings.
Json MeterCard(LONG input, LONG output, Json faults = Json::array()) {
  auto meter = [](DWORD id, LONG value) {
    return Json{{"controlId", id},
                {"controlType", "MIXERCONTROL_CONTROLTYPE_PEAKMETER"},
                {"flags", MIXERCONTROL_CONTROLF_UNIFORM},
                {"minimum", -32768},
                {"maximum", kMeterMaximum},
                {"name", "Peak"},
                {"values", {value}}};
  };
  Json card = WaveCard(std::move(faults));
  card["mixers"] = {
      {{"destinations",
        {{{"componentType", "MIXERLINE_COMPONENTTYPE_DST_WAVEIN"},
          {"name", "Recording Control"},
          {"controls", {meter(kInputMeterId, input), meter(kOutputMeterId, output)}}}}}}};
  return card;
}

class MeterTest : public WaveTest {
 protected:
  // What discovery leaves for a bound meter.
  void bind(MIXERCONTROL& control, DWORD id, Boolean& has, LevelMeter* bar) {
    control.dwControlID = id;
    control.Bounds.lMinimum = -32768;
    control.Bounds.lMaximum = kMeterMaximum;
    has = True;
    bar->setRange(0, kMeterMaximum);
  }
  void bindBoth() {
    bind(Module1.InputMeterControl, kInputMeterId, Module1.HasInputMeter, window.ProgressBar1);
    bind(Module1.OutputMeterControl, kOutputMeterId, Module1.HasOutputMeter, window.ProgressBar2);
    Module1.InputMeterChannels = 1;
    Module1.OutputMeterChannels = 2;
  }
};

struct Reading {
  LONG stored;
  int shown;
};

class MeterReadingTest : public MeterTest, public ::testing::WithParamInterface<Reading> {};

TEST_P(MeterReadingTest, ShowsTheMagnitudeClampedToTheMaximum) {
  useCard(MeterCard(GetParam().stored, GetParam().stored));
  bindBoth();
  Timer1_Timer();
  EXPECT_EQ(window.ProgressBar1->value(), GetParam().shown);
  EXPECT_EQ(window.ProgressBar2->value(), GetParam().shown);
  EXPECT_THAT(messages.texts(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Readings, MeterReadingTest,
    ::testing::Values(Reading{900, 900}, Reading{-1200, 1200}, Reading{40000, kMeterMaximum},
                      Reading{-40000, kMeterMaximum},
                      // its magnitude does not fit in 32 bits
                      Reading{std::numeric_limits<LONG>::min(), kMeterMaximum}));

TEST_F(MeterTest, MetersThatWereNotBoundAreNeitherReadNorMoved) {
  // Every read of the mixer would fail with a box of its own.
  useCard(
      MeterCard(-1200, 500, Json::array({{{"call", "mixerGetControlDetailsA"}, {"result", 1}}})));
  window.ProgressBar1->setValue(7);
  Timer1_Timer();
  EXPECT_EQ(window.ProgressBar1->value(), 7);
  EXPECT_EQ(window.ProgressBar2->value(), 0);
  EXPECT_THAT(messages.texts(), IsEmpty());
}

TEST_F(MeterTest, OnlyTheBoundMeterIsRead) {
  useCard(MeterCard(-1200, 500));
  bind(Module1.OutputMeterControl, kOutputMeterId, Module1.HasOutputMeter, window.ProgressBar2);
  Timer1_Timer();
  EXPECT_EQ(window.ProgressBar1->value(), 0);
  EXPECT_EQ(window.ProgressBar2->value(), 500);
}

}  // namespace
}  // namespace wavetest
