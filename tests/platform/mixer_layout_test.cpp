// The one mixer layout every back end answers from: lines found by each
// query kind with their numbers, connections and control counts filled in,
// a line's controls, the shape of a details call, list texts that carry the
// line an item stands for, and IDs that stand for what a control is, so an
// ID the next layout no longer has is refused rather than answered by the
// control now in its place.
#include "platform/mixer_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr DWORD kSpeakers = 0xFFFF0000;
constexpr DWORD kWave = 0x00010000;
constexpr DWORD kRecording = 0xFFFF0001;
constexpr DWORD kMicrophone = 0x00020000;
constexpr DWORD kLine = 0x00020001;

platform::LayoutControl Control(DWORD id, DWORD type, std::size_t handle,
                                std::vector<std::string> items = {}) {
  platform::LayoutControl control;
  control.record.id = id;
  control.record.type = type;
  control.record.name = "Control " + std::to_string(id);
  control.handle = handle;
  for (std::string& item : items) control.items.push_back({std::move(item)});
  return control;
}

platform::LayoutLine Line(DWORD id, DWORD type, DWORD channels, std::string name,
                          std::vector<platform::LayoutControl> controls) {
  platform::LayoutLine line;
  line.record.id = id;
  line.record.componentType = type;
  line.record.channels = channels;
  line.record.name = std::move(name);
  line.controls = std::move(controls);
  return line;
}

// Speakers (stereo: volume 1, meter 2) with Wave (volume 3); Recording
// (stereo: a list 4 of "Line", "Microphone (Front)", "Microphone") with
// Microphone (mono: volume 5) and Line (stereo: volume 6).
platform::MixerLayout Desk(std::size_t listHandle = 40) {
  platform::LayoutLine speakers =
      Line(kSpeakers, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2, "Speakers",
           {Control(1, MIXERCONTROL_CONTROLTYPE_VOLUME, 10),
            Control(2, MIXERCONTROL_CONTROLTYPE_PEAKMETER, 20)});
  speakers.sources.push_back(Line(kWave, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 1, "Wave",
                                  {Control(3, MIXERCONTROL_CONTROLTYPE_VOLUME, 30)}));
  platform::LayoutLine recording =
      Line(kRecording, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 2, "Recording",
           {Control(4, MIXERCONTROL_CONTROLTYPE_MUX, listHandle,
                    {"Line", "Microphone (Front)", "Microphone"})});
  recording.sources.push_back(Line(kMicrophone, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 1,
                                   "Microphone",
                                   {Control(5, MIXERCONTROL_CONTROLTYPE_VOLUME, 50)}));
  recording.sources.push_back(Line(kLine, MIXERLINE_COMPONENTTYPE_SRC_LINE, 2, "Line",
                                   {Control(6, MIXERCONTROL_CONTROLTYPE_VOLUME, 60)}));
  std::vector<platform::LayoutLine> destinations;
  destinations.push_back(std::move(speakers));
  destinations.push_back(std::move(recording));
  return platform::MixerLayout(std::move(destinations));
}

struct LineCase {
  const char* name;
  DWORD query;
  DWORD destination, source, lineId;
  MMRESULT result;
  DWORD foundId, foundDestination, foundSource, connections, controls;
};

class MixerLayoutLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(MixerLayoutLines, EachQueryFindsItsLineWithItsNumbers) {
  const LineCase& c = GetParam();
  const platform::MixerLayout layout = Desk();
  MIXERLINE line{};
  line.cbStruct = SIZEOF_MIXERLINE;
  line.dwDestination = c.destination;
  line.dwSource = c.source;
  line.dwLineID = c.lineId;
  ASSERT_EQ(platform::LineInfo(layout, c.query, line), c.result);
  if (c.result != MMSYSERR_NOERROR) return;
  EXPECT_EQ(line.dwLineID, c.foundId);
  EXPECT_EQ(line.dwDestination, c.foundDestination);
  EXPECT_EQ(line.dwSource, c.foundSource);
  EXPECT_EQ(line.cConnections, c.connections);
  EXPECT_EQ(line.cControls, c.controls);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MixerLayoutLines,
    ::testing::Values(LineCase{"Destination", MIXER_GETLINEINFOF_DESTINATION, 1, 7, 0,
                               MMSYSERR_NOERROR, kRecording, 1, 0, 2, 1},
                      LineCase{"Source", MIXER_GETLINEINFOF_SOURCE, 1, 1, 0, MMSYSERR_NOERROR,
                               kLine, 1, 1, 0, 1},
                      LineCase{"LineId", MIXER_GETLINEINFOF_LINEID, 9, 9, kWave, MMSYSERR_NOERROR,
                               kWave, 0, 0, 0, 1},
                      LineCase{"NoSuchDestination", MIXER_GETLINEINFOF_DESTINATION, 2, 0, 0,
                               MIXERR_INVALLINE, 0, 0, 0, 0, 0},
                      LineCase{"NoSuchSource", MIXER_GETLINEINFOF_SOURCE, 0, 1, 0, MIXERR_INVALLINE,
                               0, 0, 0, 0, 0},
                      LineCase{"NoSuchId", MIXER_GETLINEINFOF_LINEID, 0, 0, 0x00030000,
                               MIXERR_INVALLINE, 0, 0, 0, 0, 0},
                      LineCase{"OtherQuery", 0x0F, 0, 0, 0, MMSYSERR_INVALFLAG, 0, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MixerLayout, ALineGivesEveryControlOrNone) {
  const platform::MixerLayout layout = Desk();
  std::vector<MIXERCONTROL> controls(2);
  ASSERT_EQ(platform::LineControls(layout, kSpeakers, controls), MMSYSERR_NOERROR);
  EXPECT_EQ(controls[0].dwControlID, 1u);
  EXPECT_EQ(controls[1].dwControlType, MIXERCONTROL_CONTROLTYPE_PEAKMETER);
  std::vector<MIXERCONTROL> list(1);
  ASSERT_EQ(platform::LineControls(layout, kRecording, list), MMSYSERR_NOERROR);
  EXPECT_EQ(list[0].cMultipleItems, 3u) << "a list's item count is its items'";
  std::vector<MIXERCONTROL> one(1);
  EXPECT_EQ(platform::LineControls(layout, kSpeakers, one), MMSYSERR_INVALPARAM);
  EXPECT_EQ(platform::LineControls(layout, 0x00030000, one), MIXERR_INVALLINE);
}

struct ShapeCase {
  const char* name;
  DWORD controlId, channels, items;
  std::size_t entries;
  MMRESULT result;
};

class MixerLayoutDetails : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(MixerLayoutDetails, ACallMustFitItsControlAndLine) {
  const ShapeCase& c = GetParam();
  platform::PlacedControl found;
  EXPECT_EQ(platform::FindForDetails(Desk(), c.controlId, c.channels, c.items, c.entries, found),
            c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MixerLayoutDetails,
    ::testing::Values(ShapeCase{"OneChannel", 1, 1, 0, 1, MMSYSERR_NOERROR},
                      ShapeCase{"EveryChannel", 1, 2, 0, 2, MMSYSERR_NOERROR},
                      ShapeCase{"ListOnEveryChannel", 4, 2, 3, 6, MMSYSERR_NOERROR},
                      ShapeCase{"MoreChannelsThanTheLine", 5, 2, 0, 2, MMSYSERR_INVALPARAM},
                      ShapeCase{"ListWithOtherItemCount", 4, 1, 2, 2, MMSYSERR_INVALPARAM},
                      ShapeCase{"ItemsOnAVolume", 6, 1, 3, 3, MMSYSERR_INVALPARAM},
                      ShapeCase{"ShortBuffer", 4, 2, 3, 5, MMSYSERR_INVALPARAM},
                      ShapeCase{"NoSuchControl", 7, 1, 0, 1, MIXERR_INVALCONTROL}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MixerLayout, ListTextsCarryTheLineAnItemStandsFor) {
  const platform::MixerLayout layout = Desk();
  std::vector<MIXERCONTROLDETAILS_LISTTEXT> texts(6);
  ASSERT_EQ(platform::ReadListText(layout, 4, 2, 3, texts), MMSYSERR_NOERROR);
  for (std::size_t channel : {0u, 3u}) {
    EXPECT_STREQ(texts[channel].szName, "Line");
    EXPECT_EQ(texts[channel].dwParam1, kLine) << "its line, not its place";
    EXPECT_EQ(texts[channel].dwParam2, MIXERLINE_COMPONENTTYPE_SRC_LINE);
    EXPECT_EQ(texts[channel + 1].dwParam1, 0u) << "no line of that name";
    EXPECT_EQ(texts[channel + 2].dwParam1, kMicrophone);
  }
  std::vector<MIXERCONTROLDETAILS_LISTTEXT> volume(1);
  EXPECT_EQ(platform::ReadListText(layout, 5, 1, 0, volume), MMSYSERR_NOTSUPPORTED);
  EXPECT_EQ(platform::ReadListText(layout, 4, 1, 2, volume), MMSYSERR_INVALPARAM);
}

// The back end gives each control the ID of what it stands for. A list
// whose items changed between a read and a write is another control with
// another ID: the old ID finds nothing in the new layout, though a control
// now sits where it was; the IDs that stayed find their controls wherever
// they now are.
TEST(MixerLayout, AnIdTheNextLayoutNoLongerHasIsRefused) {
  platform::LayoutLine recording =
      Line(kRecording, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 1, "Recording",
           {Control(7, MIXERCONTROL_CONTROLTYPE_MUX, 70, {"Microphone", "Line"}),
            Control(5, MIXERCONTROL_CONTROLTYPE_VOLUME, 50)});
  std::vector<platform::LayoutLine> destinations;
  destinations.push_back(std::move(recording));
  const platform::MixerLayout next(std::move(destinations));

  platform::PlacedControl found;
  EXPECT_EQ(platform::FindForDetails(next, 4, 1, 3, 3, found), MIXERR_INVALCONTROL);
  EXPECT_EQ(platform::FindForDetails(next, 4, 1, 2, 2, found), MIXERR_INVALCONTROL);
  ASSERT_EQ(platform::FindForDetails(next, 5, 1, 0, 1, found), MMSYSERR_NOERROR);
  EXPECT_EQ(found.control->handle, 50u);
  EXPECT_EQ(found.destination, 0u);
  EXPECT_FALSE(found.source) << "the volume moved from a source line to the destination";
}

// Should a layout repeat an ID, the first line or control in walking order
// (each destination, then its sources) is the one found.
TEST(MixerLayout, ARepeatedIdFindsTheFirstInWalkingOrder) {
  platform::LayoutLine speakers =
      Line(kSpeakers, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 1, "Speakers", {Control(1, 0, 10)});
  speakers.sources.push_back(Line(kSpeakers, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 1, "Wave",
                                  {Control(1, 0, 11), Control(2, 0, 12)}));
  std::vector<platform::LayoutLine> destinations;
  destinations.push_back(std::move(speakers));
  const platform::MixerLayout layout(std::move(destinations));
  ASSERT_NE(layout.line(kSpeakers).line, nullptr);
  EXPECT_EQ(layout.line(kSpeakers).line->record.name, "Speakers");
  EXPECT_FALSE(layout.line(kSpeakers).source);
  EXPECT_EQ(layout.control(1).control->handle, 10u);
  EXPECT_EQ(*layout.control(2).source, 0u);
  EXPECT_EQ(layout.destinationCount(), 1u);
  EXPECT_EQ(layout.lineAt(0, 0)->record.controls, 2u);
}

}  // namespace
