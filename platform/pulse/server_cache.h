// Follows the sound server's state: reads it once at start and again
// whenever the server reports a change to a sink, a source, the defaults or
// this program's playback stream, and publishes each reading as a Snapshot.
// The readings happen on the connection's thread; snapshot() may be called
// from any thread and never waits for the server.
#pragma once

#include <pulse/introspect.h>
#include <pulse/subscribe.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/pulse/connection.h"
#include "platform/pulse/server_snapshot.h"

namespace platform::pulse {

class ServerCache {
 public:
  explicit ServerCache(Connection& connection);
  ServerCache(const ServerCache&) = delete;
  ServerCache& operator=(const ServerCache&) = delete;

  // Subscribes to the server's events and waits (without the loop's lock)
  // until the deadline for the first reading; false when it did not arrive.
  bool start(Deadline deadline);

  std::shared_ptr<const Snapshot> snapshot() const;
  // Replaces the snapshot with an edited copy (any thread).
  void update(const std::function<void(Snapshot&)>& edit);

  // Reads this program's playback stream afresh (the loop's lock held).
  void refreshPlayback();

 private:
  struct Reading {
    std::string serverName;
    std::string serverVersion;
    std::string defaultSink;
    std::string defaultSource;
    std::vector<Device> sinks;
    std::vector<Device> sources;
    std::vector<bool> monitors;  // per source: it monitors a sink
  };

  void refresh();
  void commit();

  static void OnEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index,
                      void* self);
  static void OnServerInfo(pa_context* context, const pa_server_info* info, void* self);
  static void OnSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* self);
  static void OnSourceInfo(pa_context* context, const pa_source_info* info, int eol, void* self);
  static void OnSinkInputInfo(pa_context* context, const pa_sink_input_info* info, int eol,
                              void* self);

  Connection& connection_;
  mutable std::mutex mutex_;
  std::shared_ptr<const Snapshot> snapshot_;
  std::atomic<unsigned> readings_{0};

  // Touched on the connection's thread only.
  Reading reading_;
  bool readingInProgress_ = false;
  bool readAgain_ = false;
};

}  // namespace platform::pulse
