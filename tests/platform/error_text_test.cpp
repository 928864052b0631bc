/*
 * Checks the texts given for wave error codes and the copy that fits a text into a caller's
 * buffer. The input and output functions share one signature, so a single suite runs the same
 * checks on both through a function pointer. Two plain tests cover cutting inside UTF-8 text and
 * the wording for a device in use.
 */
#include "platform/error_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/multimedia.h"

namespace {

using ErrorTextFunction = MMRESULT (*)(MMRESULT, char*, UINT);

struct ErrorTextCase {
  const char* name;
  ErrorTextFunction function;
};

class ErrorTextTest : public ::testing::TestWithParam<ErrorTextCase> {};

TEST_P(ErrorTextTest, EveryCodeHasATerminatedTextWithinTheBuffer) {
  // Values that are no wave error, such as 0xFFFFFFFF, must get a text too.
  const MMRESULT codes[] = {0,  1,  2,  3,  4,    5,    6,    7,  8,   9,         10,
                            11, 32, 33, 34, 1024, 1025, 1026, 12, 999, 0xFFFFFFFF};
  for (MMRESULT code : codes) {
    for (UINT capacity : {1u, 2u, 16u, 200u}) {
      // The fill shows where writing stops: with capacity 2, one character and the NUL fit, and
      // buffer[2] must still be 'X'. 256 bytes leave room to look past the largest capacity, 200.
      char buffer[256];
      std::memset(buffer, 'X', sizeof buffer);
      ASSERT_EQ(GetParam().function(code, buffer, capacity), MMSYSERR_NOERROR);
      const std::size_t length = std::strlen(buffer);
      EXPECT_LT(length, capacity) << "code " << code;
      EXPECT_EQ(buffer[capacity], 'X') << "nothing written past the buffer";
      if (capacity == 200) {
        EXPECT_GT(length, 5u) << "code " << code;
      }
    }
  }
}

TEST_P(ErrorTextTest, NullOrEmptyBufferIsRefused) {
  char buffer[4] = "abc";
  EXPECT_EQ(GetParam().function(4, nullptr, 200), MMSYSERR_INVALPARAM);
  EXPECT_EQ(GetParam().function(4, buffer, 0), MMSYSERR_INVALPARAM);
  EXPECT_STREQ(buffer, "abc");
}

INSTANTIATE_TEST_SUITE_P(BothDirections, ErrorTextTest,
                         ::testing::Values(ErrorTextCase{"in", &waveInGetErrorTextA},
                                           ErrorTextCase{"out", &waveOutGetErrorTextA}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CopyText, CutsOnACharacterBoundary) {
  char buffer[5];
  // "aé€" is a, then 2 bytes, then 3 bytes: only "aé" fits in 4 bytes + NUL.
  platform::CopyText("a\xC3\xA9\xE2\x82\xAC", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "a\xC3\xA9");
}

TEST(ErrorText, AllocatedSaysTheDeviceIsInUse) {
  char buffer[200];
  waveOutGetErrorTextA(MMSYSERR_ALLOCATED, buffer, sizeof buffer);
  EXPECT_NE(std::string(buffer).find("in use"), std::string::npos);
}

}  // namespace
