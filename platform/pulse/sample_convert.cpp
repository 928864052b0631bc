#include "platform/pulse/sample_convert.h"

#include <algorithm>
#include <cstdint>

namespace platform::pulse {

bool StreamFormatOf(const WAVEFORMATEX& format, StreamFormat& stream) {
  if (format.wFormatTag != WAVE_FORMAT_PCM) return false;
  if (format.nChannels < 1 || format.nChannels > 2) return false;
  if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) return false;
  if (format.nBlockAlign != format.nChannels * format.wBitsPerSample / 8) return false;
  stream.server.format = PA_SAMPLE_S16LE;
  stream.server.channels = static_cast<std::uint8_t>(format.nChannels);
  stream.server.rate = format.nSamplesPerSec;
  stream.narrow = format.wBitsPerSample == 8;
  return pa_sample_spec_valid(&stream.server) != 0;
}

void ToServer(const StreamFormat& format, const char* samples, std::size_t count,
              std::vector<char>& out) {
  if (!format.narrow) {
    out.insert(out.end(), samples, samples + count);
    return;
  }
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

void FromServer(const StreamFormat& format, const char* samples, std::size_t count,
                std::vector<char>& out) {
  if (!format.narrow) {
    out.insert(out.end(), samples, samples + count);
    return;
  }
  const std::size_t at = out.size();
  out.resize(at + count / 2);
  for (std::size_t i = 0; i + 1 < count; i += 2) {
    const auto low = static_cast<std::uint8_t>(samples[i]);
    const auto high = static_cast<std::uint8_t>(samples[i + 1]);
    const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(high << 8 | low));
    // Rounded to the nearest 8-bit step, the top one kept in range.
    const int narrow = std::min(255, (int{value} + 32768 + 128) >> 8);
    out[at + i / 2] = static_cast<char>(static_cast<std::uint8_t>(narrow));
  }
}

void SilenceFromServer(const StreamFormat& format, std::size_t count, std::vector<char>& out) {
  if (format.narrow) {
    out.insert(out.end(), count / 2, static_cast<char>(0x80));
  } else {
    out.insert(out.end(), count, '\0');
  }
}

}  // namespace platform::pulse
