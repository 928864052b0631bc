/*
 * Converts between WAV files and the card's samples. Reading and appending both rely on
 * ParseLayout, which walks the chunks and limits the sound data to what the file really holds.
 * ReadWav loads the whole file, then mixes and resamples it. AppendWav looks only at the head,
 * writes new bytes at the end and then updates the two size fields in place. Problems surface as
 * std::runtime_error, with texts that a caller can put after the file's name.
 */
#include "platform/virtual/wav_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

namespace platform::virtualcard {

namespace {

// 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header.
constexpr std::size_t kHeaderSize = 44;

// Put together byte by byte, lowest first, so neither the machine's byte order nor the pointer's
// alignment matters: 22 56 00 00 in hex gives 0x5622 = 22050.
std::uint32_t ReadU32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}
std::uint16_t ReadU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Offsets and sizes are in bytes from the start of the file. dataSize is what is present, which
// can be less than the data chunk's header claims.
struct Layout {
  std::uint16_t formatTag = 0;
  std::uint16_t channels = 0;
  std::uint32_t sampleRate = 0;
  std::uint16_t blockAlign = 0;
  std::uint16_t bitsPerSample = 0;
  std::size_t dataOffset = 0;
  std::size_t dataSize = 0;
};

// Walks the chunks of a RIFF/WAVE file of `totalSize` bytes whose first
// bytes (at least up to its data chunk's header) are in `bytes`.
Layout ParseLayout(const std::vector<std::uint8_t>& bytes, std::size_t totalSize) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    throw std::runtime_error("not a RIFF/WAVE file");
  Layout layout;
  bool haveFormat = false;
  bool haveData = false;
  std::size_t pos = 12;
  while (pos + 8 <= bytes.size()) {
    const std::uint8_t* chunk = bytes.data() + pos;
    const std::size_t size = ReadU32(chunk + 4);
    const std::size_t body = pos + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      // Both the declared size and the bytes at hand must cover the 16 bytes read below.
      if (size < 16 || body + 16 > bytes.size()) throw std::runtime_error("format chunk too short");
      layout.formatTag = ReadU16(bytes.data() + body);
      layout.channels = ReadU16(bytes.data() + body + 2);
      layout.sampleRate = ReadU32(bytes.data() + body + 4);
      layout.blockAlign = ReadU16(bytes.data() + body + 12);
      layout.bitsPerSample = ReadU16(bytes.data() + body + 14);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      layout.dataOffset = body;
      // A declared size beyond the end of the file is cut: with body 44, a file of 1044 bytes and
      // a declared 5000, dataSize is 1000. The inner min keeps the unsigned subtraction from
      // wrapping.
      layout.dataSize = std::min(size, totalSize - std::min(body, totalSize));
      haveData = true;
      // Data that reaches the end of the file ends the walk; otherwise it goes on, so a format
      // chunk behind the data is found too.
      if (body + size >= totalSize) break;
    }
    // An odd chunk is followed by a pad byte that its size does not count: a body of 5 bytes at
    // offset 20 puts the next chunk at 26.
    pos = body + size + (size & 1);
  }
  if (!haveFormat) throw std::runtime_error("no format chunk");
  if (!haveData) throw std::runtime_error("no data chunk");
  return layout;
}

// Only a regular file: a device such as /dev/zero would never end, and a
// named pipe would block the card until someone writes into it.
std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
  // With an error code these queries do not throw. A path that does not exist passes this test and
  // fails at the open below.
  std::error_code ec;
  if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec))
    throw std::runtime_error("is not a regular file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot be opened");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first bytes of a file: enough for the chunk headers before the sound
// data of any WAV file this card writes or would append to.
std::vector<std::uint8_t> ReadHead(const std::filesystem::path& path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot be opened");
  std::vector<std::uint8_t> head(limit);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(limit));
  // Cuts the zeros left behind a file shorter than `limit`, so that they are not parsed as chunks.
  head.resize(static_cast<std::size_t>(in.gcount()));
  return head;
}

std::array<std::uint8_t, kHeaderSize> CardHeader(std::uint32_t dataSize) {
  std::array<std::uint8_t, kHeaderSize> h{};
  std::memcpy(h.data(), "RIFF", 4);
  // The RIFF size leaves out the tag and the size field itself: 44 + dataSize - 8.
  PutU32(h.data() + 4, static_cast<std::uint32_t>(36 + dataSize));
  std::memcpy(h.data() + 8, "WAVEfmt ", 8);
  PutU32(h.data() + 16, 16);
  PutU16(h.data() + 20, 1);  // PCM
  PutU16(h.data() + 22, 1);  // mono
  PutU32(h.data() + 24, static_cast<std::uint32_t>(kSampleRate));
  PutU32(h.data() + 28, static_cast<std::uint32_t>(kSampleRate));  // bytes per second
  PutU16(h.data() + 32, 1);                                        // block align
  PutU16(h.data() + 34, 8);                                        // bits per sample
  std::memcpy(h.data() + 36, "data", 4);
  PutU32(h.data() + 40, dataSize);
  return h;
}

}  // namespace

