/*
 * Records from an ALSA capture device into the headers the program queues. The program's calls
 * queue headers and switch recording on and off, while serve() reads the device a period at a
 * time, narrows the samples where the program wants 8 bits, and passes them to headers_, the level
 * meter and held_. Both sides share this state under mutex_, which serve() and abandon() leave to
 * their caller. open() has to come first, since it creates headers_, which the other calls use
 * unchecked.
 */
#include "platform/alsa/wave_in.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/error_text.h"
#include "platform/sample_width.h"

namespace platform::alsa {

WaveIn::WaveIn(ErrorTexts& errors, SoundLevels& levels, RecordingHold& held, std::string cardName)
    : PcmStream(errors, levels), held_(held), cardName_(std::move(cardName)) {}

// The thread is stopped before the lock is taken, because serve() works under the same mutex.
// headers_ is tested since it stays empty when open() was never called.
WaveIn::~WaveIn() {
  stopThread();
  std::lock_guard<std::mutex> lock(mutex_);
  if (pcm_ != nullptr && fault_ == 0) snd_pcm_drop(pcm_);
  if (headers_) headers_->handBackAll();
  held_.stopped();
  levels_.recording.store(0);
}

MMRESULT WaveIn::open(const std::string& device, const PcmFormat& format) {
  // The second argument is one second of sound in the program's format: 22050 Hz at 2 bytes a
  // frame gives 44100.
  headers_.emplace(format.frameBytes(), std::size_t{format.rate} * format.frameBytes());
  return openDevice(device, true, format);
}

MMRESULT WaveIn::addBuffer(WAVEHDR* header) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fault_ != 0) return failedResult("to record");
  headers_->add(header);
  // Before start() nothing is reported here; start() itself passes on the state of headers queued
  // earlier.
  if (running_) held_.queued(headers_->held(), !headers_->empty());
  wake();
  return MMSYSERR_NOERROR;
}

MMRESULT WaveIn::start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fault_ != 0) return failedResult("to start recording");
  if (running_) return MMSYSERR_NOERROR;
  int error = 0;
  // After stop() or reset() the dropped device is back in its setup state, from which it cannot
  // start without being prepared again.
  if (snd_pcm_state(pcm_) != SND_PCM_STATE_PREPARED) error = snd_pcm_prepare(pcm_);
  if (error >= 0) error = snd_pcm_start(pcm_);
  if (error < 0) return fail(error, "to start recording");
  running_ = true;
  held_.read(headers_->held(), !headers_->empty());
  wake();
  return MMSYSERR_NOERROR;
}

MMRESULT WaveIn::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fault_ != 0) return failedResult("to stop recording");
  if (running_) {
    serve();  // what the device holds already belongs to the recording
    if (fault_ != 0) return failedResult("to stop recording");
    // Cleared only after serve(), which returns at once when it is false.
    running_ = false;
    snd_pcm_drop(pcm_);
  }
  held_.stopped();
  headers_->dropKept();
  headers_->handBackStarted();
  return MMSYSERR_NOERROR;
}

// Works on a failed device too: the headers still go back to the program, and the fault is
// reported only at the end.
MMRESULT WaveIn::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
  held_.stopped();
  if (fault_ == 0) snd_pcm_drop(pcm_);
  headers_->handBackAll();
  headers_->dropKept();
  levels_.recording.store(0);
  return fault_ != 0 ? failedResult("to stop recording") : MMSYSERR_NOERROR;
}

bool WaveIn::hasQueuedBuffers() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !headers_->empty();
}

MMRESULT WaveIn::caps(WAVEINCAPS& caps) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fault_ != 0) return failedResult("to describe the recording device");
  caps.wMid = 0;
  caps.wPid = 0;
  caps.vDriverVersion = 0;
  std::memset(caps.szPname, 0, sizeof caps.szPname);
  CopyText(cardName_, caps.szPname, sizeof caps.szPname);
  // A fixed list, 11.025, 22.05 and 44.1 kHz in mono and stereo at 8 and 16 bits, not asked of the
  // card.
  caps.dwFormats = WAVE_FORMAT_1M08 | WAVE_FORMAT_1M16 | WAVE_FORMAT_2M08 | WAVE_FORMAT_2M16 |
                   WAVE_FORMAT_4M08 | WAVE_FORMAT_4M16 | WAVE_FORMAT_1S08 | WAVE_FORMAT_1S16 |
                   WAVE_FORMAT_2S08 | WAVE_FORMAT_2S16 | WAVE_FORMAT_4S08 | WAVE_FORMAT_4S16;
  caps.wChannels = 2;
  caps.wReserved1 = 0;
  return MMSYSERR_NOERROR;
}

void WaveIn::serve() {
  if (!running_) return;
  scratch_.resize(periodFrames_ * format_.deviceFrameBytes());
  // At most a buffer's worth at a time, so that a device that never runs
  // out (a `null` device) cannot keep the lock from the program's calls.
  for (snd_pcm_uframes_t taken = 0; taken <= bufferFrames_;) {
    const snd_pcm_sframes_t frames = snd_pcm_readi(pcm_, scratch_.data(), periodFrames_);
    if (frames == -EAGAIN || frames == 0) return;
    if (frames == -EPIPE || frames == -ESTRPIPE) {
      // An overrun (the program fell behind) or a suspend: what the device
      // could not hold is lost, the recording goes on once it runs again.
      int error = recover(static_cast<int>(frames));
      if (error == -EAGAIN) return;  // still waking up: the next round
      // Preparing a capture device does not start it, while one resumed in place is already
      // running and must not be started twice.
      if (error >= 0 && snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING) error = snd_pcm_start(pcm_);
      if (error >= 0) return;  // read on once it has sound again
      fail(error, "to record");
      return;
    }
    if (frames < 0) {
      fail(static_cast<int>(frames), "to record");
      return;
    }
    taken += static_cast<snd_pcm_uframes_t>(frames);
    moved(static_cast<snd_pcm_uframes_t>(frames));
    const char* sound = scratch_.data();
    // Counted in the program's frames, not the device's: 512 frames of 8-bit stereo are 1024 bytes
    // here but 2048 in scratch_.
    const std::size_t bytes = static_cast<std::size_t>(frames) * format_.frameBytes();
    if (format_.narrow()) {
      narrow_.clear();
      NarrowSamples(scratch_.data(), static_cast<std::size_t>(frames) * format_.deviceFrameBytes(),
                    narrow_);
      sound = narrow_.data();
    }
    levels_.recording.store(PeakOf(sound, bytes, format_.bytesPerSample));
    headers_->take(sound, bytes);
    // Reported after take(), which may have used up the last queued header.
    held_.read(headers_->held(), !headers_->empty());
  }
}

// Unlike reset(), takes no lock and does not touch the device. With running_ false, serve() does
// nothing until a new start().
void WaveIn::abandon() {
  running_ = false;
  held_.stopped();
  headers_->handBackAll();
  headers_->dropKept();
  levels_.recording.store(0);
}

}  // namespace platform::alsa
