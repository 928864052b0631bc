// The report "mixerinfo.txt" as discovery writes it for small cards,
// compared byte for byte with files written out by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "mixer/discovery.h"
#include "tests/mixer/mixer_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_card.h"

namespace mixertest {
namespace {

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.is_open()) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Expected(const std::string& name) {
  return FileText(std::string(VELMORA_MIXER_EXPECTED_DIR) + "/" + name);
}

// A speakers destination without controls whose wave source has the longest
// name a line holds; a disconnected recording destination with nothing in
// it. IDs with the top bit set are printed unsigned.
Json LinesCard() {
  // The name has 26 + 26 + 10 + 1 = 63 characters, which with the terminator fill the 64 of a
  // MIXERLINE name. The control ID 0xFFFF0001 is 4294901761 unsigned but -65535 signed, so a
  // signed print would break the match.
  const Json source =
      Line(kWaveOut,
           Json::array({Control(kVolume, 0xFFFF0001,
                                {{"minimum", -100},
                                 {"maximum", 100},
                                 {"steps", 200},
                                 {"name", "Wave Volume"},
                                 {"values", {0, 0}}})}),
           Json::array(),
           {{"lineId", 7},
            {"channels", 2},
            {"name", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789."}});
  return Card(Json::array(
      {Line(kSpeakers, Json::array(), Json::array({source}),
            {{"lineId", 0xFFFF0000}, {"channels", 2}, {"name", "Speakers"}}),
       Line(
           kWaveIn, Json::array(), Json::array(),
           {{"lineId", 65536}, {"status", MIXERLINE_LINEF_DISCONNECTED}, {"name", "Recording"}})}));
}

// A recording destination with a uniform selector and a list that is not
// uniform on its two channels, and a source whose list gets no items.
Json ListsCard() {
  // Flags 3 is uniform (1) plus multiple (2): one set of values serves both channels, so three
  // items take three values. Here 1, 0, 0 selects "Line In".
  const Json selector = Control(kMux, 10,
                                {{"flags", 3},
                                 {"maximum", 1},
                                 {"steps", 3},
                                 {"items", {"Line In", "Microphone", "CD Audio"}},
                                 {"values", {1, 0, 0}},
                                 {"name", "Recording Source"}});
  // Flags 2 is multiple without uniform, so each channel has its own value for each item: 2
  // channels times 2 items make 4 values. The -1 is a set value other than 1.
  const Json mixer = Control("MIXERCONTROL_CONTROLTYPE_MIXER", 11,
                             {{"flags", 2},
                              {"maximum", 1},
                              {"steps", 1},
                              {"items", {"Microphone", "Line In"}},
                              {"values", {0, -1, 1, 0}},
                              {"name", "Recording Mixer"}});
  // The card does give this selector an item. What sets it apart from control 10 is the missing
  // multiple flag: 1 here, 3 there.
  const Json source = Line(kLineSource,
                           Json::array({Control(kMux, 12,
                                                {{"flags", 1},
                                                 {"maximum", 1},
                                                 {"steps", 1},
                                                 {"items", {"Microphone"}},
                                                 {"values", {0}},
                                                 {"name", "Source Select"}})}),
                           Json::array(), {{"lineId", 2}, {"name", "Line In"}});
  return Card(Json::array({Line(kWaveIn, Json::array({selector, mixer}), Json::array({source}),
                                {{"lineId", 1}, {"channels", 2}, {"name", "Recording"}})}));
}

// The card is a function and not a finished value, so it is built when the test runs and not while
// the suite is being registered.
struct ReportCase {
  const char* name;
  Json (*card)();
  const char* expectedFile;
};
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class ReportTest : public MixerTest, public ::testing::WithParamInterface<ReportCase> {};

// The virtual card has to exist before discovery starts, and stays alive until the report has been
// compared.
TEST_P(ReportTest, MatchesHandWrittenReport) {
  testsupport::VirtualCard card(GetParam().card());
  ASSERT_EQ(InitializeMixer(), True);
  EXPECT_EQ(readProgramFile("mixerinfo.txt"), Expected(GetParam().expectedFile));
}

INSTANTIATE_TEST_SUITE_P(Cards, ReportTest,
                         ::testing::Values(ReportCase{"NoDestinations",
                                                      [] { return Card(Json::array()); },
                                                      "no_destinations.txt"},
                                           ReportCase{"Lines", LinesCard, "lines.txt"},
                                           ReportCase{"Lists", ListsCard, "lists.txt"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A link planted in the report's place is replaced by the report; what it
// pointed to stays as it was.
TEST_F(MixerTest, ALinkInPlaceOfTheReportIsReplacedNotFollowed) {
  testsupport::TempDir elsewhere;
  const std::filesystem::path target = elsewhere.path() / "precious";
  std::ofstream(target) << "precious\n";
  std::filesystem::create_symlink(target, programFolder() / "mixerinfo.txt");
  testsupport::VirtualCard card(Card(Json::array()));
  ASSERT_EQ(InitializeMixer(), True);
  EXPECT_EQ(FileText(target), "precious\n");
  EXPECT_FALSE(std::filesystem::is_symlink(programFolder() / "mixerinfo.txt"));
  EXPECT_EQ(readProgramFile("mixerinfo.txt"), Expected("no_destinations.txt"));
}

// The inner scope ends the first card before the second is made, so the two never overlap. Text
// left over from the first report, in front or behind, would make the comparison fail.
TEST_F(MixerTest, SecondRunReplacesReport) {
  {
    testsupport::VirtualCard card(ListsCard());
    ASSERT_EQ(InitializeMixer(), True);
  }
  testsupport::VirtualCard card(Card(Json::array()));
  ASSERT_EQ(InitializeMixer(), True);
  EXPECT_EQ(readProgramFile("mixerinfo.txt"), Expected("no_destinations.txt"));
}

}  // namespace
}  // namespace mixertest
