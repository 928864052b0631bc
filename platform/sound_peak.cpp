/*
 * Finds the sample farthest from silence in either format and scales that distance to the meter's
 * range; empty sound gives 0.
 */
#include "platform/sound_peak.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace platform {
namespace {

constexpr LONG kFullScale = 32767;

}  // namespace

LONG PeakOf(const char* sound, std::size_t bytes, unsigned bytesPerSample) {
  int peak = 0;
  if (bytesPerSample == 1) {
    for (std::size_t i = 0; i < bytes; ++i) {
      peak = std::max(peak, std::abs(int{static_cast<std::uint8_t>(sound[i])} - 128));
    }
    return std::min<LONG>(kFullScale, peak * kFullScale / 128);
  }
  // An odd last byte is half a sample and is left out.
  for (std::size_t i = 0; i + 1 < bytes; i += 2) {
    const auto sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(sound[i]) |
                                                  (static_cast<std::uint8_t>(sound[i + 1]) << 8));
    // Widened to int first, so -32768 becomes 32768, which line the scaling below turns into
    // 32767.
    peak = std::max(peak, std::abs(int{sample}));
  }
  return std::min<LONG>(kFullScale, static_cast<LONG>(std::int64_t{peak} * kFullScale / 32768));
}

}  // namespace platform
