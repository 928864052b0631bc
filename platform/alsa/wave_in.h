// The recording device. Queued headers are filled in order on the stream's
// thread; a full one gets its byte count, loses WHDR_INQUEUE and gains
// WHDR_DONE, in that order. Between start and stop the device keeps
// running even while no header is queued; of what arrives then only the
// latest tick's worth (50 ms) is kept for the next header, so the loopback
// test hears no gap between its buffers and its delay does not grow.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/alsa/pcm_stream.h"
#include "platform/backend.h"

namespace platform::alsa {

class WaveIn final : public WaveInStream, private PcmStream {
 public:
  WaveIn(ErrorTexts& errors, SoundLevels& levels, std::string cardName);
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
  bool waitsOnDevice() override { return running_; }
  int waitBound() override { return running_ ? 100 : -1; }

  // Takes in sound read from the device (lock held).
  void take(const char* sound, std::size_t bytes);
  void completeFirst();
  void completeAll();

  std::string cardName_;
  std::deque<WAVEHDR*> queue_;
  DWORD filled_ = 0;           // bytes already in the first header
  std::vector<char> kept_;     // sound that arrived while no header was queued
  std::vector<char> scratch_;  // what the device hands over (16-bit)
  std::vector<char> narrow_;   // the same narrowed to the program's 8 bits
  bool running_ = false;
};

}  // namespace platform::alsa
