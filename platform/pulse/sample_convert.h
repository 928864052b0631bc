// The server's streams carry signed 16-bit samples whatever the program
// asked for (platform/sample_width.h says why): the program's 8-bit
// unsigned samples are widened on the way out and narrowed on the way in.
#pragma once

#include <pulse/sample.h>

#include <cstddef>
#include <vector>

#include "platform/multimedia.h"

namespace platform::pulse {

// The program's PCM format (8 or 16 bits, one or two channels) and the
// stream format the server sees for it.
struct StreamFormat {
  pa_sample_spec server{};  // always PA_SAMPLE_S16LE
  bool narrow = false;      // the program's samples are 8-bit unsigned
  // Bytes of one frame in the program's format.
  std::size_t programFrame() const { return narrow ? server.channels : 2u * server.channels; }
};

// False for a format the back end does not take.
bool StreamFormatOf(const WAVEFORMATEX& format, StreamFormat& stream);

// Appends `count` bytes of the program's samples as the server's samples.
void ToServer(const StreamFormat& format, const char* samples, std::size_t count,
              std::vector<char>& out);
// Appends `count` bytes of the server's samples as the program's samples.
void FromServer(const StreamFormat& format, const char* samples, std::size_t count,
                std::vector<char>& out);
// Appends silence in the program's format for `count` bytes of the server's.
void SilenceFromServer(const StreamFormat& format, std::size_t count, std::vector<char>& out);

}  // namespace platform::pulse
