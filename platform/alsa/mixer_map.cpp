#include "platform/alsa/mixer_map.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sstream>

#include "platform/error_text.h"
#include "platform/line_query.h"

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

enum class Role { Volume, Mute, Meter, List, Boost };
enum class Meter { Speakers, Playback, Recording };
enum class ListKind { Enumerated, Exclusive, Switches };

struct ControlModel {
  DWORD id = 0;
  Role role = Role::Volume;
  DWORD type = 0;
  DWORD flags = 0;
  std::string shortName;
  std::string name;
  LONG maximum = 0;
  DWORD steps = 0;
  const Element* element = nullptr;
  bool capture = false;
  Meter meter = Meter::Speakers;
  ListKind list = ListKind::Enumerated;
  std::vector<const Element*> members;  // the items of a switch list
};

struct LineModel {
  DWORD id = 0;
  DWORD destination = 0;
  std::optional<DWORD> source;
  DWORD componentType = 0;
  DWORD channels = 1;
  std::string name;
  DWORD targetType = 0;
  std::vector<ControlModel> controls;
};

struct Layout {
  std::vector<LineModel> lines;
  std::string target;
};

std::vector<std::string> Words(const std::string& name) {
  std::istringstream in(name);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

bool HasWord(const std::string& name, const char* word) {
  const std::vector<std::string> words = Words(name);
  return std::find(words.begin(), words.end(), word) != words.end();
}

bool IsMicrophone(const Element& element) {
  return HasWord(element.name, "Mic") || HasWord(element.name, "Microphone");
}

bool IsBoost(const Element& element) { return HasWord(element.name, "Boost"); }

// The component type of a source named like `element`; 0 when the name
// says nothing the interface has a type for.
DWORD SourceTypeOf(const Element& element) {
  if (IsMicrophone(element)) return MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
  if (HasWord(element.name, "Line")) return MIXERLINE_COMPONENTTYPE_SRC_LINE;
  if (HasWord(element.name, "CD")) return kSourceCompactDisc;
  return 0;
}

DWORD ChannelsOf(const Side& side) {
  const std::size_t count = side.hasVolume() ? side.volume.size() : side.on.size();
  return static_cast<DWORD>(std::max<std::size_t>(count, 1));
}

const Element* Named(const CardState& card, const char* name, bool capture) {
  for (const Element& element : card.elements) {
    if (element.name == name && (capture ? element.capture : element.playback).any()) {
      return &element;
    }
  }
  return nullptr;
}

ControlModel VolumeOf(const Element& element, bool capture) {
  ControlModel control;
  control.role = Role::Volume;
  control.type = MIXERCONTROL_CONTROLTYPE_VOLUME;
  control.shortName = "Volume";
  const bool sayCapture = capture && !HasWord(element.name, "Capture");
  control.name = DisplayName(element.name) + (sayCapture ? " Capture Volume" : " Volume");
  control.maximum = kVolumeMaximum;
  control.steps = static_cast<DWORD>((capture ? element.capture : element.playback).steps);
  control.element = &element;
  control.capture = capture;
  return control;
}

ControlModel MuteOf(const Element& element) {
  ControlModel control;
  control.role = Role::Mute;
  control.type = MIXERCONTROL_CONTROLTYPE_MUTE;
  control.flags = kUniform;
  control.shortName = "Mute";
  control.name = DisplayName(element.name) + " Mute";
  control.maximum = 1;
  control.element = &element;
  return control;
}

ControlModel MeterOf(Meter meter, const std::string& name) {
  ControlModel control;
  control.role = Role::Meter;
  control.type = MIXERCONTROL_CONTROLTYPE_PEAKMETER;
  control.flags = kUniform;
  control.shortName = "Peak";
  control.name = name + " Peak";
  control.maximum = kMeterMaximum;
  control.meter = meter;
  return control;
}

// Playback volume and mute of an element, where it has them.
void AddPlaybackControls(const Element& element, std::vector<ControlModel>& controls) {
  if (element.playback.hasVolume()) controls.push_back(VolumeOf(element, false));
  if (element.playback.hasSwitch()) controls.push_back(MuteOf(element));
}

std::optional<ControlModel> RecordingListOf(const CardState& card, const Element* capture) {
  ControlModel list;
  list.role = Role::List;
  list.flags = kUniform | MIXERCONTROL_CONTROLF_MULTIPLE;
  list.maximum = 1;
  for (const Element& element : card.elements) {
    if (element.captureEnum && !element.items.empty()) {
      list.type = MIXERCONTROL_CONTROLTYPE_MUX;
      list.list = ListKind::Enumerated;
      list.shortName = "Source";
      list.name = DisplayName(element.name);
      list.element = &element;
      return list;
    }
  }
  bool exclusive = false;
  for (const Element& element : card.elements) {
    if (&element == capture || !element.capture.hasSwitch()) continue;
    list.members.push_back(&element);
    exclusive = exclusive || element.capture.exclusive;
  }
  if (list.members.empty()) return std::nullopt;
  if (exclusive) {
    std::erase_if(list.members, [](const Element* e) { return !e->capture.exclusive; });
    list.type = MIXERCONTROL_CONTROLTYPE_MUX;
    list.list = ListKind::Exclusive;
    list.shortName = "Source";
    list.name = "Capture Source";
  } else {
    list.type = MIXERCONTROL_CONTROLTYPE_MIXER;
    list.list = ListKind::Switches;
    list.shortName = "Switches";
    list.name = "Capture Switches";
  }
  return list;
}

std::size_t ItemCount(const ControlModel& control) {
  if (control.role != Role::List) return 0;
  return control.list == ListKind::Enumerated ? control.element->items.size()
                                              : control.members.size();
}

Layout LayoutOf(const CardState& card) {
  Layout layout;
  layout.target = card.cardName;
  DWORD destination = 0;

  const Element* master = nullptr;
  for (const char* name : {"Master", "Speaker", "Headphone", "PCM"}) {
    if ((master = Named(card, name, false)) != nullptr) break;
  }
  if (master != nullptr) {
    LineModel speakers;
    speakers.id = kFirstDestinationId + destination;
    speakers.destination = destination;
    speakers.componentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    speakers.channels = ChannelsOf(master->playback);
    speakers.name = DisplayName(master->name);
    speakers.targetType = kTargetWaveOut;
    AddPlaybackControls(*master, speakers.controls);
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
    const Element* pcm = Named(card, "PCM", false);
    if (pcm == master) pcm = nullptr;
    LineModel wave;
    wave.componentType = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
    wave.name = "Wave";
    if (pcm != nullptr) {
      wave.channels = ChannelsOf(pcm->playback);
      AddPlaybackControls(*pcm, wave.controls);
    }
    wave.controls.push_back(MeterOf(Meter::Playback, wave.name));
    addSource(std::move(wave));
    for (const Element& element : card.elements) {
      if (&element == master || &element == pcm || IsBoost(element)) continue;
      const DWORD type = SourceTypeOf(element);
      if (type == 0 || !element.playback.any()) continue;
      LineModel line;
      line.componentType = type;
      line.channels = ChannelsOf(element.playback);
      line.name = DisplayName(element.name);
      AddPlaybackControls(element, line.controls);
      addSource(std::move(line));
    }
    ++destination;
  }

  const Element* capture = Named(card, "Capture", true);
  const std::optional<ControlModel> list = RecordingListOf(card, capture);
  const Element* microphone = nullptr;
  const Element* boost = nullptr;
  std::vector<const Element*> others;
  for (const Element& element : card.elements) {
    if (&element == capture) continue;
    if (IsBoost(element)) {
      if (boost == nullptr && IsMicrophone(element) &&
          (element.capture.hasVolume() || element.playback.hasVolume())) {
        boost = &element;
      }
    } else if (element.capture.hasVolume() ||
               (element.capture.hasSwitch() && IsMicrophone(element))) {
      if (microphone == nullptr && IsMicrophone(element)) {
        microphone = &element;
      } else if (element.capture.hasVolume()) {
        others.push_back(&element);
      }
    }
  }
  if (capture == nullptr && !list && microphone == nullptr && boost == nullptr && others.empty()) {
    return layout;
  }
  LineModel recording;
  recording.id = kFirstDestinationId + destination;
  recording.destination = destination;
  recording.componentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
  recording.channels = capture != nullptr ? ChannelsOf(capture->capture) : 1;
  recording.name = capture != nullptr ? DisplayName(capture->name) : "Capture";
  recording.targetType = kTargetWaveIn;
  recording.controls.push_back(MeterOf(Meter::Recording, "Recording"));
  if (capture != nullptr && capture->capture.hasVolume()) {
    recording.controls.push_back(VolumeOf(*capture, true));
  }
  if (list) recording.controls.push_back(*list);
  layout.lines.push_back(std::move(recording));

  DWORD source = 0;
  auto addSource = [&](LineModel line) {
    line.id = kSourceIdStep * (destination + 1) + source;
    line.destination = destination;
    line.source = source++;
    line.targetType = kTargetWaveIn;
    layout.lines.push_back(std::move(line));
  };
  if (microphone != nullptr || boost != nullptr) {
    LineModel line;
    line.componentType = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
    line.name = DisplayName(microphone != nullptr ? microphone->name : "Mic");
    if (microphone != nullptr) line.channels = ChannelsOf(microphone->capture);
    if (microphone != nullptr && microphone->capture.hasVolume()) {
      line.controls.push_back(VolumeOf(*microphone, true));
    }
    if (boost != nullptr) {
      ControlModel control;
      control.role = Role::Boost;
      control.type = kControlFader;
      control.flags = kUniform;
      control.shortName = "Boost";
      control.name = DisplayName(boost->name);
      control.maximum = kVolumeMaximum;
      control.capture = boost->capture.hasVolume();
      control.steps =
          static_cast<DWORD>((control.capture ? boost->capture : boost->playback).steps);
      control.element = boost;
      line.controls.push_back(std::move(control));
    }
    addSource(std::move(line));
  }
  for (const Element* element : others) {
    LineModel line;
    const DWORD type = SourceTypeOf(*element);
    line.componentType = type == 0 ? kSourceAnalog : type;
    line.channels = ChannelsOf(element->capture);
    line.name = DisplayName(element->name);
    line.controls.push_back(VolumeOf(*element, true));
    addSource(std::move(line));
  }
  return layout;
}

// The layout with its controls numbered 1, 2, ... in the device's order.
Layout NumberedLayout(const CardState& card) {
  Layout layout = LayoutOf(card);
  DWORD nextId = 1;
  for (LineModel& line : layout.lines) {
    for (ControlModel& control : line.controls) control.id = nextId++;
  }
  return layout;
}

void CopyName(const std::string& text, char* field, std::size_t size) {
  std::memset(field, 0, size);
  CopyText(text, field, size);
}

struct Found {
  const LineModel* line = nullptr;
  const ControlModel* control = nullptr;
};

Found FindControl(const Layout& layout, DWORD controlId) {
  for (const LineModel& line : layout.lines) {
    for (const ControlModel& control : line.controls) {
      if (control.id == controlId) return {&line, &control};
    }
  }
  return {};
}

MMRESULT CheckAccess(const Found& found, DWORD channels, DWORD items, std::size_t entries) {
  if (found.control == nullptr) return MIXERR_INVALCONTROL;
  if (channels != 1 && channels != found.line->channels) return MMSYSERR_INVALPARAM;
  if (items != ItemCount(*found.control)) return MMSYSERR_INVALPARAM;
  if (entries != static_cast<std::size_t>(channels) * std::max<DWORD>(items, 1)) {
    return MMSYSERR_INVALPARAM;
  }
  return MMSYSERR_NOERROR;
}

const Side& SideOf(const ControlModel& control) {
  return control.capture ? control.element->capture : control.element->playback;
}

// The selected item of a single-choice list; -1 for none.
int SelectedItem(const ControlModel& control) {
  if (control.list == ListKind::Enumerated) return static_cast<int>(control.element->item);
  for (std::size_t i = 0; i < control.members.size(); ++i) {
    const std::vector<bool>& on = control.members[i]->capture.on;
    if (std::find(on.begin(), on.end(), true) != on.end()) return static_cast<int>(i);
  }
  return -1;
}

bool ItemOn(const ControlModel& control, std::size_t item) {
  if (control.list != ListKind::Switches) return static_cast<int>(item) == SelectedItem(control);
  const std::vector<bool>& on = control.members[item]->capture.on;
  return std::find(on.begin(), on.end(), true) != on.end();
}

std::string ItemName(const ControlModel& control, std::size_t item) {
  return DisplayName(control.list == ListKind::Enumerated ? control.element->items[item]
                                                          : control.members[item]->name);
}

// Sets the loudest channel to `loudest`, keeping the balance between channels.
std::vector<LONG> Scaled(std::vector<LONG> volume, LONG loudest) {
  const LONG now = volume.empty() ? 0 : *std::max_element(volume.begin(), volume.end());
  for (LONG& channel : volume) {
    channel =
        now == 0 ? loudest : static_cast<LONG>((std::int64_t{channel} * loudest + now / 2) / now);
  }
  return volume;
}

ElementChange ChangeOf(const Element& element, bool capture, ElementChange::Kind kind) {
  ElementChange change;
  change.kind = kind;
  change.name = element.name;
  change.index = element.index;
  change.capture = capture;
  return change;
}

}  // namespace

