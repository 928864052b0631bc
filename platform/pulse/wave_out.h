// The playback device: a playback stream on the server's default sink,
// with the volume and mute the program set for it. Written headers are fed
// to the stream in order on the connection's thread, and a header is done
// once the server has played its last byte: its end is compared with the
// stream's play position, which the connection's thread asks the server for
// when the header should be over by the last answer.
//
// Each header starts where the lead puts it (platform/playback_lead.h): one
// written while the stream has nothing left to play (just opened or reset,
// or run dry) after a cushion of silence, one written while the stream
// plays right after what it holds, less what would make the delay longer
// than the lead. What the stream holds is judged from the server's last
// answer (play_position.h).
#pragma once

#include <pulse/timeval.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/backend.h"
#include "platform/heard_level.h"
#include "platform/piece_gauge.h"
#include "platform/playback_headers.h"
#include "platform/playback_lead.h"
#include "platform/pulse/play_position.h"
#include "platform/pulse/sample_convert.h"
#include "platform/pulse/server_cache.h"
#include "platform/pulse/server_stream.h"

namespace platform::pulse {

class WaveOut final : public WaveOutStream, private ServerStream {
 public:
  // `inUse` is true while this program has a playback stream; the stream
  // clears it when it closes.
  // `recordingHeld` is the sound the recording holds for its next header.
  // `gauge` holds the server's pieces as the recording measured them: the
  // lead and the rules for a stream run dry follow them (timeline::TimesFor).
  // `levels` learns what the stream plays, and when.
  WaveOut(Connection& connection, ServerCache& cache, ErrorTexts& errors, std::atomic<bool>& inUse,
          const RecordingHold& recordingHeld, const PieceGauge& gauge, HeardLevel& heard);
  ~WaveOut() override;

  MMRESULT open(const StreamFormat& format);

  MMRESULT write(WAVEHDR* header) override;
  MMRESULT reset() override;
  bool hasQueuedBuffers() override;
  MMRESULT caps(WAVEOUTCAPS& caps) override;

 private:
  void onWake() override;
  void onFailed() override;
  static void OnTick(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when,
                     void* self);
  static void OnTiming(pa_stream* stream, int success, void* self);
  static void OnTimingState(pa_operation* operation, void* self);
  // Lets go of the play position asked for (cancelling the question when
  // `cancel`), and of the loop's eager reading it held.
  void endTiming(bool cancel);

  // Hands every queued header to the stream (loop thread).
  void feed();
  // Marks done every header the server has played (loop thread).
  void markPlayed();
  void completeAll();
  // Asks for the play position after `delay`, unless it is asked sooner.
  void armTick(pa_usec_t delay);

  ServerCache& cache_;
  std::atomic<bool>& inUse_;
  const RecordingHold& recordingHeld_;
  HeardLevel& heard_;
  const PieceGauge& gauge_;
  timeline::StreamTimes times_ = timeline::TimesFor(timeline::kPiece);  // as last planned
  bool claimed_ = false;
  StreamFormat format_;
  std::vector<char> samples_;     // a header's samples as the server takes them
  PlaybackHeaders queue_;         // positions are the stream's write position in bytes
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
