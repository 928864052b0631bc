// The mixer as the sound server appears through it, computed from server
// snapshots without a server.
#include "platform/pulse/mixer_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::pulse::Apply;
using platform::pulse::Availability;
using platform::pulse::Change;
using platform::pulse::Control;
using platform::pulse::Device;
using platform::pulse::FromServerVolume;
using platform::pulse::kNormVolume;
using platform::pulse::MeterLevels;
using platform::pulse::MeterValue;
using platform::pulse::Port;
using platform::pulse::ServerView;
using platform::pulse::Snapshot;
using platform::pulse::ToServerVolume;

// The mixer calls identify a control by a DWORD, and the enumerator's own number serves as that
// id, so a test can name a control and pass it through one cast.
constexpr auto kId = [](Control control) { return static_cast<DWORD>(control); };

// The snapshot as the back end lays it out for the mixer calls.
ServerView View(const Snapshot& snapshot) {
  // The snapshot is copied into the view, so a view does not follow later edits. The helpers below
  // therefore build a new view on each call, and a Read after an Apply sees the applied state.
  return ServerView(std::make_shared<const Snapshot>(snapshot));
}

// The length of volume is the device's channel count: two entries make a stereo device, one a mono
// device. Ports, active port and mute keep the defaults of Device, so a test that needs them sets
// them afterwards.
Device MakeDevice(std::uint32_t index, std::string name, std::string description,
                  std::vector<std::uint32_t> volume) {
  Device device;
  device.index = index;
  device.name = std::move(name);
  device.description = std::move(description);
  device.volume = std::move(volume);
  return device;
}

// A stereo sink, a mono microphone without ports and a stereo line input,
// the microphone being the default source.
Snapshot Desktop() {
  Snapshot snapshot;
  snapshot.serverName = "pulseaudio";
  snapshot.serverVersion = "16.1";
  snapshot.sink = MakeDevice(0, "spk", "Speakers", {kNormVolume, kNormVolume});
  snapshot.sink->monitorSource = "spk.monitor";
  snapshot.inputs = {MakeDevice(1, "mic", "Microphone", {kNormVolume}),
                     MakeDevice(2, "line", "Line In", {kNormVolume, kNormVolume})};
  // The default source is a copy of the input, not a reference to it. A test that changes one of
  // the two has to change the other as well if the snapshot is to stay consistent.
  snapshot.source = snapshot.inputs[0];
  return snapshot;
}

// A sound card's source with ports, the line input being active.
Snapshot CardWithPorts() {
  Snapshot snapshot = Desktop();
  Device card = MakeDevice(5, "card", "Built-in Audio", {kNormVolume, kNormVolume});
  // The line input comes first although its priority is the lower one (8100 against 8700), so list
  // position and priority cannot be mistaken for each other. The two spaces before "Microphone"
  // are there on purpose: the tests below compare names with and without them.
  card.ports = {{"analog-input-linein", "Line In", Availability::Unknown, 8100, ""},
                {"analog-input-mic", "  Microphone", Availability::Unknown, 8700, ""}};
  card.activePort = "analog-input-linein";
  // The card replaces both desktop inputs, so that its ports are the one thing left to choose
  // from.
  snapshot.inputs = {card};
  snapshot.source = card;
  return snapshot;
}

// The index goes into the structure before the call, because a lookup by destination reads it from
// there. The check is EXPECT since gtest's ASSERT macros need a function that returns void; after
// a failed lookup the test goes on with whatever the line holds.
MIXERLINE Destination(const Snapshot& snapshot, DWORD index) {
  MIXERLINE line{};
  line.dwDestination = index;
  EXPECT_EQ(platform::LineInfo(View(snapshot).layout(), MIXER_GETLINEINFOF_DESTINATION, line),
            MMSYSERR_NOERROR);
  return line;
}

// Source numbers count from 0 within their destination: on the desktop (0, 0) is the wave line and
// (1, 0) the microphone.
MIXERLINE Source(const Snapshot& snapshot, DWORD destination, DWORD source) {
  MIXERLINE line{};
  line.dwDestination = destination;
  line.dwSource = source;
  EXPECT_EQ(platform::LineInfo(View(snapshot).layout(), MIXER_GETLINEINFOF_SOURCE, line),
            MMSYSERR_NOERROR);
  return line;
}

// The array is sized from the line's own cControls, so the line must have been looked up in the
// same snapshot.
std::vector<MIXERCONTROL> ControlsOf(const Snapshot& snapshot, const MIXERLINE& line) {
  std::vector<MIXERCONTROL> controls(line.cControls);
  EXPECT_EQ(platform::LineControls(View(snapshot).layout(), line.dwLineID, controls),
            MMSYSERR_NOERROR);
  return controls;
}

