/*
 * Maps the program's PCM format to a 16-bit server stream and converts sound between the two,
 * appending to the caller's buffer; StreamFormatOf sets the narrow flag by which the other
 * functions pick their branch.
 */
#include "platform/pulse/sample_convert.h"

#include <cstdint>

#include "platform/sample_width.h"

namespace platform::pulse {

bool StreamFormatOf(const WAVEFORMATEX& format, StreamFormat& stream) {
  if (format.wFormatTag != WAVE_FORMAT_PCM) return false;
  if (format.nChannels < 1 || format.nChannels > 2) return false;
  if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) return false;
  // programFrame() works from channels and width alone, so the block size must agree with them:
  // two 16-bit channels make 4 bytes.
  if (format.nBlockAlign != format.nChannels * format.wBitsPerSample / 8) return false;
  stream.server.format = PA_SAMPLE_S16LE;
  stream.server.channels = static_cast<std::uint8_t>(format.nChannels);
  stream.server.rate = format.nSamplesPerSec;
  stream.narrow = format.wBitsPerSample == 8;
  return pa_sample_spec_valid(&stream.server) != 0;
}

void ToServer(const StreamFormat& format, const char* samples, std::size_t count,
              std::vector<char>& out) {
  if (format.narrow) {
    WidenSamples(samples, count, out);
  } else {
    out.insert(out.end(), samples, samples + count);
  }
}

void FromServer(const StreamFormat& format, const char* samples, std::size_t count,
                std::vector<char>& out) {
  if (format.narrow) {
    NarrowSamples(samples, count, out);
  } else {
    out.insert(out.end(), samples, samples + count);
  }
}

void SilenceFromServer(const StreamFormat& format, std::size_t count, std::vector<char>& out) {
  if (format.narrow) {
    // Unsigned 8-bit sound rests at 0x80, and a 2-byte server sample becomes one program byte: 960
    // bytes of server silence append 480.
    out.insert(out.end(), count / 2, static_cast<char>(0x80));
  } else {
    out.insert(out.end(), count, '\0');
  }
}

}  // namespace platform::pulse
