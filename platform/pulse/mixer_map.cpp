/*
 * Turns a snapshot of the sound server into mixer lines and controls, answers value reads from it
 * and translates value writes into a Change, all without contacting the server. LayoutOf builds
 * the lines from the kControls table and stores each Control as the handle of its layout control;
 * ReadValues and PlanWrite find a control through FindForDetails and cast that handle back to pick
 * their case. The recording choices have to be worked out before the layout, which shows their
 * texts, and a list write later uses an item's index to find the port or source behind it. Apply
 * carries a Change over into a snapshot. Nothing here changes state between calls, so results
 * depend on the arguments alone.
 */
#include "platform/pulse/mixer_map.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace platform::pulse {
namespace {

// MIXERLINE Target.dwType of lines that lead to a wave device.
constexpr DWORD kTargetWaveOut = 1;
constexpr DWORD kTargetWaveIn = 2;

// The fixed part of a control, the same on every server. What varies with the server, the items of
// the recording list, is added in LayoutOf.
struct ControlModel {
  Control id;
  DWORD type;
  DWORD flags;
  const char* shortName;
  const char* name;
  LONG minimum;
  LONG maximum;
  DWORD steps;
};

// Marks a control that takes one value for all channels of its line. The volume controls leave it
// out because their channels can be set one by one.
constexpr DWORD kUniform = MIXERCONTROL_CONTROLF_UNIFORM;

// Every Control needs a row here: ControlOf dereferences the result of FindModel without a check,
// so a Control added to the enum but not to this table would crash as soon as a layout uses it.
constexpr ControlModel kControls[] = {
    {Control::SpeakersVolume, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, "Volume", "Speakers Volume", 0,
     kVolumeMaximum, 65535},
    {Control::SpeakersMute, MIXERCONTROL_CONTROLTYPE_MUTE, kUniform, "Mute", "Speakers Mute", 0, 1,
     0},
    {Control::SpeakersMeter, MIXERCONTROL_CONTROLTYPE_PEAKMETER, kUniform, "Peak", "Speakers Peak",
     kMeterMinimum, kMeterMaximum, 0},
    {Control::PlaybackVolume, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, "Wave Volume", "Wave Volume", 0,
     kVolumeMaximum, 65535},
    {Control::PlaybackMute, MIXERCONTROL_CONTROLTYPE_MUTE, kUniform, "Wave Mute", "Wave Mute", 0, 1,
     0},
    {Control::PlaybackMeter, MIXERCONTROL_CONTROLTYPE_PEAKMETER, kUniform, "Wave Peak", "Wave Peak",
     kMeterMinimum, kMeterMaximum, 0},
    {Control::RecordingMeter, MIXERCONTROL_CONTROLTYPE_PEAKMETER, kUniform, "Rec Peak",
     "Recording Peak", kMeterMinimum, kMeterMaximum, 0},
    {Control::RecordingSelect, MIXERCONTROL_CONTROLTYPE_MUX,
     kUniform | MIXERCONTROL_CONTROLF_MULTIPLE, "Rec Source", "Recording Source", 0, 1, 0},
    {Control::MicrophoneVolume, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, "Mic Volume",
     "Microphone Volume", 0, kVolumeMaximum, 65535},
};

// Takes a raw id because callers of the mixer interface may pass any number; an id without a row
// gives nullptr, which IsMeter relies on.
const ControlModel* FindModel(DWORD controlId) {
  for (const ControlModel& model : kControls) {
    if (static_cast<DWORD>(model.id) == controlId) return &model;
  }
  return nullptr;
}

std::string NameOf(const Device& device) {
  return device.description.empty() ? device.name : device.description;
}

// A device that reports no volume still counts as one channel, which matches VolumeOf giving a
// single zero for it.
DWORD ChannelsOf(const Device& device) {
  return std::max<DWORD>(1, static_cast<DWORD>(device.volume.size()));
}

// A control of the layout, its handle the Control it is.
LayoutControl ControlOf(Control control) {
  const ControlModel& model = *FindModel(static_cast<DWORD>(control));
  LayoutControl laid;
  laid.record.id = static_cast<DWORD>(model.id);
  laid.record.type = model.type;
  laid.record.flags = model.flags;
  laid.record.shortName = model.shortName;
  laid.record.name = model.name;
  laid.record.minimum = model.minimum;
  laid.record.maximum = model.maximum;
  laid.record.steps = model.steps;
  // ReadValues and PlanWrite cast this handle back to Control for their switch, so it has to stay
  // the enum's value and not become, say, an index into kControls.
  laid.handle = static_cast<std::size_t>(control);
  return laid;
}

LayoutLine LineOf(DWORD id, bool source, DWORD componentType, DWORD channels, std::string name,
                  DWORD targetType, const std::string& targetName,
                  std::initializer_list<Control> controls) {
  LayoutLine line;
  line.record.id = id;
  line.record.status = MIXERLINE_LINEF_ACTIVE | (source ? MIXERLINE_LINEF_SOURCE : 0);
  line.record.componentType = componentType;
  line.record.channels = channels;
  // The copy has to come before the next line, which moves `name` away and leaves nothing
  // dependable to copy from.
  line.record.shortName = name;
  line.record.name = std::move(name);
  line.record.targetType = targetType;
  line.record.targetName = targetName;
  for (Control control : controls) line.controls.push_back(ControlOf(control));
  return line;
}

// The speakers with the program's playback, and the recording with the
// microphone, where the server has a default sink and a source that can
// record.
std::vector<LayoutLine> LayoutOf(const Snapshot& snapshot, const RecordingChoices& choices) {
  std::vector<LayoutLine> destinations;
  // Without a default sink neither the speakers nor the wave line exists. Code that reaches a
  // speakers control through the layout may therefore dereference snapshot.sink; the same holds
  // for snapshot.source and the recording controls.
  if (snapshot.sink) {
    const Device& sink = *snapshot.sink;
    LayoutLine speakers =
        LineOf(kSpeakersLineId, false, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, ChannelsOf(sink),
               NameOf(sink), kTargetWaveOut, NameOf(sink),
               {Control::SpeakersVolume, Control::SpeakersMute, Control::SpeakersMeter});
    // The wave line is laid with one channel whatever the sink has, since the playback volume is
    // kept as a single value.
    speakers.sources.push_back(LineOf(
        kPlaybackLineId, true, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 1, "Wave", kTargetWaveOut,
        NameOf(sink), {Control::PlaybackVolume, Control::PlaybackMute, Control::PlaybackMeter}));
    destinations.push_back(std::move(speakers));
  }
  if (snapshot.source) {
    const Device& source = *snapshot.source;
    LayoutLine recording =
        LineOf(kWaveInLineId, false, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, ChannelsOf(source),
               NameOf(source), kTargetWaveIn, NameOf(source), {Control::RecordingMeter});
    // An empty choice list gets no list control at all, so a lookup of RecordingSelect then fails
    // instead of finding a list without items.
    if (!choices.items.empty()) {
      LayoutControl list = ControlOf(Control::RecordingSelect);
      // The items go in the order of choices.items. That order ties a list value to its entry in
      // choices.targets, so sorting or filtering here alone would make a write choose the wrong
      // port.
      for (const std::string& item : choices.items) list.items.push_back({item});
      recording.controls.push_back(std::move(list));
    }
    // The line is named after the active port when that port has a description, and otherwise
    // after the device. This is the plain description, not the text MicrophoneItem makes for the
    // list.
    std::string microphone = NameOf(source);
    for (const Port& port : source.ports) {
      if (port.name == source.activePort && !port.description.empty())
        microphone = port.description;
    }
    recording.sources.push_back(
        LineOf(kMicrophoneLineId, true, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, ChannelsOf(source),
               std::move(microphone), kTargetWaveIn, NameOf(source), {Control::MicrophoneVolume}));
    destinations.push_back(std::move(recording));
  }
  return destinations;
}

// Returns a reference into the snapshot, or to a static vector holding one zero when the device is
// missing or reports no channels. The result is thus never empty, and it is valid only as long as
// the snapshot lives.
const std::vector<std::uint32_t>& VolumeOf(const Snapshot& snapshot, Control control) {
  static const std::vector<std::uint32_t> kSilent{0};
  const std::vector<std::uint32_t>* volume = nullptr;
  if (control == Control::SpeakersVolume && snapshot.sink) volume = &snapshot.sink->volume;
  if (control == Control::MicrophoneVolume && snapshot.source) volume = &snapshot.source->volume;
  return volume == nullptr || volume->empty() ? kSilent : *volume;
}

// --- The microphone that is there, and the names that say so.

bool OneJack(const Port& a, const Port& b) {
  // Ports without a group must not match each other: two empty group names say nothing about
  // sharing a jack.
  return !a.availabilityGroup.empty() && a.availabilityGroup == b.availabilityGroup;
}

// The port of highest priority among those `take` accepts, nullptr for none.
template <typename Take>
const Port* FirstByPriority(const Device& source, Take take) {
  const Port* best = nullptr;
  for (const Port& port : source.ports) {
    // The strict comparison lets the first of several ports with equal priority win, so the choice
    // follows the order of source.ports.
    if (take(port) && (best == nullptr || port.priority > best->priority)) best = &port;
  }
  return best;
}

// The port the voice preparation ends on: one that reads available
// (something is plugged in there) first, by priority, but where the port
// the server chose belongs to the same jack (a combo jack's headset and
// headphone-microphone modes), the person's choice stands; else the port
// the server chose, or the next by priority if that one reads not
// available. nullptr when every port reads not available.
const Port* PresentPort(const Device& source) {
  const Port* active = nullptr;
  for (const Port& port : source.ports) {
    if (port.name == source.activePort) active = &port;
  }
  // Only a clear No rules the active port out. A port whose state is not known still counts as
  // able to record, since many jacks cannot report it.
  const bool activeMayRecord = active != nullptr && active->availability != Availability::No;
  const Port* plugged = FirstByPriority(
      source, [](const Port& port) { return port.availability == Availability::Yes; });
  // Say a headset port of priority 80 reads Yes and the active port has priority 70 and does not
  // read No. If both share a non-empty group, the active port is returned; with different or empty
  // groups the headset port is.
  if (plugged != nullptr) return activeMayRecord && OneJack(*active, *plugged) ? active : plugged;
  if (activeMayRecord) return active;
  return FirstByPriority(source,
                         [](const Port& port) { return port.availability != Availability::No; });
}

// Strips spaces only, not tabs or other white space. Text made up of nothing but spaces becomes
// empty.
std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

constexpr std::string_view kMicrophone = "Microphone";

// The item of the microphone that is there: the server's name when it
// begins with "Microphone", else "Microphone" and what the rest of the name
// says of it ("Headset Microphone" is "Microphone (Headset)", "Line In" is
// "Microphone (Line In)").
std::string MicrophoneItem(const std::string& shown) {
  const std::string text = Trimmed(shown);
  if (text.compare(0, kMicrophone.size(), kMicrophone) == 0) return text;
  std::string rest;
  bool dropped = false;
  std::size_t at = 0;
  // Splits at spaces and drops the first word that is exactly "Microphone" or "Mic"; the rest is
  // joined with single spaces. "Front  Mic" yields "Front", an empty word that is skipped, and
  // "Mic", which is dropped, giving "Microphone (Front)". A second "Mic" would be kept.
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, end - at);
    // After the last word `end` is text.size(), so `at` passes the size and ends the loop.
    at = end + 1;
    if (word.empty()) continue;
    if (!dropped && (word == kMicrophone || word == "Mic")) {
      dropped = true;
      continue;
    }
    if (!rest.empty()) rest += ' ';
    rest += word;
  }
  // Nothing is left when the name was empty or just "Mic"; the bare word then avoids an empty pair
  // of brackets.
  return rest.empty() ? std::string(kMicrophone) : std::string(kMicrophone) + " (" + rest + ")";
}

