// The playback device. Written headers are fed to the device in order on
// the stream's thread as it makes room, and a header is done once the
// device has played its last byte: its end is compared with the frames
// written less the device's delay. Each header starts where the lead puts
// it (platform/playback_lead.h): one written while the device has nothing
// left to play after a cushion of silence, so that the next one, written on
// a later tick of the program's timer, follows it without running the
// device dry. A device that ran dry, or was suspended and comes back,
// starts afresh with the cushion: what it held is counted as played, and
// the rest of the queue follows.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/alsa/pcm_stream.h"
#include "platform/backend.h"
#include "platform/playback_headers.h"
#include "platform/playback_lead.h"
#include "platform/wave_timeline.h"

namespace platform::alsa {

class WaveOut final : public WaveOutStream, private PcmStream {
 public:
  // `recordingHeld` is the sound the recording holds for its next header.
  WaveOut(ErrorTexts& errors, SoundLevels& levels, const RecordingHold& recordingHeld,
          std::string cardName);
  ~WaveOut() override;

  MMRESULT open(const std::string& device, const PcmFormat& format);

  MMRESULT write(WAVEHDR* header) override;
  MMRESULT reset() override;
  bool hasQueuedBuffers() override;
  MMRESULT caps(WAVEOUTCAPS& caps) override;

 private:
  void abandon() override;
  void serve() override;
  bool deviceHasWork() override;
  int waitBound() override {
    return queue_.empty() ? -1 : static_cast<int>(timeline::kPositionEvery.count());
  }

  // The lead and its rules for the device's period (timeline::TimesFor).
  timeline::StreamTimes times() const;
  // What the device has yet to play; nothing once it has run dry.
  std::optional<std::chrono::microseconds> leftToPlay();
  // Writes `span` of silence; false when the device failed.
  bool writeSilence(std::chrono::microseconds span);
  // Brings a device that ran dry or was suspended back to work; false while
  // it cannot play yet (still waking up, or failed).
  bool bringBack();
  // Marks done every header the device has played (lock held).
  void markPlayed();
  // Hands the device what it has room for; false when it failed.
  bool feed();
  // Silence after the last header while the device is about to run dry.
  void addTail();
  // Starts afresh after the device ran dry (`ranDry`) or was stopped.
  bool restart(bool ranDry);
  void completeAll();

  const RecordingHold& recordingHeld_;
  std::string cardName_;
  PlaybackHeaders queue_;  // positions are frames written since the device was prepared
  snd_pcm_uframes_t framesWritten_ = 0;  // since the device was prepared
  std::vector<char> wide_;               // 8-bit sound widened for the device
  bool ranDry_ = false;                  // the last start afresh came after running dry
  struct {
    snd_pcm_uframes_t frames = 0;
    std::chrono::steady_clock::time_point since;
  } lastPlayed_;  // the play position, and since when it has not moved
};

}  // namespace platform::alsa
