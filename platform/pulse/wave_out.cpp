#include "platform/pulse/wave_out.h"

#include <pulse/introspect.h>
#include <pulse/rtclock.h>

#include <algorithm>

#include "platform/pulse/wave_caps.h"
#include "platform/wave_timeline.h"

namespace platform::pulse {
namespace {

// A span of the timeline in the server's microseconds.
constexpr pa_usec_t Usec(std::chrono::milliseconds span) {
  return static_cast<pa_usec_t>(span.count()) * PA_USEC_PER_MSEC;
}

constexpr pa_usec_t kPositionEvery = Usec(timeline::kPositionEvery);
constexpr pa_usec_t kLongestWait = Usec(timeline::kLongestWait);

}  // namespace

WaveOut::WaveOut(Connection& connection, ServerCache& cache, ErrorTexts& errors,
                 std::atomic<bool>& inUse, const RecordingHold& recordingHeld,
                 const PieceGauge& gauge, HeardLevel& heard)
    : ServerStream(connection, errors),
      cache_(cache),
      inUse_(inUse),
      recordingHeld_(recordingHeld),
      heard_(heard),
      gauge_(gauge) {}

WaveOut::~WaveOut() {
  LoopLock lock(connection_);
  if (tick_ != nullptr) connection_.api()->time_free(tick_);
  // The answer may still come after the stream is disconnected.
  if (timing_ != nullptr) endTiming(true);
  closeStream();
  if (claimed_) {
    heard_.closed();
    cache_.update([](Snapshot& snapshot) {
      snapshot.playback.sinkInput = kNoIndex;
      snapshot.playback.sink = kNoIndex;
    });
    inUse_.store(false);
  }
}

MMRESULT WaveOut::open(const StreamFormat& format) {
  format_ = format;
  const pa_sample_spec spec = format.server;
  if (inUse_.exchange(true)) {
    return errors_.record(MMSYSERR_ALLOCATED,
                          "This program is already playing sound through the sound server.");
  }
  claimed_ = true;
  const Playback kept = cache_.snapshot()->playback;
  const MMRESULT result = openStream(
      "Microphone test playback", spec,
      [this, &spec, &kept](pa_stream* stream) {
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.tlength =
            static_cast<std::uint32_t>(pa_usec_to_bytes(Usec(timeline::kAskedLatency), &spec));
        attributes.prebuf = static_cast<std::uint32_t>(-1);
        attributes.minreq =
            static_cast<std::uint32_t>(pa_usec_to_bytes(Usec(timeline::kRequestEvery), &spec));
        attributes.fragsize = static_cast<std::uint32_t>(-1);
        auto flags = PA_STREAM_ADJUST_LATENCY;
        if (kept.muteKnown) {
          flags = static_cast<pa_stream_flags_t>(
              flags | (kept.mute ? PA_STREAM_START_MUTED : PA_STREAM_START_UNMUTED));
        }
        pa_cvolume volume;
        pa_cvolume_set(&volume, spec.channels, kept.volume);
        return pa_stream_connect_playback(stream, nullptr, &attributes, flags,
                                          kept.volumeKnown ? &volume : nullptr, nullptr);
      },
      "to open the playback stream");
  if (result != MMSYSERR_NOERROR) return result;

  std::uint32_t sinkInput = kNoIndex;
  {
    LoopLock lock(connection_);
    sinkInput = pa_stream_get_index(stream_);
    cache_.update([sinkInput, &spec](Snapshot& snapshot) {
      snapshot.playback.sinkInput = sinkInput;
      snapshot.playback.channels = spec.channels;
      snapshot.playback.sink = kNoIndex;
    });
  }
  // A desktop's server may give a new stream the volume and mute it
  // remembers for this program (PulseAudio's stream-restore, WirePlumber),
  // and not all of them leave alone what the stream asked for when it
  // connected: what the program set is set again on the stream that now
  // exists. A failure here leaves the stream as the server made it.
  pa_context* context = connection_.context();
  if (kept.volumeKnown) {
    pa_cvolume volume;
    pa_cvolume_set(&volume, spec.channels, kept.volume);
    connection_.run([&](pa_context_success_cb_t done, void* reply) {
      return pa_context_set_sink_input_volume(context, sinkInput, &volume, done, reply);
    });
  }
  if (kept.muteKnown) {
    connection_.run([&](pa_context_success_cb_t done, void* reply) {
      return pa_context_set_sink_input_mute(context, sinkInput, kept.mute ? 1 : 0, done, reply);
    });
  }
  LoopLock lock(connection_);
  cache_.refreshPlayback();
  heard_.opened(spec_.rate, static_cast<unsigned>(pa_frame_size(&spec_)), 2);
  return MMSYSERR_NOERROR;
}

MMRESULT WaveOut::write(WAVEHDR* header) {
  LoopLock lock(connection_);
  if (!ready()) return brokenResult("to play");
  LeadPlan plan;
  if (!queue_.waiting()) {
    times_ = timeline::TimesFor(gauge_.granularity().value_or(timeline::kPiece));
    std::optional<std::chrono::microseconds> left;
    if (queue_.playing()) {
      if (const std::optional<pa_usec_t> unread = LeftToPlay(
              mark_, writeIndex_, spec_, times_.ranDryWithin, std::chrono::steady_clock::now())) {
        left = std::chrono::microseconds(*unread);
      }
    }
    // Read now: the program queues its next recording header right after
    // this write, and the sound held for it then moves into that header.
    plan = PlanLead(left, recordingHeld_.held(), times_);
  }
  queue_.add(header, plan);
  wake();
  return MMSYSERR_NOERROR;
}

MMRESULT WaveOut::reset() {
  {
    LoopLock lock(connection_);
    if (!ready()) {
      completeAll();
      return brokenResult("to stop playback");
    }
    resetting_ = true;  // nothing more goes to the stream until the flush is done
  }
  const Deadline deadline = ReplyDeadline();
  int error = connection_.runOnStream(
      stream_,
      [this](pa_stream_success_cb_t done, void* reply) {
        return pa_stream_flush(stream_, done, reply);
      },
      deadline);
  if (error == 0) {
    error = connection_.runOnStream(
        stream_,
        [this](pa_stream_success_cb_t done, void* reply) {
          return pa_stream_update_timing_info(stream_, done, reply);
        },
        deadline);
  }
  LoopLock lock(connection_);
  // The flush moved the stream's write position back to its play position.
  if (const pa_timing_info* timing = ready() ? pa_stream_get_timing_info(stream_) : nullptr;
      error == 0 && timing != nullptr && !timing->write_index_corrupt) {
    writeIndex_ = static_cast<std::uint64_t>(std::max<std::int64_t>(0, timing->write_index));
  }
  completeAll();
  heard_.stopped();
  resetting_ = false;
  return errors_.fromServer(error, "to stop playback");
}

bool WaveOut::hasQueuedBuffers() {
  LoopLock lock(connection_);
  return !queue_.empty();
}

MMRESULT WaveOut::caps(WAVEOUTCAPS& caps) {
  std::string device;
  {
    LoopLock lock(connection_);
    if (!ready()) return brokenResult("to describe the playback device");
    if (const char* name = pa_stream_get_device_name(stream_)) device = name;
  }
  const std::shared_ptr<const Snapshot> snapshot = cache_.snapshot();
  const Device* output = OutputDevice(*snapshot, device);
  if (output == nullptr) {
    return errors_.fromServer(PA_ERR_NOENTITY, "to describe the playback device");
  }
  FillCaps(*snapshot, *output, caps);
  return MMSYSERR_NOERROR;
}

void WaveOut::onWake() { feed(); }

void WaveOut::onFailed() { completeAll(); }

void WaveOut::feed() {
  if (!ready() || resetting_) return;
  const std::size_t frame = format_.programFrame();
  bool fresh = false;
  bool started = false;
  // Each header goes to the server whole, however little the stream asked
  // for: the server keeps it queued, so the stream never runs dry within a
  // header and the program is not woken every few milliseconds to top it up.
  for (PlaybackHeaders::Entry& entry : queue_.entries()) {
    if (entry.handedOver()) continue;
    const auto now = std::chrono::steady_clock::now();
    const LeadPlan& plan = entry.plan;
    samples_.clear();
    if (plan.startsFresh) {
      samples_.resize(pa_usec_to_bytes(static_cast<pa_usec_t>(plan.cushion.count()), &spec_), '\0');
    }
    // A trailing piece shorter than one frame cannot be played.
    const std::size_t length = entry.header->dwBufferLength / frame * frame;
    const std::size_t skip =
        std::min(length, pa_usec_to_bytes(static_cast<pa_usec_t>(plan.skip.count()), &spec_) /
                             pa_frame_size(&spec_) * frame);
    ToServer(format_, entry.header->lpData + skip, length - skip, samples_);
    if (!samples_.empty() && pa_stream_write(stream_, samples_.data(), samples_.size(), nullptr, 0,
                                             PA_SEEK_RELATIVE) < 0) {
      break;
    }
    heard_.written(writeIndex_ / pa_frame_size(&spec_), samples_.data(), samples_.size(),
                   plan.startsFresh, timeline::kStartLatency, now);
    if (plan.startsFresh && !samples_.empty()) {
      // Whatever the stream held before has been read; this plays from now.
      mark_ = ReadMark{static_cast<std::int64_t>(writeIndex_), true, now};
      started = true;
    }
    writeIndex_ += samples_.size();
    stoppedAt_.reset();
    PlaybackHeaders::HandedOver(entry, writeIndex_);
    fresh = fresh || plan.startsFresh;
  }
  // Start playing even if what was written is less than the stream's
  // prebuffer, so that a short last header plays too. A stream that still
  // plays needs no start, and its play position is asked for already.
  if (started) {
    if (pa_operation* operation = pa_stream_trigger(stream_, nullptr, nullptr)) {
      pa_operation_unref(operation);
    }
  }
  if (fresh) armTick(kPositionEvery);
}

void WaveOut::armTick(pa_usec_t delay) {
  const pa_usec_t when = pa_rtclock_now() + delay;
  if (tickArmed_ && tickAt_ <= when) return;
  if (tick_ == nullptr) {
    tick_ = pa_context_rttime_new(connection_.context(), when, &WaveOut::OnTick, this);
  } else {
    pa_context_rttime_restart(connection_.context(), tick_, when);
  }
  tickArmed_ = tick_ != nullptr;
  tickAt_ = when;
}

void WaveOut::OnTick(pa_mainloop_api* /*api*/, pa_time_event* /*event*/,
                     const struct timeval* /*when*/, void* self) {
  auto& out = *static_cast<WaveOut*>(self);
  out.tickArmed_ = false;
  if (!out.ready() || out.queue_.empty()) return;
  if (out.timing_ == nullptr) {
    out.timing_ = pa_stream_update_timing_info(out.stream_, &WaveOut::OnTiming, &out);
    out.timingAsked_ = std::chrono::steady_clock::now();
    // The answer is placed in time by when it is read: the loop reads it as
    // soon as it comes, not at the program's next tick.
    if (out.timing_ != nullptr) {
      out.connection_.loop().holdEager();
      // A stream that fails has its questions cancelled, unanswered.
      pa_operation_set_state_callback(out.timing_, &WaveOut::OnTimingState, &out);
    }
  }
  // Asked again should the answer not come.
  out.armTick(kLongestWait);
}

void WaveOut::OnTiming(pa_stream* /*stream*/, int success, void* self) {
  auto& out = *static_cast<WaveOut*>(self);
  out.endTiming(false);
  if (success) out.markPlayed();
}

void WaveOut::OnTimingState(pa_operation* operation, void* self) {
  auto& out = *static_cast<WaveOut*>(self);
  if (operation == out.timing_ && pa_operation_get_state(operation) == PA_OPERATION_CANCELLED) {
    out.endTiming(false);
  }
}

void WaveOut::endTiming(bool cancel) {
  pa_operation* operation = timing_;
  timing_ = nullptr;
  pa_operation_set_state_callback(operation, nullptr, nullptr);
  if (cancel && pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
    pa_operation_cancel(operation);
  }
  pa_operation_unref(operation);
  connection_.loop().releaseEager();
}

void WaveOut::markPlayed() {
  if (resetting_) return;
  pa_usec_t time = 0;
  if (pa_stream_get_time(stream_, &time) < 0) {
    if (!queue_.empty()) armTick(kPositionEvery);
    return;
  }
  std::uint64_t played = pa_usec_to_bytes(time, &spec_);

  // The play position stops short of the end by the sink's latency once the
  // stream has run dry; after that latency has passed, all of it was heard.
  // The stream has run dry when the server has read all of it, or when it
  // has stopped playing with times_.ranDryWithin or less unread, and reads
  // no more of it: pipewire-pulse stops a stream that holds less than the
  // piece its graph asks for, and leaves that remainder unread until more
  // comes.
  const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
  const bool stopped = timing != nullptr && !timing->playing && !timing->read_index_corrupt;
  const std::optional<std::int64_t> stoppedAt =
      stopped ? std::optional(timing->read_index) : std::nullopt;
  const bool dry =
      stopped && (timing->read_index >= static_cast<std::int64_t>(writeIndex_) ||
                  (stoppedAt_ == stoppedAt &&
                   static_cast<std::int64_t>(writeIndex_) - timing->read_index <=
                       static_cast<std::int64_t>(pa_usec_to_bytes(
                           static_cast<pa_usec_t>(times_.ranDryWithin.count()), &spec_))));
  stoppedAt_ = stoppedAt;
  // An answer to a question asked before the stream was last started
  // describes the stream before that start. The server read its position
  // somewhere between the question and the answer.
  if (timing != nullptr && !timing->read_index_corrupt && timingAsked_ >= mark_.at) {
    const auto answered = std::chrono::steady_clock::now();
    mark_ = ReadMark{timing->read_index, timing->playing != 0,
                     timingAsked_ + (answered - timingAsked_) / 2};
  }
  pa_usec_t wait = kPositionEvery;
  if (dry) {
    const auto now = std::chrono::steady_clock::now();
    if (!starvedSince_) starvedSince_ = now;
    const auto heard = *starvedSince_ + std::chrono::microseconds(timing->sink_usec);
    if (now >= heard) {
      played = std::max(played, writeIndex_);
    } else {
      wait = static_cast<pa_usec_t>(
          std::chrono::duration_cast<std::chrono::microseconds>(heard - now).count());
    }
  } else {
    starvedSince_.reset();
  }
  heard_.played(played / pa_frame_size(&spec_), !dry, std::chrono::steady_clock::now());
  queue_.markPlayed(played);
  if (queue_.empty()) return;
  const PlaybackHeaders::Entry& first = queue_.front();
  if (!dry && first.handedOver() && first.end > played) {
    wait = pa_bytes_to_usec(first.end - played, &spec_);
  }
  armTick(std::clamp(wait, kPositionEvery, kLongestWait));
}

void WaveOut::completeAll() {
  queue_.completeAll();
  starvedSince_.reset();
  stoppedAt_.reset();
}

}  // namespace platform::pulse
