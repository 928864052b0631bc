/*
 * Connects to the sound server and turns its asynchronous requests into blocking calls with a
 * deadline. run() and runOnStream() start an operation under the loop lock with a Reply on their
 * own stack and let go of the lock; await() then sleeps until the callback fills the Reply, the
 * connection drops or time runs out. State changes wake the same waiters. A waiting call must come
 * from a thread that is not the loop's and does not hold its lock, or the callback it waits for
 * could not run.
 */
#include "platform/pulse/connection.h"

#include <pulse/error.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>

namespace platform::pulse {

// One request waited for by another thread. Its callback runs on the loop's
// thread under the loop's lock; the waiting thread takes that lock before it
// cancels, so the callback and the cancellation never overlap.
struct Connection::Reply {
  Connection* connection;
  std::atomic<bool> done{false};
  int error = 0;

  void complete(int code) {
    // Stored before done, so whoever sees done set also reads this request's code.
    error = code;
    done.store(true);
    connection->notify();
  }
  static void OnContext(pa_context* context, int success, void* self) {
    static_cast<Reply*>(self)->complete(success ? 0 : pa_context_errno(context));
  }
  static void OnStream(pa_stream* stream, int success, void* self) {
    static_cast<Reply*>(self)->complete(success ? 0
                                                : pa_context_errno(pa_stream_get_context(stream)));
  }
};

std::unique_ptr<Connection> Connection::Open(const std::string& name, Deadline deadline) {
  std::unique_ptr<Connection> connection(new Connection);
  connection->loop_ = std::make_unique<ServerLoop>();
  if (!connection->loop_->valid()) return nullptr;

  pa_proplist* properties = pa_proplist_new();
  pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, name.c_str());
  pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, VELMORA_APP_ID);
  pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "audio-input-microphone");
  connection->context_ = pa_context_new_with_proplist(connection->api(), name.c_str(), properties);
  pa_proplist_free(properties);
  if (connection->context_ == nullptr) return nullptr;

  pa_context_set_state_callback(connection->context_, &Connection::OnState, connection.get());
  if (pa_context_connect(connection->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    return nullptr;
  }
  // Started once the context is set up, so no callback runs alongside the calls above, which take
  // no lock.
  connection->loop_->start("velmora-pulse");
  Connection& c = *connection;
  // A failure ends the wait early; a timeout leaves both flags false, and returning null then
  // destroys the half-open connection.
  c.waitUntil([&c] { return c.connected_.load() || c.failed_.load(); }, deadline);
  if (!c.connected_.load()) return nullptr;
  return connection;
}

Connection::~Connection() {
  if (loop_ == nullptr) return;
  if (context_ != nullptr) {
    LoopLock lock(*this);
    disconnect();
    pa_context_unref(context_);
    context_ = nullptr;
  }
  loop_->stop();
}

void Connection::disconnect() {
  // With the callbacks cleared, the disconnect's own state change no longer reaches OnState(), so
  // connected_ is reset and waiters are woken by hand.
  pa_context_set_state_callback(context_, nullptr, nullptr);
  pa_context_set_subscribe_callback(context_, nullptr, nullptr);
  pa_context_disconnect(context_);
  connected_.store(false);
  notify();
}

void Connection::OnState(pa_context* context, void* self) {
  auto& connection = *static_cast<Connection*>(self);
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
      connection.connected_.store(true);
      connection.notify();
      return;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      connection.connected_.store(false);
      connection.failed_.store(true);
      connection.notify();
      return;
    default:
      return;
  }
}

// The flags change without waitMutex_. Taking it for a moment holds the wake back until a waiter
// that has just found its condition false is asleep; otherwise the wake could be missed and the
// wait last until its deadline.
void Connection::notify() {
  { std::lock_guard<std::mutex> lock(waitMutex_); }
  changed_.notify_all();
}

bool Connection::waitUntil(const std::function<bool()>& ready, Deadline deadline) {
  loop_->holdEager();
  bool result = false;
  {
    std::unique_lock<std::mutex> lock(waitMutex_);
    result = changed_.wait_until(lock, deadline, ready);
  }
  loop_->releaseEager();
  return result;
}

int Connection::run(const std::function<pa_operation*(pa_context_success_cb_t, void*)>& start,
                    Deadline deadline) {
  Reply reply{this};
  pa_operation* operation = nullptr;
  {
    LoopLock lock(*this);
    if (!connected_.load()) return PA_ERR_CONNECTIONTERMINATED;
    operation = start(&Reply::OnContext, &reply);
    if (operation == nullptr) return pa_context_errno(context_);
  }
  return await(reply, operation, deadline);
}

int Connection::runOnStream(
    pa_stream* stream, const std::function<pa_operation*(pa_stream_success_cb_t, void*)>& start,
    Deadline deadline) {
  Reply reply{this};
  pa_operation* operation = nullptr;
  {
    LoopLock lock(*this);
    if (!connected_.load()) return PA_ERR_CONNECTIONTERMINATED;
    if (pa_stream_get_state(stream) != PA_STREAM_READY) return PA_ERR_BADSTATE;
    operation = start(&Reply::OnStream, &reply);
    if (operation == nullptr) return pa_context_errno(context_);
  }
  return await(reply, operation, deadline);
}

int Connection::await(Reply& reply, pa_operation* operation, Deadline deadline) {
  waitUntil([&] { return reply.done.load() || !connected_.load(); }, deadline);
  LoopLock lock(*this);
  // Checked again under the lock: a callback that ran just after the deadline still counts, and
  // otherwise the lock keeps it out until it is cancelled, before the Reply leaves the caller's
  // stack.
  if (!reply.done.load()) {
    // The callback has not run and, once cancelled, never will.
    pa_operation_cancel(operation);
    reply.error = connected_.load() ? PA_ERR_TIMEOUT : PA_ERR_CONNECTIONTERMINATED;
  }
  pa_operation_unref(operation);
  return reply.error;
}

}  // namespace platform::pulse
