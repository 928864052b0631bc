/*
 * Clears the whole field before copying, so no stale bytes follow a shorter name; size zero writes
 * nothing.
 */
#include "platform/pulse/text_fields.h"

#include <cstring>
#include <string>

#include "platform/error_text.h"

namespace platform::pulse {

void CopyName(std::string_view text, char* field, std::size_t size) {
  if (size == 0) return;
  std::memset(field, 0, size);
  platform::CopyText(std::string(text), field, size);
}

}  // namespace platform::pulse
