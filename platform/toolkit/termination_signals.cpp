// SIGINT and SIGTERM through a self-pipe: the handler writes one byte, a
// socket notifier on the other end runs the action on the window's thread.
#include "platform/toolkit/termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace platform {
namespace {

int signal_pipe[2] = {-1, -1};

std::function<void()>& Action() {
  static std::function<void()> action;
  return action;
}

void OnSignal(int /*signal*/) {
  const int saved_errno = errno;
  const char byte = 1;
  // A full pipe already holds a pending wake-up; nothing is lost.
  [[maybe_unused]] const ssize_t written = ::write(signal_pipe[1], &byte, 1);
  errno = saved_errno;
}

void DrainPipe() {
  char bytes[16];
  while (::read(signal_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

void OnTerminationSignal(std::function<void()> action) {
  Action() = std::move(action);
  if (signal_pipe[0] < 0) {
    if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier =
        new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
      DrainPipe();
      if (Action()) Action()();
    });
  }
  struct sigaction handler = {};
  handler.sa_handler = OnSignal;
  sigemptyset(&handler.sa_mask);
  handler.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &handler, nullptr);
  ::sigaction(SIGTERM, &handler, nullptr);
}

}  // namespace platform
