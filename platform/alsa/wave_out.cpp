#include "platform/alsa/wave_out.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/error_text.h"
#include "platform/sample_width.h"
#include "platform/wave_timeline.h"

namespace platform::alsa {
namespace {

// A sound server behind ALSA may hold back the end of a stream that no
// longer fills a cycle of its graph: pipewire-pulse keeps it unplayed until
// more comes (its delay then stays at about 45 ms with cycles of 512
// samples), so the end of the last header would never play, nor the header
// come back done. Once every queued header is in the device, and the play
// position has not moved for timeline::kLate with no more than
// timeline::kLateKept left, silence follows, a period at a time, until the
// headers are played. The wait is longer than a loopback's next header can
// be late, since that header continues the held sound without a gap, and
// our silence in front of it would make one.

}  // namespace

WaveOut::WaveOut(ErrorTexts& errors, SoundLevels& levels, const RecordingHold& recordingHeld,
                 std::string cardName)
    : PcmStream(errors, levels), recordingHeld_(recordingHeld), cardName_(std::move(cardName)) {}

WaveOut::~WaveOut() {
  stopThread();
  std::lock_guard<std::mutex> lock(mutex_);
  if (pcm_ != nullptr && fault_ == 0) snd_pcm_drop(pcm_);
  completeAll();
  levels_.playback.closed();
}

MMRESULT WaveOut::open(const std::string& device, const PcmFormat& format) {
  const MMRESULT result = openDevice(device, false, format);
  if (result == MMSYSERR_NOERROR) {
    levels_.playback.opened(format_.rate, static_cast<unsigned>(format_.frameBytes()),
                            format_.bytesPerSample);
  }
  return result;
}

MMRESULT WaveOut::write(WAVEHDR* header) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fault_ != 0) return failedResult("to play");
  // Planned as the device's thread hands it over, from the recording's hold
  // read now: the program queues its next recording header right after
  // this write, and the sound held for it then moves into that header.
  queue_.addUnplanned(header, recordingHeld_.held());
  wake();
  return MMSYSERR_NOERROR;
}

MMRESULT WaveOut::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  completeAll();
  levels_.playback.stopped();
  if (fault_ != 0) return failedResult("to stop playback");
  snd_pcm_drop(pcm_);
  framesWritten_ = 0;
  lastPlayed_ = {0, std::chrono::steady_clock::now()};
  const int error = snd_pcm_prepare(pcm_);
  return error < 0 ? fail(error, "to stop playback") : MMSYSERR_NOERROR;
}

bool WaveOut::hasQueuedBuffers() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !queue_.empty();
}

MMRESULT WaveOut::caps(WAVEOUTCAPS& caps) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fault_ != 0) return failedResult("to describe the playback device");
  caps.wMid = 0;
  caps.wPid = 0;
  caps.vDriverVersion = 0;
  std::memset(caps.szPname, 0, sizeof caps.szPname);
  CopyText(cardName_, caps.szPname, sizeof caps.szPname);
  caps.dwFormats = WAVE_FORMAT_1M08 | WAVE_FORMAT_1M16 | WAVE_FORMAT_2M08 | WAVE_FORMAT_2M16 |
                   WAVE_FORMAT_4M08 | WAVE_FORMAT_4M16 | WAVE_FORMAT_1S08 | WAVE_FORMAT_1S16 |
                   WAVE_FORMAT_2S08 | WAVE_FORMAT_2S16 | WAVE_FORMAT_4S08 | WAVE_FORMAT_4S16;
  caps.wChannels = 2;
  caps.wReserved1 = 0;
  caps.dwSupport = 0;
  return MMSYSERR_NOERROR;
}

bool WaveOut::deviceHasWork() { return queue_.waiting(); }

timeline::StreamTimes WaveOut::times() const {
  return timeline::TimesFor(std::chrono::microseconds(static_cast<std::int64_t>(periodFrames_) *
                                                      1'000'000 / std::max(1u, format_.rate)));
}

void WaveOut::serve() {
  if (!queue_.empty() && bringBack()) {
    markPlayed();
    if (deviceHasWork()) {
      feed();
    } else if (!queue_.empty()) {
      addTail();
    }
  }
  if (queue_.empty()) levels_.playback.stopped();
}

