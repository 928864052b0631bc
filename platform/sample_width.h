// The program's 8-bit unsigned samples widened to 16-bit signed ones for a
// device, and narrowed back. The back ends hand every device 16-bit signed
// samples: a sound server that fills a gap in a stream (at its start, or
// when the stream runs dry) fills it with zero bytes, which is silence only
// in a signed format. In unsigned 8-bit it is full negative scale, a loud
// click; pipewire-pulse does this to an 8-bit stream, whether the program
// talks to it directly or through ALSA's pulse plugin.
#pragma once

#include <cstddef>
#include <vector>

namespace platform {

// Appends `count` 8-bit unsigned samples as 16-bit signed little-endian
// ones (2 * count bytes).
void WidenSamples(const char* samples, std::size_t count, std::vector<char>& out);

// Appends the 16-bit signed little-endian samples in `bytes` bytes as 8-bit
// unsigned ones, rounded to the nearest step (bytes / 2 of them).
void NarrowSamples(const char* samples, std::size_t bytes, std::vector<char>& out);

}  // namespace platform