// Any other item: a name that begins with "Microphone" (a combo jack's
// headphone-microphone mode is just "Microphone") begins with "Mic"
// instead, so that only the microphone that is there begins with
// "Microphone".
std::string PlainItem(const std::string& shown) {
  const std::string text = Trimmed(shown);
  // A name without the prefix is returned as it came, spaces included. One with it is cut after
  // trimming: "Microphone Boost" becomes "Mic Boost". Trimming before the test also catches a name
  // with spaces in front of "Microphone".
  if (text.compare(0, kMicrophone.size(), kMicrophone) != 0) return shown;
  return "Mic" + text.substr(kMicrophone.size());
}

}  // namespace

// Out-of-range values are clamped first, so a negative one becomes 0 instead of a huge unsigned
// number. Adding half the divisor rounds to the nearest step: 0 stays 0 and 65535 gives exactly
// kNormVolume.
std::uint32_t ToServerVolume(LONG value) {
  const auto v = static_cast<std::uint64_t>(std::clamp<LONG>(value, 0, kVolumeMaximum));
  return static_cast<std::uint32_t>((v * kNormVolume + kVolumeMaximum / 2) / kVolumeMaximum);
}

// The product is formed in 64 bits because a 32-bit volume times 65535 can overflow 32. Twice
// kNormVolume works out as 131070 and is cut to 65535, so a boosted volume cannot be recovered
// from the result.
LONG FromServerVolume(std::uint32_t volume) {
  const std::uint64_t v = (std::uint64_t{volume} * kVolumeMaximum + kNormVolume / 2) / kNormVolume;
  return static_cast<LONG>(std::min<std::uint64_t>(v, kVolumeMaximum));
}

