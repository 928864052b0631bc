// testsupport::BoxesOpenedOverDueTicks: a message box opened from outside the
// window's tick, as a command's routine opens one, and held open until the
// window's timer has come due a number of times; the event loop runs
// meanwhile, as it does under a real modal box. Returns the texts of the
// boxes that were opened while it was up (each is also handed on to the
// handler that was installed before, e.g. a MessageLog's).
//
//   // A meter that fails shows a box at every tick it runs.
//   EXPECT_THAT(testsupport::BoxesOpenedOverDueTicks(*window.Timer1), IsEmpty());
//
// Opening the box from inside the timer's own timeout would prove nothing:
// Qt never delivers a timer again while its timeout is being handled.
#pragma once

#include <string>
#include <vector>

class QTimer;

namespace testsupport {

std::vector<std::string> BoxesOpenedOverDueTicks(QTimer& timer, int timeouts = 3);

}  // namespace testsupport
