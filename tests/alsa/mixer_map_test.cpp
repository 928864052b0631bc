// The mixer map on cards built in memory: the kinds of recording source
// list and the choice of the speakers element, which the test card does
// not show.
#include "platform/alsa/mixer_map.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace platform::alsa;
using ::testing::ElementsAre;

Side Volume(std::vector<LONG> volume, std::vector<bool> on = {}) {
  Side side;
  side.volume = std::move(volume);
  side.on = std::move(on);
  side.steps = 31;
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

MIXERLINE Destination(const CardState& card, DWORD index) {
  MIXERLINE line{};
  line.dwDestination = index;
  EXPECT_EQ(LineInfo(card, MIXER_GETLINEINFOF_DESTINATION, line), MMSYSERR_NOERROR);
  return line;
}

MIXERLINE Source(const CardState& card, DWORD destination, DWORD index) {
  MIXERLINE line{};
  line.dwDestination = destination;
  line.dwSource = index;
  EXPECT_EQ(LineInfo(card, MIXER_GETLINEINFOF_SOURCE, line), MMSYSERR_NOERROR);
  return line;
}

std::vector<MIXERCONTROL> Controls(const CardState& card, const MIXERLINE& line) {
  std::vector<MIXERCONTROL> controls(line.cControls);
  EXPECT_EQ(LineControls(card, line.dwLineID, controls), MMSYSERR_NOERROR);
  return controls;
}

const MIXERCONTROL* OfType(const std::vector<MIXERCONTROL>& controls, DWORD type) {
  for (const MIXERCONTROL& control : controls) {
    if (control.dwControlType == type) return &control;
  }
  return nullptr;
}

std::vector<std::string> ItemNames(const CardState& card, const MIXERCONTROL& list) {
  std::vector<MIXERCONTROLDETAILS_LISTTEXT> texts(list.cMultipleItems);
  EXPECT_EQ(ReadListText(card, list.dwControlID, 1, list.cMultipleItems, texts), MMSYSERR_NOERROR);
  std::vector<std::string> names;
  for (const auto& text : texts) names.emplace_back(text.szName);
  return names;
}

std::vector<LONG> ItemValues(const CardState& card, const MIXERCONTROL& list) {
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
  const MIXERLINE recording = Destination(card, 1);
  EXPECT_EQ(recording.dwComponentType, MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
  const std::vector<MIXERCONTROL> controls = Controls(card, recording);
  const MIXERCONTROL* list = OfType(controls, MIXERCONTROL_CONTROLTYPE_MIXER);
  ASSERT_NE(list, nullptr);
  EXPECT_THAT(ItemNames(card, *list), ElementsAre("Microphone", "Line"));
  EXPECT_THAT(ItemValues(card, *list), ElementsAre(0, 1));

  // The voice preparation writes back what it read with the microphone on.
  Change change;
  const std::vector<LONG> values{1, 1};
  ASSERT_EQ(PlanWrite(card, list->dwControlID, 1, 2, values, change), MMSYSERR_NOERROR);
  ASSERT_EQ(change.size(), 1u) << "Line stays on, untouched";
  EXPECT_EQ(change[0].name, "Mic");
  EXPECT_TRUE(change[0].capture);
  EXPECT_THAT(change[0].on, ElementsAre(true, true));
}

// An enumerated capture element ("Input Source"): a single choice.
TEST(AlsaMixerMap, AnInputSourceEnumerationIsASingleChoice) {
  CardState card;
  Element source;
  source.name = "Input Source";
  source.items = {"Internal Mic", "Mic", "Line"};
  source.item = 2;
  source.captureEnum = true;
  card.elements = {Named("Master", Volume({100, 100})), source,
                   Named("Capture", {}, Volume({5, 5}, {true, true}))};
  const MIXERCONTROL* list = nullptr;
  const std::vector<MIXERCONTROL> controls = Controls(card, Destination(card, 1));
  list = OfType(controls, MIXERCONTROL_CONTROLTYPE_MUX);
  ASSERT_NE(list, nullptr);
  EXPECT_THAT(ItemNames(card, *list), ElementsAre("Internal Microphone", "Microphone", "Line"));
  EXPECT_THAT(ItemValues(card, *list), ElementsAre(0, 0, 1));

  Change change;
  const std::vector<LONG> values{0, 1, 1};
  ASSERT_EQ(PlanWrite(card, list->dwControlID, 1, 3, values, change), MMSYSERR_NOERROR);
  ASSERT_EQ(change.size(), 1u);
  EXPECT_EQ(change[0].kind, ElementChange::Kind::Item);
  EXPECT_EQ(change[0].name, "Input Source");
  EXPECT_EQ(change[0].item, 1u);
}

// Without Master the speakers are the PCM element; the wave source then
// has only its meter, so the output meter still binds.
TEST(AlsaMixerMap, WithoutMasterPcmIsTheSpeakers) {
  CardState card;
  card.elements = {Named("PCM", Volume({100, 100}, {true, true}))};
  EXPECT_EQ(DestinationCount(card), 1u);
  const MIXERLINE speakers = Destination(card, 0);
  EXPECT_EQ(speakers.dwComponentType, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
  EXPECT_STREQ(speakers.szName, "PCM");
  const MIXERLINE wave = Source(card, 0, 0);
  EXPECT_EQ(wave.dwComponentType, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT);
  const std::vector<MIXERCONTROL> controls = Controls(card, wave);
  ASSERT_EQ(controls.size(), 1u);
  EXPECT_EQ(controls[0].dwControlType, MIXERCONTROL_CONTROLTYPE_PEAKMETER);
}

// A mute reads muted only when every channel's switch is off.
TEST(AlsaMixerMap, MuteIsTheInverseOfTheSwitch) {
  CardState card;
  card.elements = {Named("Master", Volume({100, 100}, {true, false}))};
  const MIXERCONTROL* mute = nullptr;
  const std::vector<MIXERCONTROL> controls = Controls(card, Destination(card, 0));
  mute = OfType(controls, MIXERCONTROL_CONTROLTYPE_MUTE);
  ASSERT_NE(mute, nullptr);
  LONG value = -1;
  ASSERT_EQ(ReadValues(card, {}, mute->dwControlID, 1, 0, {&value, 1}), MMSYSERR_NOERROR);
  EXPECT_EQ(value, 0);
  card.elements[0].playback.on = {false, false};
  ASSERT_EQ(ReadValues(card, {}, mute->dwControlID, 1, 0, {&value, 1}), MMSYSERR_NOERROR);
  EXPECT_EQ(value, 1);

  Change change;
  const LONG muteIt = 1;
  ASSERT_EQ(PlanWrite(card, mute->dwControlID, 1, 0, {&muteIt, 1}, change), MMSYSERR_NOERROR);
  ASSERT_EQ(change.size(), 1u);
  EXPECT_THAT(change[0].on, ElementsAre(false, false));
}

}  // namespace
