// Names from the sound server are UTF-8 of any length; the interface's
// records hold them in fixed fields of 16, 32 or 64 bytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform::pulse {

// Copies as much of `text` as fits into `field` (of `size` bytes) with a
// terminating NUL, cutting only between UTF-8 characters, and zero-fills the
// rest of the field.
void CopyName(std::string_view text, char* field, std::size_t size);

template <std::size_t N>
void CopyName(std::string_view text, char (&field)[N]) {
  CopyName(text, field, N);
}

}  // namespace platform::pulse
