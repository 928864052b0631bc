/*
 * Runs InitializeMixer against virtual sound cards described in JSON and checks the places where
 * its work shows: the control records in Module1, the window's sliders and progress bars, and the
 * values left on the card. A test nests Line and Control descriptions into a Card and creates the
 * VirtualCard before the call, so that the walk meets it; card.json() then gives the state left
 * behind. Control IDs are unique within a card, so an ID alone tells which of several similar
 * controls was bound or changed. Faults travel in the same description and make a chosen call
 * fail, which stops the walk at a known step.
 */
#include "mixer/discovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSlider>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/Module1.h"
#include "app/level_meter.h"
#include "tests/mixer/mixer_fixture.h"
#include "tests/support/virtual_card.h"

namespace mixertest {
namespace {

using ::testing::ElementsAre;

constexpr const char* kQuit = "\r\rPlease click OK to quit.";

// A card set up as a sound card for voice usually is: speakers with their
// wave output and microphone sources, and a recording destination with its
// source selector and microphone source. Every mixer setting that
// discovery changes starts in the state it changes away from.
Json VoiceCard(const Json& faults = Json::array()) {
  // Controls 1 to 7. Both output mutes start at 1 and the microphone playback mute at 0, the
  // reverse of what discovery should leave, so an untouched card cannot pass. Controls flagged 1
  // are uniform: they hold a single value although their line has two channels.
  const Json speakers = Line(
      kSpeakers,
      Json::array(
          {Control(
               kVolume, 1,
               {{"flags", 1}, {"maximum", 65535}, {"values", {40000}}, {"name", "Master Volume"}}),
           Control(kMute, 2,
                   {{"flags", 1}, {"maximum", 1}, {"values", {1}}, {"name", "Master Mute"}})}),
      Json::array(
          {Line(kWaveOut,
                Json::array(
                    {Control(kVolume, 3,
                             {{"flags", 1},
                              {"minimum", 0},
                              {"maximum", 65535},
                              {"values", {30000}},
                              {"name", "Wave Volume"}}),
                     Control(kPeakMeter, 4,
                             {{"flags", 1},
                              {"minimum", -32768},
                              {"maximum", 32767},
                              {"name", "Wave Peak"}}),
                     Control(
                         kMute, 5,
                         {{"flags", 1}, {"maximum", 1}, {"values", {1}}, {"name", "Wave Mute"}})}),
                Json::array(), {{"channels", 2}, {"name", "Wave"}}),
           Line(kMicrophone,
                Json::array(
                    {Control(kVolume, 6,
                             {{"maximum", 65535},
                              {"values", {12345}},
                              {"name", "Mic Playback Volume"}}),
                     Control(kMute, 7,
                             {{"maximum", 1}, {"values", {0}}, {"name", "Mic Playback Mute"}})}),
                Json::array(), {{"name", "Mic Playback"}})}),
      {{"channels", 2}, {"name", "Speakers"}});
  // Controls 8 to 12. Two candidates compete for the input meter, 8 on the destination and 11 on
  // its microphone source, and volume 10 competes with volume 6 of the playback side. The
  // selector's items differ in blanks, suffix and case to exercise name matching.
  const Json recording = Line(
      kWaveIn,
      Json::array(
          {Control(kPeakMeter, 8, {{"flags", 1}, {"maximum", 32767}, {"name", "Recording Peak"}}),
           Control(kMux, 9,
                   {{"flags", 3},
                    {"maximum", 1},
                    {"items", {"Line In", "  Microphone", "Microphone Boost", "microphone"}},
                    {"values", {1, 0, 0, 0}},
                    {"name", "Recording Source"}})}),
      Json::array(
          {Line(kMicrophone,
                Json::array(
                    {Control(kVolume, 10,
                             {{"maximum", 65535}, {"values", {20000}}, {"name", "Mic Volume"}}),
                     Control(kPeakMeter, 11, {{"maximum", 127}, {"name", "Mic Peak"}}),
                     Control(kMute, 12, {{"maximum", 1}, {"values", {0}}, {"name", "Mic Mute"}})}),
                Json::array(), {{"name", "Recording Mic"}})}),
      {{"channels", 2}, {"name", "Recording"}});
  return Card(Json::array({speakers, recording}), faults);
}

struct SliderState {
  int minimum, maximum, tickInterval, pageStep, value;
  bool operator==(const SliderState&) const = default;
};
// Lets a failed comparison print the five numbers by name; googletest finds it because it shares
// the namespace of SliderState.
void PrintTo(const SliderState& s, std::ostream* os) {
  *os << "{min " << s.minimum << ", max " << s.maximum << ", tick " << s.tickInterval << ", page "
      << s.pageStep << ", value " << s.value << "}";
}
// Copies the numbers out of the live widget, so a state taken before InitializeMixer remains
// usable as a baseline after it.
SliderState StateOf(const QSlider* slider) {
  return {slider->minimum(), slider->maximum(), slider->tickInterval(), slider->pageStep(),
          slider->value()};
}

class DiscoveryTest : public MixerTest {};

TEST_F(DiscoveryTest, BindsVoiceControlsAndSetsWindow) {
  testsupport::VirtualCard card(VoiceCard());
  ASSERT_EQ(InitializeMixer(), True);
  EXPECT_TRUE(messages.messages().empty());

  EXPECT_EQ(Module1.MasterVolumeControl.dwControlID, 1u);
  // The channel count comes from the line, not from the stored values: control 1 is uniform with
  // one value, yet its line has two channels.
  EXPECT_EQ(Module1.MasterVolumeChannels, 2);
  EXPECT_EQ(Module1.WaveOutVolumeControl.dwControlID, 3u);
  EXPECT_EQ(Module1.WaveOutVolumeChannels, 2);
  // Volume 10 under the recording destination is the one bound; volume 6, met earlier under the
  // speakers, is passed over.
  EXPECT_EQ(Module1.MicVolumeControl.dwControlID, 10u);
  EXPECT_EQ(Module1.MicVolumeChannels, 1);
  // The recording destination's own meter wins over meter 11 of its microphone source, and it
  // takes the channel count of the destination, 2, rather than the source's 1.
  EXPECT_EQ(Module1.InputMeterControl.dwControlID, 8u);
  EXPECT_EQ(Module1.InputMeterChannels, 2);
  EXPECT_EQ(Module1.OutputMeterControl.dwControlID, 4u);
  EXPECT_EQ(Module1.OutputMeterChannels, 2);
  EXPECT_EQ(Module1.HasInputMeter, True);
  EXPECT_EQ(Module1.HasOutputMeter, True);

  // The bound record carries what later reads and writes need, and nothing
  // of the metrics.
  const MIXERCONTROL& master = Module1.MasterVolumeControl;
  EXPECT_EQ(master.cbStruct, SIZEOF_MIXERCONTROL);
  EXPECT_EQ(master.dwControlType, MIXERCONTROL_CONTROLTYPE_VOLUME);
  EXPECT_EQ(master.fdwControl, MIXERCONTROL_CONTROLF_UNIFORM);
  EXPECT_STREQ(master.szName, "Master Volume");
  EXPECT_STREQ(master.szShortName, "Master Volume");
  EXPECT_EQ(master.Bounds.lMaximum, 65535);
  EXPECT_EQ(master.Metrics.cSteps, 0u);
  // Bounds must stay signed on the way into the record; read as unsigned, this minimum would
  // become a huge positive number.
  EXPECT_EQ(Module1.OutputMeterControl.Bounds.lMinimum, -32768);

  // Range and position come from the card: bounds 0 to 65535, value 40000. Tick interval and page
  // step do not follow the range, since LaterSpeakersDestinationWins expects the same 3277 and
  // 1000 for a slider running from 10 to 200.
  EXPECT_EQ(StateOf(window.sldrOutVol), (SliderState{0, 65535, 3277, 1000, 40000}));
  EXPECT_EQ(StateOf(window.sldrWaveOut), (SliderState{0, 65535, 3277, 1000, 30000}));
  EXPECT_EQ(StateOf(window.sldrMicVol), (SliderState{0, 65535, 3277, 1000, 20000}));
  EXPECT_EQ(window.ProgressBar1->minimum(), 0);
  EXPECT_EQ(window.ProgressBar1->maximum(), 32767);
  // The output meter's lower bound is -32768, but the bar still starts at 0; only the upper bound
  // carries over.
  EXPECT_EQ(window.ProgressBar2->minimum(), 0);
  EXPECT_EQ(window.ProgressBar2->maximum(), 32767);

  EXPECT_EQ(Module1.MixerCount, 1);
  EXPECT_EQ(Module1.DestinationCount, 2);
  EXPECT_EQ(Module1.LastResult, 0);
}

TEST_F(DiscoveryTest, PreparesMixerForVoice) {
  testsupport::VirtualCard card(VoiceCard());
  ASSERT_EQ(InitializeMixer(), True);
  // Taken after the walk, so it shows what the writes left on the card rather than what Module1
  // believes.
  const Json saved = card.json();
  EXPECT_THAT(ValuesOf(saved, 2), ElementsAre(0)) << "speakers unmuted";
  EXPECT_THAT(ValuesOf(saved, 5), ElementsAre(0)) << "wave output unmuted";
  EXPECT_THAT(ValuesOf(saved, 7), ElementsAre(1)) << "microphone under speakers muted";
  EXPECT_THAT(ValuesOf(saved, 12), ElementsAre(1)) << "microphone under recording muted";
  // The selector started as 1, 0, 0, 0. Items two and three are switched on, "Line In" keeps its
  // 1, and the lower-case "microphone" stays off because the match is case-sensitive.
  EXPECT_THAT(ValuesOf(saved, 9), ElementsAre(1, 1, 1, 0)) << "Microphone items switched on";
  // Volumes are read, never written.
  EXPECT_THAT(ValuesOf(saved, 1), ElementsAre(40000));
  EXPECT_THAT(ValuesOf(saved, 6), ElementsAre(12345));
}

TEST_F(DiscoveryTest, MicrophoneVolumeOutsideRecordingIsNotBound) {
  testsupport::VirtualCard card(Card(Json::array({Line(
      kSpeakers, Json::array(),
      Json::array({Line(kMicrophone, Json::array({Control(kVolume, 6, {{"maximum", 100}})}))}))})));
  // The slider's state before discovery. With no volume bound, the walk must leave all five
  // numbers alone, so the test compares with this instead of spelling out defaults.
  const SliderState designTime = StateOf(window.sldrMicVol);
  ASSERT_EQ(InitializeMixer(), True);
  // An ID of 0 with 0 channels is how a control that was not found looks in Module1. A microphone
  // source under the speakers does not supply the recording volume.
  EXPECT_EQ(Module1.MicVolumeControl.dwControlID, 0u);
  EXPECT_EQ(Module1.MicVolumeChannels, 0);
  EXPECT_EQ(StateOf(window.sldrMicVol), designTime);
}

// Both destinations qualify, and the second binding replaces the first completely: record, channel
// count and slider all come from control 2. A mixture, such as ID 2 with the range 0 to 100 of
// control 1, would make the slider and later writes disagree.
TEST_F(DiscoveryTest, LaterSpeakersDestinationWins) {
  testsupport::VirtualCard card(Card(Json::array(
      {Line(kSpeakers, Json::array({Control(kVolume, 1, {{"maximum", 100}, {"values", {50}}})})),
       Line(kSpeakers,
            Json::array({Control(
                kVolume, 2, {{"flags", 1}, {"minimum", 10}, {"maximum", 200}, {"values", {150}}})}),
            Json::array(), {{"channels", 2}})})));
  ASSERT_EQ(InitializeMixer(), True);
  EXPECT_EQ(Module1.MasterVolumeControl.dwControlID, 2u);
  EXPECT_EQ(Module1.MasterVolumeChannels, 2);
  EXPECT_EQ(StateOf(window.sldrOutVol), (SliderState{10, 200, 3277, 1000, 150}));
}

// Which peak meter becomes the input meter, over walks of wave-in
// destinations with and without their own meter.
struct InputMeterCase {
  const char* name;
  // The length of the vector sets how many destinations the card gets; each entry says whether
  // that destination has a meter of its own. The microphone source below it has one in either
  // case.
  std::vector<bool> destinationHasMeter;  // one wave-in destination each
  std::uint32_t expectedMeter;
};
void PrintTo(const InputMeterCase& c, std::ostream* os) { *os << c.name; }

class InputMeterTest : public MixerTest, public ::testing::WithParamInterface<InputMeterCase> {};

TEST_P(InputMeterTest, BindsTheRightMeter) {
  // Destination d has meter 100 + d (when it has one); its microphone
  // source has meter 200 + d.
  Json destinations = Json::array();
  for (std::size_t d = 0; d < GetParam().destinationHasMeter.size(); ++d) {
    // The index is folded into both IDs and maxima, so for destination 1 the own meter is 101 with
    // maximum 1001 and the microphone meter is 201 with maximum 2001.
    const auto id = static_cast<std::uint32_t>(d);
    Json controls = Json::array();
    if (GetParam().destinationHasMeter[d]) {
      controls.push_back(Control(kPeakMeter, 100 + id, {{"maximum", 1000 + id}}));
    }
    destinations.push_back(
        Line(kWaveIn, controls,
             Json::array({Line(kMicrophone, Json::array({Control(kPeakMeter, 200 + id,
                                                                 {{"maximum", 2000 + id}})}))})));
  }
  testsupport::VirtualCard card(Card(destinations));
  ASSERT_EQ(InitializeMixer(), True);
  EXPECT_EQ(Module1.HasInputMeter, True);
  EXPECT_EQ(Module1.InputMeterControl.dwControlID, GetParam().expectedMeter);
  // Ties the bar to the meter that was finally bound. When 101 replaces 200, the maximum must move
  // from 2000 to 1001 as well; rebinding without resizing the bar would fail here.
  EXPECT_EQ(window.ProgressBar1->maximum(),
            static_cast<int>(Module1.InputMeterControl.Bounds.lMaximum));
  // The card has no speakers destination and no wave output source, so nothing can serve as output
  // meter.
  EXPECT_EQ(Module1.HasOutputMeter, False);
}

// A destination's controls are handled before its sources, and a microphone meter is taken only
// while no input meter is bound. With {false, true}, destination 0 yields 200 from its microphone,
// then destination 1 replaces it with its own 101, and 201 is ignored. With {false, false}, 200 is
// already bound when 201 comes up, so it stays.
INSTANTIATE_TEST_SUITE_P(
    Walks, InputMeterTest,
    ::testing::Values(InputMeterCase{"MicrophoneMeterWhenRecordingHasNone", {false}, 200},
                      InputMeterCase{"RecordingMeterOverMicrophoneMeter", {true}, 100},
                      InputMeterCase{
                          "LaterRecordingMeterReplacesMicrophoneMeter", {false, true}, 101},
                      InputMeterCase{"MicrophoneMeterOnlyWhileNoneFound", {true, false}, 100},
                      InputMeterCase{"FirstMicrophoneMeterStays", {false, false}, 200}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiscoveryTest, NonUniformSwitchesGetEveryChannel) {
  // No flags are given, so these switches are not uniform and hold one value per channel: two, two
  // and three. A write that covered just the first channel would leave a stale value behind it.
  testsupport::VirtualCard card(Card(Json::array({Line(
      kSpeakers, Json::array({Control(kMute, 1, {{"maximum", 1}, {"values", {1, 1}}})}),
      Json::array(
          {Line(kMicrophone, Json::array({Control(kMute, 2, {{"maximum", 1}, {"values", {0, 0}}})}),
                Json::array(), {{"channels", 2}}),
           Line(kWaveOut, Json::array({Control(kMute, 3, {{"maximum", 1}, {"values", {1, 1, 1}}})}),
                Json::array(), {{"channels", 3}})}),
      {{"channels", 2}})})));
  ASSERT_EQ(InitializeMixer(), True);
  const Json saved = card.json();
  EXPECT_THAT(ValuesOf(saved, 1), ElementsAre(0, 0));
  // The microphone goes the other way from the outputs: its two channels are switched to 1, where
  // the mutes of the speakers and the wave output go to 0.
  EXPECT_THAT(ValuesOf(saved, 2), ElementsAre(1, 1));
  EXPECT_THAT(ValuesOf(saved, 3), ElementsAre(0, 0, 0));
}

// List item selection over the kinds of list a destination (or a source)
// may carry.
struct ListCase {
  const char* name;
  // Kept as Json because a case may give the type by name or, for one that has no name, as a plain
  // number.
  Json type;  // a control type name or number
  DWORD flags;
  int channels;  // of the line
  std::vector<std::string> items;
  // Flat list of values, one group of items after another. A uniform list has a single group
  // whatever its channel count; otherwise there is one group per channel, so two items on two
  // channels make four values.
  std::vector<int> before;
  std::vector<int> after;
  bool onSource = false;
};
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class ListSelectionTest : public MixerTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ListSelectionTest, SwitchesOnMicrophoneItems) {
  const ListCase& c = GetParam();
  // The type goes in as the controlType attribute, which can carry either form of c.type.
  const Json list = Control("", 9,
                            {{"controlType", c.type},
                             {"flags", c.flags},
                             {"maximum", 1},
                             {"items", c.items},
                             {"values", c.before}});
  // For a source case the list hangs on a line source below a recording destination without
  // controls, and the channel count moves to that source. In the other cases the destination
  // carries both.
  const Json line =
      c.onSource ? Line(kWaveIn, Json::array(),
                        Json::array({Line(kLineSource, Json::array({list}), Json::array(),
                                          {{"channels", c.channels}})}))
                 : Line(kWaveIn, Json::array({list}), Json::array(), {{"channels", c.channels}});
  testsupport::VirtualCard card(Card(Json::array({line})));
  ASSERT_EQ(InitializeMixer(), True);
  std::vector<std::int32_t> expected(c.after.begin(), c.after.end());
  EXPECT_EQ(ValuesOf(card.json(), 9), expected);
}

// An item matches when its name, after leading blanks, begins with "Microphone" in exactly that
// case: "Microphone2" matches, "Micro" and " MICROPHONE" do not. On two channels the match applies
// to each group, so 0, 1, 0, 1 becomes 1, 1, 1, 1. Other items keep what was read, even -5 and 7,
// so values must not be normalised to 0 or 1. Lists of other types, and lists on a source, are
// left alone.
INSTANTIATE_TEST_SUITE_P(
    Lists, ListSelectionTest,
    ::testing::Values(ListCase{"UniformSelector",
                               kMux,
                               MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE,
                               2,
                               {"Line In", "  Microphone", "Microphone Boost", "microphone"},
                               {1, 0, 0, 0},
                               {1, 1, 1, 0}},
                      ListCase{"NonUniformOnTwoChannels",
                               "MIXERCONTROL_CONTROLTYPE_MIXER",
                               MIXERCONTROL_CONTROLF_MULTIPLE,
                               2,
                               {"Microphone", "Line In"},
                               {0, 1, 0, 1},
                               {1, 1, 1, 1}},
                      ListCase{"BlanksAndPrefixes",
                               kMux,
                               MIXERCONTROL_CONTROLF_UNIFORM,
                               1,
                               {"Microphone   ", "Micro", " MICROPHONE", "Microphone2", "   ",
                                "Mic rophone"},
                               {0, 0, 0, 0, 0, 0},
                               {1, 0, 0, 1, 0, 0}},
                      ListCase{"KeepsOtherValuesAsRead",
                               kMux,
                               MIXERCONTROL_CONTROLF_UNIFORM,
                               1,
                               {"Line In", "CD", "Microphone"},
                               {-5, 7, 1},
                               {-5, 7, 1}},
                      ListCase{"CustomControlUntouched",
                               "MIXERCONTROL_CONTROLTYPE_CUSTOM",
                               MIXERCONTROL_CONTROLF_UNIFORM,
                               1,
                               {"Microphone"},
                               {0},
                               {0}},
                      ListCase{"UnknownTypeUntouched",
                               0x70010005,
                               MIXERCONTROL_CONTROLF_UNIFORM,
                               1,
                               {"Microphone"},
                               {0},
                               {0}},
                      ListCase{"SourceListUntouched",
                               kMux,
                               MIXERCONTROL_CONTROLF_UNIFORM,
                               1,
                               {"Microphone"},
                               {0},
                               {0},
                               true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiscoveryTest, DeviceWithoutDestinationsBindsNothing) {
  // A mixer that exists but has no destinations. Discovery succeeds with nothing bound and no
  // message, unlike NoMixerDevice, where the empty description leaves no mixer to find.
  testsupport::VirtualCard card(Card(Json::array()));
  // Baselines for the widgets, read before the call because discovery must not touch them when it
  // binds nothing.
  const SliderState designTime = StateOf(window.sldrOutVol);
  const int designTimeMeter = window.ProgressBar1->maximum();
  ASSERT_EQ(InitializeMixer(), True);
  EXPECT_TRUE(messages.messages().empty());
  EXPECT_EQ(Module1.DestinationCount, 0);
  EXPECT_EQ(Module1.MasterVolumeControl.dwControlID, 0u);
  EXPECT_EQ(Module1.HasInputMeter, False);
  EXPECT_EQ(Module1.HasOutputMeter, False);
  EXPECT_EQ(StateOf(window.sldrOutVol), designTime);
  EXPECT_EQ(window.ProgressBar1->maximum(), designTimeMeter);
}

// Each step that can fail, with the first line of its message and the end
// of the report as the failure leaves it.
struct FailureCase {
  const char* name;
  Json fault;
  const char* firstLine;
  // Text expected at the very end of mixerinfo.txt, so it pins down both the last thing written
  // before the failure and that nothing follows it.
  const char* reportTail;  // nullptr: the earlier report is left as it was
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class DiscoveryFailureTest : public MixerTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DiscoveryFailureTest, TellsUserAndStops) {
  const FailureCase& c = GetParam();
  {
    // Stands in for a report left by an earlier run. The inner block closes the stream, so the
    // text is on disk before InitializeMixer runs; binary mode keeps the \r\n as written.
    std::ofstream earlier(programFolder() / "mixerinfo.txt", std::ios::binary);
    earlier << "earlier report\r\n";
  }
  testsupport::VirtualCard card(VoiceCard(Json::array({c.fault})));
  EXPECT_EQ(InitializeMixer(), False);
  // One failure gives one message. ASSERT is needed because the next lines index element 0.
  ASSERT_EQ(messages.messages().size(), 1u);
  EXPECT_EQ(messages.messages()[0].text, std::string(c.firstLine) + kQuit);
  EXPECT_EQ(messages.messages()[0].caption, "Velmora Microphone Wizard");
  // The 7 is the result that Fault puts into each fault.
  EXPECT_EQ(Module1.LastResult, 7) << "the failing call's result is kept";
  const std::string report = readProgramFile("mixerinfo.txt");
  // Opening and querying the mixer come before the report is started, so a failure there leaves
  // the old file intact. From the first line query on, the old text has been replaced, which the
  // check for the heading confirms.
  if (c.reportTail == nullptr) {
    EXPECT_EQ(report, "earlier report\r\n");
  } else {
    EXPECT_TRUE(report.starts_with("========== MIXER DEVICE INFORMATION ==========\r\n"));
    EXPECT_TRUE(report.ends_with(c.reportTail)) << report;
  }
}

// Builds a fault that makes the named call return 7. The limits narrow it by destination, source,
// control ID or flags; without them it names nothing but the call. They are merged last, so a
// limit with an equal key would replace the default.
Json Fault(const char* call, const Json& limits = Json::object()) {
  Json fault = {{"call", call}, {"result", 7}};
  fault.update(limits);
  return fault;
}

// The last control of the last source under destination 0. The walk has just written this block
// when it asks for destination 1, so a failure of that query leaves it as the end of the report.
constexpr const char* kAfterMicPlaybackMute =
    "    Name: Mic Playback Mute\r\n    ---------------------------\r\n";

// The tails show that each description is written before the next request: a line's heading before
// its controls are fetched, a control's block before its value is read. Failing source 1 of
// destination 0 therefore leaves "Wave Mute", the last control of source 0, at the end. In
// ListValues, flags 0 restricts the fault to the read of values; the items heading is already out
// by then.
INSTANTIATE_TEST_SUITE_P(
    Steps, DiscoveryFailureTest,
    ::testing::Values(
        FailureCase{"Open", Fault("mixerOpen"), "Could not open mixer device.", nullptr},
        FailureCase{"Query", Fault("mixerGetDevCapsA"), "Could not query mixer device.", nullptr},
        FailureCase{"DestinationLine",
                    Fault("mixerGetLineInfoA", {{"destination", 1}, {"flags", 0}}),
                    "Could not obtain audio line info.", kAfterMicPlaybackMute},
        FailureCase{"SourceLine",
                    Fault("mixerGetLineInfoA", {{"destination", 0}, {"source", 1}, {"flags", 1}}),
                    "Could not obtain audio line info.",
                    "    Name: Wave Mute\r\n    ---------------------------\r\n"},
        FailureCase{"DestinationControls", Fault("mixerGetLineControlsA", {{"destination", 1}}),
                    "Could not obtain audio controls.",
                    "Name: Recording\r\n    ---------------------------\r\n"},
        FailureCase{"SourceControls",
                    Fault("mixerGetLineControlsA", {{"destination", 1}, {"source", 0}}),
                    "Could not obtain audio controls.",
                    "  Name: Recording Mic\r\n  ---------------------------\r\n"},
        FailureCase{"MasterVolumeValue", Fault("mixerGetControlDetailsA", {{"controlId", 1}}),
                    "Could not obtain audio controls.",
                    "    Name: Master Volume\r\n    ---------------------------\r\n"},
        FailureCase{"MicrophoneVolumeValue", Fault("mixerGetControlDetailsA", {{"controlId", 10}}),
                    "Could not obtain audio controls.",
                    "    Name: Mic Volume\r\n    ---------------------------\r\n"},
        FailureCase{"ListValues",
                    Fault("mixerGetControlDetailsA", {{"controlId", 9}, {"flags", 0}}),
                    "Could not obtain audio controls.",
                    "    Name: Recording Source\r\n    ---------------------------\r\n"
                    "    ---------- Items on each channel ----------\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiscoveryTest, NoMixerDevice) {
  // An empty object describes no mixer at all, so discovery stops before it opens a device and
  // before it creates a report.
  testsupport::VirtualCard card(Json::object());
  EXPECT_EQ(InitializeMixer(), False);
  EXPECT_THAT(messages.texts(), ElementsAre(std::string("Could not find mixer device.") + kQuit));
  EXPECT_EQ(Module1.MixerCount, 0);
  EXPECT_FALSE(std::filesystem::exists(programFolder() / "mixerinfo.txt"));
}

TEST_F(DiscoveryTest, LateFailureKeepsEarlierWork) {
  // Fails the control list of the recording microphone, the last source of the walk. Everything
  // bound or written up to then must survive, since a failure does not roll anything back.
  testsupport::VirtualCard card(VoiceCard(
      Json::array({Fault("mixerGetLineControlsA", {{"destination", 1}, {"source", 0}})})));
  ASSERT_EQ(InitializeMixer(), False);
  EXPECT_EQ(Module1.MasterVolumeControl.dwControlID, 1u);
  // Meter 8 and selector 9 belong to the destination itself, whose controls are handled before its
  // sources, so both are done; volume 10 and mute 12 sit behind the failing call.
  EXPECT_EQ(Module1.InputMeterControl.dwControlID, 8u);
  EXPECT_EQ(Module1.MicVolumeControl.dwControlID, 0u);
  EXPECT_EQ(window.sldrOutVol->value(), 40000);
  const Json saved = card.json();
  EXPECT_THAT(ValuesOf(saved, 2), ElementsAre(0));
  EXPECT_THAT(ValuesOf(saved, 7), ElementsAre(1));
  EXPECT_THAT(ValuesOf(saved, 9), ElementsAre(1, 1, 1, 0));
  EXPECT_THAT(ValuesOf(saved, 12), ElementsAre(0)) << "not reached";
}

// Results that discovery keeps but does not test: a failed item-text read
// or a failed switch write never stops the walk.
TEST_F(DiscoveryTest, UntestedResultsDoNotStopTheWalk) {
  // Both faults hit calls whose failure is tolerated: the read of item texts for selector 9,
  // chosen by flags 1, and the write to the speakers' mute. The same selector with flags 0, the
  // read of values, does stop the walk in DiscoveryFailureTest.
  testsupport::VirtualCard card(
      VoiceCard(Json::array({Fault("mixerGetControlDetailsA", {{"controlId", 9}, {"flags", 1}}),
                             Fault("mixerSetControlDetails", {{"controlId", 2}})})));
  ASSERT_EQ(InitializeMixer(), True);
  EXPECT_TRUE(messages.messages().empty());
  const Json saved = card.json();
  EXPECT_THAT(ValuesOf(saved, 2), ElementsAre(1)) << "the write was refused";
  EXPECT_THAT(ValuesOf(saved, 9), ElementsAre(1, 0, 0, 0)) << "no names, nothing switched on";
  // Control 10 comes after both failures in the walk, so its binding shows that the walk carried
  // on past them.
  EXPECT_EQ(Module1.MicVolumeControl.dwControlID, 10u);
}

}  // namespace
}  // namespace mixertest
