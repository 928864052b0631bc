// The formats text of the capability reports.
#include <gtest/gtest.h>

#include "wave/devices.h"

namespace {

// A mask of WAVE_FORMAT_* bits and the exact text expected for it, in which each format starts
// with a line break and none follows the last.
struct FormatsCase {
  DWORD mask;
  const char* text;
};

class WaveFormatsToTextTest : public ::testing::TestWithParam<FormatsCase> {};

TEST_P(WaveFormatsToTextTest, ListsTheSetBitsInRateChannelDepthOrder) {
  EXPECT_EQ(WaveFormatsToText(GetParam().mask), GetParam().text);
}

// Each rate has four bits: 0x00F for 11.025 kHz, 0x0F0 for 22.05 and 0xF00 for 44.1. Within a
// group they run mono 8-bit, stereo 8-bit, mono 16-bit, stereo 16-bit, so the text swaps the
// middle two. In 0x1010 only 0x010 yields a line.
INSTANTIATE_TEST_SUITE_P(
    Masks, WaveFormatsToTextTest,
    ::testing::Values(FormatsCase{0x0, ""},
                      FormatsCase{0xF000, ""},  // bits above the table are ignored
                      FormatsCase{0x004, "\r\n11.025 kHz, Mono, 16-bit"},
                      // 0x002 is a lower bit than 0x004 but comes after it: mono first.
                      FormatsCase{0x006,
                                  "\r\n11.025 kHz, Mono, 16-bit\r\n11.025 kHz, Stereo, 8-bit"},
                      FormatsCase{0x1010, "\r\n22.05 kHz, Mono, 8-bit"},
                      FormatsCase{0xFFF,
                                  "\r\n11.025 kHz, Mono, 8-bit\r\n11.025 kHz, Mono, 16-bit"
                                  "\r\n11.025 kHz, Stereo, 8-bit\r\n11.025 kHz, Stereo, 16-bit"
                                  "\r\n22.05 kHz, Mono, 8-bit\r\n22.05 kHz, Mono, 16-bit"
                                  "\r\n22.05 kHz, Stereo, 8-bit\r\n22.05 kHz, Stereo, 16-bit"
                                  "\r\n44.1 kHz, Mono, 8-bit\r\n44.1 kHz, Mono, 16-bit"
                                  "\r\n44.1 kHz, Stereo, 8-bit\r\n44.1 kHz, Stereo, 16-bit"}));

}  // namespace