std::string DisplayName(const std::string& elementName) {
  std::string result;
  for (const std::string& word : Words(elementName)) {
    if (!result.empty()) result += ' ';
    result += word == "Mic" ? "Microphone" : word;
  }
  return result;
}

DWORD DestinationCount(const CardState& card) {
  DWORD count = 0;
  for (const LineModel& line : NumberedLayout(card).lines) {
    if (!line.source) ++count;
  }
  return count;
}

MMRESULT LineInfo(const CardState& card, DWORD query, MIXERLINE& line) {
  const Layout layout = NumberedLayout(card);
  const LineModel* found = nullptr;
  for (const LineModel& model : layout.lines) {
    if (AnswersLineQuery(query, line, model.id, model.destination, model.source)) found = &model;
  }
  if (found == nullptr) return MIXERR_INVALLINE;

  DWORD connections = 0;
  for (const LineModel& model : layout.lines) {
    if (model.source && model.destination == found->destination) ++connections;
  }
  line.dwDestination = found->destination;
  line.dwSource = found->source.value_or(0);
  line.dwLineID = found->id;
  line.fdwLine = MIXERLINE_LINEF_ACTIVE | (found->source ? MIXERLINE_LINEF_SOURCE : 0);
  line.dwUser = 0;
  line.dwComponentType = found->componentType;
  line.cChannels = found->channels;
  line.cConnections = found->source ? 0 : connections;
  line.cControls = static_cast<DWORD>(found->controls.size());
  CopyName(found->name, line.szShortName, sizeof line.szShortName);
  CopyName(found->name, line.szName, sizeof line.szName);
  line.Target.dwType = found->targetType;
  line.Target.dwDeviceID = 0;
  line.Target.wMid = 0;
  line.Target.wPid = 0;
  line.Target.vDriverVersion = 0;
  CopyName(layout.target, line.Target.szPname, sizeof line.Target.szPname);
  return MMSYSERR_NOERROR;
}

