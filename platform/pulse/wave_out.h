// The playback device: a playback stream on the server's default sink,
// with the volume and mute the program set for it. Written headers are fed
// to the stream in order on the connection's thread, and a header is done
// once the server has played its last byte: its end is compared with the
// stream's play position, which the connection's thread asks the server for
// when the header should be over by the last answer.
//
// A header written while the stream has nothing left to play (just opened or
// reset, or run dry) starts after a cushion of silence, so that each header
// a program writes on a later tick of its timer, up to one tick after the
// one before it ends, follows that one without a gap. The cushion and the
// sound the recording already holds for its next header (a loopback's next
// header continues this one) make the lead together: so the delay from
// microphone to speakers is one header and kLead whatever the phase of the
// program's ticks, and a program that was late once and let the stream run
// dry comes back to that delay instead of keeping its lateness. So does one
// that was stopped as a whole and finds more sound recorded than the lead
// holds (playback_lead.h).
#pragma once

#include <pulse/timeval.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/pulse/own_levels.h"
#include "platform/pulse/playback_lead.h"
#include "platform/pulse/sample_convert.h"
#include "platform/pulse/server_cache.h"
#include "platform/pulse/server_stream.h"

namespace platform::pulse {

class WaveOut final : public WaveOutStream, private ServerStream {
 public:
  // The lead on a PulseAudio daemon: a tick of the program's timer (50 ms),
  // the 20 ms piece in which the recording hands sound over, a stop of the
  // whole program of 40 ms (a loaded desktop stops programs that long, under
  // memory reclaim or a CPU quota) and 5 ms to spare. Without the 40 ms, a
  // stop that long just before a tick now and then ran the stream dry.
  static constexpr pa_usec_t kLead = 115 * PA_USEC_PER_MSEC;
  // On PipeWire, 5 ms more. There the recording arrives in whole cycles of
  // the graph, and pipewire-pulse plays a stream only while it holds at
  // least a cycle: with the daemon's lead, the end of a header now and then
  // waited a cycle for the next one, a gap of one cycle between headers.
  // While this program records, its 20 ms pieces keep the cycle at 512
  // samples or less (10.7 ms at 48 kHz); 5 ms more was enough in every run.
  static constexpr pa_usec_t kLeadOnPipeWire = 120 * PA_USEC_PER_MSEC;
  // The lead for the server of that name ("PulseAudio (on PipeWire 1.0.5)").
  static pa_usec_t LeadFor(std::string_view serverName);

  // `inUse` is true while this program has a playback stream; the stream
  // clears it when it closes.
  // `recordingHeld` is the sound the recording holds for its next header.
  // `lead` is kLead or kLeadOnPipeWire.
  // `levels` learns what the stream plays, and when.
  WaveOut(Connection& connection, ServerCache& cache, ErrorTexts& errors, std::atomic<bool>& inUse,
          const std::atomic<std::uint64_t>& recordingHeld, pa_usec_t lead, OwnLevels& levels);
  ~WaveOut() override;

  MMRESULT open(const StreamFormat& format);

  MMRESULT write(WAVEHDR* header) override;
  MMRESULT reset() override;
  bool hasQueuedBuffers() override;
  MMRESULT caps(WAVEOUTCAPS& caps) override;

 private:
  struct Entry {
    WAVEHDR* header;
    LeadPlan plan;            // where it starts
    bool handedOver = false;  // all of it is in the stream
    std::uint64_t end = 0;    // stream position after its last byte
  };

  void onWake() override;
  void onFailed() override;
  static void OnTick(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when,
                     void* self);
  static void OnTiming(pa_stream* stream, int success, void* self);
  static void OnTimingState(pa_operation* operation, void* self);
  // Lets go of the play position asked for (cancelling the question when
  // `cancel`), and of the loop's eager reading it held.
  void endTiming(bool cancel);

  // Nothing handed to the stream is left to play (loop lock held).
  bool nothingToPlay() const;
  // Hands every queued header to the stream (loop thread).
  void feed();
  // Marks done every header the server has played (loop thread).
  void markPlayed();
  void completeFirst();
  void completeAll();
  // Asks for the play position after `delay`, unless it is asked sooner.
  void armTick(pa_usec_t delay);

  ServerCache& cache_;
  std::atomic<bool>& inUse_;
  const std::atomic<std::uint64_t>& recordingHeld_;
  OwnLevels& levels_;
  const pa_usec_t lead_;
  bool claimed_ = false;
  StreamFormat format_;
  std::vector<char> samples_;  // a header's samples as the server takes them
  std::deque<Entry> queue_;
  std::uint64_t writeIndex_ = 0;  // the stream's write position in bytes
  ReadMark mark_;                 // its read position, by the last answer or start
  bool resetting_ = false;
  pa_time_event* tick_ = nullptr;
  bool tickArmed_ = false;
  pa_usec_t tickAt_ = 0;
  pa_operation* timing_ = nullptr;  // a play position asked for, not yet answered
  std::chrono::steady_clock::time_point timingAsked_;
  std::optional<std::chrono::steady_clock::time_point> starvedSince_;
  // The read position the last play position answer found the stream
  // stopped at, if it was stopped.
  std::optional<std::int64_t> stoppedAt_;
};

}  // namespace platform::pulse
