// The volume sliders: every mouse-button release on a slider writes its
// position to its mixer control; keyboard moves write nothing; a slider
// whose control was not found writes nothing at all.
#include <gtest/gtest.h>

#include <QSlider>
#include <QTest>
#include <nlohmann/json.hpp>

#include "app/Form2.h"
#include "app/Module1.h"
#include "mixer/control_value.h"
#include "mixer/discovery.h"
#include "platform/virtual/builtin_card.h"
#include "tests/support/program_test.h"
#include "tests/support/slider_thumb.h"
#include "tests/support/virtual_card.h"

namespace {

using nlohmann::ordered_json;

// Where the built-in card keeps the three volumes.
const ordered_json::json_pointer kMaster("/mixers/0/destinations/0/controls/0/values");
const ordered_json::json_pointer kWave("/mixers/0/destinations/0/sources/0/controls/0/values");
// The microphone sits under destination 1, the other two under destination 0. Its values array
// holds one number, theirs two, which is why the expected arrays differ in length.
const ordered_json::json_pointer kMic("/mixers/0/destinations/1/sources/0/controls/0/values");

using testsupport::SliderThumb;

// Runs discovery directly instead of the whole load, so no loopback test is started. The card is
// declared before the window and therefore outlives it. A derived fixture passes its own card
// through the constructor, because SetUp already runs discovery on it.
class SliderTest : public testsupport::ProgramTest {
 protected:
  explicit SliderTest(ordered_json cardJson = platform::virtualcard::BuiltInCardJson())
      : card(cardJson) {}

  void SetUp() override {
    ASSERT_TRUE(InitializeMixer());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  ordered_json Values(const ordered_json::json_pointer& where) const {
    // Reads the card afresh at each call, so it shows what has been written so far; at() throws
    // for a path that does not exist.
    return card.json().at(where);
  }

  testsupport::VirtualCard card;
  SetupWindow window;
};

TEST_F(SliderTest, DragWritesWhereItEnds) {
  QSlider* slider = window.sldrOutVol;
  // The full range shows that discovery bound the slider; an unbound one would still end at 10.
  ASSERT_EQ(slider->maximum(), 65535);
  const QPoint thumb = SliderThumb(slider).center();
  QTest::mousePress(slider, Qt::LeftButton, {}, thumb);
  QTest::mouseMove(slider, QPoint(slider->width() / 2, thumb.y()));
  EXPECT_EQ(Values(kMaster), ordered_json({49151, 49151}));  // nothing while dragging
  // Going 40 pixels past the right edge pins the slider to its maximum, so the expected 65535 does
  // not depend on the style's thumb size or margins.
  QTest::mouseMove(slider, QPoint(slider->width() + 40, thumb.y()));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() + 40, thumb.y()));
  EXPECT_EQ(slider->value(), 65535);
  EXPECT_EQ(Values(kMaster), ordered_json({65535, 65535}));
}

TEST_F(SliderTest, TrackClickWritesThePositionReached) {
  QSlider* slider = window.sldrWaveOut;
  const int before = slider->value();
  const QRect thumb = SliderThumb(slider);
  // A click beside the thumb moves the slider by an amount that depends on the style. The test
  // therefore compares the card with the position reached, not with a fixed number.
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(thumb.right() + 30, thumb.center().y()));
  ASSERT_NE(slider->value(), before);
  EXPECT_EQ(Values(kWave), ordered_json({slider->value(), slider->value()}));
}

TEST_F(SliderTest, PressAndReleaseOnTheThumbWritesTheUnchangedPosition) {
  QSlider* slider = window.sldrMicVol;
  ASSERT_EQ(slider->value(), 32768);
  // Another program changes the volume; the release puts the slider's
  // position back.
  ASSERT_TRUE(SetVolumeControl(0, Module1.MicVolumeControl, 5, 1));
  ASSERT_EQ(Values(kMic), ordered_json({5}));
  QTest::mouseClick(slider, Qt::LeftButton, {}, SliderThumb(slider).center());
  EXPECT_EQ(slider->value(), 32768);
  EXPECT_EQ(Values(kMic), ordered_json({32768}));
}

