#include "platform/alsa/mixer_layout.h"

#include <algorithm>

#include "platform/alsa/card_analysis.h"
#include "platform/alsa/card_names.h"

namespace platform::alsa {
namespace {

// MIXERLINE Target.dwType of lines that lead to a wave device.
constexpr DWORD kTargetWaveOut = 1;

constexpr DWORD kTargetWaveIn = 2;

constexpr DWORD kSourceCompactDisc = 0x1005;

constexpr DWORD kSourceAnalog = 0x100A;

constexpr DWORD kControlFader = 0x50030000;

constexpr DWORD kUniform = MIXERCONTROL_CONTROLF_UNIFORM;

constexpr DWORD kFirstDestinationId = 0xFFFF0000;

constexpr DWORD kSourceIdStep = 0x00010000;

// The component type of a source named like `name`; 0 when the name says
// nothing the interface has a type for.
DWORD SourceTypeOf(const std::string& name) {
  if (NamesMicrophone(name)) return MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
  if (HasWord(name, "line")) return MIXERLINE_COMPONENTTYPE_SRC_LINE;
  if (HasWord(name, "cd")) return kSourceCompactDisc;
  return 0;
}

// A volume's steps as the interface counts them: none for a range without
// any, at most what a DWORD holds.
DWORD StepsOf(const Side& side) {
  return static_cast<DWORD>(std::clamp<std::int64_t>(side.steps, 0, 0xFFFFFFFF));
}

std::string KeyOf(const char* role, const Element* element) {
  if (element == nullptr) return std::string(role) + "::";
  return std::string(role) + ":" + std::to_string(element->index) + ":" + element->name;
}

ControlModel MeterOf(Meter meter, const std::string& name) {
  static const char* const keys[] = {"meter-speakers::", "meter-playback::", "meter-recording::"};
  ControlModel control;
  control.key = keys[static_cast<int>(meter)];
  control.role = Role::Meter;
  control.type = MIXERCONTROL_CONTROLTYPE_PEAKMETER;
  control.flags = kUniform;
  control.shortName = "Peak";
  control.name = name + " Peak";
  control.maximum = kMeterMaximum;
  control.meter = meter;
  return control;
}

ControlModel ListOf(ListKind kind, const std::string& name) {
  ControlModel list;
  list.role = Role::List;
  list.flags = kUniform | MIXERCONTROL_CONTROLF_MULTIPLE;
  list.maximum = 1;
  list.list = kind;
  list.name = name;
  const bool single = kind != ListKind::Switches;
  list.type = single ? MIXERCONTROL_CONTROLTYPE_MUX : MIXERCONTROL_CONTROLTYPE_MIXER;
  list.shortName = single ? "Source" : "Switches";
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
    for (const std::string& item : a.selector->items) list.items.push_back(ShownName(a, item));
    lists.push_back(std::move(list));
  }
  // A list of switches stands for its members, in their order: once a jack
  // event changes them it is another list, so a write meant for the old
  // items never lands on other elements.
  auto membersKey = [](const char* role, const std::vector<const Element*>& members) {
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
    if (std::find(a.switches.begin(), a.switches.end(), a.mainCapture) != a.switches.end()) {
      list.recordingSwitch = a.mainCapture;
    }
    lists.push_back(std::move(list));
  }
  for (ControlModel& list : lists) {
    for (const Element* member : list.members) {
      const bool route = std::find(a.routes.begin(), a.routes.end(), member) != a.routes.end();
      list.items.push_back(member == a.mainCapture || member == a.inputSwitch || route
                               ? PresentName(a) + " " + PlainName(member->name)
                               : ShownName(a, member->name));
    }
  }
  return lists;
}

}  // namespace

DWORD ChannelsOf(const Side& side) {
  const std::size_t count = side.hasVolume() ? side.volume.size() : side.on.size();
  return static_cast<DWORD>(std::max<std::size_t>(count, 1));
}

ControlModel VolumeOf(const Element& element, bool capture, const std::string& shown,
                      const char* role) {
  ControlModel control;
  control.key = KeyOf(role, &element);
  control.role = Role::Volume;
  control.type = MIXERCONTROL_CONTROLTYPE_VOLUME;
  control.shortName = "Volume";
  const bool sayCapture = capture && !HasWord(element.name, "capture");
  control.name = shown + (sayCapture ? " Capture Volume" : " Volume");
  control.maximum = kVolumeMaximum;
  control.steps = StepsOf(capture ? element.capture : element.playback);
  control.element = &element;
  control.capture = capture;
  return control;
}