void WaveOut::addTail() {
  snd_pcm_sframes_t delay = 0;
  if (snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING || snd_pcm_delay(pcm_, &delay) < 0) return;
  const snd_pcm_uframes_t played =
      framesWritten_ - std::min<snd_pcm_uframes_t>(framesWritten_, std::max<long>(delay, 0));
  const auto now = std::chrono::steady_clock::now();
  if (played != lastPlayed_.frames) {
    lastPlayed_ = {played, now};
    return;
  }
  if (now - lastPlayed_.since < timeline::kLate ||
      delay > static_cast<snd_pcm_sframes_t>(std::size_t{format_.rate} *
                                             timeline::kLateKept.count() / 1000)) {
    return;
  }
  const std::vector<char> silence(periodFrames_ * format_.deviceFrameBytes(), '\0');
  const snd_pcm_sframes_t wrote = snd_pcm_writei(pcm_, silence.data(), periodFrames_);
  // Ran dry or suspended meanwhile: bringBack() sees to it next round.
  if (wrote > 0) {
    framesWritten_ += static_cast<snd_pcm_uframes_t>(wrote);
    moved(static_cast<snd_pcm_uframes_t>(wrote));
  }
}

void WaveOut::abandon() {
  completeAll();
  levels_.playback.stopped();
}

std::optional<std::chrono::microseconds> WaveOut::leftToPlay() {
  // What the device's buffer holds, or its delay where that is lower.
  // Behind ALSA's pulse plugin each of them now and then runs high, and the
  // lead would then cut sound that was on time: pipewire-pulse reports a
  // delay that wanders by tens of milliseconds, up to 60 ms over what is
  // heard for seconds after the program was stopped, while the buffer's
  // fill reads high by the stop's length until the plugin's own thread has
  // caught up with what the server took meanwhile (on the PulseAudio
  // daemon, whose delay stays true).
  if (framesWritten_ == 0) return std::nullopt;
  const snd_pcm_sframes_t room = snd_pcm_avail(pcm_);
  snd_pcm_sframes_t delay = 0;
  const bool delayRead = snd_pcm_delay(pcm_, &delay) == 0;
  // Read after both: asked for them, the pulse plugin finds that the
  // device ran dry meanwhile, which its buffer's fill does not yet show.
  const int state = snd_pcm_state(pcm_);
  if (state != SND_PCM_STATE_RUNNING && state != SND_PCM_STATE_PREPARED) return std::nullopt;
  // Errors and a buffer with room for all of it hold nothing: it ran dry,
  // and one that ran dry between two looks can report its room wrapped
  // around, seen as about 2^55 frames.
  if (room < 0 || static_cast<snd_pcm_uframes_t>(room) >= bufferFrames_) return std::nullopt;
  snd_pcm_sframes_t left = static_cast<snd_pcm_sframes_t>(bufferFrames_) - room;
  // A delay of nothing says nothing: the pulse plugin reports it on the
  // daemon for seconds after the start, with the device playing.
  if (delayRead && delay > 0) left = std::min(left, delay);
  return std::chrono::microseconds(left * 1'000'000 / format_.rate);
}

bool WaveOut::writeSilence(std::chrono::microseconds span) {
  const auto frames = static_cast<std::size_t>(span.count() * format_.rate / 1'000'000);
  if (frames == 0) return true;
  const std::vector<char> silence(frames * format_.deviceFrameBytes(), '\0');
  const snd_pcm_sframes_t wrote = snd_pcm_writei(pcm_, silence.data(), frames);
  if (wrote == -EPIPE || wrote == -ESTRPIPE) return true;  // bringBack() sees to it next round
  if (wrote < 0 && wrote != -EAGAIN) {
    fail(static_cast<int>(wrote), "to play");
    return false;
  }
  if (wrote > 0) {
    framesWritten_ += static_cast<snd_pcm_uframes_t>(wrote);
    moved(static_cast<snd_pcm_uframes_t>(wrote));
  }
  return true;
}

bool WaveOut::bringBack() {
  const int state = snd_pcm_state(pcm_);
  switch (state) {
    case SND_PCM_STATE_XRUN:
      markPlayed();  // it ran dry: all of it was played
      return restart(true);
    case SND_PCM_STATE_SUSPENDED: {
      const int error = recover(-ESTRPIPE);
      if (error == -EAGAIN) return false;  // the next round tries again
      if (error < 0) {
        fail(error, "to play");
        return false;
      }
      // Resumed in place, it plays on; prepared again, what it held is gone.
      return snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED ? restart(false) : true;
    }
    case SND_PCM_STATE_DISCONNECTED:
      fail(-ENODEV, "to play");
      return false;
    default:
      if (state < 0) {
        fail(state, "to play");
        return false;
      }
      return true;
  }
}

