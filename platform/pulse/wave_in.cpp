/*
 * Moves sound from the server's record stream into the headers the program queues. The program's
 * calls change the state under the loop's lock, while fill() runs on the connection's thread, ages
 * each fragment, trims it by the backlog, converts it and gives it to headers_. Along the way it
 * reports the level, and the amount held, to the objects shared with the rest of the back end.
 * After a start the loop is held eager until gauge_ has measured how the pieces arrive; each path
 * that ends recording must give that hold back through endMeasuring().
 */
#include "platform/pulse/wave_in.h"

#include <pulse/sample.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <cstring>

#include "platform/pulse/wave_caps.h"
#include "platform/wave_timeline.h"

namespace platform::pulse {
WaveIn::WaveIn(Connection& connection, ServerCache& cache, ErrorTexts& errors, RecordingHold& held,
               PieceGauge& gauge, RecordingLevel& level)
    : ServerStream(connection, errors), cache_(cache), held_(held), gauge_(gauge), level_(level) {}

WaveIn::~WaveIn() {
  LoopLock lock(connection_);
  // An eager hold left behind would keep the loop from ever batching again. The stream is closed
  // while the members its callbacks use still exist.
  endMeasuring();
  closeStream();
  held_.stopped();
  level_.stopped();
}

MMRESULT WaveIn::open(const StreamFormat& format) {
  format_ = format;
  const pa_sample_spec spec = format.server;
  backlog_.emplace(pa_bytes_per_second(&spec), pa_frame_size(&spec));
  // The second figure is one second of sound in the program's format: 44100 Hz, 8-bit mono gives
  // 44100 bytes, against 88200 on the server's side. Both objects must exist before the stream's
  // callbacks can run.
  headers_.emplace(format.programFrame(), std::size_t{spec.rate} * format.programFrame());
  const MMRESULT result = openStream(
      "Microphone test recording", spec,
      [this, &spec](pa_stream* stream) {
        pa_stream_set_read_callback(stream, &WaveIn::OnRead, this);
        pa_stream_set_moved_callback(stream, &WaveIn::OnMoved, this);
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        // Asks for fragments of kPiece in the server's format; 10 ms of 16-bit mono at 44100 Hz,
        // for example, would be 882 bytes.
        attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(
            static_cast<pa_usec_t>(std::chrono::microseconds(timeline::kPiece).count()), &spec));
        // The source's clock, kept up to date, places the sound read in
        // time: how long ago it was recorded (recording_backlog.h).
        const auto flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
            PA_STREAM_AUTO_TIMING_UPDATE);
        // A null device lets the server choose the source. The stream starts corked, so sound
        // flows only once start() uncorks it.
        return pa_stream_connect_record(stream, nullptr, &attributes, flags);
      },
      "to open the recording stream");
  if (result == MMSYSERR_NOERROR) {
    LoopLock lock(connection_);
    // The moved callback reports later moves only, so the first device name is fetched here.
    OnMoved(stream_, this);
  }
  return result;
}

MMRESULT WaveIn::addBuffer(WAVEHDR* header) {
  LoopLock lock(connection_);
  // Checked before the header is queued, so a refused header stays with the program.
  if (!ready()) return brokenResult("to record");
  headers_->add(header);
  if (running_) held_.queued(headers_->held(), !headers_->empty());
  wake();
  return MMSYSERR_NOERROR;
}

MMRESULT WaveIn::start() {
  {
    // Only for a stopped device: a second start while recording must not throw away sound.
    LoopLock lock(connection_);
    // What a stopped device still holds was captured before this start.
    if (!running_ && ready()) dropPending();
  }
  const MMRESULT result = cork(false, "to start recording");
  LoopLock lock(connection_);
  running_ = result == MMSYSERR_NOERROR;
  if (running_) {
    held_.read(headers_->held(), !headers_->empty());
    gauge_.restart();
    // Eager holds are counted. A start while still measuring takes no second one, so the single
    // release in endMeasuring() balances.
    if (!measuring_) connection_.loop().holdEager();
    measuring_ = true;
  }
  return result;
}

MMRESULT WaveIn::stop() {
  const MMRESULT result = cork(true, "to stop recording");
  LoopLock lock(connection_);
  // Done even when corking failed: to the program the recording has ended either way.
  running_ = false;
  endMeasuring();
  held_.stopped();  // what it holds is dropped at the next start
  level_.stopped();
  headers_->handBackStarted();
  return result;
}

MMRESULT WaveIn::reset() {
  // One deadline covers both the cork and the flush, so two slow answers do not add up to twice
  // the wait.
  const Deadline deadline = ReplyDeadline();
  MMRESULT result = cork(true, "to stop recording", deadline);
  if (result == MMSYSERR_NOERROR) {
    const int error = connection_.runOnStream(
        stream_,
        [this](pa_stream_success_cb_t done, void* reply) {
          return pa_stream_flush(stream_, done, reply);
        },
        deadline);
    result = errors_.fromServer(error, "to stop recording");
  }
  // From here on everything runs whatever the server answered, so the program gets its headers
  // back even from a broken stream.
  LoopLock lock(connection_);
  running_ = false;
  endMeasuring();
  held_.stopped();
  level_.stopped();
  completeAll();
  if (ready()) dropPending();
  return result;
}