// Both ends are settled before the multiplication, so lround sees only peaks strictly between 0
// and 1. Silence reads 0, not kMeterMinimum.
LONG MeterValue(float peak) {
  if (!(peak > 0.0f)) return 0;  // also NaN
  if (peak >= 1.0f) return kMeterMaximum;
  return static_cast<LONG>(std::lround(peak * kMeterMaximum));
}

// The three lists of facts stay in step: items[i] is the text for targets[i], and selected and
// present are indexes into both. Either index is -1 when nothing matches, and everything is empty
// without a source.
RecordingChoices RecordingChoicesOf(const Snapshot& snapshot) {
  RecordingChoices choices;
  if (!snapshot.source) return choices;
  const Device& source = *snapshot.source;
  if (!source.ports.empty()) {
    choices.byPort = true;
    const Port* present = PresentPort(source);
    for (const Port& port : source.ports) {
      // The active port stays in the list even when it reads No, so that `selected` can still
      // point at what the server uses now.
      const bool active = port.name == source.activePort;
      // Choosing a port with nothing plugged in would silence the recording.
      if (port.availability == Availability::No && !active) continue;
      const int item = static_cast<int>(choices.items.size());
      if (active) choices.selected = item;
      // Compares addresses, which works because PresentPort returns a pointer into this same
      // source.ports. It does not return a port that reads No, so the present port is not lost to
      // the skip above; when all ports read No, `present` stays -1.
      if (&port == present) choices.present = item;
      const std::string& shown = port.description.empty() ? port.name : port.description;
      choices.items.push_back(&port == present ? MicrophoneItem(shown) : PlainItem(shown));
      choices.targets.push_back(port.name);
    }
    return choices;
  }
  // A source without ports offers the inputs instead. Here the chosen item and the present
  // microphone are the same one, the default source.
  for (const Device& input : snapshot.inputs) {
    const bool present = input.name == source.name;
    const int item = static_cast<int>(choices.items.size());
    if (present) choices.selected = choices.present = item;
    choices.items.push_back(present ? MicrophoneItem(NameOf(input)) : PlainItem(NameOf(input)));
    choices.targets.push_back(input.name);
  }
  return choices;
}