ControlModel MuteOf(const Element& element, const std::string& shown, const char* role) {
  ControlModel control;
  control.key = KeyOf(role, &element);
  control.role = Role::Mute;
  control.type = MIXERCONTROL_CONTROLTYPE_MUTE;
  control.flags = kUniform;
  control.shortName = "Mute";
  control.name = shown + " Mute";
  control.maximum = 1;
  control.element = &element;
  return control;
}

ControlModel BoostOf(const Element& element, const std::string& shown) {
  ControlModel control;
  control.key = KeyOf("mic-boost", &element);
  control.role = Role::Boost;
  control.type = kControlFader;
  control.flags = kUniform;
  control.shortName = "Boost";
  control.name = shown + " Boost";
  control.maximum = kVolumeMaximum;
  control.capture = element.capture.hasVolume();
  control.steps = StepsOf(control.capture ? element.capture : element.playback);
  control.element = &element;
  return control;
}

std::size_t ItemCount(const ControlModel& control) {
  return control.role == Role::List ? control.items.size() : 0;
}

Layout LayoutOf(const CardState& card) {
  Layout layout;
  layout.target = card.cardName;
  const Analysis a = Analyse(card);
  DWORD destination = 0;

  if (a.master != nullptr || !a.outputWithoutVolume.empty()) {
    LineModel speakers;
    speakers.id = kFirstDestinationId + destination;
    speakers.destination = destination;
    speakers.componentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    speakers.targetType = kTargetWaveOut;
    if (a.master != nullptr) {
      const Element& master = *a.master;
      speakers.channels = ChannelsOf(master.playback);
      speakers.name = PlainName(master.name);
      speakers.controls.push_back(VolumeOf(master, false, speakers.name, "master-volume"));
      if (UsableOf(master).playbackSwitch) {
        speakers.controls.push_back(MuteOf(master, speakers.name, "master-mute"));
      }
    } else {
      speakers.name = a.outputWithoutVolume;
      if (a.outputSwitch != nullptr) speakers.channels = ChannelsOf(a.outputSwitch->playback);
    }
    // The switch of the output in use, where it is an element of its own:
    // the speakers sound only with it on.
    if (a.outputSwitch != nullptr && a.outputSwitch->playback.hasSwitch()) {
      speakers.controls.push_back(
          MuteOf(*a.outputSwitch, PlainName(a.outputSwitch->name), "output-mute"));
    }
    // Plugged headphones behind the master: their switch is the speakers'
    // too, so that they sound.
    if (a.through != nullptr && UsableOf(*a.through).playbackSwitch) {
      speakers.controls.push_back(MuteOf(*a.through, PlainName(a.through->name), "through-mute"));
    }
    speakers.controls.push_back(MeterOf(Meter::Speakers, speakers.name));
    layout.lines.push_back(std::move(speakers));

    DWORD source = 0;
    auto addSource = [&](LineModel line) {
      line.id = kSourceIdStep * (destination + 1) + source;
      line.destination = destination;
      line.source = source++;
      line.targetType = kTargetWaveOut;
      layout.lines.push_back(std::move(line));
    };
    LineModel wave;
    wave.componentType = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
    wave.name = "Wave";
    if (a.pcm != nullptr) {
      const Usable u = UsableOf(*a.pcm);
      wave.channels = ChannelsOf(a.pcm->playback);
      const std::string shown = PlainName(a.pcm->name);
      if (u.playbackVolume) wave.controls.push_back(VolumeOf(*a.pcm, false, shown, "wave-volume"));
      if (u.playbackSwitch) wave.controls.push_back(MuteOf(*a.pcm, shown, "wave-mute"));
    }
    wave.controls.push_back(MeterOf(Meter::Playback, wave.name));
    addSource(std::move(wave));
    if (a.through != nullptr) {
      LineModel line;
      line.componentType = kSourceAnalog;
      line.channels = ChannelsOf(a.through->playback);
      line.name = PlainName(a.through->name);
      line.controls.push_back(VolumeOf(*a.through, false, line.name, "through-volume"));
      addSource(std::move(line));
    }
    // The monitoring paths: microphones, Line and CD mixed into the output.
    for (const Element& element : card.elements) {
      if (&element == a.master || &element == a.pcm) continue;
      const Usable u = UsableOf(element);
      const DWORD type = SourceTypeOf(element.name);
      if (type == 0 || IsOutputName(element.name) || element.commonVolume || element.commonSwitch ||
          !(u.playbackVolume || u.playbackSwitch)) {
        continue;
      }
      LineModel line;
      line.componentType = type;
      line.channels = ChannelsOf(element.playback);
      line.name = ShownName(a, element.name);
      if (u.playbackVolume)
        line.controls.push_back(VolumeOf(element, false, line.name, "monitor-volume"));
      if (u.playbackSwitch) line.controls.push_back(MuteOf(element, line.name, "monitor-mute"));
      addSource(std::move(line));
    }
    ++destination;
  }

  const std::vector<ControlModel> lists = RecordingListsOf(a);
  std::vector<const Element*> others;
  for (const Element& element : card.elements) {
    if (&element == a.mainCapture || &element == a.micVolume || Same(element.name, "Capture")) {
      continue;
    }
    if (UsableOf(element).captureVolume) others.push_back(&element);
  }
  if (a.mainCapture == nullptr && lists.empty() && a.micVolume == nullptr && a.boost == nullptr &&
      others.empty()) {
    return layout;
  }
  LineModel recording;
  recording.id = kFirstDestinationId + destination;
  recording.destination = destination;
  recording.componentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
  recording.channels = a.mainCapture != nullptr ? ChannelsOf(a.mainCapture->capture) : 1;
  recording.name = a.mainCapture != nullptr ? PlainName(a.mainCapture->name) : "Capture";
  recording.targetType = kTargetWaveIn;
  recording.controls.push_back(MeterOf(Meter::Recording, "Recording"));
  if (a.mainCapture != nullptr) {
    recording.controls.push_back(VolumeOf(*a.mainCapture, true, recording.name, "capture-volume"));
  }
  for (const ControlModel& list : lists) recording.controls.push_back(list);
  layout.lines.push_back(std::move(recording));

  DWORD source = 0;
  auto addSource = [&](LineModel line) {
    line.id = kSourceIdStep * (destination + 1) + source;
    line.destination = destination;
    line.source = source++;
    line.targetType = kTargetWaveIn;
    layout.lines.push_back(std::move(line));
  };
  if (a.micVolume != nullptr || a.boost != nullptr) {
    LineModel line;
    line.componentType = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
    line.name = a.present.empty() ? "Microphone" : PresentName(a);
    if (a.micVolume != nullptr) {
      line.channels = ChannelsOf(a.micVolume->capture);
      const std::string shown =
          a.micVolume == a.mainCapture ? line.name + " " + PlainName(a.micVolume->name) : line.name;
      line.controls.push_back(VolumeOf(*a.micVolume, true, shown, "mic-volume"));
    }
    if (a.boost != nullptr) line.controls.push_back(BoostOf(*a.boost, line.name));
    addSource(std::move(line));
  }
  for (const Element* element : others) {
    LineModel line;
    const DWORD type = SourceTypeOf(element->name);
    // Only the microphone in use is a microphone line: the program binds
    // the last microphone line's volume.
    line.componentType =
        type == 0 || type == MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE ? kSourceAnalog : type;
    line.channels = ChannelsOf(element->capture);
    line.name = ShownName(a, element->name);
    line.controls.push_back(VolumeOf(*element, true, line.name, "source-volume"));
    addSource(std::move(line));
  }
  return layout;
}

CardView::CardView(CardState card, ControlIds& ids) : card_(std::move(card)) {
  auto layout = std::make_unique<Layout>(LayoutOf(card_));
  for (std::size_t l = 0; l < layout->lines.size(); ++l) {
    const std::vector<ControlModel>& controls = layout->lines[l].controls;
    for (std::size_t c = 0; c < controls.size(); ++c) {
      const auto [place, added] =
          ids.try_emplace(controls[c].key, static_cast<DWORD>(ids.size()) + 1);
      layout->places[place->second] = {l, c};
    }
  }
  layout->ids = ids;
  layout_ = std::move(layout);
}

CardView::~CardView() = default;

}  // namespace platform::alsa
