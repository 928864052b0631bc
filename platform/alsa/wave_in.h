// The recording device. Queued headers are filled in order on the stream's
// thread; a full one gets its byte count, loses WHDR_INQUEUE and gains
// WHDR_DONE, in that order (recording_headers.h). Between start and stop
// the device keeps running even while no header is queued, and the latest
// of what arrives then starts the next header.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/alsa/pcm_stream.h"
#include "platform/backend.h"
#include "platform/playback_lead.h"
#include "platform/recording_headers.h"
#include "platform/wave_timeline.h"

namespace platform::alsa {

class WaveIn final : public WaveInStream, private PcmStream {
 public:
  // `held` follows the sound kept for the next header while the recording
  // runs, for the playback to line up with.
  WaveIn(ErrorTexts& errors, SoundLevels& levels, RecordingHold& held, std::string cardName);
  ~WaveIn() override;

  MMRESULT open(const std::string& device, const PcmFormat& format);

  MMRESULT addBuffer(WAVEHDR* header) override;
  MMRESULT start() override;
  MMRESULT stop() override;
  MMRESULT reset() override;
  bool hasQueuedBuffers() override;
  MMRESULT caps(WAVEINCAPS& caps) override;

 private:
  void abandon() override;
  void serve() override;
  bool deviceHasWork() override { return running_; }
  int waitBound() override {
    return running_ ? static_cast<int>(timeline::kRecordingLookEvery.count()) : -1;
  }

  RecordingHold& held_;
  std::string cardName_;
  std::optional<RecordingHeaders> headers_;  // from open()
  std::vector<char> scratch_;                // what the device hands over (16-bit)
  std::vector<char> narrow_;                 // the same narrowed to the program's 8 bits
  bool running_ = false;
};

}  // namespace platform::alsa