// Members are initialised in the order the class declares them, and layout_ reads choices_, which
// reads snapshot_; reordering the declarations would use a member before it exists. `snapshot`
// must not be null.
ServerView::ServerView(std::shared_ptr<const Snapshot> snapshot)
    : snapshot_(std::move(snapshot)),
      choices_(RecordingChoicesOf(*snapshot_)),
      layout_(LayoutOf(*snapshot_, choices_)) {}

bool IsMeter(DWORD controlId) {
  const ControlModel* model = FindModel(controlId);
  return model != nullptr && model->type == MIXERCONTROL_CONTROLTYPE_PEAKMETER;
}

MMRESULT ReadValues(const ServerView& view, const MeterLevels& levels, DWORD controlId,
                    DWORD channels, DWORD items, std::span<LONG> values) {
  // A meter whose device is gone for a moment (the server is switching its
  // default to another one) reads silence rather than failing: the next
  // read follows the new device.
  if (IsMeter(controlId) && view.layout().control(controlId).control == nullptr && channels == 1 &&
      items == 0 && values.size() == 1) {
    values[0] = 0;
    return MMSYSERR_NOERROR;
  }
  PlacedControl found;
  if (MMRESULT result =
          FindForDetails(view.layout(), controlId, channels, items, values.size(), found)) {
    return result;
  }
  const Snapshot& snapshot = view.snapshot();
  const auto control = static_cast<Control>(found.control->handle);
  switch (control) {
    case Control::SpeakersVolume:
    case Control::MicrophoneVolume: {
      std::vector<LONG> volume;
      for (std::uint32_t channel : VolumeOf(snapshot, control)) {
        volume.push_back(FromServerVolume(channel));
      }
      ReadVolume(volume, values);
      return MMSYSERR_NOERROR;
    }
    case Control::PlaybackVolume:
      std::fill(values.begin(), values.end(), FromServerVolume(snapshot.playback.volume));
      return MMSYSERR_NOERROR;
    case Control::SpeakersMute:
      // The sink is dereferenced unchecked: this case is reached only if the control was found in
      // the layout, and LayoutOf places it only when there is a sink.
      std::fill(values.begin(), values.end(), snapshot.sink->mute ? 1 : 0);
      return MMSYSERR_NOERROR;
    case Control::PlaybackMute:
      std::fill(values.begin(), values.end(), snapshot.playback.mute ? 1 : 0);
      return MMSYSERR_NOERROR;
    case Control::SpeakersMeter:
      std::fill(values.begin(), values.end(), levels.speakers);
      return MMSYSERR_NOERROR;
    case Control::PlaybackMeter:
      std::fill(values.begin(), values.end(), levels.playback);
      return MMSYSERR_NOERROR;
    case Control::RecordingMeter:
      std::fill(values.begin(), values.end(), levels.recording);
      return MMSYSERR_NOERROR;
    case Control::RecordingSelect: {
      std::vector<bool> on(items, false);
      // At most one entry is switched on, and none while `selected` is -1. The index relies on
      // FindForDetails having matched `items` to the list.
      if (view.choices().selected >= 0) on[view.choices().selected] = true;
      ReadList(on, channels, values);
      return MMSYSERR_NOERROR;
    }
  }
  return MIXERR_INVALCONTROL;
}

