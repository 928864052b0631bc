// The sound the virtual card's input devices capture: a sine tone or a
// recording that repeats. Sample n is the one that arrives at card time
// n / 22050 s, so the signal's phase follows the card's clock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::virtualcard {

class Signal {
 public:
  // A sine of `frequency` Hz; `amplitude` 1 is full scale.
  static Signal Sine(double frequency, double amplitude);
  // 8-bit samples at 22050 per second, played over and over.
  static Signal Recording(std::vector<std::uint8_t> samples);

  Signal() = default;  // silence

  std::uint8_t sample(std::int64_t n) const;

 private:
  double frequency_ = 0;
  double amplitude_ = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> recording_;
};

// How far an 8-bit unsigned sample is from silence, 0 to 1.
double Level(std::uint8_t sample);

}  // namespace platform::virtualcard
