// The mixer map on cards built in memory: the kinds of recording source
// list, the choice of the speakers element, and control IDs that stay with
// what they stand for; the real cards of real_cards_test.cpp show the rest.
#include "platform/alsa/mixer_map.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace platform::alsa;
using ::testing::ElementsAre;

Side Volume(std::vector<LONG> volume, std::vector<bool> on = {}) {
  Side side;
  side.volume = std::move(volume);
  side.on = std::move(on);
  side.maximum = 31;
  return side;
}

Side Switch(std::vector<bool> on, bool exclusive = false) {
  Side side;
  side.on = std::move(on);
  side.exclusive = exclusive;
  return side;
}

Element Named(const char* name, Side playback, Side capture = {}) {
  Element element;
  element.name = name;
  element.playback = std::move(playback);
  element.capture = std::move(capture);
  return element;
}

// The card laid out with its controls numbered, as the card mixer hands
// it out; each take is a new snapshot, numbered on from the last.
class Snapshot {
 public:
  void take(const CardState& card) { view_ = std::make_unique<CardView>(card, ids_); }
  operator const CardView&() const { return *view_; }
  const platform::MixerLayout& layout() const { return view_->layout(); }

 private:
  ControlIds ids_;
  std::unique_ptr<CardView> view_;
};

MIXERLINE Destination(const CardView& card, DWORD index) {
  MIXERLINE line{};
  line.dwDestination = index;
  EXPECT_EQ(LineInfo(card.layout(), MIXER_GETLINEINFOF_DESTINATION, line), MMSYSERR_NOERROR);
  return line;
}

MIXERLINE Source(const CardView& card, DWORD destination, DWORD index) {
  MIXERLINE line{};
  line.dwDestination = destination;
  line.dwSource = index;
  EXPECT_EQ(LineInfo(card.layout(), MIXER_GETLINEINFOF_SOURCE, line), MMSYSERR_NOERROR);
  return line;
}

std::vector<MIXERCONTROL> Controls(const CardView& card, const MIXERLINE& line) {
  std::vector<MIXERCONTROL> controls(line.cControls);
  EXPECT_EQ(LineControls(card.layout(), line.dwLineID, controls), MMSYSERR_NOERROR);
  return controls;
}

const MIXERCONTROL* OfType(const std::vector<MIXERCONTROL>& controls, DWORD type) {
  for (const MIXERCONTROL& control : controls) {
    if (control.dwControlType == type) return &control;
  }
  return nullptr;
}

std::vector<std::string> ItemNames(const CardView& card, const MIXERCONTROL& list) {
  std::vector<MIXERCONTROLDETAILS_LISTTEXT> texts(list.cMultipleItems);
  EXPECT_EQ(ReadListText(card.layout(), list.dwControlID, 1, list.cMultipleItems, texts),
            MMSYSERR_NOERROR);
  std::vector<std::string> names;
  for (const auto& text : texts) names.emplace_back(text.szName);
  return names;
}

std::vector<LONG> ItemValues(const CardView& card, const MIXERCONTROL& list) {
  std::vector<LONG> values(list.cMultipleItems);
  EXPECT_EQ(ReadValues(card, {}, list.dwControlID, 1, list.cMultipleItems, values),
            MMSYSERR_NOERROR);
  return values;
}

