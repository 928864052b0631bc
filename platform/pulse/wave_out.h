// The playback device: a playback stream on the server's default sink,
// with the volume and mute the program set for it. Written headers are fed
// to the stream in order on the connection's thread, and a header is done
// once the server has played its last byte: its end is compared with the
// stream's play position, which the connection's thread asks the server for
// when the header should be over by the last answer.
//
// The first header after the stream opened or was reset starts after
// kCushion of silence, so that each header a program writes on a later tick
// of its timer, up to one tick after the one before it ends, follows that
// one without a gap. A header written after the stream ran dry (the program
// was late by more than the cushion) starts at once: the cushion stays in
// place for the headers after it, and the delay grows by no more than the
// program was late.
#pragma once

#include <pulse/timeval.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "platform/backend.h"
#include "platform/pulse/sample_convert.h"
#include "platform/pulse/server_cache.h"
#include "platform/pulse/server_stream.h"

namespace platform::pulse {

class WaveOut final : public WaveOutStream, private ServerStream {
 public:
  static constexpr pa_usec_t kCushion = 50 * PA_USEC_PER_MSEC;

  // `inUse` is true while this program has a playback stream; the stream
  // clears it when it closes.
  WaveOut(Connection& connection, ServerCache& cache, ErrorTexts& errors, std::atomic<bool>& inUse);
  ~WaveOut() override;

  MMRESULT open(const StreamFormat& format);

  MMRESULT write(WAVEHDR* header) override;
  MMRESULT reset() override;
  bool hasQueuedBuffers() override;
  MMRESULT caps(WAVEOUTCAPS& caps) override;

 private:
  struct Entry {
    WAVEHDR* header;
    bool handedOver = false;  // all of it is in the stream
    std::uint64_t end = 0;    // stream position after its last byte
  };

  void onWake() override;
  void onFailed() override;
  static void OnTick(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when,
                     void* self);
  static void OnTiming(pa_stream* stream, int success, void* self);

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
  bool claimed_ = false;
  StreamFormat format_;
  std::vector<char> samples_;  // a header's samples as the server takes them
  std::deque<Entry> queue_;
  std::uint64_t writeIndex_ = 0;  // the stream's write position in bytes
  bool resetting_ = false;
  bool started_ = false;  // sound written since the stream opened or was reset
  pa_time_event* tick_ = nullptr;
  bool tickArmed_ = false;
  pa_usec_t tickAt_ = 0;
  pa_operation* timing_ = nullptr;  // a play position asked for, not yet answered
  std::optional<std::chrono::steady_clock::time_point> starvedSince_;
};

}  // namespace platform::pulse
