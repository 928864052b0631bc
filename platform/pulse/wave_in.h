// The recording device: a record stream on the server's default source.
// Queued headers are filled in order on the connection's thread, and sound
// that arrives while none is queued starts the next one
// (recording_headers.h). Only a running device keeps sound: one just
// opened or started delivers what it captured after the start. Of a
// backlog the server hands over after the program was stopped, only the
// first part is kept (recording_backlog.h), by how long ago it was recorded.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/piece_gauge.h"
#include "platform/playback_lead.h"
#include "platform/pulse/recording_backlog.h"
#include "platform/pulse/recording_level.h"
#include "platform/pulse/sample_convert.h"
#include "platform/pulse/server_cache.h"
#include "platform/pulse/server_stream.h"
#include "platform/recording_headers.h"

namespace platform::pulse {

class WaveIn final : public WaveInStream, private ServerStream {
 public:
  // `held` follows the sound kept for the next header while the recording
  // runs, for the playback to line up with.
  // `levels` gets what the running recording delivers.
  // `gauge` measures the server's pieces after each start, the loop reading
  // eagerly until it has (piece_gauge.h); the sound kept for the next
  // header then follows them.
  WaveIn(Connection& connection, ServerCache& cache, ErrorTexts& errors, RecordingHold& held,
         PieceGauge& gauge, RecordingLevel& level);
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

  // Takes the `readable` bytes the stream holds into the queued headers
  // (loop lock held). Each call into libpulse asks the process id (to
  // notice a fork), a system call: so the device's name is kept, and
  // nothing is asked past what was readable.
  void fill(std::size_t readable);
  // Drops the sound that waits in the stream and the sound kept.
  void dropPending();
  // Marks every queued header done.
  void completeAll();
  // Ends the eager reading of a measurement under way.
  void endMeasuring();
  MMRESULT cork(bool corked, const char* what, Deadline deadline = ReplyDeadline());

  ServerCache& cache_;
  RecordingHold& held_;
  PieceGauge& gauge_;
  RecordingLevel& level_;
  StreamFormat format_;
  std::optional<RecordingBacklog> backlog_;  // from open()
  std::string device_;                       // the source recorded, as the server last said
  std::optional<RecordingHeaders> headers_;  // from open()
  std::vector<char> converted_;              // a piece in the program's format
  bool running_ = false;                     // started and not stopped since
  bool measuring_ = false;                   // the loop is held eager for gauge_
};

}  // namespace platform::pulse