bool WaveIn::hasQueuedBuffers() {
  LoopLock lock(connection_);
  return !headers_->empty();
}

MMRESULT WaveIn::caps(WAVEINCAPS& caps) {
  std::string device;
  {
    LoopLock lock(connection_);
    if (!ready()) return brokenResult("to describe the recording device");
    // Copied under the lock, because OnMoved() may replace the name on the connection's thread.
    device = device_;
  }
  const std::shared_ptr<const Snapshot> snapshot = cache_.snapshot();
  // `input` points into the snapshot, which the local shared_ptr keeps alive until the record is
  // filled.
  const Device* input = InputDevice(*snapshot, device);
  if (input == nullptr)
    return errors_.fromServer(PA_ERR_NOENTITY, "to describe the recording device");
  FillCaps(*snapshot, *input, caps);
  return MMSYSERR_NOERROR;
}

MMRESULT WaveIn::cork(bool corked, const char* what, Deadline deadline) {
  const int error = connection_.runOnStream(
      stream_,
      [this, corked](pa_stream_success_cb_t done, void* reply) {
        return pa_stream_cork(stream_, corked ? 1 : 0, done, reply);
      },
      deadline);
  return errors_.fromServer(error, what);
}

// A header just queued took the sound kept; what the stream holds is read
// in its callbacks. This tells the playback what is held now.
void WaveIn::onWake() { fill(0); }

// No more sound will come to fill the queued headers, so they go back now.
void WaveIn::onFailed() { completeAll(); }

void WaveIn::OnRead(pa_stream* /*stream*/, std::size_t bytes, void* self) {
  static_cast<WaveIn*>(self)->fill(bytes);
}

void WaveIn::OnMoved(pa_stream* stream, void* self) {
  const char* name = pa_stream_get_device_name(stream);
  static_cast<WaveIn*>(self)->device_ = name != nullptr ? name : "";
}

void WaveIn::fill(std::size_t readable) {
  if (!ready()) return;
  const auto now = std::chrono::steady_clock::now();
  // How long ago the next sound unread was recorded, by the server's clock;
  // taken as on time until the server has said.
  pa_usec_t age = 0;
  int negative = 0;
  // The age is an unsigned magnitude with its sign in `negative`; a negative latency counts as no
  // age.
  if (readable > 0 && (pa_stream_get_latency(stream_, &age, &negative) < 0 || negative)) age = 0;
  if (readable > 0 && measuring_) {
    gauge_.arrived(std::chrono::microseconds(pa_bytes_to_usec(readable, &format_.server)), now);
    // Measuring needs the pieces as they arrive, which the eager hold provides. Once the
    // granularity is known, both holders get the same limit and the loop may batch again.
    if (gauge_.measured()) {
      const timeline::StreamTimes times = timeline::TimesFor(*gauge_.granularity());
      headers_->keepUpTo(times.keep);
      held_.keepUpTo(times.keep);
      endMeasuring();
    }
  }
  while (readable > 0) {
    const void* data = nullptr;
    std::size_t length = 0;
    if (pa_stream_peek(stream_, &data, &length) < 0 || length == 0) break;
    // A fragment may be longer than the count announced; the minimum keeps the unsigned count from
    // wrapping.
    readable -= std::min(readable, length);
    const pa_usec_t duration = pa_bytes_to_usec(length, &format_.server);
    // With 30 ms of age and fragments of 10 ms, the first ends at 20 ms and the next at 10 ms.
    age = age > duration ? age - duration : 0;  // of the piece's last sound
    // What is kept is the fragment's beginning; bytes past `kept` go no further.
    const std::size_t kept = backlog_->keep(length, std::chrono::microseconds(age));
    converted_.clear();
    if (data != nullptr) {
      if (running_ && !device_.empty()) {
        // Measured on the server's 16-bit samples, before any narrowing to 8 bits.
        level_.recorded(device_, static_cast<const char*>(data), kept, now);
      }
      FromServer(format_, static_cast<const char*>(data), kept, converted_);
    } else {
      SilenceFromServer(format_, kept, converted_);  // a hole in the recording
    }
    headers_->take(converted_.data(), converted_.size());
    // Last, since `data` points into the stream's own memory until the drop. A hole has a length
    // and must be dropped too.
    pa_stream_drop(stream_);
  }
  if (running_) held_.read(headers_->held(), !headers_->empty());
}

// Needs the loop's lock and a ready stream. The backlog's account starts afresh along with the
// sound it counted.
void WaveIn::dropPending() {
  backlog_->restart();
  headers_->dropKept();
  held_.stopped();
  while (pa_stream_readable_size(stream_) > 0) {
    const void* data = nullptr;
    std::size_t length = 0;
    // A zero length means nothing is there to read, and libpulse does not allow a drop then.
    if (pa_stream_peek(stream_, &data, &length) < 0 || length == 0) return;
    pa_stream_drop(stream_);
  }
}

void WaveIn::endMeasuring() {
  // Makes repeated calls harmless: stop(), reset() and the destructor may follow one another, yet
  // the hold is released once.
  if (!measuring_) return;
  measuring_ = false;
  connection_.loop().releaseEager();
}

void WaveIn::completeAll() {
  // headers_ is empty until open() makes it.
  if (headers_) headers_->handBackAll();
}

}  // namespace platform::pulse
