// Server names in the fixed text fields of the interface's records.
#include "platform/pulse/text_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using platform::pulse::CopyName;

struct Fit {
  const char* what;
  std::string text;
  std::string expected;
};

class PulseNameFields : public ::testing::TestWithParam<Fit> {};

TEST_P(PulseNameFields, CutBetweenCharactersAndAlwaysTerminated) {
  char field[8];
  std::memset(field, 'x', sizeof field);
  CopyName(GetParam().text, field);
  EXPECT_EQ(std::string(field), GetParam().expected);
  for (std::size_t i = GetParam().expected.size(); i < sizeof field; ++i) {
    EXPECT_EQ(field[i], '\0') << "byte " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PulseNameFields,
    ::testing::Values(Fit{"Fits", "Mic", "Mic"}, Fit{"FillsTheField", "1234567", "1234567"},
                      Fit{"TooLong", "123456789", "1234567"},
                      // "Lautsprecher" with a two-byte character at the cut.
                      Fit{"TwoByteCharacterAtTheCut", "abcdef\xC3\xA9", "abcdef"},
                      Fit{"TwoByteCharacterFits", "abcde\xC3\xA9", "abcde\xC3\xA9"},
                      // A four-byte character that would straddle the end.
                      Fit{"FourByteCharacter", "abcd\xF0\x9F\x8E\xA4", "abcd"},
                      Fit{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
