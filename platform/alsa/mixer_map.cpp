/*
 * Reads and writes control values against one CardView, without touching the card itself.
 * ReadValues and PlanWrite both start in FindControl, which turns an ID into a ControlModel and
 * checks the call's shape, and then branch on the control's role. Reads take their values from the
 * snapshot's elements or the given meter levels. Writes become ElementChange entries, whose order
 * matters to whoever carries them out.
 */
#include "platform/alsa/mixer_map.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "platform/alsa/card_analysis.h"
#include "platform/alsa/mixer_layout.h"

namespace platform::alsa {
namespace {

// A control found by its ID.
struct Found {
  // Points either into the view's controls or at `gone` below. In the second case a copied or
  // moved Found would still point into the old one, so callers keep it in place and pass it by
  // reference.
  const ControlModel* control = nullptr;
  std::optional<ControlModel> gone;  // a control the layout no longer shows
};

// Both name and index must match exactly, as elements may share a name and differ only by index.
const Element* ElementNamed(const CardState& card, const std::string& name, unsigned index) {
  for (const Element& element : card.elements) {
    if (element.name == name && element.index == index) return &element;
  }
  return nullptr;
}

// The control `controlId` stands for, into `found`, with the shape of the
// call checked. A control the layout no longer shows (another element
// became the master, say) still acts on its element while the element is
// there.
MMRESULT FindControl(const CardView& view, DWORD controlId, DWORD channels, DWORD items,
                     std::size_t entries, Found& found) {
  PlacedControl placed;
  const MMRESULT result =
      FindForDetails(view.layout(), controlId, channels, items, entries, placed);
  // A control that was found settles the matter, even when `result` is an error about channels or
  // items. Only an ID the layout doesn't have goes on to the key table.
  if (placed.control != nullptr) {
    found.control = &view.controls()[placed.control->handle];
    return result;
  }
  std::string key;
  // The table is sorted by key, so finding an ID means walking through it. An ID never given
  // leaves `key` empty and fails the colon test below.
  for (const auto& [known, id] : view.ids()) {
    if (id == controlId) key = known;
  }
  // "<role>:<index>:<name>" of a control that stands for one element.
  const std::size_t first = key.find(':');
  const std::size_t second = key.find(':', first + 1);
  if (first == std::string::npos || second == std::string::npos) return MIXERR_INVALCONTROL;
  const std::string role = key.substr(0, first);
  const std::string name = key.substr(second + 1);
  unsigned index = 0;
  const char* digits = key.data() + first + 1;
  const auto [end, error] = std::from_chars(digits, key.data() + second, index);
  // The index must fill the whole space between the colons. Keys of meters and switch lists have
  // nothing there and end here.
  if (error != std::errc() || end != key.data() + second) return MIXERR_INVALCONTROL;
  const Element* element = ElementNamed(view.card(), name, index);
  if (element == nullptr) return MIXERR_INVALCONTROL;
  ControlModel control;
  // These role names must match those LayoutOf passes to the builders; a new role missing here
  // stops working once its control leaves the layout. A selector's key parses, but matches no
  // branch and is refused.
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
    return MIXERR_INVALCONTROL;
  }
  const Side& side = control.capture ? element->capture : element->playback;
  // The element may still exist but have lost the volume or switch this control needs, so the side
  // is checked again.
  if (control.role == Role::Mute ? !side.hasSwitch() : !side.hasVolume()) {
    return MIXERR_INVALCONTROL;
  }
  // Moved into `found` before its address is taken, since the local `control` ends with this call.
  // The items are given as 0 below because no list gets this far.
  found.gone = std::move(control);
  found.control = &*found.gone;
  return CheckDetails(ChannelsOf(side), 0, channels, items, entries);
}

// Needs a control with an element, so it is not for meters or switch lists.
const Side& SideOf(const ControlModel& control) {
  return control.capture ? control.element->capture : control.element->playback;
}

// One channel that is on counts as on; no channels at all count as off.
bool AnyOn(const std::vector<bool>& on) {
  return std::find(on.begin(), on.end(), true) != on.end();
}

// The selected item of a single-choice list, if any.
std::optional<DWORD> SelectedItem(const ControlModel& control) {
  if (control.list == ListKind::Enumerated) return control.element->item;
  for (DWORD i = 0; i < control.members.size(); ++i) {
    if (AnyOn(control.members[i]->capture.on)) return i;
  }
  return std::nullopt;
}

bool ItemOn(const ControlModel& control, std::size_t item) {
  // An empty selection equals no item, so a list with nothing selected reads as all off.
  if (control.list != ListKind::Switches) return item == SelectedItem(control);
  return AnyOn(CaptureSwitchSide(*control.members[item]).on);
}

// Copies the name and index instead of keeping a pointer, so a change stays valid after its view
// is gone. The caller fills in the values that fit `kind`.
ElementChange ChangeOf(const Element& element, bool capture, ElementChange::Kind kind) {
  ElementChange change;
  change.kind = kind;
  change.name = element.name;
  change.index = element.index;
  change.capture = capture;
  return change;
}

}  // namespace

