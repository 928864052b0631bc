// Looks for a lost sound server again on a thread of its own, so that the
// program's thread never waits for a server that is slow to start, hung or
// away: a connection attempt may wait for the server up to kReplyBound.
// The program's thread asks for attempts and takes the session one found.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/pulse/server_session.h"

namespace platform::pulse {

class Reconnector {
 public:
  using Open = std::function<std::unique_ptr<Session>()>;

  // `open` makes one attempt; the next one starts no sooner than `pause`
  // after it ended.
  Reconnector(Open open, std::chrono::milliseconds pause);
  // Waits for an attempt under way to end.
  ~Reconnector();
  Reconnector(const Reconnector&) = delete;
  Reconnector& operator=(const Reconnector&) = delete;

  // Starts an attempt unless one is under way, one found a session not yet
  // taken, or the last one ended less than the pause ago. Never waits for
  // the server.
  void request();
  // The session an attempt found, once; nullptr while there is none.
  std::unique_ptr<Session> take();

 private:
  void run();

  const Open open_;
  const std::chrono::milliseconds pause_;
  std::mutex mutex_;
  std::condition_variable wanted_;
  // Guarded by mutex_.
  bool attempting_ = false;
  bool quit_ = false;
  std::chrono::steady_clock::time_point nextAttempt_{};
  std::unique_ptr<Session> found_;
  std::thread thread_;  // started at the first request
};

}  // namespace platform::pulse
