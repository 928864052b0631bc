/*
 * Gives the wave tests a virtual card, its clock, and the samples and error texts to expect. A
 * test calls useCard first, because advanceTo and Played work through the card it installs.
 * Targets for advanceTo are absolute card times, turned into steps from the previous target.
 */
#include "tests/wave/wave_test.h"

#include <gtest/gtest.h>

#include "app/Module1.h"
#include "platform/virtual/signal.h"

namespace wavetest {

Json WaveCard(Json faults) {
  return Json{{"waveIn", {{"devices", 1}, {"signal", {{"frequency", 440}, {"amplitude", 0.5}}}}},
              {"waveOut", {{"devices", 1}, {"record", "out.wav"}}},
              {"faults", std::move(faults)}};
}

std::string ToneSamples(std::int64_t first, std::size_t count) {
  // Frequency and amplitude must equal those of the signal in WaveCard, or the expected bytes no
  // longer match the capture.
  const auto tone = platform::virtualcard::Signal::Sine(440, 0.5);
  std::string samples;
  for (std::size_t i = 0; i < count; ++i) {
    samples += static_cast<char>(tone.sample(first + static_cast<std::int64_t>(i)));
  }
  return samples;
}

testsupport::VirtualCard& WaveTest::useCard(const Json& card) {
  // On a second call the old card is destroyed here, so references to it that useCard returned
  // earlier become invalid.
  card_ = std::make_unique<testsupport::VirtualCard>(card);
  now_ = microseconds{0};
  return *card_;
}

void WaveTest::advanceTo(microseconds t) {
  // After advanceTo(300 ms), a call with 500 ms moves the card by 200 ms.
  card_->advance(t - now_);
  now_ = t;
}

std::string ErrorTextOf(MMRESULT code) {
  // Written out here, not asked of the layer: a text given to the wrong code
  // there must not pass unnoticed.
  switch (code) {
    case MMSYSERR_ERROR:
      return "An unspecified error occurred in the sound system.";
    case MMSYSERR_BADDEVICEID:
      return "There is no sound device with that number.";
    case MMSYSERR_NOTENABLED:
      return "The sound device is not enabled.";
    case MMSYSERR_ALLOCATED:
      return "The sound device is already in use. Wait until it is free, then try again.";
    case MMSYSERR_NODRIVER:
      return "No sound device is available.";
    case MMSYSERR_NOMEM:
      return "There is not enough memory for the sound buffers.";
    case MMSYSERR_INVALPARAM:
      return "A parameter passed to the sound system is not valid.";
    case WAVERR_UNPREPARED:
      return "The sound buffer has not been prepared.";
    default:
      // Records a failure without ending the test, which goes on with an empty text.
      ADD_FAILURE() << "no expected text for code " << code;
      return {};
  }
}

// Unpreparing a header that was never prepared changes nothing; it tells
// only whether the handle is known.
bool WaveTest::InputOpen() {
  WAVEHDR probe{};
  return waveInUnprepareHeader(Module1.hWaveIn, &probe, SIZEOF_WAVEHDR) != MMSYSERR_INVALHANDLE;
}

bool WaveTest::OutputOpen() {
  WAVEHDR probe{};
  return waveOutUnprepareHeader(Module1.hWaveOut, &probe, SIZEOF_WAVEHDR) != MMSYSERR_INVALHANDLE;
}

std::string WaveTest::Played() const {
  const std::vector<std::uint8_t> samples = card_->recorded("out.wav");
  return std::string(samples.begin(), samples.end());
}

std::string WaveTest::BufferBytes(const WAVEHDR& header) {
  // A std::string must not be built from a null pointer, so a header without memory yields an
  // empty string.
  if (header.lpData == nullptr) return {};
  return std::string(header.lpData, header.dwBufferLength);
}

}  // namespace wavetest