MMRESULT ReadValues(const CardView& view, const MeterLevels& levels, DWORD controlId,
                    DWORD channels, DWORD items, std::span<LONG> values) {
  Found found;
  // Success is zero, so the branch is taken only for an error, which leaves `values` untouched.
  if (MMRESULT result = FindControl(view, controlId, channels, items, values.size(), found)) {
    return result;
  }
  const ControlModel& control = *found.control;
  switch (control.role) {
    case Role::Volume:
      ReadVolume(SideOf(control).volume, values);
      return MMSYSERR_NOERROR;
    case Role::Boost: {
      const std::vector<LONG>& volume = SideOf(control).volume;
      // A boost shows a single value, that of its highest channel: channels at 20000 and 30000
      // read as 30000.
      std::fill(values.begin(), values.end(), *std::max_element(volume.begin(), volume.end()));
      return MMSYSERR_NOERROR;
    }
    case Role::Mute: {
      // Muted only when every channel is off; with the left on and the right off this reads 0.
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
    case Role::List: {
      std::vector<bool> on;
      for (DWORD item = 0; item < items; ++item) on.push_back(ItemOn(control, item));
      ReadList(on, channels, values);
      return MMSYSERR_NOERROR;
    }
  }
  return MIXERR_INVALCONTROL;
}

// Works out what to write without doing it. An unknown ID or wrong shape returns before `change`
// is cleared; after that, success with an empty `change` means there is nothing to write.
MMRESULT PlanWrite(const CardView& view, DWORD controlId, DWORD channels, DWORD items,
                   std::span<const LONG> values, Change& change) {
  Found found;
  if (MMRESULT result = FindControl(view, controlId, channels, items, values.size(), found)) {
    return result;
  }
  const ControlModel& control = *found.control;
  change.clear();
  const bool anyOn = std::any_of(values.begin(), values.end(), [](LONG v) { return v != 0; });
  switch (control.role) {
    case Role::Volume:
    case Role::Boost: {
      // Checked before anything is added, so a refused volume leaves `change` empty.
      if (MMRESULT result = CheckVolume(values)) return result;
      const std::vector<LONG>& now = SideOf(control).volume;
      ElementChange write =
          ChangeOf(*control.element, control.capture, ElementChange::Kind::Volume);
      // A boost is one fader over every channel.
      write.volume = control.role == Role::Boost ? std::vector<LONG>(now.size(), values[0])
                                                 : WrittenVolume(now, values);
      change.push_back(std::move(write));
      return MMSYSERR_NOERROR;
    }
    case Role::Mute: {
      ElementChange write = ChangeOf(*control.element, false, ElementChange::Kind::Switch);
      // The switch is the inverse of the mute and is written alike to each channel: the values 0
      // and 1 contain a nonzero one, so all channels go off.
      write.on.assign(control.element->playback.on.size(), !anyOn);
      change.push_back(std::move(write));
      return MMSYSERR_NOERROR;
    }
    case Role::Meter:
      return MMSYSERR_NOTSUPPORTED;  // meters are read-only
    case Role::List: {
      const std::vector<bool> written = WrittenItems(values, channels, items);
      if (control.list == ListKind::Switches) {
        // The microphones' own switches first, the recording's own last: a
        // card that refuses the main capture switch still gets its
        // microphone switched on.
        std::optional<ElementChange> recording;
        for (DWORD item = 0; item < items; ++item) {
          // Items already in the wanted state are skipped. With Mic off, Line on and the
          // recording's own switch off, a write of all on yields Mic first, then the recording's
          // switch.
          if (written[item] == ItemOn(control, item)) continue;
          const Element& member = *control.members[item];
          // The side recorded in the change and the side the channel count comes from must agree,
          // as a microphone's switch may sit on either.
          ElementChange write =
              ChangeOf(member, SwitchOnCaptureSide(member), ElementChange::Kind::Switch);
          write.on.assign(CaptureSwitchSide(member).on.size(), written[item]);
          if (&member == control.recordingSwitch) {
            recording = std::move(write);
          } else {
            change.push_back(std::move(write));
          }
        }
        if (recording) change.push_back(std::move(*recording));
        return MMSYSERR_NOERROR;
      }
      // A single choice: the item switched on by this write wins.
      const std::optional<DWORD> chosen = ChosenItem(written, SelectedItem(control));
      // No choice is not an error: the call succeeds with an empty change.
      if (!chosen) return MMSYSERR_NOERROR;
      if (control.list == ListKind::Enumerated) {
        ElementChange write = ChangeOf(*control.element, true, ElementChange::Kind::Item);
        write.item = *chosen;
        change.push_back(std::move(write));
      } else {
        // Only the chosen member is written, and on all its channels. No entry switches the others
        // off, because these are switches of which one can be on.
        const Element& member = *control.members[*chosen];
        ElementChange write = ChangeOf(member, true, ElementChange::Kind::Switch);
        write.on.assign(member.capture.on.size(), true);
        change.push_back(std::move(write));
      }
      return MMSYSERR_NOERROR;
    }
  }
  return MIXERR_INVALCONTROL;
}

}  // namespace platform::alsa
