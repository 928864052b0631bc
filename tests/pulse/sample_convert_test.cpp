// The program's 8-bit samples and the server's 16-bit ones: silence stays
// silence both ways, each 8-bit step is 256 steps of 16 bits, and 16-bit
// samples come back rounded to the nearest 8-bit step.
#include "platform/pulse/sample_convert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using platform::pulse::FromServer;
using platform::pulse::SilenceFromServer;
using platform::pulse::StreamFormat;
using platform::pulse::StreamFormatOf;
using platform::pulse::ToServer;

// Mono PCM at 22050 Hz; the block size and byte rate follow from `bits`, so 8 gives 1 and 22050,
// and 16 gives 2 and 44100. A refused format fails the test but doesn't stop it.
StreamFormat Format(WORD bits) {
  StreamFormat format;
  const WAVEFORMATEX wave{
      WAVE_FORMAT_PCM, 1, 22050, DWORD{22050} * bits / 8, static_cast<WORD>(bits / 8), bits, 0};
  EXPECT_TRUE(StreamFormatOf(wave, format));
  return format;
}

// Low byte first, as PA_SAMPLE_S16LE lays it out. Going through the unsigned type keeps the bit
// pattern of negative values: -256 is 0xFF00 and gives 00 FF.
std::vector<char> Bytes(std::int16_t value) {
  const auto bits = static_cast<std::uint16_t>(value);
  return {static_cast<char>(bits & 0xFF), static_cast<char>(bits >> 8)};
}

// `narrow` is unsigned with silence at 128, `wide` signed with silence at 0: wide = (narrow - 128)
// * 256, so 255 gives 127 * 256 = 32512.
struct Case {
  std::uint8_t narrow;
  std::int16_t wide;
};

TEST(SampleConvertTest, EightBitSamplesWidenAndNarrowBack) {
  const StreamFormat format = Format(8);
  EXPECT_EQ(format.server.format, PA_SAMPLE_S16LE) << "the server always sees 16 bits";
  for (const Case c :
       {Case{128, 0}, Case{0, -32768}, Case{255, 32512}, Case{129, 256}, Case{127, -256}}) {
    std::vector<char> wide;
    const char narrow = static_cast<char>(c.narrow);
    ToServer(format, &narrow, 1, wide);
    EXPECT_EQ(wide, Bytes(c.wide)) << int{c.narrow};
    std::vector<char> back;
    FromServer(format, wide.data(), wide.size(), back);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(static_cast<std::uint8_t>(back[0]), c.narrow);
  }
}

TEST(SampleConvertTest, SixteenBitSamplesRoundToTheNearestEightBitStep) {
  const StreamFormat format = Format(8);
  // A value exactly halfway goes up: 128 gives 129, while -128 gives 128. Rounding 32767 up would
  // give 256, so it has to stop at 255; -32641 is the highest value that still gives 0.
  for (const Case c : {Case{128, 127}, Case{129, 128}, Case{127, -129}, Case{128, -128},
                       Case{255, 32767}, Case{0, -32768}, Case{0, -32641}}) {
    const std::vector<char> wide = Bytes(c.wide);
    std::vector<char> narrow;
    FromServer(format, wide.data(), wide.size(), narrow);
    ASSERT_EQ(narrow.size(), 1u);
    EXPECT_EQ(static_cast<std::uint8_t>(narrow[0]), c.narrow) << c.wide;
  }
}

TEST(SampleConvertTest, HolesAreSilenceAndSixteenBitSoundPassesUnchanged) {
  std::vector<char> silence;
  // The size counts the server's bytes: 6 are three 16-bit samples, hence three 8-bit ones at the
  // midpoint 0x80.
  SilenceFromServer(Format(8), 6, silence);
  EXPECT_EQ(silence, std::vector<char>(3, static_cast<char>(0x80)));
  silence.clear();
  SilenceFromServer(Format(16), 6, silence);
  EXPECT_EQ(silence, std::vector<char>(6, '\0'));

  const std::vector<char> sound = {1, 2, 3, 4};
  std::vector<char> out, in;
  ToServer(Format(16), sound.data(), sound.size(), out);
  FromServer(Format(16), out.data(), out.size(), in);
  // `out` is checked as well as `in`, since a round trip alone would miss a change that the way
  // back undoes.
  EXPECT_EQ(out, sound);
  EXPECT_EQ(in, sound);
}

}  // namespace
