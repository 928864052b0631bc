// One connection to the sound server with its own thread: a ServerLoop
// that does the back end's I/O. Other threads call into libpulse only while
// they hold the loop's lock (LoopLock), and they never wait for the server
// longer than timeline::kReplyBound per call of the program: a server that stops
// answering turns into an error, not a frozen window.
#pragma once

#include <pulse/context.h>
#include <pulse/operation.h>
#include <pulse/stream.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/pulse/server_loop.h"
#include "platform/wave_timeline.h"

namespace platform::pulse {

// The moment a wait gives up. A call that waits for several answers gives
// them one deadline together.
using Deadline = std::chrono::steady_clock::time_point;
inline Deadline ReplyDeadline() { return std::chrono::steady_clock::now() + timeline::kReplyBound; }

class Connection {
 public:
  // Connects without starting a server; nullptr when none answers by
  // `deadline`. `name` is the client name other tools show.
  static std::unique_ptr<Connection> Open(const std::string& name, Deadline deadline);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  ServerLoop& loop() { return *loop_; }
  pa_mainloop_api* api() { return loop_->api(); }
  pa_context* context() { return context_; }

  // False once the server has gone away.
  bool connected() const { return connected_.load(); }

  // Wakes every thread waiting in waitUntil; the loop's thread calls it after
  // changing something another thread may wait for.
  void notify();
  // Waits, without the loop's lock, until `ready` holds or the deadline has
  // passed; returns `ready()`. The loop reads the server at once meanwhile.
  bool waitUntil(const std::function<bool()>& ready, Deadline deadline);

  // Starts one server request (under the loop's lock) and waits until the
  // deadline for its success callback. `start` receives the callback and
  // its userdata and returns the request's operation, or nullptr when it
  // could not be sent. Returns 0 (PA_OK) or a PA_ERR_* code; PA_ERR_TIMEOUT
  // when the server did not answer in time (the request is then cancelled).
  int run(const std::function<pa_operation*(pa_context_success_cb_t, void*)>& start,
          Deadline deadline = ReplyDeadline());
  int runOnStream(pa_stream* stream,
                  const std::function<pa_operation*(pa_stream_success_cb_t, void*)>& start,
                  Deadline deadline = ReplyDeadline());

  // Disconnects; no callback of this connection runs afterwards. Needs the
  // loop's lock.
  void disconnect();

 private:
  Connection() = default;
  struct Reply;
  int await(Reply& reply, pa_operation* operation, Deadline deadline);
  static void OnState(pa_context* context, void* self);

  std::unique_ptr<ServerLoop> loop_;
  pa_context* context_ = nullptr;
  std::atomic<bool> connected_{false};
  std::atomic<bool> failed_{false};
  std::mutex waitMutex_;
  std::condition_variable changed_;
};

// Holds the loop's lock for a scope.
class LoopLock {
 public:
  explicit LoopLock(Connection& connection) : loop_(connection.loop()) { loop_.lock(); }
  ~LoopLock() { loop_.unlock(); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  ServerLoop& loop_;
};

}  // namespace platform::pulse
