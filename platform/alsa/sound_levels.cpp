/*
 * Finds the loudest sample in a stretch of sound, measured from silence, and scales it to the
 * meter's range.
 */
#include "platform/alsa/sound_levels.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/alsa/mixer_map.h"

namespace platform::alsa {

LONG PeakOf(const char* sound, std::size_t bytes, unsigned bytesPerSample) {
  int peak = 0;
  if (bytesPerSample == 1) {
    for (std::size_t i = 0; i < bytes; ++i) {
      // Unsigned 8-bit silence is 128, so byte 0 gives the largest peak, 128, and byte 255 gives
      // 127.
      peak = std::max(peak, std::abs(int{static_cast<std::uint8_t>(sound[i])} - 128));
    }
    return std::min<LONG>(kMeterMaximum, peak * kMeterMaximum / 128);
  }
  // Low byte first; an odd last byte is ignored.
  for (std::size_t i = 0; i + 1 < bytes; i += 2) {
    const auto sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(sound[i]) |
                                                  (static_cast<std::uint8_t>(sound[i + 1]) << 8));
    peak = std::max(peak, std::abs(int{sample}));
  }
  return std::min<LONG>(kMeterMaximum,
                        static_cast<LONG>(std::int64_t{peak} * kMeterMaximum / 32768));
}

}  // namespace platform::alsa
