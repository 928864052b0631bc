// The mixer of the virtual card through the multimedia layer: the records
// each call fills, values per channel and item, list texts, and every
// value written saved back into the card file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend_registry.h"
#include "platform/multimedia.h"
#include "platform/virtual/virtual_backend.h"
#include "tests/platform/small_card.h"
#include "tests/support/virtual_card.h"

namespace {

using layertest::GetControls;
using layertest::GetLine;
using layertest::GetValues;
using layertest::SetValues;
using layertest::SmallCard;

// GoogleTest builds a new fixture for each test, so each starts from the values SmallCard lists,
// and a write in one test cannot show up in another.
class VirtualMixer : public ::testing::Test {
 protected:
  testsupport::VirtualCard card{SmallCard()};
};

TEST_F(VirtualMixer, DeviceOpensAndTellsItsDestinations) {
  EXPECT_EQ(mixerGetNumDevs(), 1u);
  HMIXER mixer = 0;
  ASSERT_EQ(mixerOpen(&mixer, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  // Mixer calls take a device ID or a handle in the same argument. A handle of 0 could not be told
  // from device 0, so handles have to start above it.
  EXPECT_GE(mixer, 1u) << "a handle never equals device id 0";
  MIXERCAPS caps{};
  // Passes the handle on purpose, where the other tests pass ID 0, so both ways of naming the
  // mixer are used.
  ASSERT_EQ(mixerGetDevCapsA(mixer, &caps, SIZEOF_MIXERCAPS), MMSYSERR_NOERROR);
  EXPECT_STREQ(caps.szPname, "Virtual Codec");
  EXPECT_EQ(caps.cDestinations, 2u);
  // The card has a single mixer, so ID 1 is the first one out of range.
  EXPECT_EQ(mixerOpen(&mixer, 1, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
}

// What a query must answer for one line. An empty source means the destination itself; a source of
// 0 means its first source.
struct LineCase {
  DWORD destination;
  std::optional<DWORD> source;
  DWORD lineId, status, componentType, channels, connections, controls;
  const char* name;
  const char* shortName;
};

// WithParamInterface adds the parameter without a second Test base, so the card of VirtualMixer
// can be shared with parameterised tests.
class VirtualMixerLines : public VirtualMixer, public ::testing::WithParamInterface<LineCase> {};

TEST_P(VirtualMixerLines, LineRecordHoldsTheCardsLine) {
  const LineCase& c = GetParam();
  MIXERLINE line{};
  ASSERT_EQ(GetLine(c.destination, c.source, line), MMSYSERR_NOERROR);
  EXPECT_EQ(line.cbStruct, SIZEOF_MIXERLINE);
  EXPECT_EQ(line.dwDestination, c.destination);
  // A destination has no source index, and its record reports 0, the same as its first source. The
  // line ID and the SOURCE flag tell the two apart.
  EXPECT_EQ(line.dwSource, c.source.value_or(0));
  EXPECT_EQ(line.dwLineID, c.lineId);
  EXPECT_EQ(line.fdwLine, c.status);
  EXPECT_EQ(line.dwComponentType, c.componentType);
  EXPECT_EQ(line.cChannels, c.channels);
  // Connections count the sources under a destination, 1 for each of the two here, and are 0 for a
  // source.
  EXPECT_EQ(line.cConnections, c.connections);
  EXPECT_EQ(line.cControls, c.controls);
  EXPECT_STREQ(line.szName, c.name);
  EXPECT_STREQ(line.szShortName, c.shortName);

  // Sets nothing but the size and the ID, so the destination and source indexes in the answer must
  // be worked out from the line found.
  MIXERLINE byId = layertest::LineRecord();
  byId.dwLineID = c.lineId;
  ASSERT_EQ(mixerGetLineInfoA(0, &byId, MIXER_GETLINEINFOF_LINEID), MMSYSERR_NOERROR);
  // Compares the whole record, including fields not checked one by one above. Both records start
  // cleared by LineRecord, so a field the call leaves alone is equal in both.
  EXPECT_EQ(std::memcmp(&byId, &line, sizeof line), 0) << "the same line found by its ID";
}

// Line IDs left out of the card are assigned: destination d is
// 0xFFFF0000 + d, source s of destination d is 0x10000 * (d + 1) + s.
INSTANTIATE_TEST_SUITE_P(
    SmallCard, VirtualMixerLines,
    ::testing::Values(LineCase{0, std::nullopt, 0xFFFF0000, MIXERLINE_LINEF_ACTIVE, 4, 2, 1, 2,
                               "Speakers", "Spk"},
                      LineCase{0, 0, 0x00010000, MIXERLINE_LINEF_SOURCE | MIXERLINE_LINEF_ACTIVE,
                               0x1008, 2, 0, 1, "Wave", "Wave"},
                      LineCase{1, std::nullopt, 0xFFFF0001, MIXERLINE_LINEF_ACTIVE, 7, 2, 1, 2,
                               "Recording", "Recording"},
                      LineCase{1, 0, 0x00020000, MIXERLINE_LINEF_SOURCE | MIXERLINE_LINEF_ACTIVE,
                               0x1003, 1, 0, 1, "Microphone", "Microphone"}));

TEST_F(VirtualMixer, LinesThatAreNotThereAreRefused) {
  MIXERLINE line{};
  // Destinations 0 and 1 exist, and each has just source 0, so these two queries go one past the
  // end.
  EXPECT_EQ(GetLine(2, std::nullopt, line), MIXERR_INVALLINE);
  EXPECT_EQ(GetLine(0, 1, line), MIXERR_INVALLINE);
  line = layertest::LineRecord();
  line.dwLineID = 0x1234;
  EXPECT_EQ(mixerGetLineInfoA(0, &line, MIXER_GETLINEINFOF_LINEID), MIXERR_INVALLINE);
  std::vector<MIXERCONTROL> controls;
  EXPECT_EQ(GetControls(0x1234, 1, controls), MIXERR_INVALLINE);
}

TEST_F(VirtualMixer, ControlRecordsComeInTheCardsOrder) {
  std::vector<MIXERCONTROL> controls;
  ASSERT_EQ(GetControls(0xFFFF0001, 2, controls), MMSYSERR_NOERROR);
  const MIXERCONTROL& selector = controls[0];
  EXPECT_EQ(selector.cbStruct, SIZEOF_MIXERCONTROL);
  EXPECT_EQ(selector.dwControlID, 4u);
  EXPECT_EQ(selector.dwControlType, MIXERCONTROL_CONTROLTYPE_MUX);
  EXPECT_EQ(selector.fdwControl, MIXERCONTROL_CONTROLF_MULTIPLE);
  EXPECT_EQ(selector.cMultipleItems, 2u);
  EXPECT_EQ(selector.Bounds.lMinimum, 0);
  EXPECT_EQ(selector.Bounds.lMaximum, 1);
  // The card gives no steps for the selector, so they come from its bounds: 1 - 0 = 1.
  EXPECT_EQ(selector.Metrics.cSteps, 1u) << "steps default to the range";
  EXPECT_STREQ(selector.szName, "Source");
  const MIXERCONTROL& meter = controls[1];
  EXPECT_EQ(meter.dwControlID, 5u);
  EXPECT_EQ(meter.dwControlType, MIXERCONTROL_CONTROLTYPE_PEAKMETER);
  EXPECT_EQ(meter.Bounds.lMinimum, -32768);
  EXPECT_EQ(meter.Bounds.lMaximum, 32767);
  EXPECT_STREQ(meter.szShortName, "Recording Peak") << "the short name defaults to the name";

  // This refills the vector that selector and meter refer to, so neither may be used for the
  // recording line from here on.
  ASSERT_EQ(GetControls(0xFFFF0000, 2, controls), MMSYSERR_NOERROR);
  EXPECT_EQ(controls[0].Metrics.cSteps, 65535u);
  EXPECT_STREQ(controls[0].szShortName, "Vol");
  // Destination 0 has 2 controls. Asking for 3 is refused as a whole and not answered with the 2
  // there are.
  EXPECT_EQ(GetControls(0xFFFF0000, 3, controls), MMSYSERR_INVALPARAM)
      << "the count must be the line's";
}

// Values are channel-major: entry = channel * max(items, 1) + item. One
// channel addresses the control as uniform.
struct ValueCase {
  // An items count of 0 is for a control without items and still means one value a channel.
  DWORD controlId, channels, items;
  std::vector<LONG> expected;
};

class VirtualMixerReads : public VirtualMixer, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(VirtualMixerReads, ValuesComePerChannelAndItem) {
  const ValueCase& c = GetParam();
  // Starts as a failure code, so a result that was not filled in cannot pass for success.
  MMRESULT result = 1;
  // GetValues fills its buffer with -7 before the call, so an entry the mixer skipped shows up as
  // -7 in the comparison.
  EXPECT_EQ(GetValues(c.controlId, c.channels, c.items, &result), c.expected);
  EXPECT_EQ(result, MMSYSERR_NOERROR);
}

// The mute is uniform and stores one value, so asking for 2 channels repeats it as {1, 1}. Asking
// the selector for 1 channel with 2 items gives the first channel's pair {1, 0} out of {1, 0, 0,
// 1}. The volume asked as one channel gives the first channel's 40000, not an average.
INSTANTIATE_TEST_SUITE_P(SmallCard, VirtualMixerReads,
                         ::testing::Values(ValueCase{1, 2, 0, {40000, 30000}},
                                           ValueCase{1, 1, 0, {40000}}, ValueCase{2, 1, 0, {1}},
                                           ValueCase{2, 2, 0, {1, 1}},
                                           ValueCase{4, 2, 2, {1, 0, 0, 1}},
                                           ValueCase{4, 1, 2, {1, 0}},
                                           ValueCase{6, 1, 0, {12345}}));

// One write and its outcome. The stored list has one entry per channel and item, or a single
// channel's worth for a uniform control, which is why it can be shorter than what was written.
struct WriteCase {
  DWORD controlId, channels, items;
  std::vector<LONG> written;
  std::vector<LONG> stored;  // read back with every channel; as saved in the file
  const char* pointer;       // the control in the card file
};

class VirtualMixerWrites : public VirtualMixer, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(VirtualMixerWrites, WrittenValuesAreStoredAndSavedAtOnce) {
  const WriteCase& c = GetParam();
  ASSERT_EQ(SetValues(c.controlId, c.channels, c.items, c.written), MMSYSERR_NOERROR);
  // Control 6 is on the microphone line, which has one channel. The other controls written here
  // are on lines with two.
  const DWORD lineChannels = c.controlId == 6 ? 1 : 2;
  // Controls without items still hold one value for each channel, so 0 is counted as 1.
  const std::size_t perChannel = c.items == 0 ? 1 : c.items;
  // Builds the expected answer for every channel of the line. If the stored list is one channel
  // long, each channel reads that same part: {0} is read as {0, 0}. Otherwise the index is ch *
  // perChannel + i: for the selector, channel 1 and item 0 lead to entry 2.
  std::vector<LONG> expectedRead;
  for (DWORD ch = 0; ch < lineChannels; ++ch)
    for (std::size_t i = 0; i < perChannel; ++i)
      expectedRead.push_back(c.stored[(c.stored.size() == perChannel ? 0 : ch) * perChannel + i]);
  EXPECT_EQ(GetValues(c.controlId, lineChannels, c.items), expectedRead);

  // Taken right after the write with no other call between, so saving cannot be put off until the
  // card is closed.
  const nlohmann::ordered_json saved = card.json();
  EXPECT_EQ(
      saved[nlohmann::ordered_json::json_pointer(c.pointer)]["values"].get<std::vector<LONG>>(),
      c.stored);
}

// A write through one channel reaches them all: {5} is stored as {5, 5}, and the selector's {0, 1}
// as {0, 1, 0, 1}. A uniform control written with two channels keeps the first: {0, 1} becomes
// {0}. Values outside the bounds are kept as written, 70000 above a maximum of 65535 and -1 below
// a minimum of 0.
INSTANTIATE_TEST_SUITE_P(
    SmallCard, VirtualMixerWrites,
    ::testing::Values(
        WriteCase{1, 1, 0, {5}, {5, 5}, "/mixers/0/destinations/0/controls/0"},
        WriteCase{1, 2, 0, {7, 8}, {7, 8}, "/mixers/0/destinations/0/controls/0"},
        WriteCase{1, 1, 0, {70000}, {70000, 70000}, "/mixers/0/destinations/0/controls/0"},
        WriteCase{2, 1, 0, {0}, {0}, "/mixers/0/destinations/0/controls/1"},
        WriteCase{2, 2, 0, {0, 1}, {0}, "/mixers/0/destinations/0/controls/1"},
        WriteCase{4, 2, 2, {0, 1, 1, 0}, {0, 1, 1, 0}, "/mixers/0/destinations/1/controls/0"},
        WriteCase{4, 1, 2, {0, 1}, {0, 1, 0, 1}, "/mixers/0/destinations/1/controls/0"},
        WriteCase{6, 1, 0, {-1}, {-1}, "/mixers/0/destinations/1/sources/0/controls/0"}));

TEST_F(VirtualMixer, SavingKeepsEveryKeyInItsOrder) {
  ASSERT_EQ(SetValues(6, 1, 0, {999}), MMSYSERR_NOERROR);
  nlohmann::ordered_json expected = SmallCard();
  expected["mixers"][0]["destinations"][1]["sources"][0]["controls"][0]["values"] = {999};
  // ordered_json keeps keys in file order, so comparing the dumps catches a reordered, added or
  // lost key as well as a changed value.
  EXPECT_EQ(card.json().dump(), expected.dump());
  // A meter's stored values appear once the meter is written.
  ASSERT_EQ(SetValues(3, 1, 0, {12}), MMSYSERR_NOERROR);
  // SmallCard gives control 3 no values key. back() is the last entry of the ordered object, so
  // the new key has to be added after the existing ones.
  EXPECT_EQ(card.json()["mixers"][0]["destinations"][0]["sources"][0]["controls"][0].back(),
            nlohmann::ordered_json::array({12}));
}

TEST_F(VirtualMixer, SavingReplacesTheFileWholeAndLeavesNothingBehind) {
  // Taken before the write, because a newly created file would get default permissions unless the
  // old ones are carried over.
  const auto before = std::filesystem::status(card.cardFile());
  struct stat oldStat {};
  ASSERT_EQ(::stat(card.cardFile().c_str(), &oldStat), 0);
  ASSERT_EQ(SetValues(1, 1, 0, {1}), MMSYSERR_NOERROR);
  struct stat newStat {};
  ASSERT_EQ(::stat(card.cardFile().c_str(), &newStat), 0);
  // The old file still exists while its replacement is written, so the two cannot share an inode
  // number. Writing into the old file would keep the number and could leave a half-written card if
  // interrupted.
  EXPECT_NE(newStat.st_ino, oldStat.st_ino) << "a new file renamed into place";
  EXPECT_EQ(std::filesystem::status(card.cardFile()).permissions(), before.permissions());
  int files = 0;
  // The card file is the one entry expected in the folder, so a temporary file left beside it
  // would make the count 2.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(card.folder()))
    ++files;
  EXPECT_EQ(files, 1) << "no temporary file is left";
}

TEST_F(VirtualMixer, ListTextsNameEveryItemOfEveryChannel) {
  // 2 channels x 2 items need 4 entries, laid out like values: all items of channel 0, then all
  // items of channel 1.
  std::vector<MIXERCONTROLDETAILS_LISTTEXT> texts(4);
  MIXERCONTROLDETAILS details =
      layertest::Details(4, 2, 2, SIZEOF_MIXERCONTROLDETAILS_LISTTEXT, texts.data());
  ASSERT_EQ(mixerGetControlDetailsA(0, &details, MIXER_GETCONTROLDETAILSF_LISTTEXT),
            MMSYSERR_NOERROR);
  const char* names[] = {"Line In", "Microphone", "Line In", "Microphone"};
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(texts[i].szName, names[i]) << i;
  // An item named like a source of the destination carries that line.
  EXPECT_EQ(texts[1].dwParam1, 0x00020000u);
  EXPECT_EQ(texts[1].dwParam2, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE);
  // Destination 1 has no source called "Line In", so that item points to no line and its ID stays
  // 0.
  EXPECT_EQ(texts[0].dwParam1, 0u);
}

TEST_F(VirtualMixer, DetailsThatDoNotFitTheControlAreRefused) {
  MMRESULT result = 0;
  // Volume 1 is on a line with 2 channels, so it accepts a count of 1 or 2, and 3 is refused.
  GetValues(1, 3, 0, &result);
  EXPECT_EQ(result, MMSYSERR_INVALPARAM) << "neither 1 nor the line's channel count";
  GetValues(4, 1, 3, &result);
  EXPECT_EQ(result, MMSYSERR_INVALPARAM) << "not the control's item count";
  GetValues(1, 1, 2, &result);
  EXPECT_EQ(result, MMSYSERR_INVALPARAM) << "items on a control without any";
  // An ID no control has gets its own code, so a caller can tell it from a wrong channel or item
  // count.
  GetValues(99, 1, 0, &result);
  EXPECT_EQ(result, MIXERR_INVALCONTROL);
  EXPECT_EQ(SetValues(99, 1, 0, {1}), MIXERR_INVALCONTROL);
  // The one write above was refused, so the file must still match the original text key for key.
  EXPECT_EQ(card.json().dump(), SmallCard().dump()) << "nothing was saved";
}

// The built-in card has everything the setup utility binds and changes.
TEST(BuiltInCard, OffersTheLinesAndControlsOfAVoiceSetup) {
  auto clock = std::make_shared<platform::virtualcard::ManualClock>();
  // No path is passed, so this card has no file to be read from or saved to.
  platform::InstallBackend(platform::virtualcard::CreateBuiltIn(clock));
  ASSERT_EQ(mixerGetNumDevs(), 1u);
  EXPECT_EQ(waveInGetNumDevs(), 1u);
  EXPECT_EQ(waveOutGetNumDevs(), 1u);

  // Collects one line of text per mixer line, a destination followed by its indented sources, so
  // the whole layout can be compared at once.
  std::vector<std::string> walk;
  MIXERCAPS caps{};
  ASSERT_EQ(mixerGetDevCapsA(0, &caps, SIZEOF_MIXERCAPS), MMSYSERR_NOERROR);
  for (DWORD d = 0; d < caps.cDestinations; ++d) {
    MIXERLINE destination{};
    ASSERT_EQ(GetLine(d, std::nullopt, destination), MMSYSERR_NOERROR);
    // An ASSERT inside the lambda leaves the lambda and not the test. The loop then goes on, but
    // the missing entry also makes the final comparison fail.
    auto describe = [&](const MIXERLINE& line, const std::string& prefix) {
      std::vector<MIXERCONTROL> controls;
      // The count comes from the line's own record, since a count that differs from the line's is
      // refused.
      ASSERT_EQ(GetControls(line.dwLineID, line.cControls, controls), MMSYSERR_NOERROR);
      std::string text = prefix + std::to_string(line.dwComponentType) + ":";
      for (const MIXERCONTROL& control : controls) {
        // Each control is written as type/items. A volume has an upper half of 0x5003, 20483 in
        // decimal, and no items, so it reads 20483/0; the selector with two items reads 28673/2.
        text.append(" ")
            .append(std::to_string(control.dwControlType >> 16))
            .append("/")
            .append(std::to_string(control.cMultipleItems));
      }
      walk.push_back(text);
    };
    describe(destination, "");
    // The connection count is the number of sources, so valid indexes run from 0 to one below it.
    for (DWORD s = 0; s < destination.cConnections; ++s) {
      MIXERLINE source{};
      ASSERT_EQ(GetLine(d, s, source), MMSYSERR_NOERROR);
      describe(source, "  ");
    }
  }
  // Types shown by their upper half: 0x5003 volume, 0x2001 mute, 0x1002 peak
  // meter, 0x7001 selector.
  EXPECT_EQ(walk,
            (std::vector<std::string>{"4: 20483/0 8193/0 4098/0", "  4104: 20483/0 8193/0 4098/0",
                                      "  4099: 20483/0 8193/0", "7: 4098/0 28673/2",
                                      "  4099: 20483/0", "  4098: 20483/0"}));

  // Nothing to save to, and that is fine.
  EXPECT_EQ(SetValues(1, 1, 0, {100}), MMSYSERR_NOERROR);
  // The write went through one channel, and both channels read 100, so the value is kept in memory
  // even without a file.
  EXPECT_EQ(GetValues(1, 2, 0), (std::vector<LONG>{100, 100}));
}

}  // namespace
