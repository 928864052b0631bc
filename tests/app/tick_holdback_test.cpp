// The window's timer runs the tick, except while a message box is open: a
// lasting meter failure then shows one box at a time, never one inside
// another.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include "app/Form2.h"
#include "app/Module1.h"
#include "platform/toolkit/toolkit.h"
#include "platform/virtual/builtin_card.h"
#include "tests/support/program_test.h"
#include "tests/support/virtual_card.h"

namespace {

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

  int boxes = 0;
  int depth = 0;
  int deepest = 0;
  platform::SetMessageBoxHandler([&](const std::string&, const std::string&) {
    ++boxes;
    deepest = std::max(deepest, ++depth);
    // While the user reads the box, the timer keeps coming due.
    if (depth == 1)
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    --depth;
  });
  window.Timer1->setInterval(0);
  QCoreApplication::processEvents();
  platform::SetMessageBoxHandler({});

  EXPECT_GE(boxes, 1);  // the timer ran the tick
  EXPECT_EQ(deepest, 1);
}

}  // namespace
