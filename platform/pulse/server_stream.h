// What the record and playback streams of the wave devices share: the
// server stream with its state as the connection's thread last saw it, and
// a wake-up that runs the stream's work on that thread, so that headers are
// only ever filled, played and marked done there.
#pragma once

#include <pulse/stream.h>

#include <atomic>
#include <functional>
#include <string_view>

#include "platform/multimedia.h"
#include "platform/pulse/connection.h"
#include "platform/pulse/server_errors.h"

namespace platform::pulse {

class ServerStream {
 public:
  ServerStream(const ServerStream&) = delete;
  ServerStream& operator=(const ServerStream&) = delete;

 protected:
  ServerStream(Connection& connection, ErrorTexts& errors);
  // The derived stream calls closeStream() (under the loop's lock) in its
  // own destructor, before its members are gone.
  virtual ~ServerStream();

  // Creates the stream, connects it with `connect` (under the loop's lock;
  // returns the result of pa_stream_connect_*) and waits up to kReplyBound
  // for it to become ready. `what` names the action for error texts ("to
  // open the recording stream").
  MMRESULT openStream(const char* name, const pa_sample_spec& spec,
                      const std::function<int(pa_stream*)>& connect, std::string_view what);
  // Disconnects the stream; no callback of it runs afterwards. Loop lock held.
  void closeStream();

  // Has onWake() run soon on the connection's thread. Loop lock held.
  void wake();
  // The connection's thread, loop lock held: work to do after wake().
  virtual void onWake() = 0;
  // The connection's thread, loop lock held: the stream failed or the
  // server went away.
  virtual void onFailed() = 0;

  bool ready() const { return state_.load() == PA_STREAM_READY; }
  // The code and text for a stream that is no longer usable.
  MMRESULT brokenResult(std::string_view what);

  Connection& connection_;
  ErrorTexts& errors_;
  pa_stream* stream_ = nullptr;
  pa_sample_spec spec_{};

 private:
  static void OnState(pa_stream* stream, void* self);
  static void OnWake(pa_mainloop_api* api, pa_defer_event* event, void* self);

  std::atomic<pa_stream_state_t> state_{PA_STREAM_UNCONNECTED};
  pa_defer_event* wake_ = nullptr;
};

}  // namespace platform::pulse
