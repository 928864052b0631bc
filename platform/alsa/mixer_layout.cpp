/*
 * Turns one snapshot of a sound card into mixer lines and controls. LayoutOf takes the analysis of
 * the card and builds up to two destinations, the output first and the recording second, and pairs
 * each control placed on a line with a ControlModel at the index its handle gives. The models
 * point into the card's elements, so the card must stay where it is for as long as they are used.
 * CardView sees to that by storing the card before laying it out, and then numbers the controls
 * from their keys. The key strings built here are read back in mixer_map.cpp, so the two must
 * change together.
 */
#include "platform/alsa/mixer_layout.h"

#include <algorithm>

#include "platform/alsa/card_analysis.h"
#include "platform/alsa/card_names.h"
#include "platform/mixer_values.h"

namespace platform::alsa {
namespace {

// MIXERLINE Target.dwType of lines that lead to a wave device.
constexpr DWORD kTargetWaveOut = 1;

constexpr DWORD kTargetWaveIn = 2;

constexpr DWORD kSourceCompactDisc = 0x1005;

constexpr DWORD kSourceAnalog = 0x100A;

constexpr DWORD kControlFader = 0x50030000;

constexpr DWORD kUniform = MIXERCONTROL_CONTROLF_UNIFORM;

// Destinations count up from here: the first laid out gets 0xFFFF0000, the second 0xFFFF0001.
constexpr DWORD kFirstDestinationId = 0xFFFF0000;

// Sources of one destination share a block of this size. The third source of destination 0 is
// 0x00010000 * 1 + 2 = 0x00010002, and the first source of destination 1 is 0x00020000, so the
// blocks stay apart.
constexpr DWORD kSourceIdStep = 0x00010000;

// The component type of a source named like `name`; 0 when the name says
// nothing the interface has a type for.
DWORD SourceTypeOf(const std::string& name) {
  // The order decides for a name that passes more than one test: one that reads as both a
  // microphone and a line is a microphone.
  if (NamesMicrophone(name)) return MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
  if (HasWord(name, "line")) return MIXERLINE_COMPONENTTYPE_SRC_LINE;
  if (HasWord(name, "cd")) return kSourceCompactDisc;
  return 0;
}

// A volume's steps as the interface counts them.
DWORD StepsOf(const Side& side) { return platform::StepsOf(side.minimum, side.maximum); }

// Gives "<role>:<index>:<name>", such as "mic-volume:0:Mic", or "<role>::" without an element.
// FindControl splits it at the first two colons, so a role must hold no colon, while the name,
// being last, may.
std::string KeyOf(const char* role, const Element* element) {
  if (element == nullptr) return std::string(role) + "::";
  return std::string(role) + ":" + std::to_string(element->index) + ":" + element->name;
}

// The keys stand in the order of Meter's enumerators, which index them. Their index part is empty,
// so FindControl can't rebuild a meter that has left the layout.
ControlModel MeterOf(Meter meter, const std::string& name) {
  static const char* const keys[] = {"meter-speakers::", "meter-playback::", "meter-recording::"};
  ControlModel control;
  control.key = keys[static_cast<int>(meter)];
  control.role = Role::Meter;
  control.record.type = MIXERCONTROL_CONTROLTYPE_PEAKMETER;
  control.record.flags = kUniform;
  control.record.shortName = "Peak";
  control.record.name = name + " Peak";
  control.record.maximum = kMeterMaximum;
  control.meter = meter;
  return control;
}

// Enumerated and Exclusive lists allow one choice and become a MUX; Switches may be on together
// and become a MIXER. The caller fills in the key, the items and the element or members.
ControlModel ListOf(ListKind kind, const std::string& name) {
  ControlModel list;
  list.role = Role::List;
  list.record.flags = kUniform | MIXERCONTROL_CONTROLF_MULTIPLE;
  list.record.maximum = 1;
  list.list = kind;
  list.record.name = name;
  const bool single = kind != ListKind::Switches;
  list.record.type = single ? MIXERCONTROL_CONTROLTYPE_MUX : MIXERCONTROL_CONTROLTYPE_MIXER;
  list.record.shortName = single ? "Source" : "Switches";
  return list;
}

// The recording source lists: the selector (an enumeration, or switches of
// which one can be on) and the capture switches that may all be on.
std::vector<ControlModel> RecordingListsOf(const Analysis& a) {
  std::vector<ControlModel> lists;
  if (a.selector != nullptr) {
    ControlModel list = ListOf(ListKind::Enumerated, PlainName(a.selector->name));
    list.key = KeyOf("selector", a.selector);
    list.element = a.selector;
    // Items keep the selector's own order, because an item's position is the number PlanWrite
    // sends back to the card.
    for (const std::string& item : a.selector->items) list.items.push_back(ShownName(a, item));
    lists.push_back(std::move(list));
  }
  // A list of switches stands for its members, in their order: once a jack
  // event changes them it is another list, so a write meant for the old
  // items never lands on other elements.
  auto membersKey = [](const char* role, const std::vector<const Element*>& members) {
    // Members Mic and Line, both of index 0, give "switches:::0:Mic:0:Line". Nothing stands
    // between the first two colons, so the ID of a list that is gone is refused rather than
    // matched to an element.
    std::string key = KeyOf(role, nullptr);
    for (const Element* member : members) key += KeyOf("", member);
    return key;
  };
  if (!a.exclusive.empty()) {
    ControlModel list = ListOf(ListKind::Exclusive, "Capture Source");
    list.key = membersKey("exclusive", a.exclusive);
    list.members = a.exclusive;
    lists.push_back(std::move(list));
  }
  if (!a.switches.empty()) {
    ControlModel list = ListOf(ListKind::Switches, "Capture Switches");
    list.key = membersKey("switches", a.switches);
    list.members = a.switches;
    // Set only when the main capture element is itself a member; PlanWrite uses it to hold that
    // member's write back to the end.
    if (std::find(a.switches.begin(), a.switches.end(), a.mainCapture) != a.switches.end()) {
      list.recordingSwitch = a.mainCapture;
    }
    lists.push_back(std::move(list));
  }
  // Fills in the names of the switch lists. The enumerated list has no members, so the inner loop
  // leaves the items it was given alone.
  for (ControlModel& list : lists) {
    for (const Element* member : list.members) {
      const bool route = std::find(a.routes.begin(), a.routes.end(), member) != a.routes.end();
      // The main capture, input switch and route elements carry the present microphone's name in
      // front, so that a program choosing items by that name finds these switches as well.
      list.items.push_back(member == a.mainCapture || member == a.inputSwitch || route
                               ? PresentName(a) + " " + PlainName(member->name)
                               : ShownName(a, member->name));
    }
  }
  return lists;
}

}  // namespace

// A side with a volume counts its volume channels, and one without counts its switch channels. A
// side with neither still reports 1, so a line never has zero channels.
DWORD ChannelsOf(const Side& side) {
  const std::size_t count = side.hasVolume() ? side.volume.size() : side.on.size();
  return static_cast<DWORD>(std::max<std::size_t>(count, 1));
}

// The record isn't marked uniform, unlike a mute or a boost, so channels may hold different
// values. `role` keeps apart the keys of two controls made from the same element.
ControlModel VolumeOf(const Element& element, bool capture, const std::string& shown,
                      const char* role) {
  ControlModel control;
  control.key = KeyOf(role, &element);
  control.role = Role::Volume;
  control.record.type = MIXERCONTROL_CONTROLTYPE_VOLUME;
  control.record.shortName = "Volume";
  // Avoids saying "Capture" twice: shown as "Mic", element "Mic" gives "Mic Capture Volume", while
  // an element named "Capture" adds only " Volume". The test reads the element's name, not
  // `shown`.
  const bool sayCapture = capture && !HasWord(element.name, "capture");
  control.record.name = shown + (sayCapture ? " Capture Volume" : " Volume");
  control.record.maximum = kVolumeMaximum;
  control.record.steps = StepsOf(capture ? element.capture : element.playback);
  control.element = &element;
  control.capture = capture;
  return control;
}

// `capture` keeps its default of false, so a mute acts on the playback switch. Its value is the
// inverse of that switch: 1 means off.
ControlModel MuteOf(const Element& element, const std::string& shown, const char* role) {
  ControlModel control;
  control.key = KeyOf(role, &element);
  control.role = Role::Mute;
  control.record.type = MIXERCONTROL_CONTROLTYPE_MUTE;
  control.record.flags = kUniform;
  control.record.shortName = "Mute";
  control.record.name = shown + " Mute";
  control.record.maximum = 1;
  control.element = &element;
  return control;
}

ControlModel BoostOf(const Element& element, const std::string& shown) {
  ControlModel control;
  control.key = KeyOf("mic-boost", &element);
  control.role = Role::Boost;
  control.record.type = kControlFader;
  control.record.flags = kUniform;
  control.record.shortName = "Boost";
  control.record.name = shown + " Boost";
  control.record.maximum = kVolumeMaximum;
  // The capture side is used when it has a volume, otherwise the playback side. Reads and writes
  // follow this flag, so the steps have to be counted on the same side.
  control.capture = element.capture.hasVolume();
  control.record.steps = StepsOf(control.capture ? element.capture : element.playback);
  control.element = &element;
  return control;
}

// Lays out the output with its sources, then the recording with its own. Either is left out when
// the card has nothing for it, so the result may hold no destination at all. Control IDs are not
// set here.
Layout LayoutOf(const CardState& card) {
  Layout layout;
  const Analysis a = Analyse(card);
  // The number of destinations finished so far, from which both destination and source IDs are
  // formed. On a card without an output the recording takes 0.
  DWORD destination = 0;

  // A list's items are the names it shows; its steps are their count.
  auto add = [&](LayoutLine& line, ControlModel control) {
    LayoutControl laid;
    laid.record = control.record;
    for (const std::string& item : control.items) laid.items.push_back({item});
    if (control.role == Role::List) laid.record.steps = static_cast<DWORD>(control.items.size());
    // The handle is the index the model is about to take, so it has to be read before the push.
    // The record was copied above, before `control` is moved from.
    laid.handle = layout.controls.size();
    layout.controls.push_back(std::move(control));
    line.controls.push_back(std::move(laid));
  };
  auto lineOf = [&](DWORD componentType, DWORD channels, std::string name, DWORD targetType) {
    LayoutLine line;
    line.record.status = MIXERLINE_LINEF_ACTIVE;
    line.record.componentType = componentType;
    line.record.channels = channels;
    // Copied before `name` is moved from on the next statement; the other way round the short name
    // could come out empty.
    line.record.shortName = name;
    line.record.name = std::move(name);
    line.record.targetType = targetType;
    line.record.targetName = card.cardName;
    return line;
  };
  auto addSource = [&](LayoutLine& to, LayoutLine line) {
    // The source's place is the count before it is added, and `destination` must still be that of
    // `to`.
    line.record.id = kSourceIdStep * (destination + 1) + static_cast<DWORD>(to.sources.size());
    line.record.status |= MIXERLINE_LINEF_SOURCE;
    to.sources.push_back(std::move(line));
  };

  // An output without a master volume still gets a destination, with the name from the analysis
  // and the channels of its switch, or 1 if it has none.
  if (a.master != nullptr || !a.outputWithoutVolume.empty()) {
    DWORD channels = 1;
    std::string name = a.outputWithoutVolume;
    if (a.master != nullptr) {
      channels = ChannelsOf(a.master->playback);
      name = PlainName(a.master->name);
    } else if (a.outputSwitch != nullptr) {
      channels = ChannelsOf(a.outputSwitch->playback);
    }
    LayoutLine speakers =
        lineOf(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, channels, name, kTargetWaveOut);
    speakers.record.id = kFirstDestinationId + destination;
    if (a.master != nullptr) {
      add(speakers, VolumeOf(*a.master, false, name, "master-volume"));
      // The mute is added only when the analysis finds the playback switch usable, whereas the
      // volume comes with being the master.
      if (UsableOf(*a.master).playbackSwitch) add(speakers, MuteOf(*a.master, name, "master-mute"));
    }
    // The switch of the output in use, where it is an element of its own:
    // the speakers sound only with it on.
    if (a.outputSwitch != nullptr && a.outputSwitch->playback.hasSwitch()) {
      add(speakers, MuteOf(*a.outputSwitch, PlainName(a.outputSwitch->name), "output-mute"));
    }
    // Plugged headphones behind the master: their switch is the speakers'
    // too, so that they sound.
    if (a.through != nullptr && UsableOf(*a.through).playbackSwitch) {
      add(speakers, MuteOf(*a.through, PlainName(a.through->name), "through-mute"));
    }
    // Added in every case, so the speakers have a control even when the output has neither volume
    // nor switch.
    add(speakers, MeterOf(Meter::Speakers, name));

    // "Wave" is there even without a PCM element; it then has one channel and only its meter.
    LayoutLine wave =
        lineOf(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT,
               a.pcm != nullptr ? ChannelsOf(a.pcm->playback) : 1, "Wave", kTargetWaveOut);
    if (a.pcm != nullptr) {
      const Usable u = UsableOf(*a.pcm);
      const std::string shown = PlainName(a.pcm->name);
      if (u.playbackVolume) add(wave, VolumeOf(*a.pcm, false, shown, "wave-volume"));
      if (u.playbackSwitch) add(wave, MuteOf(*a.pcm, shown, "wave-mute"));
    }
    add(wave, MeterOf(Meter::Playback, "Wave"));
    addSource(speakers, std::move(wave));
    if (a.through != nullptr) {
      const std::string shown = PlainName(a.through->name);
      LayoutLine line =
          lineOf(kSourceAnalog, ChannelsOf(a.through->playback), shown, kTargetWaveOut);
      // Only the volume goes on this line, since the switch is already among the speakers' mutes.
      add(line, VolumeOf(*a.through, false, shown, "through-volume"));
      addSource(speakers, std::move(line));
    }
    // The monitoring paths: microphones, Line and CD mixed into the output.
    for (const Element& element : card.elements) {
      if (&element == a.master || &element == a.pcm) continue;
      const Usable u = UsableOf(element);
      const DWORD type = SourceTypeOf(element.name);
      // Left out are names without a source type, outputs, elements whose volume or switch is
      // common to both directions, and those with nothing usable for playback.
      if (type == 0 || IsOutputName(element.name) || element.commonVolume || element.commonSwitch ||
          !(u.playbackVolume || u.playbackSwitch)) {
        continue;
      }
      const std::string shown = ShownName(a, element.name);
      LayoutLine line = lineOf(type, ChannelsOf(element.playback), shown, kTargetWaveOut);
      if (u.playbackVolume) add(line, VolumeOf(element, false, shown, "monitor-volume"));
      if (u.playbackSwitch) add(line, MuteOf(element, shown, "monitor-mute"));
      addSource(speakers, std::move(line));
    }
    layout.destinations.push_back(std::move(speakers));
    // Raised only after the speakers' sources have their IDs, as addSource reads it.
    ++destination;
  }

  std::vector<ControlModel> lists = RecordingListsOf(a);
  std::vector<const Element*> others;
  for (const Element& element : card.elements) {
    // The main capture and the microphone's volume get controls of their own below, and would
    // otherwise appear a second time as plain sources.
    if (&element == a.mainCapture || &element == a.micVolume || Same(element.name, "Capture")) {
      continue;
    }
    if (UsableOf(element).captureVolume) others.push_back(&element);
  }
  // With nothing to record from or adjust, there is no recording destination, not even for its
  // meter.
  if (a.mainCapture == nullptr && lists.empty() && a.micVolume == nullptr && a.boost == nullptr &&
      others.empty()) {
    return layout;
  }
  LayoutLine recording =
      lineOf(MIXERLINE_COMPONENTTYPE_DST_WAVEIN,
             a.mainCapture != nullptr ? ChannelsOf(a.mainCapture->capture) : 1,
             a.mainCapture != nullptr ? PlainName(a.mainCapture->name) : "Capture", kTargetWaveIn);
  recording.record.id = kFirstDestinationId + destination;
  add(recording, MeterOf(Meter::Recording, "Recording"));
  if (a.mainCapture != nullptr) {
    add(recording, VolumeOf(*a.mainCapture, true, recording.record.name, "capture-volume"));
  }
  for (ControlModel& list : lists) add(recording, std::move(list));

  // A boost alone is enough for a microphone line, which then counts one channel.
  if (a.micVolume != nullptr || a.boost != nullptr) {
    const std::string name = a.present.empty() ? "Microphone" : PresentName(a);
    LayoutLine line =
        lineOf(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE,
               a.micVolume != nullptr ? ChannelsOf(a.micVolume->capture) : 1, name, kTargetWaveIn);
    if (a.micVolume != nullptr) {
      // The main capture volume may also serve as the microphone's. The element then has two
      // controls, with the keys "capture-volume" and "mic-volume", and its own name is added here
      // to tell what is being moved.
      const std::string shown =
          a.micVolume == a.mainCapture ? name + " " + PlainName(a.micVolume->name) : name;
      add(line, VolumeOf(*a.micVolume, true, shown, "mic-volume"));
    }
    if (a.boost != nullptr) add(line, BoostOf(*a.boost, name));
    addSource(recording, std::move(line));
  }
  for (const Element* element : others) {
    const DWORD type = SourceTypeOf(element->name);
    // Only the microphone in use is a microphone line: the program binds
    // the last microphone line's volume.
    const std::string shown = ShownName(a, element->name);
    LayoutLine line =
        lineOf(type == 0 || type == MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE ? kSourceAnalog : type,
               ChannelsOf(element->capture), shown, kTargetWaveIn);
    add(line, VolumeOf(*element, true, shown, "source-volume"));
    addSource(recording, std::move(line));
  }
  layout.destinations.push_back(std::move(recording));
  return layout;
}

// The card is stored first and laid out from card_, because the models keep pointers to its
// elements; laying out the parameter would tie them to an object that goes away.
CardView::CardView(CardState card, ControlIds& ids) : card_(std::move(card)) {
  Layout layout = LayoutOf(card_);
  auto number = [&](LayoutLine& line) {
    for (LayoutControl& control : line.controls) {
      const std::string& key = layout.controls[control.handle].key;
      // A known key keeps its number and a new one gets the size plus one: with five keys known,
      // the sixth gets 6. This relies on entries never being erased from `ids`. Controls with
      // equal keys would share an ID, so keys must differ within a layout.
      control.record.id = ids.try_emplace(key, static_cast<DWORD>(ids.size()) + 1).first->second;
      // The record exists twice, on the line and in the model, and both need the ID.
      layout.controls[control.handle].record.id = control.record.id;
    }
  };
  for (LayoutLine& destination : layout.destinations) {
    number(destination);
    for (LayoutLine& source : destination.sources) number(source);
  }
  // Moved only now, because `number` reads the models and writes to the lines.
  layout_ = MixerLayout(std::move(layout.destinations));
  controls_ = std::move(layout.controls);
  // A copy of the whole table, including keys this layout doesn't show, which lets FindControl
  // resolve older IDs.
  ids_ = ids;
}

// Defined here because ControlModel is only declared in mixer_map.h, and destroying a vector of
// them needs the complete type.
CardView::~CardView() = default;

}  // namespace platform::alsa
