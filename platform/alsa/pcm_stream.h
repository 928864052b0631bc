// What the recording and playback devices share: a PCM opened through the
// plug layer (which converts 16-bit samples at the program's rate to
// whatever the card takes), held non-blocking so that a busy device answers at once,
// and a thread of its own that moves the sound. The thread waits on the
// device's descriptors and on a wake-up descriptor; the PCM and the queue
// are touched only under the stream's lock, by that thread or by the
// program's calls. A device that was suspended or ran out of room is
// brought back (resumed, or prepared again) and goes on. Once the device
// fails (a card that went away, or the wait on it failed), every queued
// header is handed back done and every later call answers with ALSA's
// words for that failure. A device that never makes the thread wait, or
// wakes it and moves nothing, does not make it spin (stream_pace.h).
#pragma once

#include <alsa/asoundlib.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/alsa/card_errors.h"
#include "platform/alsa/sound_levels.h"
#include "platform/alsa/stream_pace.h"
#include "platform/multimedia.h"

namespace platform::alsa {

// The program's format. The device is always opened for 16-bit signed
// samples (the plug layer converts them to what the card takes), so that a
// sound server behind ALSA never fills a gap in 8-bit unsigned ones with
// zero bytes (platform/sample_width.h): 8-bit sound is widened on the way to
// the device and narrowed on the way back.
struct PcmFormat {
  unsigned channels = 1;
  unsigned rate = 22050;
  unsigned bytesPerSample = 1;  // 1: 8-bit unsigned, 2: 16-bit signed
  bool narrow() const { return bytesPerSample == 1; }
  unsigned frameBytes() const { return channels * bytesPerSample; }
  unsigned deviceFrameBytes() const { return channels * 2; }
};

// False for a format the back end does not play or record.
bool FormatOf(const WAVEFORMATEX& wave, PcmFormat& format);

class PcmStream {
 public:
  PcmStream(const PcmStream&) = delete;
  PcmStream& operator=(const PcmStream&) = delete;

 protected:
  PcmStream(ErrorTexts& errors, SoundLevels& levels);
  virtual ~PcmStream();

  // Opens `device` for `format` and starts the thread; a result code.
  MMRESULT openDevice(const std::string& device, bool capture, const PcmFormat& format);
  // Stops the thread (before the derived stream goes away).
  void stopThread();
  void wake();
  // Keeps a device failure, hands back every queued header: later calls
  // answer with it (lock held).
  MMRESULT fail(int error, const char* what);
  MMRESULT failedResult(const char* what);

  // Brings a suspended device or one that ran out of room back to work:
  // resumed where the device can, prepared again otherwise. 0 once it can
  // be started again (or runs again), -EAGAIN while it is still waking up,
  // otherwise the failure (lock held).
  int recover(int error);
  // Counts frames read from or written to the device (lock held).
  void moved(snd_pcm_uframes_t frames) { moved_ += frames; }

  // Hands back every queued header once the device failed (lock held).
  virtual void abandon() = 0;
  // The thread's work, with the lock held: move what can be moved now.
  virtual void serve() = 0;
  // Whether there is sound to move to or from the device, so that the
  // thread waits on the device too, and how long at most (milliseconds, -1
  // for no bound) before serve() runs again.
  virtual bool deviceHasWork() = 0;
  virtual int waitBound() = 0;

  std::mutex mutex_;
  snd_pcm_t* pcm_ = nullptr;
  PcmFormat format_;
  snd_pcm_uframes_t bufferFrames_ = 0;
  snd_pcm_uframes_t periodFrames_ = 0;
  int fault_ = 0;
  ErrorTexts& errors_;
  SoundLevels& levels_;

 private:
  void run();

  const char* work_ = "";  // "to record" or "to play"
  int wakeFd_ = -1;
  bool quit_ = false;
  std::uint64_t moved_ = 0;  // frames moved since the device was opened
  StreamPace pace_;
  std::thread thread_;
};

}  // namespace platform::alsa
