// Readable texts for the multimedia layer's result codes.
#pragma once

#include <string>

#include "platform/multimedia.h"

namespace platform {

// The standard text for a result code; every code gets one.
std::string StandardErrorText(MMRESULT code);

// Copies `text` into a caller's buffer of `capacity` bytes, cut on a UTF-8
// character boundary and always NUL-terminated. Nothing is written when the
// buffer is null or has no room at all.
void CopyText(const std::string& text, char* buffer, std::size_t capacity);

}  // namespace platform
