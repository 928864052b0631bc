/*
 * Runs a server stream across two threads: openStream() creates it under the loop's lock, then
 * waits unlocked while OnState() stores each new state in state_ and notifies the waiter. wake()
 * only enables a deferred event, which OnWake() disables again before calling the derived
 * onWake(). closeStream() releases both stream and event and may run twice, once from a derived
 * destructor and once from the base.
 */
#include "platform/pulse/server_stream.h"

#include <pulse/error.h>

namespace platform::pulse {

ServerStream::ServerStream(Connection& connection, ErrorTexts& errors)
    : connection_(connection), errors_(errors) {}

ServerStream::~ServerStream() {
  LoopLock lock(connection_);
  closeStream();
}

MMRESULT ServerStream::openStream(const char* name, const pa_sample_spec& spec,
                                  const std::function<int(pa_stream*)>& connect,
                                  std::string_view what) {
  spec_ = spec;
  {
    LoopLock lock(connection_);
    if (!connection_.connected()) return errors_.fromServer(PA_ERR_CONNECTIONTERMINATED, what);
    pa_mainloop_api* api = connection_.api();
    wake_ = api->defer_new(api, &ServerStream::OnWake, this);
    // A new defer event starts enabled, so it is switched off until wake() asks for it.
    api->defer_enable(wake_, 0);
    stream_ = pa_stream_new(connection_.context(), name, &spec, nullptr);
    if (stream_ == nullptr)
      return errors_.fromServer(pa_context_errno(connection_.context()), what);
    pa_stream_set_state_callback(stream_, &ServerStream::OnState, this);
    if (connect(stream_) < 0) {
      return errors_.fromServer(pa_context_errno(connection_.context()), what);
    }
  }
  connection_.waitUntil(
      [this] {
        const pa_stream_state_t state = state_.load();
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state) || !connection_.connected();
      },
      ReplyDeadline());
  LoopLock lock(connection_);
  if (state_.load() == PA_STREAM_READY) return MMSYSERR_NOERROR;
  // The connection is checked first, since losing it also fails the stream; a state still good
  // here means the wait ran out, and otherwise the context holds the error.
  const int error = !connection_.connected()           ? PA_ERR_CONNECTIONTERMINATED
                    : PA_STREAM_IS_GOOD(state_.load()) ? PA_ERR_TIMEOUT
                                                       : pa_context_errno(connection_.context());
  return errors_.fromServer(error, what);
}

void ServerStream::closeStream() {
  if (stream_ != nullptr) {
    // Callbacks go first, so that disconnecting does not reach OnState() and from there the
    // onFailed() of a derived object already being destroyed.
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }
  if (wake_ != nullptr) {
    pa_mainloop_api* api = connection_.api();
    api->defer_free(wake_);
    wake_ = nullptr;
  }
  state_.store(PA_STREAM_TERMINATED);
}

void ServerStream::wake() {
  if (wake_ != nullptr) connection_.api()->defer_enable(wake_, 1);
}

MMRESULT ServerStream::brokenResult(std::string_view what) {
  return errors_.fromServer(connection_.connected() ? PA_ERR_KILLED : PA_ERR_CONNECTIONTERMINATED,
                            what);
}

void ServerStream::OnState(pa_stream* stream, void* self) {
  auto& me = *static_cast<ServerStream*>(self);
  const pa_stream_state_t state = pa_stream_get_state(stream);
  me.state_.store(state);
  if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) me.onFailed();
  me.connection_.notify();
}

void ServerStream::OnWake(pa_mainloop_api* api, pa_defer_event* event, void* self) {
  // A defer event fires on every loop iteration while enabled; disabling it first lets onWake()
  // call wake() for another round.
  api->defer_enable(event, 0);
  static_cast<ServerStream*>(self)->onWake();
}

}  // namespace platform::pulse
