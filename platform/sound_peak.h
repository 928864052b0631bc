// The peak of a piece of sound, as the back ends' meters show it.
#pragma once

#include <cstddef>

#include "platform/multimedia.h"

namespace platform {

// The loudest sample of `bytes` of sound as a meter value, 0..32767 (full
// scale); `bytesPerSample` 1 (unsigned 8-bit) or 2 (signed 16-bit
// little-endian).
LONG PeakOf(const char* sound, std::size_t bytes, unsigned bytesPerSample);

}  // namespace platform