MMRESULT LineControls(const CardState& card, DWORD lineId, std::span<MIXERCONTROL> controls) {
  const Layout layout = NumberedLayout(card);
  for (const LineModel& line : layout.lines) {
    if (line.id != lineId) continue;
    if (controls.size() != line.controls.size()) return MMSYSERR_INVALPARAM;
    for (std::size_t i = 0; i < controls.size(); ++i) {
      const ControlModel& model = line.controls[i];
      MIXERCONTROL& control = controls[i];
      control = MIXERCONTROL{};
      control.cbStruct = SIZEOF_MIXERCONTROL;
      control.dwControlID = model.id;
      control.dwControlType = model.type;
      control.fdwControl = model.flags;
      control.cMultipleItems = static_cast<DWORD>(ItemCount(model));
      CopyName(model.shortName, control.szShortName, sizeof control.szShortName);
      CopyName(model.name, control.szName, sizeof control.szName);
      control.Bounds.lMinimum = 0;
      control.Bounds.lMaximum = model.maximum;
      control.Metrics.cSteps = model.role == Role::List ? control.cMultipleItems : model.steps;
    }
    return MMSYSERR_NOERROR;
  }
  return MIXERR_INVALLINE;
}

MMRESULT ReadValues(const CardState& card, const MeterLevels& levels, DWORD controlId,
                    DWORD channels, DWORD items, std::span<LONG> values) {
  const Layout layout = NumberedLayout(card);
  const Found found = FindControl(layout, controlId);
  if (MMRESULT result = CheckAccess(found, channels, items, values.size())) return result;
  const ControlModel& control = *found.control;
  switch (control.role) {
    case Role::Volume: {
      const std::vector<LONG>& volume = SideOf(control).volume;
      if (channels == 1) {
        values[0] = *std::max_element(volume.begin(), volume.end());
      } else {
        for (DWORD ch = 0; ch < channels; ++ch) {
          values[ch] = volume[std::min<std::size_t>(ch, volume.size() - 1)];
        }
      }
      return MMSYSERR_NOERROR;
    }
    case Role::Boost: {
      const std::vector<LONG>& volume = SideOf(control).volume;
      std::fill(values.begin(), values.end(), *std::max_element(volume.begin(), volume.end()));
      return MMSYSERR_NOERROR;
    }
    case Role::Mute: {
      const std::vector<bool>& on = control.element->playback.on;
      const bool muted = std::find(on.begin(), on.end(), true) == on.end();
      std::fill(values.begin(), values.end(), muted ? 1 : 0);
      return MMSYSERR_NOERROR;
    }
    case Role::Meter: {
      const LONG level = control.meter == Meter::Speakers   ? levels.speakers
                         : control.meter == Meter::Playback ? levels.playback
                                                            : levels.recording;
      std::fill(values.begin(), values.end(), level);
      return MMSYSERR_NOERROR;
    }
    case Role::List:
      for (DWORD ch = 0; ch < channels; ++ch) {
        for (DWORD item = 0; item < items; ++item) {
          values[ch * items + item] = ItemOn(control, item) ? 1 : 0;
        }
      }
      return MMSYSERR_NOERROR;
  }
  return MIXERR_INVALCONTROL;
}