// A card whose capture switches may be on together: a MIXER list.
TEST(AlsaMixerMap, CaptureSwitchesMakeAListOfSeveralChoices) {
  CardState card;
  card.elements = {Named("Master", Volume({100, 100}, {true, true})),
                   Named("Mic", {}, Volume({10, 10}, {false, false})),
                   Named("Line", {}, Switch({true, true})),
                   Named("Capture", {}, Volume({5, 5}, {true, true}))};
  Snapshot view;
  view.take(card);
  const MIXERLINE recording = Destination(view, 1);
  EXPECT_EQ(recording.dwComponentType, MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
  const std::vector<MIXERCONTROL> controls = Controls(view, recording);
  const MIXERCONTROL* list = OfType(controls, MIXERCONTROL_CONTROLTYPE_MIXER);
  ASSERT_NE(list, nullptr);
  // The recording's own switch comes first, shown as the microphone's.
  EXPECT_THAT(ItemNames(view, *list), ElementsAre("Microphone Capture", "Microphone", "Line"));
  EXPECT_THAT(ItemValues(view, *list), ElementsAre(1, 0, 1));

  // The voice preparation writes back what it read with the microphone on.
  Change change;
  const std::vector<LONG> values{1, 1, 1};
  ASSERT_EQ(PlanWrite(view, list->dwControlID, 1, 3, values, change), MMSYSERR_NOERROR);
  ASSERT_EQ(change.size(), 1u) << "Line stays on, untouched";
  EXPECT_EQ(change[0].name, "Mic");
  EXPECT_TRUE(change[0].capture);
  EXPECT_THAT(change[0].on, ElementsAre(true, true));
}

// An enumerated capture element ("Input Source"): a single choice, in
// which only the microphone in use (here the internal one, whose jack
// control is phantom) has a name that begins with "Microphone".
TEST(AlsaMixerMap, AnInputSourceEnumerationIsASingleChoice) {
  CardState card;
  Element source;
  source.name = "Input Source";
  source.items = {"Internal Mic", "Mic", "Line"};
  source.item = 2;
  source.captureEnum = true;
  card.elements = {Named("Master", Volume({100, 100})), source,
                   Named("Capture", {}, Volume({5, 5}, {true, true}))};
  card.jacks = {{"Mic Jack", false}, {"Internal Mic Phantom Jack", true}};
  Snapshot view;
  view.take(card);
  const MIXERCONTROL* list = nullptr;
  const std::vector<MIXERCONTROL> controls = Controls(view, Destination(view, 1));
  list = OfType(controls, MIXERCONTROL_CONTROLTYPE_MUX);
  ASSERT_NE(list, nullptr);
  EXPECT_THAT(ItemNames(view, *list), ElementsAre("Microphone (Internal)", "Mic", "Line"));
  EXPECT_THAT(ItemValues(view, *list), ElementsAre(0, 0, 1));

  Change change;
  const std::vector<LONG> values{1, 0, 1};
  ASSERT_EQ(PlanWrite(view, list->dwControlID, 1, 3, values, change), MMSYSERR_NOERROR);
  ASSERT_EQ(change.size(), 1u);
  EXPECT_EQ(change[0].kind, ElementChange::Kind::Item);
  EXPECT_EQ(change[0].name, "Input Source");
  EXPECT_EQ(change[0].item, 0u);

  // Plugged in, the jack's mic is the one in use.
  card.jacks[0].plugged = true;
  view.take(card);
  EXPECT_THAT(ItemNames(view, *list), ElementsAre("Internal Microphone", "Microphone", "Line"));
}

// Selector items the tables know by other names: a Conexant codec's
// "IntMic" and "ExtMic", no jack controls. The internal mic is the one in
// use, named as such, and the one the mic slider drives; choosing the
// "Microphone" item selects it.
TEST(AlsaMixerMap, SelectorItemsOfTheTablesChooseTheirInputs) {
  CardState card;
  Element source;
  source.name = "Capture Source";
  source.items = {"IntMic", "ExtMic"};
  source.item = 1;
  source.captureEnum = true;
  card.elements = {Named("Master", Volume({100, 100}, {true, true})), source,
                   Named("Int Mic", {}, Volume({10, 10})),
                   Named("Capture", {}, Volume({5, 5}, {true, true}))};
  Snapshot view;
  view.take(card);
  const std::vector<MIXERCONTROL> controls = Controls(view, Destination(view, 1));
  const MIXERCONTROL* list = OfType(controls, MIXERCONTROL_CONTROLTYPE_MUX);
  ASSERT_NE(list, nullptr);
  EXPECT_THAT(ItemNames(view, *list), ElementsAre("Microphone (Internal)", "ExtMic"));
  const MIXERLINE microphone = Source(view, 1, 0);
  EXPECT_STREQ(microphone.szName, "Microphone (Internal)");
  const std::vector<MIXERCONTROL> volume = Controls(view, microphone);
  ASSERT_FALSE(volume.empty());
  Change change;
  const LONG value = 1000;
  ASSERT_EQ(PlanWrite(view, volume[0].dwControlID, 1, 0, {&value, 1}, change), MMSYSERR_NOERROR);
  ASSERT_EQ(change.size(), 1u);
  EXPECT_EQ(change[0].name, "Int Mic");

  const std::vector<LONG> values{1, 1};
  ASSERT_EQ(PlanWrite(view, list->dwControlID, 1, 2, values, change), MMSYSERR_NOERROR);
  ASSERT_EQ(change.size(), 1u);
  EXPECT_EQ(change[0].name, "Capture Source");
  EXPECT_EQ(change[0].item, 0u);
}

// A microphone's own switch (no direction in its name, as on SoC codecs)
// is a capture switch of the recording list, never a mute under the
// speakers; settings without a direction are in no line at all.
TEST(AlsaMixerMap, DirectionlessMicrophoneSwitchesAreCaptureSwitches) {
  CardState card;
  // The simple mixer shows "Int Mic Switch" as a playback switch.
  Element intMic = Named("Int Mic", Switch({false}));
  intMic.commonSwitch = true;
  Element alc = Named("ALC Attack", Volume({10}), Volume({10}));
  alc.commonVolume = true;
  Element sense = Named("Line Jack Sense", Switch({true}), Switch({true}));
  sense.commonSwitch = true;
  card.elements = {Named("Speaker", Volume({100, 100}, {true, true})), intMic, alc, sense,
                   Named("ADC", {}, Volume({5, 5}))};
  Snapshot view;
  view.take(card);
  for (const MIXERCONTROL& control : Controls(view, Destination(view, 0))) {
    EXPECT_STRNE(control.szName, "Int Microphone Mute");
  }
  EXPECT_EQ(Destination(view, 0).cConnections, 1u) << "the wave source alone";
  const MIXERLINE recording = Destination(view, 1);
  EXPECT_EQ(recording.cConnections, 1u) << "the microphone line alone";
  const std::vector<MIXERCONTROL> controls = Controls(view, recording);
  const MIXERCONTROL* list = OfType(controls, MIXERCONTROL_CONTROLTYPE_MIXER);
  ASSERT_NE(list, nullptr);
  EXPECT_THAT(ItemNames(view, *list), ElementsAre("Microphone (Internal)"));

  Change change;
  const LONG on = 1;
  ASSERT_EQ(PlanWrite(view, list->dwControlID, 1, 1, {&on, 1}, change), MMSYSERR_NOERROR);
  ASSERT_EQ(change.size(), 1u);
  EXPECT_EQ(change[0].name, "Int Mic");
  EXPECT_FALSE(change[0].capture) << "written where the simple mixer has the switch";
  EXPECT_THAT(change[0].on, ElementsAre(true));
}

// An ID stays with what it stands for: an element that appears (as
// softvol's does when its PCM first opens) takes new IDs and moves none.
TEST(AlsaMixerMap, AnElementThatAppearsMovesNoId) {
  CardState card;
  card.elements = {Named("Headphone", Volume({100, 100}, {true, true})),
                   Named("Mic", {}, Volume({10, 10}, {true, true}))};
  Snapshot view;
  view.take(card);
  const std::vector<MIXERCONTROL> before = Controls(view, Source(view, 1, 0));
  ASSERT_FALSE(before.empty());
  const DWORD microphone = before[0].dwControlID;

  card.elements.insert(card.elements.begin(), Named("PCM", Volume({50, 50})));
  view.take(card);
  const std::vector<MIXERCONTROL> after = Controls(view, Source(view, 1, 0));
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after[0].dwControlID, microphone);
  Change change;
  const LONG value = 1000;
  ASSERT_EQ(PlanWrite(view, microphone, 1, 0, {&value, 1}, change), MMSYSERR_NOERROR);
  ASSERT_EQ(change.size(), 1u);
  EXPECT_EQ(change[0].name, "Mic");
  EXPECT_TRUE(change[0].capture);

  // An element that goes away takes its IDs with it.
  card.elements.pop_back();
  view.take(card);
  EXPECT_EQ(PlanWrite(view, microphone, 1, 0, {&value, 1}, change), MIXERR_INVALCONTROL);
}

