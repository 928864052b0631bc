// The recording device: a record stream on the server's default source.
// Queued headers are filled in order on the connection's thread; a full one
// gets its byte count, loses WHDR_INQUEUE and gains WHDR_DONE, in that
// order. As with any recording device, sound that arrives while no header
// is queued is lost: a header holds what was captured after it was queued,
// so the loopback test's delay stays at one buffer and a tick instead of
// growing with every buffer.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

#include "platform/backend.h"
#include "platform/pulse/server_cache.h"
#include "platform/pulse/server_stream.h"

namespace platform::pulse {

class WaveIn final : public WaveInStream, private ServerStream {
 public:
  WaveIn(Connection& connection, ServerCache& cache, ErrorTexts& errors);
  ~WaveIn() override;

  // Opens the stream, corked until start(); waits up to kReplyBound.
  MMRESULT open(const pa_sample_spec& spec);

  MMRESULT addBuffer(WAVEHDR* header) override;
  MMRESULT start() override;
  MMRESULT stop() override;
  MMRESULT reset() override;
  bool hasQueuedBuffers() override;
  MMRESULT caps(WAVEINCAPS& caps) override;

 private:
  void onWake() override;
  void onFailed() override;
  static void OnRead(pa_stream* stream, std::size_t bytes, void* self);

  // Moves sound from the stream into the queued headers (loop lock held).
  void fill();
  // Drops the sound that waits in the stream and in carry_.
  void dropPending();
  // Marks the first header done with what it holds.
  void completeFirst();
  // Marks every queued header done and forgets pending sound.
  void completeAll();
  MMRESULT cork(bool corked, const char* what, Deadline deadline = ReplyDeadline());

  ServerCache& cache_;
  std::deque<WAVEHDR*> queue_;
  DWORD filled_ = 0;         // bytes already in the first header
  std::vector<char> carry_;  // sound taken from the stream, not yet in a header
  std::size_t carryAt_ = 0;
};

}  // namespace platform::pulse
