// A level meter as desktop volume controls build them: a peak-detect record
// stream (one float channel, 20 peaks a second) on a source or a sink's
// monitor. The connection's thread
// keeps the latest peak; level() reads it from any thread. A meter that got
// no peak for a while (its source suspended, say) reads 0.
#pragma once

#include <pulse/stream.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/multimedia.h"
#include "platform/pulse/connection.h"

namespace platform::pulse {

class PeakMeter {
 public:
  // `label` names the meter's stream in other tools ("Level meter: <label>").
  PeakMeter(Connection& connection, std::string label);
  ~PeakMeter();  // needs the loop's lock while the meter is open
  PeakMeter(const PeakMeter&) = delete;
  PeakMeter& operator=(const PeakMeter&) = delete;

  // Keeps the meter on `source`; `monitor` says the source is a sink's
  // monitor, which the meter then leaves free to suspend. Reopens the
  // stream when the source changed or the stream failed. Needs the loop's
  // lock; never waits for the server.
  void follow(const std::string& source, bool monitor);
  // Closes the stream (the loop's lock held).
  void close();

  // The latest peak as a meter value, 0..32767.
  LONG level() const;

 private:
  static void OnRead(pa_stream* stream, std::size_t bytes, void* self);
  static void OnState(pa_stream* stream, void* self);

  Connection& connection_;
  std::string label_;
  pa_stream* stream_ = nullptr;
  std::string source_;
  std::atomic<bool> failed_{false};
  std::chrono::steady_clock::time_point openedAt_{};

  std::atomic<float> peak_{0.0f};
  std::atomic<std::int64_t> peakAt_{0};  // steady clock, nanoseconds
};

}  // namespace platform::pulse
