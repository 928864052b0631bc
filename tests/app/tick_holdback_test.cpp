// The window's timer runs the tick, except while a message box is open: a
// lasting meter failure then shows one box at a time, never one inside
// another.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <algorithm>

#include "app/Form2.h"
#include "app/Module1.h"
#include "platform/virtual/builtin_card.h"
#include "tests/support/box_over_ticks.h"
#include "tests/support/program_test.h"
#include "tests/support/virtual_card.h"

namespace {

using ::testing::IsEmpty;

class TickHoldBackTest : public testsupport::ProgramTest {};

TEST_F(TickHoldBackTest, NoTickWhileAMessageBoxIsOpen) {
  testsupport::VirtualCard card(platform::virtualcard::BuiltInCardJson());
  SetupWindow window;
  // An input meter whose every read fails: each tick shows a box.
  Module1.HasInputMeter = True;
  Module1.InputMeterControl.cbStruct = SIZEOF_MIXERCONTROL;
  Module1.InputMeterControl.dwControlID = 0x7fff0000;
  Module1.InputMeterControl.dwControlType = MIXERCONTROL_CONTROLTYPE_PEAKMETER;
  Module1.InputMeterControl.fdwControl = MIXERCONTROL_CONTROLF_UNIFORM;
  Module1.InputMeterControl.Bounds.lMaximum = 32767;
  Module1.InputMeterChannels = 1;
  window.Timer1->setInterval(0);

  // A box of another routine is up while the timer comes due: no tick runs.
  EXPECT_THAT(testsupport::BoxesOpenedOverDueTicks(*window.Timer1), IsEmpty());

  // Once it is closed the ticks run again, and the failing meter shows its
  // box.
  messages.clear();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !messages.texts().empty(); }, 60000));
  ASSERT_FALSE(messages.texts().empty());
  EXPECT_EQ(messages.texts()[0].rfind("GetVolumeControl", 0), 0u) << messages.texts()[0];
}

}  // namespace
