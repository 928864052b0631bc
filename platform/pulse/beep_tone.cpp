// The system beep on a Linux desktop: many desktops ignore the display's
// bell, so the toolkit plays a short tone through the sound server instead.
// One connection, opened on the first beep, serves every later one; a beep
// plays on the connection's thread while the caller goes on.
#include <pulse/proplist.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <cmath>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

#include "platform/pulse/connection.h"
#include "platform/pulse/pulse_backend.h"
#include "platform/wave_timeline.h"

namespace platform::pulse {
namespace {

constexpr std::uint32_t kRate = 44100;
constexpr double kFrequency = 880.0;
constexpr double kSeconds = 0.15;
constexpr double kFadeSeconds = 0.005;  // no click at either end
constexpr double kLevel = 0.3;

// At these constants the tone is 6615 samples, 132 whole cycles, with 220 samples of fade at each
// end (220.5 cut down).
std::vector<std::int16_t> Tone() {
  const auto count = static_cast<std::size_t>(kRate * kSeconds);
  const auto fade = static_cast<std::size_t>(kRate * kFadeSeconds);
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The gain climbs from 0 at the first sample through 0.5 at sample 110 to 1 at 220, and falls
    // the same way to 0 at the last.
    const double edge = std::min<double>({1.0, double(i) / fade, double(count - 1 - i) / fade});
    const double value = std::sin(2.0 * std::numbers::pi * kFrequency * double(i) / kRate);
    samples[i] = static_cast<std::int16_t>(std::lround(value * edge * kLevel * 32767.0));
  }
  return samples;
}

// Plays beeps, a stream each, over one connection. play() runs on the caller's thread and the
// callbacks on the loop's, so beeps_ and its entries are touched under the loop lock; connection_
// itself is guarded by the mutex in PlayBeepTone().
class BeepPlayer {
 public:
  ~BeepPlayer() {
    if (!connection_) return;
    {
      // Streams belong to the connection's context, so they go first; the lock's scope closes
      // before the connection it locks is destroyed.
      LoopLock lock(*connection_);
      while (!beeps_.empty()) finish(beeps_.front().get());
    }
    connection_.reset();
  }

  bool play() {
    // A connection lost since the last beep is replaced here; if opening fails, connection_ stays
    // null and the next beep tries again.
    if (!connection_ || !connection_->connected()) {
      connection_.reset();
      connection_ = Connection::Open("Velmora Microphone Setup Utility", ReplyDeadline());
      if (!connection_) return false;
    }
    LoopLock lock(*connection_);
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "event");
    const pa_sample_spec spec{PA_SAMPLE_S16NE, kRate, 1};
    pa_stream* stream =
        pa_stream_new_with_proplist(connection_->context(), "Beep", &spec, nullptr, properties);
    pa_proplist_free(properties);
    if (stream == nullptr) return false;
    // The callbacks get the raw pointer, so each beep has its own allocation, which stays put
    // while the list changes.
    beeps_.push_back(std::make_unique<Beep>(Beep{this, stream, Tone(), 0, nullptr}));
    Beep* beep = beeps_.back().get();
    pa_stream_set_write_callback(stream, &BeepPlayer::OnWrite, beep);
    pa_stream_set_state_callback(stream, &BeepPlayer::OnState, beep);
    // A field of -1 leaves the value to the server; tlength alone is chosen here, and with
    // PA_STREAM_ADJUST_LATENCY it asks for the whole latency, the device's buffer included.
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(
        static_cast<pa_usec_t>(std::chrono::microseconds(timeline::kBeepLatency).count()), &spec));
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = static_cast<std::uint32_t>(-1);
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    if (pa_stream_connect_playback(stream, nullptr, &attributes, PA_STREAM_ADJUST_LATENCY, nullptr,
                                   nullptr) < 0) {
      finish(beep);
      return false;
    }
    return true;
  }

 private:
  struct Beep {
    BeepPlayer* player;
    pa_stream* stream;
    std::vector<std::int16_t> samples;
    std::size_t at;
    pa_operation* drain;  // until the server says the tone has played
  };

  // Loop lock held. A stream's requests outlive its disconnection, so the
  // drain is cancelled first: its callback must not find the beep gone.
  void finish(Beep* beep) {
    if (beep->drain != nullptr) {
      pa_operation_cancel(beep->drain);
      pa_operation_unref(beep->drain);
    }
    // Detached before the disconnect, since the terminated state that follows would otherwise call
    // finish() again for this beep.
    pa_stream_set_write_callback(beep->stream, nullptr, nullptr);
    pa_stream_set_state_callback(beep->stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(beep->stream))) pa_stream_disconnect(beep->stream);
    pa_stream_unref(beep->stream);
    beeps_.remove_if([beep](const std::unique_ptr<Beep>& b) { return b.get() == beep; });
  }

  static void OnWrite(pa_stream* stream, std::size_t bytes, void* data) {
    auto* beep = static_cast<Beep*>(data);
    const std::size_t left = (beep->samples.size() - beep->at) * sizeof(std::int16_t);
    // Rounded down to whole samples: a first request for 8001 bytes writes 8000 and leaves 5230 of
    // the tone's 13230.
    const std::size_t length = std::min(bytes, left) / sizeof(std::int16_t) * sizeof(std::int16_t);
    if (length > 0) {
      pa_stream_write(stream, beep->samples.data() + beep->at, length, nullptr, 0,
                      PA_SEEK_RELATIVE);
      beep->at += length / sizeof(std::int16_t);
    }
    if (beep->at == beep->samples.size()) {
      // Without this, a further request would find the tone used up and start a second drain,
      // losing the first one's handle.
      pa_stream_set_write_callback(stream, nullptr, nullptr);
      beep->drain = pa_stream_drain(stream, &BeepPlayer::OnDrained, beep);
    }
  }

  static void OnDrained(pa_stream* /*stream*/, int /*success*/, void* data) {
    auto* beep = static_cast<Beep*>(data);
    beep->player->finish(beep);
  }

  static void OnState(pa_stream* stream, void* data) {
    auto* beep = static_cast<Beep*>(data);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) beep->player->finish(beep);
  }

  std::unique_ptr<Connection> connection_;
  std::list<std::unique_ptr<Beep>> beeps_;  // loop lock held
};

}  // namespace

bool PlayBeepTone() {
  // The loop lock cannot guard the making of the connection it comes from, so this mutex lets one
  // caller in at a time.
  static std::mutex mutex;
  static BeepPlayer player;
  std::lock_guard<std::mutex> lock(mutex);
  return player.play();
}

}  // namespace platform::pulse