// Fills `change` without carrying it out. If the control is not found `change` is left untouched;
// if a later step fails it has already been reset and stays at Kind::None, so the result code has
// to be checked before `change` is used.
MMRESULT PlanWrite(const ServerView& view, DWORD controlId, DWORD channels, DWORD items,
                   std::span<const LONG> values, Change& change) {
  PlacedControl found;
  if (MMRESULT result =
          FindForDetails(view.layout(), controlId, channels, items, values.size(), found)) {
    return result;
  }
  const Snapshot& snapshot = view.snapshot();
  change = Change{};
  const auto control = static_cast<Control>(found.control->handle);
  // For the mutes any non-zero value means on, so with several values a single one is enough to
  // mute.
  const bool anyOn = std::any_of(values.begin(), values.end(), [](LONG v) { return v != 0; });
  switch (control) {
    case Control::SpeakersVolume:
    case Control::MicrophoneVolume:
    case Control::PlaybackVolume: {
      if (MMRESULT result = CheckVolume(values)) return result;
      if (control == Control::PlaybackVolume) {
        change.kind = Change::Kind::PlaybackVolume;
        change.volume = {ToServerVolume(values[0])};
        return MMSYSERR_NOERROR;
      }
      const bool sink = control == Control::SpeakersVolume;
      change.kind = sink ? Change::Kind::SinkVolume : Change::Kind::SourceVolume;
      change.device = sink ? snapshot.sink->name : snapshot.source->name;
      // On the server's scale, which holds up to PA_VOLUME_MAX (2^31 - 1).
      const std::vector<std::uint32_t>& server = VolumeOf(snapshot, control);
      // Both sides stay on the server's scale. Taking the present volume through FromServerVolume
      // would cut a channel above 100 % to the maximum even if the write did not touch it.
      const std::vector<LONG> now(server.begin(), server.end());
      std::vector<LONG> wanted;
      for (LONG value : values) wanted.push_back(static_cast<LONG>(ToServerVolume(value)));
      for (LONG channel : WrittenVolume(now, wanted)) {
        change.volume.push_back(static_cast<std::uint32_t>(channel));
      }
      return MMSYSERR_NOERROR;
    }
    case Control::SpeakersMute:
      change.kind = Change::Kind::SinkMute;
      change.device = snapshot.sink->name;
      change.mute = anyOn;
      return MMSYSERR_NOERROR;
    case Control::PlaybackMute:
      change.kind = Change::Kind::PlaybackMute;
      change.mute = anyOn;
      return MMSYSERR_NOERROR;
    case Control::SpeakersMeter:
    case Control::PlaybackMeter:
    case Control::RecordingMeter:
      return MMSYSERR_NOTSUPPORTED;  // meters are read-only
    case Control::RecordingSelect: {
      // A list allows one choice: the item switched on by this write wins.
      const RecordingChoices& choices = view.choices();
      const std::vector<bool> written = WrittenItems(values, channels, items);
      std::optional<DWORD> selected;
      if (choices.selected >= 0) selected = static_cast<DWORD>(choices.selected);
      const std::optional<DWORD> chosen = ChosenItem(written, selected);
      // The same index means a port name or a source name depending on byPort. Choosing a port
      // keeps the device and changes its port; choosing an input replaces the default source.
      if (chosen && choices.byPort) {
        change.kind = Change::Kind::SourcePort;
        change.device = snapshot.source->name;
        change.port = choices.targets[*chosen];
      } else if (chosen) {
        change.kind = Change::Kind::DefaultSource;
        change.device = choices.targets[*chosen];
      }
      // Choosing the microphone (or keeping it chosen) also unmutes it, as a
      // card's capture switch is turned on: a muted source records silence.
      const std::optional<DWORD> kept = chosen ? chosen : selected;
      if (kept && static_cast<int>(*kept) == choices.present && written[*kept] &&
          snapshot.source->mute) {
        change.unmute = snapshot.source->name;
      }
      return MMSYSERR_NOERROR;
    }
  }
  return MIXERR_INVALCONTROL;
}