MMRESULT ReadListText(const CardState& card, DWORD controlId, DWORD channels, DWORD items,
                      std::span<MIXERCONTROLDETAILS_LISTTEXT> texts) {
  const Layout layout = NumberedLayout(card);
  const Found found = FindControl(layout, controlId);
  if (MMRESULT result = CheckAccess(found, channels, items, texts.size())) return result;
  if (items == 0) return MMSYSERR_NOTSUPPORTED;  // only lists have item texts
  for (DWORD ch = 0; ch < channels; ++ch) {
    for (DWORD item = 0; item < items; ++item) {
      MIXERCONTROLDETAILS_LISTTEXT& text = texts[ch * items + item];
      text.dwParam1 = item;
      text.dwParam2 = 0;
      CopyName(ItemName(*found.control, item), text.szName, sizeof text.szName);
    }
  }
  return MMSYSERR_NOERROR;
}

MMRESULT PlanWrite(const CardState& card, DWORD controlId, DWORD channels, DWORD items,
                   std::span<const LONG> values, Change& change) {
  const Layout layout = NumberedLayout(card);
  const Found found = FindControl(layout, controlId);
  if (MMRESULT result = CheckAccess(found, channels, items, values.size())) return result;
  const ControlModel& control = *found.control;
  change.clear();
  const bool anyOn = std::any_of(values.begin(), values.end(), [](LONG v) { return v != 0; });
  switch (control.role) {
    case Role::Volume:
    case Role::Boost: {
      for (LONG value : values) {
        if (value < 0 || value > kVolumeMaximum) return MIXERR_INVALVALUE;
      }
      const std::vector<LONG>& now = SideOf(control).volume;
      ElementChange write =
          ChangeOf(*control.element, control.capture, ElementChange::Kind::Volume);
      if (channels == 1) {
        write.volume = control.role == Role::Boost ? std::vector<LONG>(now.size(), values[0])
                                                   : Scaled(now, values[0]);
      } else {
        for (std::size_t ch = 0; ch < now.size(); ++ch) {
          write.volume.push_back(values[std::min<std::size_t>(ch, values.size() - 1)]);
        }
      }
      change.push_back(std::move(write));
      return MMSYSERR_NOERROR;
    }
    case Role::Mute: {
      ElementChange write = ChangeOf(*control.element, false, ElementChange::Kind::Switch);
      write.on.assign(control.element->playback.on.size(), !anyOn);
      change.push_back(std::move(write));
      return MMSYSERR_NOERROR;
    }
    case Role::Meter:
      return MMSYSERR_NOTSUPPORTED;  // meters are read-only
    case Role::List: {
      auto itemOn = [&](DWORD item) {
        bool on = false;
        for (DWORD ch = 0; ch < channels; ++ch) on = on || values[ch * items + item] != 0;
        return on;
      };
      if (control.list == ListKind::Switches) {
        for (DWORD item = 0; item < items; ++item) {
          if (itemOn(item) == ItemOn(control, item)) continue;
          const Element& member = *control.members[item];
          ElementChange write = ChangeOf(member, true, ElementChange::Kind::Switch);
          write.on.assign(member.capture.on.size(), itemOn(item));
          change.push_back(std::move(write));
        }
        return MMSYSERR_NOERROR;
      }
      // A single choice: the item switched on by this write (on now, off
      // before) wins. Callers write back every value they read with their
      // new choice added, so the old one is usually still on.
      const int selected = SelectedItem(control);
      for (DWORD item = 0; item < items; ++item) {
        if (static_cast<int>(item) == selected || !itemOn(item)) continue;
        if (control.list == ListKind::Enumerated) {
          ElementChange write = ChangeOf(*control.element, true, ElementChange::Kind::Item);
          write.item = item;
          change.push_back(std::move(write));
        } else {
          const Element& member = *control.members[item];
          ElementChange write = ChangeOf(member, true, ElementChange::Kind::Switch);
          write.on.assign(member.capture.on.size(), true);
          change.push_back(std::move(write));
        }
        return MMSYSERR_NOERROR;
      }
      return MMSYSERR_NOERROR;
    }
  }
  return MIXERR_INVALCONTROL;
}

}  // namespace platform::alsa
