#include "platform/pulse/text_fields.h"

#include <algorithm>
#include <cstring>

namespace platform::pulse {

void CopyName(std::string_view text, char* field, std::size_t size) {
  if (size == 0) return;
  std::memset(field, 0, size);
  std::size_t length = std::min(text.size(), size - 1);
  // A byte of the form 10xxxxxx continues a character: never cut before one.
  if (length < text.size()) {
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(field, text.data(), length);
}

}  // namespace platform::pulse
