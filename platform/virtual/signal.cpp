/*
 * Computes each sample from its number alone, so the same stretch can be asked for repeatedly and
 * in any order; a recording takes precedence over the tone.
 */
#include "platform/virtual/signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/virtual/wav_file.h"

namespace platform::virtualcard {

Signal Signal::Sine(double frequency, double amplitude) {
  Signal signal;
  signal.frequency_ = frequency;
  signal.amplitude_ = amplitude;
  return signal;
}

Signal Signal::Recording(std::vector<std::uint8_t> samples) {
  Signal signal;
  signal.recording_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(samples));
  return signal;
}

std::uint8_t Signal::sample(std::int64_t n) const {
  if (recording_) {
    if (recording_->empty()) return kSilence;
    const auto size = static_cast<std::int64_t>(recording_->size());
    // The second modulo handles a negative n: with size 5, n = -1 gives -1 and then 4.
    return (*recording_)[static_cast<std::size_t>(((n % size) + size) % size)];
  }
  const double cycles = frequency_ * static_cast<double>(n) / kSampleRate;
  const double phase = 2 * std::numbers::pi * (cycles - std::floor(cycles));
  const double value = 128.0 + 127.0 * amplitude_ * std::sin(phase);
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

double Level(std::uint8_t sample) {
  // Sample 0 lies 128 below silence, and 128 / 127 would exceed 1 without the min.
  return std::min(1.0, std::abs(static_cast<int>(sample) - kSilence) / 127.0);
}

}  // namespace platform::virtualcard