void WaveOut::markPlayed() {
  if (queue_.empty()) return;
  snd_pcm_uframes_t played = 0;
  bool playing = true;
  switch (snd_pcm_state(pcm_)) {
    case SND_PCM_STATE_RUNNING:
    case SND_PCM_STATE_DRAINING: {
      snd_pcm_sframes_t delay = 0;
      // A device that fails here is seen in its state next round.
      if (snd_pcm_delay(pcm_, &delay) < 0) return;
      played =
          framesWritten_ - std::min<snd_pcm_uframes_t>(framesWritten_, std::max<long>(delay, 0));
      break;
    }
    case SND_PCM_STATE_XRUN:
      played = framesWritten_;  // it ran dry: all of it was played
      playing = false;
      break;
    default:
      return;  // nothing plays: prepared, suspended or gone (bringBack() sees to those)
  }
  levels_.playback.played(played, playing, std::chrono::steady_clock::now());
  queue_.markPlayed(played);
}

bool WaveOut::restart(bool ranDry) {
  ranDry_ = ranDry;
  // Whatever was handed over before has been played.
  queue_.markAllHandedOverPlayed();
  levels_.playback.stopped();
  framesWritten_ = 0;
  lastPlayed_ = {0, std::chrono::steady_clock::now()};
  const int error = snd_pcm_prepare(pcm_);
  if (error < 0) {
    fail(error, "to play");
    return false;
  }
  return true;
}

bool WaveOut::feed() {
  if (snd_pcm_state(pcm_) == SND_PCM_STATE_SETUP && !restart(false)) return false;
  if (queue_.empty()) return true;
  const std::size_t frameBytes = format_.frameBytes();
  for (PlaybackHeaders::Entry& entry : queue_.entries()) {
    if (entry.handedOver()) continue;
    // A header that waits behind one not yet all in the device follows it.
    if (!entry.started && !entry.follows) entry.plan = PlanLead(leftToPlay(), entry.held, times());
    const bool fresh = !entry.started && entry.plan.startsFresh;
    if (fresh || framesWritten_ == 0) {
      // The device starts playing with the first frame written to it.
      if (framesWritten_ == 0) {
        levels_.playback.played(0, true, std::chrono::steady_clock::now());
      }
      // A device started afresh in the middle of a header goes on with it
      // at once if it ran dry: that sound is late already, and silence in
      // front of it would make the gap longer than the device was dry. A
      // suspended one lost what it held, and gets the cushion the lead asks
      // for now.
      const std::chrono::microseconds cushion =
          fresh     ? entry.plan.cushion
          : ranDry_ ? std::chrono::microseconds(0)
                    : PlanLead(std::nullopt, recordingHeld_.held(), times()).cushion;
      if (!writeSilence(cushion)) return false;
    }
    if (!entry.started) {
      const auto skipFrames =
          static_cast<std::size_t>(entry.plan.skip.count() * format_.rate / 1'000'000);
      entry.handed = static_cast<DWORD>(std::min<std::size_t>(
          skipFrames * frameBytes, entry.header->dwBufferLength / frameBytes * frameBytes));
      entry.started = true;
    }
    while (entry.handed + frameBytes <= entry.header->dwBufferLength) {
      const std::size_t frames = (entry.header->dwBufferLength - entry.handed) / frameBytes;
      const char* data = entry.header->lpData + entry.handed;
      const char* forDevice = data;
      if (format_.narrow()) {
        wide_.clear();
        WidenSamples(data, frames * frameBytes, wide_);
        forDevice = wide_.data();
      }
      const snd_pcm_sframes_t wrote = snd_pcm_writei(pcm_, forDevice, frames);
      if (wrote == -EAGAIN || wrote == 0) return true;
      // Ran dry or suspended: bringBack() starts afresh next round.
      if (wrote == -EPIPE || wrote == -ESTRPIPE) return true;
      if (wrote < 0) {
        fail(static_cast<int>(wrote), "to play");
        return false;
      }
      const std::size_t bytes = static_cast<std::size_t>(wrote) * frameBytes;
      levels_.playback.written(framesWritten_, data, bytes, false, std::chrono::microseconds(0),
                               std::chrono::steady_clock::now());
      entry.handed += static_cast<DWORD>(bytes);
      framesWritten_ += static_cast<snd_pcm_uframes_t>(wrote);
      moved(static_cast<snd_pcm_uframes_t>(wrote));
    }
    // A trailing piece shorter than one frame cannot be played.
    PlaybackHeaders::HandedOver(entry, framesWritten_);
  }
  return true;
}

void WaveOut::completeAll() { queue_.completeAll(); }

}  // namespace platform::alsa