// Without Master the speakers are the PCM element; the wave source then
// has only its meter, so the output meter still binds.
TEST(AlsaMixerMap, WithoutMasterPcmIsTheSpeakers) {
  CardState card;
  card.elements = {Named("PCM", Volume({100, 100}, {true, true}))};
  Snapshot view;
  view.take(card);
  EXPECT_EQ(view.layout().destinationCount(), 1u);
  const MIXERLINE speakers = Destination(view, 0);
  EXPECT_EQ(speakers.dwComponentType, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
  EXPECT_STREQ(speakers.szName, "PCM");
  const MIXERLINE wave = Source(view, 0, 0);
  EXPECT_EQ(wave.dwComponentType, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT);
  const std::vector<MIXERCONTROL> controls = Controls(view, wave);
  ASSERT_EQ(controls.size(), 1u);
  EXPECT_EQ(controls[0].dwControlType, MIXERCONTROL_CONTROLTYPE_PEAKMETER);
}

// A switch list stands for its members: when a jack event changes them
// between a read and a write, the old list's ID acts on nothing rather than
// on the elements that moved into its places. Its items carry the IDs of
// their lines, not their places.
TEST(AlsaMixerMap, ASwitchListWhoseItemsChangeIsAnotherList) {
  CardState card;
  card.elements = {Named("Master", Volume({100, 100}, {true, true})),
                   Named("Mic", {}, Volume({10, 10}, {false, false})),
                   Named("Line", {}, Volume({10, 10}, {true, true})),
                   Named("Capture", {}, Volume({5, 5}, {true, true}))};
  card.jacks = {{"Mic Jack", false}};
  Snapshot view;
  view.take(card);
  const std::vector<MIXERCONTROL> before = Controls(view, Destination(view, 1));
  const MIXERCONTROL* list = OfType(before, MIXERCONTROL_CONTROLTYPE_MIXER);
  ASSERT_NE(list, nullptr);
  ASSERT_THAT(ItemNames(view, *list), ElementsAre("Mic", "Line"));
  std::vector<MIXERCONTROLDETAILS_LISTTEXT> texts(2);
  ASSERT_EQ(ReadListText(view.layout(), list->dwControlID, 1, 2, texts), MMSYSERR_NOERROR);
  EXPECT_EQ(texts[1].dwParam1, Source(view, 1, 2).dwLineID) << "Line's own line";
  EXPECT_EQ(texts[1].dwParam2, MIXERLINE_COMPONENTTYPE_SRC_LINE);
  const DWORD old = list->dwControlID;

  // A microphone plugged in: the recording's own switch joins the list first.
  card.jacks[0].plugged = true;
  view.take(card);
  const std::vector<MIXERCONTROL> after = Controls(view, Destination(view, 1));
  const MIXERCONTROL* now = OfType(after, MIXERCONTROL_CONTROLTYPE_MIXER);
  ASSERT_NE(now, nullptr);
  ASSERT_THAT(ItemNames(view, *now), ElementsAre("Microphone Capture", "Microphone", "Line"));
  EXPECT_NE(now->dwControlID, old);
  Change change;
  const std::vector<LONG> values{1, 0};
  EXPECT_EQ(PlanWrite(view, old, 1, 2, values, change), MIXERR_INVALCONTROL);
}

// The device of a use case in use: a plugged jack's first, then one
// without a jack, each by priority; never one whose jack reads empty or is
// not on the card.
struct DeviceCase {
  const char* name;
  std::vector<Jack> jacks;
  const char* output;
  const char* input;
};

class UseCaseDeviceTest : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(UseCaseDeviceTest, TheDeviceInUseIsAPluggedJacksThenTheFirstByPriority) {
  auto device = [](const char* name, bool capture, long priority, const char* jack) {
    UseCaseDevice d;
    d.name = name;
    UseCaseDevice::Side& side = capture ? d.capture : d.playback;
    side.present = true;
    side.priority = priority;
    d.jack = jack;
    return d;
  };
  CardState card;
  card.useCase = UseCaseProfile{
      "HiFi",
      {device("Speaker", false, 100, ""), device("Headphones", false, 200, "Headphone Jack"),
       device("HDMI1", false, 500, "HDMI/DP,pcm=5 Jack"), device("Mic", true, 100, ""),
       device("Headset", true, 50, "Headset Mic Jack")}};
  card.jacks = GetParam().jacks;
  const UseCaseDevice* output = DeviceInUse(card, false);
  const UseCaseDevice* input = DeviceInUse(card, true);
  ASSERT_NE(output, nullptr);
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(output->name, GetParam().output);
  EXPECT_EQ(input->name, GetParam().input);
}

INSTANTIATE_TEST_SUITE_P(
    Jacks, UseCaseDeviceTest,
    ::testing::Values(DeviceCase{"NothingPlugged",
                                 {{"Headphone Jack", false}, {"Headset Mic Jack", false}},
                                 "Speaker",
                                 "Mic"},
                      // A plugged jack's device wins over a higher priority without one.
                      DeviceCase{"HeadsetPlugged",
                                 {{"Headphone Jack", true}, {"Headset Mic Jack", true}},
                                 "Headphones",
                                 "Headset"},
                      // HDMI's jack is not on the card: not there, whatever its priority.
                      DeviceCase{"NoJacksOnTheCard", {}, "Speaker", "Mic"}),
    [](const ::testing::TestParamInfo<DeviceCase>& info) { return std::string(info.param.name); });

// A mute reads muted only when every channel's switch is off.
TEST(AlsaMixerMap, MuteIsTheInverseOfTheSwitch) {
  CardState card;
  card.elements = {Named("Master", Volume({100, 100}, {true, false}))};
  Snapshot view;
  view.take(card);
  const MIXERCONTROL* mute = nullptr;
  const std::vector<MIXERCONTROL> controls = Controls(view, Destination(view, 0));
  mute = OfType(controls, MIXERCONTROL_CONTROLTYPE_MUTE);
  ASSERT_NE(mute, nullptr);
  LONG value = -1;
  ASSERT_EQ(ReadValues(view, {}, mute->dwControlID, 1, 0, {&value, 1}), MMSYSERR_NOERROR);
  EXPECT_EQ(value, 0);
  card.elements[0].playback.on = {false, false};
  view.take(card);
  ASSERT_EQ(ReadValues(view, {}, mute->dwControlID, 1, 0, {&value, 1}), MMSYSERR_NOERROR);
  EXPECT_EQ(value, 1);

  Change change;
  const LONG muteIt = 1;
  ASSERT_EQ(PlanWrite(view, mute->dwControlID, 1, 0, {&muteIt, 1}, change), MMSYSERR_NOERROR);
  ASSERT_EQ(change.size(), 1u);
  EXPECT_THAT(change[0].on, ElementsAre(false, false));
}

}  // namespace
