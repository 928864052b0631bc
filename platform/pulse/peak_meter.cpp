/*
 * Opens a peak-detect record stream and turns what it delivers into a meter level. follow() and
 * close() own the stream under the loop's lock, while the callbacks pass their results on only
 * through atomics: OnRead stores the peak and its time, and OnState sets failed_, which the next
 * follow() acts on. A failed stream therefore stays in place until follow() or close() is called.
 */
#include "platform/pulse/peak_meter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/pulse/mixer_map.h"
#include "platform/pulse/server_snapshot.h"
#include "platform/wave_timeline.h"

namespace platform::pulse {
namespace {

// Serves as the stream's sample rate, since each sample is one peak: a period of 50 ms gives 20.
constexpr auto kPeaksPerSecond =
    static_cast<std::uint32_t>(std::chrono::seconds(1) / timeline::kPeakEvery);

std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

PeakMeter::PeakMeter(Connection& connection, std::string label)
    : connection_(connection), label_(std::move(label)) {}

PeakMeter::~PeakMeter() { close(); }

void PeakMeter::follow(const std::string& source, bool monitor) {
  const bool same = stream_ != nullptr && source == source_;
  if (same && !failed_.load()) return;
  // A failed stream on the same source is left alone until kPeakRetry after it was opened, so that
  // frequent calls don't reopen it each time; a change of source is not held back.
  if (same && std::chrono::steady_clock::now() - openedAt_ < timeline::kPeakRetry) return;
  close();
  if (source.empty() || !connection_.connected()) return;

  const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, kPeaksPerSecond, 1};
  const std::string name = "Level meter: " + label_;
  stream_ = pa_stream_new(connection_.context(), name.c_str(), &spec, nullptr);
  if (stream_ == nullptr) return;
  source_ = source;
  failed_.store(false);
  openedAt_ = std::chrono::steady_clock::now();
  pa_stream_set_read_callback(stream_, &PeakMeter::OnRead, this);
  pa_stream_set_state_callback(stream_, &PeakMeter::OnState, this);

  pa_buffer_attr attributes{};
  attributes.maxlength = static_cast<std::uint32_t>(-1);
  attributes.fragsize = sizeof(float);
  auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_PEAK_DETECT |
                                              PA_STREAM_ADJUST_LATENCY);
  if (monitor) flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_DONT_INHIBIT_AUTO_SUSPEND);
  if (pa_stream_connect_record(stream_, source.c_str(), &attributes, flags) < 0) {
    failed_.store(true);
  }
}

void PeakMeter::close() {
  if (stream_ == nullptr) return;
  // The callbacks go first, so that the disconnect can't report a terminated state to this meter
  // and none runs with a pointer to a meter already destroyed.
  pa_stream_set_read_callback(stream_, nullptr, nullptr);
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  stream_ = nullptr;
  source_.clear();
  peak_.store(0.0f);
}

LONG PeakMeter::level() const {
  if (Now() - peakAt_.load() > std::chrono::nanoseconds(timeline::kPeakStale).count()) return 0;
  return MeterValue(peak_.load());
}

void PeakMeter::OnRead(pa_stream* stream, std::size_t /*bytes*/, void* self) {
  auto& meter = *static_cast<PeakMeter*>(self);
  const void* data = nullptr;
  std::size_t length = 0;
  while (pa_stream_readable_size(stream) > 0) {
    // An empty buffer has nothing to drop. A hole has a length but null data: it leaves the last
    // peak as it is, yet must still be dropped for the loop to move on.
    if (pa_stream_peek(stream, &data, &length) < 0 || length == 0) return;
    if (data != nullptr) {
      // The server sends one peak per fragment; keep the loudest of those
      // that arrived together.
      float peak = 0.0f;
      for (std::size_t i = 0; i + sizeof(float) <= length; i += sizeof(float)) {
        float value = 0.0f;
        std::memcpy(&value, static_cast<const char*>(data) + i, sizeof value);
        peak = std::max(peak, std::fabs(value));
      }
      meter.peak_.store(peak);
      meter.peakAt_.store(Now());
    }
    pa_stream_drop(stream);
  }
}

void PeakMeter::OnState(pa_stream* stream, void* self) {
  auto& meter = *static_cast<PeakMeter*>(self);
  const pa_stream_state_t state = pa_stream_get_state(stream);
  if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) meter.failed_.store(true);
}

}  // namespace platform::pulse
