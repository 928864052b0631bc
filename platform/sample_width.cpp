#include "platform/sample_width.h"

#include <algorithm>
#include <cstdint>

namespace platform {

void WidenSamples(const char* samples, std::size_t count, std::vector<char>& out) {
  const std::size_t at = out.size();
  out.resize(at + 2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    // 128 is silence; each step of 8 bits is 256 steps of 16.
    const auto value =
        static_cast<std::uint16_t>((static_cast<std::uint8_t>(samples[i]) - 128) * 256);
    out[at + 2 * i] = static_cast<char>(value & 0xFF);
    out[at + 2 * i + 1] = static_cast<char>(value >> 8);
  }
}

void NarrowSamples(const char* samples, std::size_t bytes, std::vector<char>& out) {
  const std::size_t at = out.size();
  out.resize(at + bytes / 2);
  for (std::size_t i = 0; i + 1 < bytes; i += 2) {
    const auto low = static_cast<std::uint8_t>(samples[i]);
    const auto high = static_cast<std::uint8_t>(samples[i + 1]);
    const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(high << 8 | low));
    // Rounded to the nearest 8-bit step, the top one kept in range.
    const int narrow = std::min(255, (int{value} + 32768 + 128) >> 8);
    out[at + i / 2] = static_cast<char>(static_cast<std::uint8_t>(narrow));
  }
}

}  // namespace platform
