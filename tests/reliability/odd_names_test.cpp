// Names a sound back end may report that do not fit the interface's records:
// too long for their fields, cut in the middle of a multi-byte character,
// full of control characters, not UTF-8 at all. Each reaches the records cut
// on a character boundary and NUL-terminated, and each report keeps one line
// per entry, byte for byte the same as before for ordinary names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "app/Form2.h"
#include "app/Module1.h"
#include "mixer/diagnostic_file.h"
#include "mixer/discovery.h"
#include "platform/error_text.h"
#include "platform/multimedia.h"
#include "tests/support/program_test.h"
#include "tests/support/virtual_card.h"
#include "wave/devices.h"

namespace {

using Json = nlohmann::ordered_json;
using ::testing::HasSubstr;

struct NameCase {
  const char* label;
  std::string name;  // as the back end reports it
  std::string in64;  // as a 64-byte name field shows it in a report
  std::string in32;  // as a 32-byte device name field shows it
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

std::string Times(int n, const std::string& s) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

const NameCase kNames[] = {
    {"Ordinary", "Speakers", "Speakers", "Speakers"},
    {"LongestThatFits", std::string(63, 'n'), std::string(63, 'n'), std::string(31, 'n')},
    {"TooLong", std::string(300, 'n'), std::string(63, 'n'), std::string(31, 'n')},
    // Two-byte characters: the cut falls inside the 32nd, so 31 remain.
    {"TwoByteCharacters", Times(40, "\xC3\xA9"), Times(31, "\xC3\xA9"), Times(15, "\xC3\xA9")},
    // A euro sign (3 bytes) that would end one byte past the field.
    {"ThreeByteAtTheCut", std::string(61, 'a') + "\xE2\x82\xAC" + "b", std::string(61, 'a'),
     std::string(31, 'a')},
    {"FourByteAtTheCut", std::string(60, 'a') + "\xF0\x9F\x8E\xA4", std::string(60, 'a'),
     std::string(31, 'a')},
    {"LineBreaksAndTabs", "Line\r\nIn\tTwo\n", "Line??In?Two?", "Line??In?Two?"},
    {"EveryControlCharacter", "\x01\x02\x07\x08\x0B\x0C\x1B\x1F\x7F", "?????????", "?????????"},
    {"ControlCharactersBeyondTheField", std::string(80, '\r'), std::string(63, '?'),
     std::string(31, '?')},
};

class OddNameTest : public testsupport::ProgramTest,
                    public ::testing::WithParamInterface<NameCase> {
 protected:
  SetupWindow window;

  // The odd name everywhere a name can be: the mixer, a destination, its
  // list control and one of that control's items, a source, and both wave
  // directions.
  static Json CardNamed(const std::string& name) {
    return Json{
        {"mixers",
         {{{"name", name},
           {"destinations",
            {{{"componentType", "MIXERLINE_COMPONENTTYPE_DST_SPEAKERS"},
              {"name", name},
              {"controls",
               {{{"controlType", "MIXERCONTROL_CONTROLTYPE_MUX"},
                 {"flags", 1},
                 {"maximum", 1},
                 {"name", name},
                 {"items", {name, "Other"}}}}},
              {"sources",
               {{{"componentType", "MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT"}, {"name", name}}}}}}}}}},
        {"waveIn", {{"name", name}}},
        {"waveOut", {{"name", name}}}};
  }
};

// A field holds a NUL within its size, and what precedes it is the start of
// the reported name.
template <std::size_t N>
void ExpectCutInside(const char (&field)[N], const std::string& name, const char* what) {
  const std::size_t length = strnlen(field, N);
  EXPECT_LT(length, N) << what << " is not NUL-terminated";
  EXPECT_EQ(std::string(field, length), name.substr(0, length)) << what;
}

// Every line of a diagnostic file ends in CR LF: no other CR or LF.
void ExpectWholeLines(const std::string& text, const char* file) {
  std::size_t crlf = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
    ++crlf;
  EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r')), crlf) << file;
  EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), crlf) << file;
}

TEST_P(OddNameTest, ReachesRecordsCutAndReportsOnOneLine) {
  const NameCase& c = GetParam();
  testsupport::VirtualCard card(CardNamed(c.name));

  // The records as the back end fills them.
  MIXERCAPS caps{};
  ASSERT_EQ(mixerGetDevCapsA(0, &caps, SIZEOF_MIXERCAPS), MMSYSERR_NOERROR);
  ExpectCutInside(caps.szPname, c.name, "mixer szPname");
  MIXERLINE line{};
  line.cbStruct = SIZEOF_MIXERLINE;
  ASSERT_EQ(mixerGetLineInfoA(0, &line, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_NOERROR);
  ExpectCutInside(line.szName, c.name, "line szName");
  ExpectCutInside(line.szShortName, c.name, "line szShortName");
  ExpectCutInside(line.Target.szPname, c.name, "line Target.szPname");

  // Discovery and its report; debug mode adds both capability reports.
  Module1.IsDebug = True;
  ASSERT_EQ(InitializeMixer(), True);
  ASSERT_EQ(OpenWaveInDevice(), MMSYSERR_NOERROR);
  ASSERT_EQ(OpenWaveOutDevice(), MMSYSERR_NOERROR);
  CloseWaveInDevice();
  CloseWaveOutDevice();

  const std::string report = readProgramFile("mixerinfo.txt");
  ExpectWholeLines(report, "mixerinfo.txt");
  EXPECT_THAT(report, HasSubstr("\r\nName: " + c.in64 + "\r\n"));
  EXPECT_THAT(report, HasSubstr("\r\n    Name: " + c.in64 + "\r\n"));
  EXPECT_THAT(report, HasSubstr("\r\n" + c.in64 + "\r\n 0 \r\nOther\r\n 0 \r\n"));
  EXPECT_THAT(report, HasSubstr("\r\n  Name: " + c.in64 + "\r\n"));
  for (const char* file : {"waveincaps.txt", "waveoutcaps.txt"}) {
    const std::string caps = readProgramFile(file);
    ExpectWholeLines(caps, file);
    EXPECT_THAT(caps, HasSubstr("\r\nName: " + c.in32 + "\r\n")) << file;
  }
}

INSTANTIATE_TEST_SUITE_P(Names, OddNameTest, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.label); });

// Bytes that are not UTF-8 (a server may hand over anything): copied into a
// field they never overrun and written to a report as they are, control
// characters aside.
TEST(NotUtf8Test, CutInsideTheFieldAndWrittenAsTheyAre) {
  struct Case {
    std::string bytes;
    std::string shown;
  } const cases[] = {
      {"\xFF\xFE"
       "abc\xC3",
       "\xFF\xFE"
       "abc\xC3"},
      {std::string(100, '\xFF'), std::string(63, '\xFF')},
      {"\xC3\x0A\x80\x7F", "\xC3?\x80?"},
      // Nothing but continuation bytes has no character boundary to cut on.
      {std::string(100, '\x80'), ""},
  };
  for (const Case& c : cases) {
    MIXERCONTROLDETAILS_LISTTEXT text{};
    std::memset(text.szName, 'X', sizeof text.szName);
    platform::CopyText(c.bytes, text.szName, sizeof text.szName);
    EXPECT_EQ(NameFieldText(text.szName), c.shown);
  }
}

}  // namespace