// A plain control passes items as 0 and gets one value per channel; a list gets channels times
// items, so one channel with two items makes two values. They start at -1, which is no volume,
// mute or selection value, so an entry that was left unwritten shows up in the comparison.
std::vector<LONG> Read(const Snapshot& snapshot, Control control, DWORD channels, DWORD items = 0,
                       MeterLevels levels = {}) {
  std::vector<LONG> values(channels * std::max<DWORD>(items, 1), -1);
  EXPECT_EQ(
      platform::pulse::ReadValues(View(snapshot), levels, kId(control), channels, items, values),
      MMSYSERR_NOERROR);
  return values;
}

// PlanWrite turns the values into a Change computed from the snapshot and carries nothing out. A
// test that wants to see the resulting state passes the Change to Apply.
Change Plan(const Snapshot& snapshot, Control control, DWORD channels, DWORD items,
            std::vector<LONG> values) {
  Change change;
  EXPECT_EQ(
      platform::pulse::PlanWrite(View(snapshot), kId(control), channels, items, values, change),
      MMSYSERR_NOERROR);
  return change;
}

// All 65536 control values are tried, so no two of them may share a server volume. ASSERT ends the
// loop at the first mismatch instead of reporting thousands.
TEST(PulseVolumeScale, EveryControlValueSurvivesTheTripToTheServerAndBack) {
  for (LONG value = 0; value <= 65535; ++value) {
    ASSERT_EQ(FromServerVolume(ToServerVolume(value)), value);
  }
  EXPECT_EQ(ToServerVolume(0), 0u);
  EXPECT_EQ(ToServerVolume(65535), kNormVolume);
  // The way back is not reversible above the norm: 150 % reads as 65535, and writing 65535 gives
  // 100 %.
  EXPECT_EQ(FromServerVolume(kNormVolume * 3 / 2), 65535) << "amplified volumes read as the top";
}

TEST(PulseMeterScale, PeaksBecomeValuesUpToTheMeterMaximum) {
  EXPECT_EQ(MeterValue(0.0f), 0);
  // Half of 32767 is 16383.5, so a conversion that cut off the fraction would give 16383 and fail
  // here.
  EXPECT_EQ(MeterValue(0.5f), 16384);
  EXPECT_EQ(MeterValue(1.0f), 32767);
  EXPECT_EQ(MeterValue(1.7f), 32767) << "overdriven sound stays within the bounds";
  EXPECT_EQ(MeterValue(-0.2f), 0);
  // Comparisons with NaN are false, so a clamp built on them can let it through, and converting
  // NaN to an integer is undefined in C++. It needs an expectation of its own.
  EXPECT_EQ(MeterValue(std::numeric_limits<float>::quiet_NaN()), 0);
}

