/*
 * Swaps in a message box handler that spins the event loop inside the first box and records the
 * boxes opened meanwhile, then puts the earlier handler back.
 */
#include "tests/support/box_over_ticks.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <utility>

#include "platform/toolkit/toolkit.h"

namespace testsupport {

std::vector<std::string> BoxesOpenedOverDueTicks(QTimer& timer, int timeouts) {
  int due = 0;
  // Slots run in connection order, so a tick handler connected earlier has already run when the
  // count rises.
  const QMetaObject::Connection counting =
      QObject::connect(&timer, &QTimer::timeout, [&due] { ++due; });

  std::vector<std::string> inside;
  bool held = false;
  platform::MessageBoxHandler previous;
  previous =
      platform::SetMessageBoxHandler([&](const std::string& text, const std::string& caption) {
        // Only the first box waits; later ones arrive from within its event loop and must return
        // at once, or the waits would nest.
        if (held) {
          inside.push_back(text);
          if (previous) previous(text, caption);
          return;
        }
        held = true;
        // Only a hang ends the wait early: the timer is running, so its
        // timeouts come.
        const QDeadlineTimer hang(60000);
        while (due < timeouts && !hang.hasExpired())
          QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        EXPECT_GE(due, timeouts) << "the timer never came due while the box was open";
      });
  platform::MsgBox("A box opened from outside the tick");
  platform::SetMessageBoxHandler(std::move(previous));
  QObject::disconnect(counting);
  return inside;
}

}  // namespace testsupport