TEST_F(SliderTest, EveryButtonCounts) {
  for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
    SCOPED_TRACE(button);
    QSlider* slider = window.sldrOutVol;
    // Moves the position without writing it, in the first round from 49151 to 47917. Each button
    // thus has a new value to deliver, and a write left from the round before cannot pass for its
    // own.
    slider->setValue(slider->value() - 1234);
    const QPoint thumb = SliderThumb(slider).center();
    QTest::mousePress(slider, button, {}, thumb);
    QTest::mouseRelease(slider, button, {}, thumb);
    EXPECT_EQ(Values(kMaster), ordered_json({slider->value(), slider->value()}));
  }
}

TEST_F(SliderTest, KeyboardMovesWriteNothingUntilTheNextRelease) {
  QSlider* slider = window.sldrOutVol;
  slider->setFocus();
  // Home comes last so that the slider ends at 0, far from the 49151 still on the card.
  for (Qt::Key key : {Qt::Key_End, Qt::Key_PageDown, Qt::Key_Left, Qt::Key_Home}) {
    QTest::keyClick(slider, key);
    EXPECT_EQ(Values(kMaster), ordered_json({49151, 49151})) << key;
  }
  ASSERT_EQ(slider->value(), 0);
  // The thumb has moved to the left end by now, so its place is worked out again.
  QTest::mouseClick(slider, Qt::LeftButton, {}, SliderThumb(slider).center());
  EXPECT_EQ(Values(kMaster), ordered_json({0, 0}));
}

// All three sliders get positions that are not yet written. A release on one must deliver that one
// alone: after the wave slider's release the card has 300 for it, while 200 and 100 are still
// pending.
TEST_F(SliderTest, EachSliderWritesItsOwnControl) {
  window.sldrMicVol->setValue(100);
  window.sldrOutVol->setValue(200);
  window.sldrWaveOut->setValue(300);
  QTest::mouseClick(window.sldrWaveOut, Qt::RightButton, {},
                    SliderThumb(window.sldrWaveOut).center());
  EXPECT_EQ(Values(kWave), ordered_json({300, 300}));
  EXPECT_EQ(Values(kMaster), ordered_json({49151, 49151}));
  EXPECT_EQ(Values(kMic), ordered_json({32768}));
  QTest::mouseClick(window.sldrMicVol, Qt::RightButton, {},
                    SliderThumb(window.sldrMicVol).center());
  EXPECT_EQ(Values(kMic), ordered_json({100}));
  EXPECT_EQ(Values(kMaster), ordered_json({49151, 49151}));
}

// A card without a wave output volume, whose line-in volume has the control
// identifier 0: the unbound wave slider keeps 0 to 10 and its all-zero
// record, and a release on it must not reach control 0.
ordered_json CardWithoutWaveVolume() {
  ordered_json json = platform::virtualcard::BuiltInCardJson();
  auto& waveControls = json["mixers"][0]["destinations"][0]["sources"][0]["controls"];
  // The first control of this source is its volume, the one kWave points at.
  waveControls.erase(waveControls.begin());
  json["mixers"][0]["destinations"][1]["sources"][1]["controls"][0]["controlId"] = 0;
  return json;
}

class UnboundSliderTest : public SliderTest {
 protected:
  UnboundSliderTest() : SliderTest(CardWithoutWaveVolume()) {}
};

TEST_F(UnboundSliderTest, ReleaseWritesNothing) {
  const ordered_json::json_pointer lineIn("/mixers/0/destinations/1/sources/1/controls/0/values");
  QSlider* slider = window.sldrWaveOut;
  ASSERT_EQ(slider->maximum(), 10);
  ASSERT_EQ(Module1.WaveOutVolumeControl.dwControlID, 0u);
  const ordered_json before = card.json();
  // A marker set after discovery, so that a result left over from SetUp cannot be mistaken for one
  // from the release.
  Module1.LastResult = -1;
  const QRect thumb = SliderThumb(slider);
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(thumb.right() + 30, thumb.center().y()));
  // The slider did move, so a write would have carried a value above 0 and shown up in the
  // comparison of the whole card.
  ASSERT_GT(slider->value(), 0);
  EXPECT_EQ(Module1.LastResult, -1);  // no mixer call at all
  EXPECT_EQ(card.json(), before);
  EXPECT_EQ(Values(lineIn), ordered_json({32768, 32768}));
}

}  // namespace
