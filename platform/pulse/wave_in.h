// The recording device: a record stream on the server's default source.
// Queued headers are filled in order on the connection's thread; a full one
// gets its byte count, loses WHDR_INQUEUE and gains WHDR_DONE, in that
// order.
//
// Sound that arrives while no header is queued is kept, up to the latest
// kKeep of it, and the next header queued starts with it: a program that
// queues its next header on a later tick of its timer misses nothing,
// while one that is late by more than that loses the older sound instead of
// falling further behind. Only a running device keeps sound: one just
// opened or started delivers what it captured after the start. Of a
// backlog the server hands over after the program was stopped, only the
// first part is kept (recording_backlog.h), by how long ago it was recorded.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/pulse/own_levels.h"
#include "platform/pulse/recording_backlog.h"
#include "platform/pulse/sample_convert.h"
#include "platform/pulse/server_cache.h"
#include "platform/pulse/server_stream.h"

namespace platform::pulse {

class WaveIn final : public WaveInStream, private ServerStream {
 public:
  // The most sound kept while no header is queued: one 50 ms tick of a
  // program's timer, 20 ms for a tick that comes late, and the 20 ms
  // fragment in which the server hands the sound over.
  static constexpr std::chrono::milliseconds kKeep{90};

  // `held` follows the sound kept for the next header (in microseconds;
  // 0 while a header is queued), for the playback to line up with.
  // `levels` gets what the running recording delivers.
  WaveIn(Connection& connection, ServerCache& cache, ErrorTexts& errors,
         std::atomic<std::uint64_t>& held, OwnLevels& levels);
  ~WaveIn() override;

  // Opens the stream, corked until start(); waits up to kReplyBound.
  MMRESULT open(const StreamFormat& format);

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
  static void OnMoved(pa_stream* stream, void* self);

  // Takes the `readable` bytes the stream holds and moves them, and what is
  // pending, into the queued headers (loop lock held). Each call into
  // libpulse asks the process id (to notice a fork), a system call: so the
  // device's name is kept, and nothing is asked past what was readable.
  void fill(std::size_t readable);
  // Keeps no more than kKeep of the sound not yet in a header.
  void trimPending();
  // Drops the sound that waits in the stream and in pending_.
  void dropPending();
  // Marks the first header done with what it holds.
  void completeFirst();
  // Marks every queued header done.
  void completeAll();
  MMRESULT cork(bool corked, const char* what, Deadline deadline = ReplyDeadline());

  ServerCache& cache_;
  std::atomic<std::uint64_t>& held_;
  OwnLevels& levels_;
  StreamFormat format_;
  std::optional<RecordingBacklog> backlog_;  // from open()
  std::string device_;                       // the source recorded, as the server last said
  std::deque<WAVEHDR*> queue_;
  DWORD filled_ = 0;           // bytes already in the first header
  std::vector<char> pending_;  // the program's samples, not yet in a header
  std::size_t pendingAt_ = 0;  // the first of them not yet taken
  bool running_ = false;       // started and not stopped since
};

}  // namespace platform::pulse
