#include "platform/alsa/mixer_map.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "platform/alsa/card_analysis.h"
#include "platform/alsa/mixer_layout.h"
#include "platform/line_query.h"
#include "platform/mixer_records.h"

namespace platform::alsa {
namespace {

DWORD IdOf(const Layout& layout, const std::string& key) {
  const auto found = layout.ids.find(key);
  return found == layout.ids.end() ? 0 : found->second;
}

// A control found by its ID, with the channel count of its line.
struct Found {
  const ControlModel* control = nullptr;
  const LineModel* line = nullptr;  // none for a control the layout no longer shows
  DWORD channels = 1;
  std::optional<ControlModel> gone;
};

const Element* ElementNamed(const CardState& card, const std::string& name, unsigned index) {
  for (const Element& element : card.elements) {
    if (element.name == name && element.index == index) return &element;
  }
  return nullptr;
}

// The control `controlId` stands for, into `found`. A control the layout no
// longer shows (another element became the master, say) still acts on its
// element while the element is there.
void FindControl(const CardView& view, DWORD controlId, Found& found) {
  const Layout& layout = view.layout();
  if (const auto place = layout.places.find(controlId); place != layout.places.end()) {
    const LineModel& line = layout.lines[place->second.line];
    found.control = &line.controls[place->second.control];
    found.line = &line;
    found.channels = line.channels;
    return;
  }
  std::string key;
  for (const auto& [known, id] : layout.ids) {
    if (id == controlId) key = known;
  }
  // "<role>:<index>:<name>" of a control that stands for one element.
  const std::size_t first = key.find(':');
  const std::size_t second = key.find(':', first + 1);
  if (first == std::string::npos || second == std::string::npos) return;
  const std::string role = key.substr(0, first);
  const std::string name = key.substr(second + 1);
  unsigned index = 0;
  const char* digits = key.data() + first + 1;
  const auto [end, error] = std::from_chars(digits, key.data() + second, index);
  if (error != std::errc() || end != key.data() + second) return;
  const Element* element = ElementNamed(view.card(), name, index);
  if (element == nullptr) return;
  ControlModel control;
  if (role == "master-volume" || role == "wave-volume" || role == "monitor-volume" ||
      role == "through-volume") {
    control = VolumeOf(*element, false, name, role.c_str());
  } else if (role == "capture-volume" || role == "mic-volume" || role == "source-volume") {
    control = VolumeOf(*element, true, name, role.c_str());
  } else if (role == "master-mute" || role == "wave-mute" || role == "monitor-mute" ||
             role == "output-mute" || role == "through-mute") {
    control = MuteOf(*element, name, role.c_str());
  } else if (role == "mic-boost") {
    control = BoostOf(*element, name);
  } else {
    return;
  }
  const Side& side = control.capture ? element->capture : element->playback;
  if (control.role == Role::Mute ? !side.hasSwitch() : !side.hasVolume()) return;
  found.gone = std::move(control);
  found.control = &*found.gone;
  found.channels = ChannelsOf(side);
}

MMRESULT CheckAccess(const Found& found, DWORD channels, DWORD items, std::size_t entries) {
  if (!found.control) return MIXERR_INVALCONTROL;
  return CheckDetails(found.channels, static_cast<DWORD>(ItemCount(*found.control)), channels,
                      items, entries);
}

const Side& SideOf(const ControlModel& control) {
  return control.capture ? control.element->capture : control.element->playback;
}

bool AnyOn(const std::vector<bool>& on) {
  return std::find(on.begin(), on.end(), true) != on.end();
}

// The selected item of a single-choice list; -1 for none.
int SelectedItem(const ControlModel& control) {
  if (control.list == ListKind::Enumerated) return static_cast<int>(control.element->item);
  for (std::size_t i = 0; i < control.members.size(); ++i) {
    if (AnyOn(control.members[i]->capture.on)) return static_cast<int>(i);
  }
  return -1;
}

bool ItemOn(const ControlModel& control, std::size_t item) {
  if (control.list != ListKind::Switches) return static_cast<int>(item) == SelectedItem(control);
  return AnyOn(CaptureSwitchSide(*control.members[item]).on);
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

DWORD DestinationCount(const CardView& view) {
  DWORD count = 0;
  for (const LineModel& line : view.layout().lines) {
    if (!line.source) ++count;
  }
  return count;
}

MMRESULT LineInfo(const CardView& view, DWORD query, MIXERLINE& line) {
  const Layout& layout = view.layout();
  const LineModel* found = nullptr;
  for (const LineModel& model : layout.lines) {
    if (AnswersLineQuery(query, line, model.id, model.destination, model.source)) found = &model;
  }
  if (found == nullptr) return MIXERR_INVALLINE;

  DWORD connections = 0;
  for (const LineModel& model : layout.lines) {
    if (model.source && model.destination == found->destination) ++connections;
  }
  LineRecord record;
  record.destination = found->destination;
  record.source = found->source.value_or(0);
  record.id = found->id;
  record.status = MIXERLINE_LINEF_ACTIVE | (found->source ? MIXERLINE_LINEF_SOURCE : 0);
  record.componentType = found->componentType;
  record.channels = found->channels;
  record.connections = found->source ? 0 : connections;
  record.controls = static_cast<DWORD>(found->controls.size());
  record.shortName = found->name;
  record.name = found->name;
  record.targetType = found->targetType;
  record.targetName = layout.target;
  FillLine(record, line);
  return MMSYSERR_NOERROR;
}

MMRESULT LineControls(const CardView& view, DWORD lineId, std::span<MIXERCONTROL> controls) {
  const Layout& layout = view.layout();
  for (const LineModel& line : layout.lines) {
    if (line.id != lineId) continue;
    if (controls.size() != line.controls.size()) return MMSYSERR_INVALPARAM;
    for (std::size_t i = 0; i < controls.size(); ++i) {
      const ControlModel& model = line.controls[i];
      ControlRecord record;
      record.id = IdOf(layout, model.key);
      record.type = model.type;
      record.flags = model.flags;
      record.items = static_cast<DWORD>(ItemCount(model));
      record.shortName = model.shortName;
      record.name = model.name;
      record.maximum = model.maximum;
      record.steps = model.role == Role::List ? record.items : model.steps;
      FillControl(record, controls[i]);
    }
    return MMSYSERR_NOERROR;
  }
  return MIXERR_INVALLINE;
}

MMRESULT ReadValues(const CardView& view, const MeterLevels& levels, DWORD controlId,
                    DWORD channels, DWORD items, std::span<LONG> values) {
  Found found;
  FindControl(view, controlId, found);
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
      const bool muted = !AnyOn(control.element->playback.on);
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

MMRESULT ReadListText(const CardView& view, DWORD controlId, DWORD channels, DWORD items,
                      std::span<MIXERCONTROLDETAILS_LISTTEXT> texts) {
  Found found;
  FindControl(view, controlId, found);
  if (MMRESULT result = CheckAccess(found, channels, items, texts.size())) return result;
  if (items == 0 || found.line == nullptr) return MMSYSERR_NOTSUPPORTED;  // only lists have texts
  for (DWORD ch = 0; ch < channels; ++ch) {
    for (DWORD item = 0; item < items; ++item) {
      // An item shown like a source line of the same destination carries
      // that line's ID and type, never its place in the list.
      const std::string& name = found.control->items[item];
      const auto source = std::find_if(
          view.layout().lines.begin(), view.layout().lines.end(), [&](const LineModel& line) {
            return line.source && line.destination == found.line->destination && line.name == name;
          });
      const bool known = source != view.layout().lines.end();
      FillListText(name, known ? source->id : 0, known ? source->componentType : 0,
                   texts[ch * items + item]);
    }
  }
  return MMSYSERR_NOERROR;
}

MMRESULT PlanWrite(const CardView& view, DWORD controlId, DWORD channels, DWORD items,
                   std::span<const LONG> values, Change& change) {
  Found found;
  FindControl(view, controlId, found);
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
        // The microphones' own switches first, the recording's own last: a
        // card that refuses the main capture switch still gets its
        // microphone switched on.
        std::optional<ElementChange> recording;
        for (DWORD item = 0; item < items; ++item) {
          if (itemOn(item) == ItemOn(control, item)) continue;
          const Element& member = *control.members[item];
          ElementChange write =
              ChangeOf(member, SwitchOnCaptureSide(member), ElementChange::Kind::Switch);
          write.on.assign(CaptureSwitchSide(member).on.size(), itemOn(item));
          if (&member == control.recordingSwitch) {
            recording = std::move(write);
          } else {
            change.push_back(std::move(write));
          }
        }
        if (recording) change.push_back(std::move(*recording));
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