WavSound ReadWav(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = ReadAll(path);
  const Layout f = ParseLayout(bytes, bytes.size());
  if (f.formatTag != 1)
    throw std::runtime_error("not PCM (format tag " + std::to_string(f.formatTag) + ")");
  if (f.bitsPerSample != 8 && f.bitsPerSample != 16)
    throw std::runtime_error(std::to_string(f.bitsPerSample) + "-bit samples (8 or 16 are read)");
  const std::size_t bytesPerSample = f.bitsPerSample / 8;
  // Rules out the zero divisors below, and makes the channel loop cover exactly one frame.
  if (f.channels == 0 || f.sampleRate == 0 || f.blockAlign != f.channels * bytesPerSample)
    throw std::runtime_error("inconsistent format chunk");

  // The division drops an incomplete last frame.
  const std::size_t frames = f.dataSize / f.blockAlign;
  const std::size_t count =
      static_cast<std::size_t>(static_cast<std::uint64_t>(frames) * kSampleRate / f.sampleRate);
  WavSound sound;
  sound.samples.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Rounds down to a source frame: at 44100 Hz sample 3 takes frame 6, at 11025 Hz samples 2 and
    // 3 both take frame 1. As i stays below count, the frame stays below `frames`.
    const std::size_t frame =
        static_cast<std::size_t>(static_cast<std::uint64_t>(i) * f.sampleRate / kSampleRate);
    const std::uint8_t* p = bytes.data() + f.dataOffset + frame * f.blockAlign;
    long sum = 0;  // in 16-bit signed units
    for (std::size_t c = 0; c < f.channels; ++c, p += bytesPerSample) {
      if (bytesPerSample == 1)
        sum += (long{*p} - 128) * 256;
      else
        sum += static_cast<std::int16_t>(ReadU16(p));
    }
    const long mean = sum / static_cast<long>(f.channels);
    // The shift keeps the upper byte, so the result fits 0 to 255: -32768 becomes 0, 0 becomes 128
    // and 32767 becomes 255. An 8-bit mono sample survives unchanged, as 255 turns into 32512 and
    // back.
    sound.samples.push_back(static_cast<std::uint8_t>((mean >> 8) + 128));
  }
  return sound;
}

void AppendWav(const std::filesystem::path& path, std::span<const std::uint8_t> samples) {
  // A new file starts with an empty data chunk and then takes the same path as an existing one.
  // The stream closes at the end of this block, so the header is counted by file_size below.
  if (!std::filesystem::exists(path)) {
    std::ofstream out(path, std::ios::binary);
    const auto header = CardHeader(0);
    out.write(reinterpret_cast<const char*>(header.data()), header.size());
    if (!out) throw std::runtime_error("cannot be created");
  }

  const std::size_t fileSize = std::filesystem::file_size(path);
  const Layout f = ParseLayout(ReadHead(path, 65536), fileSize);
  if (f.formatTag != 1 || f.channels != 1 || f.sampleRate != kSampleRate || f.bitsPerSample != 8)
    throw std::runtime_error("is not 8-bit mono 22050 Hz PCM, so nothing is appended to it");
  // New samples go at the very end of the file, so they continue the sound only if nothing follows
  // it.
  if (f.dataOffset + f.dataSize != fileSize)
    throw std::runtime_error("has chunks after its sound data, so nothing is appended to it");

  const std::uint64_t dataSize = f.dataSize + samples.size();
  const std::uint64_t riffSize = fileSize + samples.size() - 8;
  // riffSize also counts the headers and is the larger of the two sizes, so this one test keeps
  // both within their 32-bit fields.
  if (riffSize > 0xFFFFFFFFu) throw std::runtime_error("is full (4 GB)");

  // Opening for input as well as output keeps the existing content; output alone would truncate
  // the file.
  std::fstream io(path, std::ios::binary | std::ios::in | std::ios::out);
  std::array<std::uint8_t, 4> field{};
  io.seekp(0, std::ios::end);
  io.write(reinterpret_cast<const char*>(samples.data()),
           static_cast<std::streamsize>(samples.size()));
  PutU32(field.data(), static_cast<std::uint32_t>(riffSize));
  io.seekp(4);
  io.write(reinterpret_cast<const char*>(field.data()), 4);
  PutU32(field.data(), static_cast<std::uint32_t>(dataSize));
  // The data size sits in the four bytes before the sound, at offset 40 under a header from
  // CardHeader.
  io.seekp(static_cast<std::streamoff>(f.dataOffset - 4));
  io.write(reinterpret_cast<const char*>(field.data()), 4);
  // A stream's failure state persists, so a failed open or an earlier failed write shows up here
  // too.
  if (!io) throw std::runtime_error("cannot be written");
}

}  // namespace platform::virtualcard