// The walk goes from destinations to their sources to the controls of each line. Controls are
// checked by position, so their order within a line is part of what this test fixes.
TEST(PulseMixerLayout, SpeakersWithWaveAndRecordingWithMicrophone) {
  const Snapshot snapshot = Desktop();
  ASSERT_EQ(View(snapshot).layout().destinationCount(), 2u);

  const MIXERLINE speakers = Destination(snapshot, 0);
  EXPECT_EQ(speakers.dwComponentType, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
  EXPECT_EQ(speakers.cChannels, 2u);
  EXPECT_EQ(speakers.cConnections, 1u);
  EXPECT_STREQ(speakers.szName, "Speakers");
  const std::vector<MIXERCONTROL> speakerControls = ControlsOf(snapshot, speakers);
  ASSERT_EQ(speakerControls.size(), 3u);
  EXPECT_EQ(speakerControls[0].dwControlType, MIXERCONTROL_CONTROLTYPE_VOLUME);
  EXPECT_EQ(speakerControls[0].Bounds.lMinimum, 0);
  EXPECT_EQ(speakerControls[0].Bounds.lMaximum, 65535);
  EXPECT_EQ(speakerControls[1].dwControlType, MIXERCONTROL_CONTROLTYPE_MUTE);
  EXPECT_EQ(speakerControls[2].dwControlType, MIXERCONTROL_CONTROLTYPE_PEAKMETER);
  EXPECT_EQ(speakerControls[2].Bounds.lMinimum, -32768);
  EXPECT_EQ(speakerControls[2].Bounds.lMaximum, 32767);

  const MIXERLINE wave = Source(snapshot, 0, 0);
  // The wave line has one channel although the sink under it has two, so its channel count does
  // not come from the sink.
  EXPECT_EQ(wave.dwComponentType, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT);
  EXPECT_EQ(wave.cChannels, 1u) << "the program plays mono";
  const std::vector<MIXERCONTROL> waveControls = ControlsOf(snapshot, wave);
  ASSERT_EQ(waveControls.size(), 3u);
  EXPECT_EQ(waveControls[0].dwControlType, MIXERCONTROL_CONTROLTYPE_VOLUME);
  EXPECT_EQ(waveControls[1].dwControlType, MIXERCONTROL_CONTROLTYPE_MUTE);
  EXPECT_EQ(waveControls[2].dwControlType, MIXERCONTROL_CONTROLTYPE_PEAKMETER);

  const MIXERLINE recording = Destination(snapshot, 1);
  EXPECT_EQ(recording.dwComponentType, MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
  EXPECT_STREQ(recording.szName, "Microphone");
  const std::vector<MIXERCONTROL> recordingControls = ControlsOf(snapshot, recording);
  ASSERT_EQ(recordingControls.size(), 2u);
  EXPECT_EQ(recordingControls[0].dwControlType, MIXERCONTROL_CONTROLTYPE_PEAKMETER);
  EXPECT_EQ(recordingControls[1].dwControlType, MIXERCONTROL_CONTROLTYPE_MUX);
  // The two items are the desktop's two inputs. The uniform flag tells a caller that the choice
  // holds for the whole line, so one channel's worth of values, here two, describes it.
  EXPECT_EQ(recordingControls[1].cMultipleItems, 2u);
  EXPECT_TRUE(recordingControls[1].fdwControl & MIXERCONTROL_CONTROLF_UNIFORM);

  const MIXERLINE microphone = Source(snapshot, 1, 0);
  EXPECT_EQ(microphone.dwComponentType, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE);
  const std::vector<MIXERCONTROL> microphoneControls = ControlsOf(snapshot, microphone);
  ASSERT_EQ(microphoneControls.size(), 1u) << "no mute: that would silence the capture itself";
  EXPECT_EQ(microphoneControls[0].dwControlType, MIXERCONTROL_CONTROLTYPE_VOLUME);

  // The line id is the one field filled in. The answer must still name destination 1 and carry the
  // source flag, which shows that an id alone identifies a line, as LineControls also relies on.
  MIXERLINE byId{};
  byId.dwLineID = microphone.dwLineID;
  ASSERT_EQ(platform::LineInfo(View(snapshot).layout(), MIXER_GETLINEINFOF_LINEID, byId),
            MMSYSERR_NOERROR);
  EXPECT_EQ(byId.dwDestination, 1u);
  EXPECT_TRUE(byId.fdwLine & MIXERLINE_LINEF_SOURCE);
}

// Destination numbers close up when a device is missing: without a sink, recording moves from 1 to
// 0. A caller has to recognise a destination by its component type, not by a fixed number.
TEST(PulseMixerLayout, DestinationsFollowTheDevicesThereAre) {
  Snapshot sinkOnly = Desktop();
  sinkOnly.source.reset();
  EXPECT_EQ(View(sinkOnly).layout().destinationCount(), 1u);
  EXPECT_EQ(Destination(sinkOnly, 0).dwComponentType, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);

  Snapshot sourceOnly = Desktop();
  sourceOnly.sink.reset();
  EXPECT_EQ(View(sourceOnly).layout().destinationCount(), 1u);
  EXPECT_EQ(Destination(sourceOnly, 0).dwComponentType, MIXERLINE_COMPONENTTYPE_DST_WAVEIN);

  // With the sink gone there is one destination, so number 1 is the first one past the end.
  MIXERLINE missing{};
  missing.dwDestination = 1;
  EXPECT_EQ(platform::LineInfo(View(sourceOnly).layout(), MIXER_GETLINEINFOF_DESTINATION, missing),
            MIXERR_INVALLINE);
  // The destination is now valid and the source number is the first one past its single source, so
  // the refusal must come from the source number.
  missing.dwDestination = 0;
  missing.dwSource = 1;
  EXPECT_EQ(platform::LineInfo(View(sourceOnly).layout(), MIXER_GETLINEINFOF_SOURCE, missing),
            MIXERR_INVALLINE);
  std::vector<LONG> value(1);
  EXPECT_EQ(
      platform::pulse::ReadValues(View(sourceOnly), {}, kId(Control::SpeakersVolume), 1, 0, value),
      MIXERR_INVALCONTROL);
  // A meter of the missing device reads silence (the server may be between
  // two default devices); its other controls stay missing.
  value[0] = -1;
  EXPECT_EQ(
      platform::pulse::ReadValues(View(sourceOnly), {}, kId(Control::SpeakersMeter), 1, 0, value),
      MMSYSERR_NOERROR);
  // The -1 stored before the call proves that the 0 was written and is not left over.
  EXPECT_EQ(value[0], 0);
}

TEST(PulseMixerLayout, MicrophoneIsNamedAfterTheActivePort) {
  Snapshot snapshot = CardWithPorts();
  // The port is switched on the default source alone while the copy in inputs keeps the line
  // input, so the line's name must come from the default source. It keeps the server's leading
  // spaces, and the destination keeps the card's description.
  snapshot.source->activePort = "analog-input-mic";
  EXPECT_STREQ(Source(snapshot, 1, 0).szName, "  Microphone");
  EXPECT_STREQ(Destination(snapshot, 1).szName, "Built-in Audio");
}

TEST(PulseControlValues, UniformReadsGiveTheLoudestChannelAndChannelReadsEachOne) {
  Snapshot snapshot = Desktop();
  // A one-channel read reports the larger of 1/2 and 1/4 of the norm, 32768; a two-channel read
  // reports 32768 and 16384 in channel order.
  snapshot.sink->volume = {kNormVolume / 2, kNormVolume / 4};
  EXPECT_EQ(Read(snapshot, Control::SpeakersVolume, 1), std::vector<LONG>{32768});
  EXPECT_EQ(Read(snapshot, Control::SpeakersVolume, 2), (std::vector<LONG>{32768, 16384}));

  // The sink has a single mute flag, so a read by channel repeats it for both channels.
  snapshot.sink->mute = true;
  EXPECT_EQ(Read(snapshot, Control::SpeakersMute, 1), std::vector<LONG>{1});
  EXPECT_EQ(Read(snapshot, Control::SpeakersMute, 2), (std::vector<LONG>{1, 1}));

  snapshot.playback.volume = kNormVolume / 2;
  EXPECT_EQ(Read(snapshot, Control::PlaybackVolume, 1), std::vector<LONG>{32768});

  // Three different levels are used so that a mix-up between the speaker, playback and recording
  // meters cannot pass unnoticed.
  const MeterLevels levels{100, 200, 300};
  EXPECT_EQ(Read(snapshot, Control::SpeakersMeter, 1, 0, levels), std::vector<LONG>{100});
  EXPECT_EQ(Read(snapshot, Control::PlaybackMeter, 1, 0, levels), std::vector<LONG>{200});
  EXPECT_EQ(Read(snapshot, Control::RecordingMeter, 1, 0, levels), std::vector<LONG>{300});

  // The microphone is input 0 and the default source, so it has the 1.
  EXPECT_EQ(Read(snapshot, Control::RecordingSelect, 1, 2), (std::vector<LONG>{1, 0}));
}

struct BadAccess {
  const char* what;
  Control control;
  DWORD channels;
  DWORD items;
  // The same result is expected from the read and from the write.
  MMRESULT result;
};

class PulseControlMisuse : public ::testing::TestWithParam<BadAccess> {};

TEST_P(PulseControlMisuse, IsRefusedWithoutTouchingTheServer) {
  const BadAccess& c = GetParam();
  const Snapshot snapshot = Desktop();
  // The buffer has the size the case's own counts call for, and 1 is an acceptable value for a
  // volume, a mute and a list item. What is refused is therefore the shape of the request or its
  // control id, not a short buffer or a bad value.
  std::vector<LONG> values(c.channels * std::max<DWORD>(c.items, 1), 1);
  EXPECT_EQ(
      platform::pulse::ReadValues(View(snapshot), {}, kId(c.control), c.channels, c.items, values),
      c.result);
  Change change;
  EXPECT_EQ(platform::pulse::PlanWrite(View(snapshot), kId(c.control), c.channels, c.items, values,
                                       change),
            c.result);
}

// The speakers have two channels, so a request has to ask for one or two of them and three fits
// neither. A mute has no items, and the desktop's list has two, not three. The what strings become
// test names, for which gtest accepts letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, PulseControlMisuse,
    ::testing::Values(
        BadAccess{"ChannelsOfNoLine", Control::SpeakersVolume, 3, 0, MMSYSERR_INVALPARAM},
        BadAccess{"ItemsOnAPlainControl", Control::SpeakersMute, 1, 2, MMSYSERR_INVALPARAM},
        BadAccess{"ListWithOtherItemCount", Control::RecordingSelect, 1, 3, MMSYSERR_INVALPARAM},
        BadAccess{"UnknownControl", static_cast<Control>(99), 1, 0, MIXERR_INVALCONTROL}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(PulseControlWrites, AUniformVolumeKeepsTheBalanceAndChannelValuesSetEachChannel) {
  Snapshot snapshot = Desktop();
  snapshot.sink->volume = {kNormVolume / 2, kNormVolume / 4};

  // The loudest channel takes the written value and the others are scaled with it: from 1/2 and
  // 1/4 of the norm, writing 65535 doubles both, giving the norm and half of it.
  Change change = Plan(snapshot, Control::SpeakersVolume, 1, 0, {65535});
  EXPECT_EQ(change.kind, Change::Kind::SinkVolume);
  EXPECT_EQ(change.device, "spk");
  EXPECT_EQ(change.volume, (std::vector<std::uint32_t>{kNormVolume, kNormVolume / 2}));

  // With one value per channel nothing is scaled, and a 0 silences its channel alone.
  change = Plan(snapshot, Control::SpeakersVolume, 2, 0, {65535, 0});
  EXPECT_EQ(change.volume, (std::vector<std::uint32_t>{kNormVolume, 0}));

  // Two silent channels have no ratio to keep, and scaling by the old maximum would divide by
  // zero.
  snapshot.sink->volume = {0, 0};
  change = Plan(snapshot, Control::SpeakersVolume, 1, 0, {65535});
  EXPECT_EQ(change.volume, (std::vector<std::uint32_t>{kNormVolume, kNormVolume}))
      << "from silence every channel gets the value";

  change = Plan(snapshot, Control::MicrophoneVolume, 1, 0, {32768});
  EXPECT_EQ(change.kind, Change::Kind::SourceVolume);
  EXPECT_EQ(change.device, "mic");
  // Applying the planned change to the snapshot lets the read below confirm that 32768 comes back
  // unchanged.
  Apply(change, snapshot);
  EXPECT_EQ(Read(snapshot, Control::MicrophoneVolume, 1), std::vector<LONG>{32768});
}

TEST(PulseControlWrites, OutOfRangeVolumesAndMeterWritesAreRefused) {
  const Snapshot snapshot = Desktop();
  Change change;
  // 65536 is the first value above the range and -1, tried below on another control, the first one
  // beneath it.
  const std::vector<LONG> tooLoud{65536};
  EXPECT_EQ(platform::pulse::PlanWrite(View(snapshot), kId(Control::SpeakersVolume), 1, 0, tooLoud,
                                       change),
            MIXERR_INVALVALUE);
  const std::vector<LONG> negative{-1};
  EXPECT_EQ(platform::pulse::PlanWrite(View(snapshot), kId(Control::PlaybackVolume), 1, 0, negative,
                                       change),
            MIXERR_INVALVALUE);
  // 100 lies within the meter's bounds, so this refusal is about writing to a meter at all, hence
  // the different error code.
  const std::vector<LONG> level{100};
  EXPECT_EQ(
      platform::pulse::PlanWrite(View(snapshot), kId(Control::RecordingMeter), 1, 0, level, change),
      MMSYSERR_NOTSUPPORTED);
}

TEST(PulseControlWrites, MuteTakesAnyNonZeroValueAndTheWaveSettingsAreKept) {
  Snapshot snapshot = Desktop();
  // Two channel values meet one mute flag: the 5 on the second channel is enough to mute the whole
  // sink, even though the first channel says 0.
  Change change = Plan(snapshot, Control::SpeakersMute, 2, 0, {0, 5});
  EXPECT_EQ(change.kind, Change::Kind::SinkMute);
  EXPECT_TRUE(change.mute);

  change = Plan(snapshot, Control::PlaybackMute, 1, 0, {0});
  EXPECT_EQ(change.kind, Change::Kind::PlaybackMute);
  EXPECT_FALSE(change.mute);
  Apply(change, snapshot);
  // Writing "not muted" counts as a setting too. The flag records that the program has set the
  // mute, which the value alone could not tell.
  EXPECT_TRUE(snapshot.playback.muteKnown);

  change = Plan(snapshot, Control::PlaybackVolume, 1, 0, {16384});
  Apply(change, snapshot);
  EXPECT_TRUE(snapshot.playback.volumeKnown);
  EXPECT_EQ(Read(snapshot, Control::PlaybackVolume, 1), std::vector<LONG>{16384});
}

// written holds channels times two values, since both snapshots offer two items. chosen is
// compared with a port or a device name depending on kind, and is not looked at when kind is None.
struct Selection {
  const char* what;
  bool ports;
  DWORD channels;
  std::vector<LONG> written;
  Change::Kind kind;
  const char* chosen;  // the new default source or port
};

class PulseRecordingSelection : public ::testing::TestWithParam<Selection> {};

// Both snapshots start with "Line In" chosen (item 0 of the ports, item 1 of
// the inputs).
TEST_P(PulseRecordingSelection, TheItemSwitchedOnByTheWriteIsChosen) {
  const Selection& s = GetParam();
  Snapshot snapshot = s.ports ? CardWithPorts() : Desktop();
  // The desktop starts on the microphone, so the line input is made the default source to give
  // both snapshots the same starting choice.
  if (!s.ports) snapshot.source = snapshot.inputs[1];
  // The source's channel count is set to that of the write, so the four values of a two-channel
  // case meet a source that has two channels.
  snapshot.source->volume.resize(s.channels, kNormVolume);
  // The list of inputs holds its own copy of the device, which has to follow the resized one.
  if (!s.ports) snapshot.inputs[1] = *snapshot.source;

  const Change change = Plan(snapshot, Control::RecordingSelect, s.channels, 2, s.written);
  EXPECT_EQ(change.kind, s.kind);
  if (s.kind == Change::Kind::SourcePort) {
    EXPECT_EQ(change.port, s.chosen);
  }
  if (s.kind == Change::Kind::DefaultSource) {
    EXPECT_EQ(change.device, s.chosen);
  }

  // Reading the list back after the change shows that the old choice went off by itself, even
  // where the write left it on.
  if (s.kind != Change::Kind::None) {
    Apply(change, snapshot);
    const std::vector<LONG> now = Read(snapshot, Control::RecordingSelect, 1, 2);
    EXPECT_EQ(std::count(now.begin(), now.end(), 1), 1) << "a list holds one choice";
  }
}

// What counts is the item that goes from off to on. With Line In chosen the list reads {0, 1}:
// writing {1, 1} or {1, 0} switches on item 0, while {0, 1} and {0, 0} switch on nothing and leave
// the choice alone. PerChannel is {0, 1} for the first channel and {1, 1} for the second, and item
// 0 being on in one channel is enough.
INSTANTIATE_TEST_SUITE_P(
    Table, PulseRecordingSelection,
    ::testing::Values(
        // Inputs: Microphone (0), Line In (1).
        Selection{"OldChoiceStillOn", false, 1, {1, 1}, Change::Kind::DefaultSource, "mic"},
        Selection{"OldChoiceOff", false, 1, {1, 0}, Change::Kind::DefaultSource, "mic"},
        Selection{"NothingNew", false, 1, {0, 1}, Change::Kind::None, ""},
        Selection{"AllOff", false, 1, {0, 0}, Change::Kind::None, ""},
        Selection{"PerChannel", false, 2, {0, 1, 1, 1}, Change::Kind::DefaultSource, "mic"},
        // Ports: Line In (0), Microphone (1), shown as "Microphone (Line In)"
        // and "Mic": the line input the server chose is the one there.
        Selection{
            "PortOldChoiceStillOn", true, 1, {1, 1}, Change::Kind::SourcePort, "analog-input-mic"},
        Selection{"PortNothingNew", true, 1, {1, 0}, Change::Kind::None, ""}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(PulseRecordingList, ItemsAreThePortsOrElseTheInputs) {
  // Port names are adapted for the list: the active line input gains the "Microphone" prefix and
  // the real microphone port is shortened to "Mic", so one item begins with "Microphone". The
  // desktop's inputs, read further down, keep their descriptions.
  const Snapshot ports = CardWithPorts();
  std::vector<MIXERCONTROLDETAILS_LISTTEXT> texts(2);
  ASSERT_EQ(
      platform::ReadListText(View(ports).layout(), kId(Control::RecordingSelect), 1, 2, texts),
      MMSYSERR_NOERROR);
  EXPECT_STREQ(texts[0].szName, "Microphone (Line In)");
  EXPECT_STREQ(texts[1].szName, "Mic");

  const Snapshot inputs = Desktop();
  ASSERT_EQ(
      platform::ReadListText(View(inputs).layout(), kId(Control::RecordingSelect), 1, 2, texts),
      MMSYSERR_NOERROR);
  EXPECT_STREQ(texts[0].szName, "Microphone");
  EXPECT_STREQ(texts[1].szName, "Line In");

  // A mute has no items and so no texts. The buffer still has one entry, so the refusal is not
  // about an empty one.
  std::vector<MIXERCONTROLDETAILS_LISTTEXT> one(1);
  EXPECT_EQ(platform::ReadListText(View(inputs).layout(), kId(Control::SpeakersMute), 1, 0, one),
            MMSYSERR_NOTSUPPORTED);
}

TEST(PulseRecordingList, UnpluggedPortsAreLeftOutUnlessActive) {
  Snapshot snapshot = CardWithPorts();
  // The added port has the highest priority, 8800, yet it is dropped because it reads unplugged.
  // Three ports thus make a list of two.
  snapshot.source->ports.push_back(
      {"analog-input-headset", "Microphone (headset)", Availability::No, 8800, ""});
  // The active port stays listed although it reads unplugged, but it loses the "Microphone" prefix
  // to the port of unknown state, whose leading spaces are gone in the list.
  snapshot.source->ports[0].availability = Availability::No;  // the active line input
  std::vector<MIXERCONTROLDETAILS_LISTTEXT> texts(2);
  ASSERT_EQ(
      platform::ReadListText(View(snapshot).layout(), kId(Control::RecordingSelect), 1, 2, texts),
      MMSYSERR_NOERROR);
  EXPECT_STREQ(texts[0].szName, "Line In");
  EXPECT_STREQ(texts[1].szName, "Microphone");
  // Discovery switches on the microphone it sees, the one that may be
  // plugged in.
  const Change change = Plan(snapshot, Control::RecordingSelect, 1, 2, {1, 1});
  // Line Input was on and item 1 is newly on, so the change names that item's port.
  EXPECT_EQ(change.port, "analog-input-mic");
}

// Ports as the two servers' ALSA card code makes them of real cards
// (tests/alsa/cards), with their priorities and jacks ("Legacy 2": a
// combo jack's modes). Each case says which port the voice preparation ends
// on: the one item whose name begins with "Microphone".
struct PortCase {
  const char* what;
  std::vector<Port> ports;
  const char* active;
  std::vector<const char*> items;
  const char* microphone;  // the port chosen after the preparation's write
};

// gtest finds this by argument-dependent lookup and prints the case's name in messages; without it
// the structure would be shown as raw bytes.
void PrintTo(const PortCase& c, std::ostream* os) { *os << c.what; }

// This port has the highest priority of those used here, so a choice made by priority alone would
// land on it whenever it is listed.
const Port kInternal{"analog-input-internal-mic", "Internal Microphone", Availability::Unknown,
                     8900, ""};
// The port is taken by value, so the shared constants stay as they are. Without a group argument
// the port keeps its own: a headset microphone marked available still belongs to "Legacy 2".
Port With(Port port, Availability availability, const char* group = nullptr) {
  port.availability = availability;
  if (group != nullptr) port.availabilityGroup = group;
  return port;
}
const Port kHeadphoneMic{"analog-input-headphone-mic", "Microphone", Availability::Unknown, 8700,
                         "Legacy 2"};
const Port kHeadsetMic{"analog-input-headset-mic", "Headset Microphone", Availability::Unknown,
                       8800, "Legacy 2"};
const Port kFrontMic{"analog-input-front-mic", "Front Microphone", Availability::Unknown, 8500, ""};
// Description and priority equal those of kHeadphoneMic; the port name and the missing group are
// what tell the two apart.
const Port kRearMic{"analog-input-mic", "Microphone", Availability::Unknown, 8700, ""};
const Port kLineIn{"analog-input-linein", "Line In", Availability::Unknown, 8100, ""};

class PulsePresentMicrophone : public ::testing::TestWithParam<PortCase> {};

TEST_P(PulsePresentMicrophone, OnlyThePortThatIsThereIsNamedMicrophone) {
  const PortCase& c = GetParam();
  Snapshot snapshot = Desktop();
  Device card = MakeDevice(5, "card", "Built-in Audio", {kNormVolume, kNormVolume});
  card.ports = c.ports;
  card.activePort = c.active;
  snapshot.inputs = {card};
  snapshot.source = card;

  // The expected names also fix the number of items asked for. Read refuses a list of another
  // length, so a port too many or too few fails the case.
  const auto items = static_cast<DWORD>(c.items.size());
  std::vector<MIXERCONTROLDETAILS_LISTTEXT> texts(items);
  ASSERT_EQ(platform::ReadListText(View(snapshot).layout(), kId(Control::RecordingSelect), 1, items,
                                   texts),
            MMSYSERR_NOERROR);
  // The write starts from the current selection, so the old choice stays on beside the new one. In
  // HeadsetPlugged the list reads {1, 0}, the second item is named Microphone, and {1, 1} selects
  // the headset. In ComboJackHeadsetChosen {0, 0, 1} stays as it is and nothing changes.
  std::vector<LONG> prepared = Read(snapshot, Control::RecordingSelect, 1, items);
  for (DWORD i = 0; i < items; ++i) {
    EXPECT_STREQ(texts[i].szName, c.items[i]);
    // The program's voice preparation: every item named Microphone on.
    if (std::string(texts[i].szName).rfind("Microphone", 0) == 0) prepared[i] = 1;
  }
  const Change change = Plan(snapshot, Control::RecordingSelect, 1, items, prepared);
  Apply(change, snapshot);
  EXPECT_EQ(snapshot.source->activePort, c.microphone);
}

// The cases together rank the ports. One that reads available beats one of unknown state, and
// among several available ones the active port stands. With none available the active port stands
// while its state is unknown, and otherwise priority decides: in ChosenJackEmpty the front
// microphone's 8500 beats the line input's 8100. A port that is not the one there is shown as
// "Mic" if its name was "Microphone"; names such as "Headset Microphone" do not begin with that
// word and stay.
INSTANTIATE_TEST_SUITE_P(RealPorts, PulsePresentMicrophone,
                         ::testing::Values(
                             // A combo-jack laptop (hda-laptop-headset-jack): the jack cannot
                             // tell a headset from headphones, so every port reads unknown. The
                             // person's headset choice stands; the headphone jack, shown as
                             // just "Microphone" by the server, is never made an input.
                             PortCase{"ComboJackHeadsetChosen",
                                      {kInternal, kHeadphoneMic, kHeadsetMic},
                                      "analog-input-headset-mic",
                                      {"Internal Microphone", "Mic", "Microphone (Headset)"},
                                      "analog-input-headset-mic"},
                             PortCase{"ComboJackInternalChosen",
                                      {kInternal, kHeadphoneMic, kHeadsetMic},
                                      "analog-input-internal-mic",
                                      {"Microphone (Internal)", "Mic", "Headset Microphone"},
                                      "analog-input-internal-mic"},
                             // A headset plugged: its port reads available and is the one there,
                             // though the server started on the internal microphone.
                             PortCase{"HeadsetPlugged",
                                      {kInternal, With(kHeadsetMic, Availability::Yes, "Legacy 1")},
                                      "analog-input-internal-mic",
                                      {"Internal Microphone", "Microphone (Headset)"},
                                      "analog-input-headset-mic"},
                             // Both modes of a plugged combo jack read available: the mode the
                             // person chose stands, even below the other by priority.
                             PortCase{"ComboJackPluggedHeadphoneMicChosen",
                                      {kInternal, With(kHeadphoneMic, Availability::Yes),
                                       With(kHeadsetMic, Availability::Yes)},
                                      "analog-input-headphone-mic",
                                      {"Internal Microphone", "Microphone", "Headset Microphone"},
                                      "analog-input-headphone-mic"},
                             // No jack sensing (Xonar DGX): the front microphone chosen stays.
                             PortCase{"FrontMicrophoneChosen",
                                      {kFrontMic, kRearMic, kLineIn},
                                      "analog-input-front-mic",
                                      {"Microphone (Front)", "Mic", "Line In"},
                                      "analog-input-front-mic"},
                             // The rear microphone chosen reads not available: the next port by
                             // priority that may be plugged, the front one.
                             PortCase{"ChosenJackEmpty",
                                      {kFrontMic, With(kRearMic, Availability::No), kLineIn},
                                      "analog-input-mic",
                                      {"Microphone (Front)", "Mic", "Line In"},
                                      "analog-input-front-mic"},
                             // A plugged front microphone wins over the rear one chosen.
                             PortCase{"FrontPluggedRearChosen",
                                      {With(kFrontMic, Availability::Yes), kRearMic, kLineIn},
                                      "analog-input-mic",
                                      {"Microphone (Front)", "Mic", "Line In"},
                                      "analog-input-front-mic"}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(PulseRecordingList, ChoosingTheMicrophoneUnmutesIt) {
  Snapshot snapshot = CardWithPorts();  // Line In chosen, the one there
  snapshot.source->mute = true;
  // The mute is set on both copies of the card, so that the checks after Apply can show that both
  // were cleared.
  snapshot.inputs[0].mute = true;
  // The program switches on "Microphone (Line In)", already chosen.
  Change change = Plan(snapshot, Control::RecordingSelect, 1, 2, {1, 0});
  // A change of kind None can still carry work: unmute names a device even though the selection
  // stays. Code that handles a Change must not stop at its kind.
  EXPECT_EQ(change.kind, Change::Kind::None);
  EXPECT_EQ(change.unmute, "card");
  Apply(change, snapshot);
  EXPECT_FALSE(snapshot.source->mute);
  EXPECT_FALSE(snapshot.inputs[0].mute);

  // Choosing another item is not choosing the microphone.
  snapshot.source->mute = true;
  // Item 1 is the port shown as "Mic". It becomes the active port, but the source stays muted
  // because the item does not carry the "Microphone" name at the time of the write.
  change = Plan(snapshot, Control::RecordingSelect, 1, 2, {1, 1});
  EXPECT_EQ(change.port, "analog-input-mic");
  EXPECT_EQ(change.unmute, "");

  // Among the inputs, the default source is the microphone there.
  Snapshot inputs = Desktop();
  // Only the default source is muted here, not its copy in inputs, so the device to unmute is
  // found through the default source.
  inputs.source->mute = true;
  change = Plan(inputs, Control::RecordingSelect, 1, 2, {1, 0});
  EXPECT_EQ(change.unmute, "mic");
}

TEST(PulseRecordingList, ASourceWhoseEveryPortReadsUnpluggedCannotRecord) {
  Device card = MakeDevice(5, "card", "Built-in Audio", {kNormVolume});
  EXPECT_TRUE(platform::pulse::CanRecord(card));  // no ports: a virtual source
  card.ports = {With(kFrontMic, Availability::No), With(kRearMic, Availability::No)};
  EXPECT_FALSE(platform::pulse::CanRecord(card));
  // One port of unknown state is enough, since something may be plugged into it.
  card.ports.push_back(kLineIn);
  EXPECT_TRUE(platform::pulse::CanRecord(card));
}

TEST(PulseRecordingList, DefaultSourceThatIsAMonitorLeavesNothingChosen) {
  Snapshot snapshot = Desktop();
  // The monitor has no ports and is not among the inputs, so the list shows the two inputs and
  // neither matches. Both items read 0 rather than the first one passing for the choice.
  snapshot.source = MakeDevice(7, "spk.monitor", "Monitor of Speakers", {kNormVolume});
  EXPECT_EQ(Read(snapshot, Control::RecordingSelect, 1, 2), (std::vector<LONG>{0, 0}));
}

}  // namespace