// Works on names, so a change planned for a device that is no longer the default leaves the
// current sink or source alone.
void Apply(const Change& change, Snapshot& snapshot) {
  auto sameDevice = [&](const std::optional<Device>& device) {
    return device && device->name == change.device;
  };
  // Done before the switch because its cases return, Kind::None included. The inputs are updated
  // too, so that a DefaultSource change copies an entry that is already unmuted.
  if (!change.unmute.empty()) {
    if (snapshot.source && snapshot.source->name == change.unmute) snapshot.source->mute = false;
    for (Device& input : snapshot.inputs) {
      if (input.name == change.unmute) input.mute = false;
    }
  }
  switch (change.kind) {
    case Change::Kind::None:
      return;
    case Change::Kind::SinkVolume:
      if (sameDevice(snapshot.sink)) snapshot.sink->volume = change.volume;
      return;
    case Change::Kind::SinkMute:
      if (sameDevice(snapshot.sink)) snapshot.sink->mute = change.mute;
      return;
    case Change::Kind::SourceVolume:
      if (sameDevice(snapshot.source)) snapshot.source->volume = change.volume;
      // The default source may also appear among the inputs as a separate copy; both are updated
      // so that they do not disagree.
      for (Device& input : snapshot.inputs) {
        if (input.name == change.device) input.volume = change.volume;
      }
      return;
    case Change::Kind::PlaybackVolume:
      // PlanWrite puts exactly one value here; at() throws on an empty volume instead of reading
      // past its end.
      snapshot.playback.volume = change.volume.at(0);
      snapshot.playback.volumeKnown = true;
      return;
    case Change::Kind::PlaybackMute:
      snapshot.playback.mute = change.mute;
      snapshot.playback.muteKnown = true;
      return;
    case Change::Kind::SourcePort:
      if (sameDevice(snapshot.source)) snapshot.source->activePort = change.port;
      return;
    case Change::Kind::DefaultSource:
      // Copies the whole input, ports and volume included, into the default source. A name not
      // found among the inputs leaves the source as it was.
      for (const Device& input : snapshot.inputs) {
        if (input.name == change.device) snapshot.source = input;
      }
      return;
  }
}

}  // namespace platform::pulse
