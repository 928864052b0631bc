#include "platform/pulse/mixer_map.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "platform/line_query.h"
#include "platform/pulse/text_fields.h"

namespace platform::pulse {
namespace {

// MIXERLINE Target.dwType of lines that lead to a wave device.
constexpr DWORD kTargetWaveOut = 1;
constexpr DWORD kTargetWaveIn = 2;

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

constexpr DWORD kUniform = MIXERCONTROL_CONTROLF_UNIFORM;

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

const ControlModel* FindModel(DWORD controlId) {
  for (const ControlModel& model : kControls) {
    if (static_cast<DWORD>(model.id) == controlId) return &model;
  }
  return nullptr;
}

struct LineModel {
  DWORD id;
  DWORD destination;
  std::optional<DWORD> source;
  DWORD componentType;
  DWORD channels;
  std::string name;
  DWORD targetType;
  std::string targetName;
  std::vector<Control> controls;
};

std::string NameOf(const Device& device) {
  return device.description.empty() ? device.name : device.description;
}

DWORD ChannelsOf(const Device& device) {
  return std::max<DWORD>(1, static_cast<DWORD>(device.volume.size()));
}

std::vector<LineModel> Lines(const Snapshot& snapshot) {
  std::vector<LineModel> lines;
  DWORD destination = 0;
  if (snapshot.sink) {
    const Device& sink = *snapshot.sink;
    lines.push_back({kSpeakersLineId,
                     destination,
                     std::nullopt,
                     MIXERLINE_COMPONENTTYPE_DST_SPEAKERS,
                     ChannelsOf(sink),
                     NameOf(sink),
                     kTargetWaveOut,
                     NameOf(sink),
                     {Control::SpeakersVolume, Control::SpeakersMute, Control::SpeakersMeter}});
    lines.push_back({kPlaybackLineId,
                     destination,
                     0,
                     MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT,
                     1,
                     "Wave",
                     kTargetWaveOut,
                     NameOf(sink),
                     {Control::PlaybackVolume, Control::PlaybackMute, Control::PlaybackMeter}});
    ++destination;
  }
  if (snapshot.source) {
    const Device& source = *snapshot.source;
    std::vector<Control> controls{Control::RecordingMeter};
    if (!RecordingChoicesOf(snapshot).items.empty()) controls.push_back(Control::RecordingSelect);
    lines.push_back({kWaveInLineId, destination, std::nullopt, MIXERLINE_COMPONENTTYPE_DST_WAVEIN,
                     ChannelsOf(source), NameOf(source), kTargetWaveIn, NameOf(source),
                     std::move(controls)});
    std::string microphone = NameOf(source);
    for (const Port& port : source.ports) {
      if (port.name == source.activePort && !port.description.empty())
        microphone = port.description;
    }
    lines.push_back({kMicrophoneLineId,
                     destination,
                     0,
                     MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE,
                     ChannelsOf(source),
                     std::move(microphone),
                     kTargetWaveIn,
                     NameOf(source),
                     {Control::MicrophoneVolume}});
  }
  return lines;
}

// The line that owns a control, when the control exists on this server now.
std::optional<LineModel> OwnerOf(const Snapshot& snapshot, DWORD controlId) {
  for (LineModel& line : Lines(snapshot)) {
    for (Control control : line.controls) {
      if (static_cast<DWORD>(control) == controlId) return std::move(line);
    }
  }
  return std::nullopt;
}

DWORD ItemsOf(const Snapshot& snapshot, Control control) {
  if (control != Control::RecordingSelect) return 0;
  return static_cast<DWORD>(RecordingChoicesOf(snapshot).items.size());
}

// Checks the shape of a value access; on success `line` owns the control.
MMRESULT CheckAccess(const Snapshot& snapshot, DWORD controlId, DWORD channels, DWORD items,
                     std::size_t entries, std::optional<LineModel>& line) {
  line = OwnerOf(snapshot, controlId);
  if (!line) return MIXERR_INVALCONTROL;
  if (channels != 1 && channels != line->channels) return MMSYSERR_INVALPARAM;
  if (items != ItemsOf(snapshot, static_cast<Control>(controlId))) return MMSYSERR_INVALPARAM;
  if (entries != static_cast<std::size_t>(channels) * std::max<DWORD>(items, 1)) {
    return MMSYSERR_INVALPARAM;
  }
  return MMSYSERR_NOERROR;
}

const std::vector<std::uint32_t>& VolumeOf(const Snapshot& snapshot, Control control) {
  static const std::vector<std::uint32_t> kSilent{0};
  const std::vector<std::uint32_t>* volume = nullptr;
  if (control == Control::SpeakersVolume && snapshot.sink) volume = &snapshot.sink->volume;
  if (control == Control::MicrophoneVolume && snapshot.source) volume = &snapshot.source->volume;
  return volume == nullptr || volume->empty() ? kSilent : *volume;
}

// Sets the loudest channel to `loudest`, keeping the balance between channels.
std::vector<std::uint32_t> Scaled(std::vector<std::uint32_t> volume, std::uint32_t loudest) {
  const std::uint32_t now = volume.empty() ? 0 : *std::max_element(volume.begin(), volume.end());
  for (std::uint32_t& channel : volume) {
    channel = now == 0
                  ? loudest
                  : static_cast<std::uint32_t>((std::uint64_t{channel} * loudest + now / 2) / now);
  }
  return volume;
}

// --- The microphone that is there, and the names that say so.

bool OneJack(const Port& a, const Port& b) {
  return !a.availabilityGroup.empty() && a.availabilityGroup == b.availabilityGroup;
}

// The port of highest priority among those `take` accepts, nullptr for none.
template <typename Take>
const Port* FirstByPriority(const Device& source, Take take) {
  const Port* best = nullptr;
  for (const Port& port : source.ports) {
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
  const bool activeMayRecord = active != nullptr && active->availability != Availability::No;
  const Port* plugged = FirstByPriority(
      source, [](const Port& port) { return port.availability == Availability::Yes; });
  if (plugged != nullptr) return activeMayRecord && OneJack(*active, *plugged) ? active : plugged;
  if (activeMayRecord) return active;
  return FirstByPriority(source,
                         [](const Port& port) { return port.availability != Availability::No; });
}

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
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    if (!dropped && (word == kMicrophone || word == "Mic")) {
      dropped = true;
      continue;
    }
    if (!rest.empty()) rest += ' ';
    rest += word;
  }
  return rest.empty() ? std::string(kMicrophone) : std::string(kMicrophone) + " (" + rest + ")";
}

// Any other item: a name that begins with "Microphone" (a combo jack's
// headphone-microphone mode is just "Microphone") begins with "Mic"
// instead, so that only the microphone that is there begins with
// "Microphone".
std::string PlainItem(const std::string& shown) {
  const std::string text = Trimmed(shown);
  if (text.compare(0, kMicrophone.size(), kMicrophone) != 0) return shown;
  return "Mic" + text.substr(kMicrophone.size());
}

}  // namespace

std::uint32_t ToServerVolume(LONG value) {
  const auto v = static_cast<std::uint64_t>(std::clamp<LONG>(value, 0, kVolumeMaximum));
  return static_cast<std::uint32_t>((v * kNormVolume + kVolumeMaximum / 2) / kVolumeMaximum);
}

LONG FromServerVolume(std::uint32_t volume) {
  const std::uint64_t v = (std::uint64_t{volume} * kVolumeMaximum + kNormVolume / 2) / kNormVolume;
  return static_cast<LONG>(std::min<std::uint64_t>(v, kVolumeMaximum));
}

LONG MeterValue(float peak) {
  if (!(peak > 0.0f)) return 0;  // also NaN
  if (peak >= 1.0f) return kMeterMaximum;
  return static_cast<LONG>(std::lround(peak * kMeterMaximum));
}

RecordingChoices RecordingChoicesOf(const Snapshot& snapshot) {
  RecordingChoices choices;
  if (!snapshot.source) return choices;
  const Device& source = *snapshot.source;
  if (!source.ports.empty()) {
    choices.byPort = true;
    const Port* present = PresentPort(source);
    for (const Port& port : source.ports) {
      const bool active = port.name == source.activePort;
      // Choosing a port with nothing plugged in would silence the recording.
      if (port.availability == Availability::No && !active) continue;
      const int item = static_cast<int>(choices.items.size());
      if (active) choices.selected = item;
      if (&port == present) choices.present = item;
      const std::string& shown = port.description.empty() ? port.name : port.description;
      choices.items.push_back(&port == present ? MicrophoneItem(shown) : PlainItem(shown));
      choices.targets.push_back(port.name);
    }
    return choices;
  }
  for (const Device& input : snapshot.inputs) {
    const bool present = input.name == source.name;
    const int item = static_cast<int>(choices.items.size());
    if (present) choices.selected = choices.present = item;
    choices.items.push_back(present ? MicrophoneItem(NameOf(input)) : PlainItem(NameOf(input)));
    choices.targets.push_back(input.name);
  }
  return choices;
}

DWORD DestinationCount(const Snapshot& snapshot) {
  return (snapshot.sink ? 1 : 0) + (snapshot.source ? 1 : 0);
}

MMRESULT LineInfo(const Snapshot& snapshot, DWORD query, MIXERLINE& line) {
  const std::vector<LineModel> lines = Lines(snapshot);
  const LineModel* found = nullptr;
  for (const LineModel& model : lines) {
    if (AnswersLineQuery(query, line, model.id, model.destination, model.source)) found = &model;
  }
  if (found == nullptr) return MIXERR_INVALLINE;

  DWORD connections = 0;
  for (const LineModel& model : lines) {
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
  CopyName(found->name, line.szShortName);
  CopyName(found->name, line.szName);
  line.Target.dwType = found->targetType;
  line.Target.dwDeviceID = 0;
  line.Target.wMid = 0;
  line.Target.wPid = 0;
  line.Target.vDriverVersion = 0;
  CopyName(found->targetName, line.Target.szPname);
  return MMSYSERR_NOERROR;
}

MMRESULT LineControls(const Snapshot& snapshot, DWORD lineId, std::span<MIXERCONTROL> controls) {
  for (const LineModel& line : Lines(snapshot)) {
    if (line.id != lineId) continue;
    if (controls.size() != line.controls.size()) return MMSYSERR_INVALPARAM;
    for (std::size_t i = 0; i < controls.size(); ++i) {
      const ControlModel& model = *FindModel(static_cast<DWORD>(line.controls[i]));
      MIXERCONTROL& control = controls[i];
      control = MIXERCONTROL{};
      control.cbStruct = SIZEOF_MIXERCONTROL;
      control.dwControlID = static_cast<DWORD>(model.id);
      control.dwControlType = model.type;
      control.fdwControl = model.flags;
      control.cMultipleItems = ItemsOf(snapshot, model.id);
      CopyName(model.shortName, control.szShortName);
      CopyName(model.name, control.szName);
      control.Bounds.lMinimum = model.minimum;
      control.Bounds.lMaximum = model.maximum;
      control.Metrics.cSteps = model.steps;
    }
    return MMSYSERR_NOERROR;
  }
  return MIXERR_INVALLINE;
}

bool IsMeter(DWORD controlId) {
  const ControlModel* model = FindModel(controlId);
  return model != nullptr && model->type == MIXERCONTROL_CONTROLTYPE_PEAKMETER;
}

MMRESULT ReadValues(const Snapshot& snapshot, const MeterLevels& levels, DWORD controlId,
                    DWORD channels, DWORD items, std::span<LONG> values) {
  // A meter whose device is gone for a moment (the server is switching its
  // default to another one) reads silence rather than failing: the next
  // read follows the new device.
  if (IsMeter(controlId) && !OwnerOf(snapshot, controlId) && channels == 1 && items == 0 &&
      values.size() == 1) {
    values[0] = 0;
    return MMSYSERR_NOERROR;
  }
  std::optional<LineModel> line;
  if (MMRESULT result = CheckAccess(snapshot, controlId, channels, items, values.size(), line)) {
    return result;
  }
  const auto control = static_cast<Control>(controlId);
  switch (control) {
    case Control::SpeakersVolume:
    case Control::MicrophoneVolume: {
      const std::vector<std::uint32_t>& volume = VolumeOf(snapshot, control);
      if (channels == 1) {
        values[0] = FromServerVolume(*std::max_element(volume.begin(), volume.end()));
      } else {
        for (DWORD ch = 0; ch < channels; ++ch) {
          values[ch] = FromServerVolume(volume[std::min<std::size_t>(ch, volume.size() - 1)]);
        }
      }
      return MMSYSERR_NOERROR;
    }
    case Control::PlaybackVolume:
      std::fill(values.begin(), values.end(), FromServerVolume(snapshot.playback.volume));
      return MMSYSERR_NOERROR;
    case Control::SpeakersMute:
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
      const int selected = RecordingChoicesOf(snapshot).selected;
      for (DWORD ch = 0; ch < channels; ++ch) {
        for (DWORD item = 0; item < items; ++item) {
          values[ch * items + item] = static_cast<int>(item) == selected ? 1 : 0;
        }
      }
      return MMSYSERR_NOERROR;
    }
  }
  return MIXERR_INVALCONTROL;
}

MMRESULT ReadListText(const Snapshot& snapshot, DWORD controlId, DWORD channels, DWORD items,
                      std::span<MIXERCONTROLDETAILS_LISTTEXT> texts) {
  std::optional<LineModel> line;
  if (MMRESULT result = CheckAccess(snapshot, controlId, channels, items, texts.size(), line)) {
    return result;
  }
  if (items == 0) return MMSYSERR_NOTSUPPORTED;  // only the list control has item texts
  const RecordingChoices choices = RecordingChoicesOf(snapshot);
  for (DWORD ch = 0; ch < channels; ++ch) {
    for (DWORD item = 0; item < items; ++item) {
      MIXERCONTROLDETAILS_LISTTEXT& text = texts[ch * items + item];
      text.dwParam1 = item;
      text.dwParam2 = 0;
      CopyName(choices.items[item], text.szName);
    }
  }
  return MMSYSERR_NOERROR;
}

MMRESULT PlanWrite(const Snapshot& snapshot, DWORD controlId, DWORD channels, DWORD items,
                   std::span<const LONG> values, Change& change) {
  std::optional<LineModel> line;
  if (MMRESULT result = CheckAccess(snapshot, controlId, channels, items, values.size(), line)) {
    return result;
  }
  change = Change{};
  const auto control = static_cast<Control>(controlId);
  const bool anyOn = std::any_of(values.begin(), values.end(), [](LONG v) { return v != 0; });
  switch (control) {
    case Control::SpeakersVolume:
    case Control::MicrophoneVolume:
    case Control::PlaybackVolume: {
      for (LONG value : values) {
        if (value < 0 || value > kVolumeMaximum) return MIXERR_INVALVALUE;
      }
      if (control == Control::PlaybackVolume) {
        change.kind = Change::Kind::PlaybackVolume;
        change.volume = {ToServerVolume(values[0])};
        return MMSYSERR_NOERROR;
      }
      const bool sink = control == Control::SpeakersVolume;
      change.kind = sink ? Change::Kind::SinkVolume : Change::Kind::SourceVolume;
      change.device = sink ? snapshot.sink->name : snapshot.source->name;
      const std::vector<std::uint32_t>& now = VolumeOf(snapshot, control);
      if (channels == 1) {
        change.volume = Scaled(now, ToServerVolume(values[0]));
      } else {
        for (LONG value : values) change.volume.push_back(ToServerVolume(value));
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
      // A list allows one choice: the item switched on by this write (on
      // now, off before) wins. Callers write back every value they read,
      // with their new choice added, so the old one is usually still on.
      const RecordingChoices choices = RecordingChoicesOf(snapshot);
      auto on = [&](DWORD item) {
        bool any = false;
        for (DWORD ch = 0; ch < channels; ++ch) any = any || values[ch * items + item] != 0;
        return any;
      };
      int chosen = -1;
      for (DWORD item = 0; item < items && chosen < 0; ++item) {
        if (static_cast<int>(item) != choices.selected && on(item)) chosen = static_cast<int>(item);
      }
      if (chosen >= 0 && choices.byPort) {
        change.kind = Change::Kind::SourcePort;
        change.device = snapshot.source->name;
        change.port = choices.targets[chosen];
      } else if (chosen >= 0) {
        change.kind = Change::Kind::DefaultSource;
        change.device = choices.targets[chosen];
      }
      // Choosing the microphone (or keeping it chosen) also unmutes it, as a
      // card's capture switch is turned on: a muted source records silence.
      const int kept = chosen >= 0 ? chosen : choices.selected;
      if (kept >= 0 && kept == choices.present && on(static_cast<DWORD>(kept)) &&
          snapshot.source->mute) {
        change.unmute = snapshot.source->name;
      }
      return MMSYSERR_NOERROR;
    }
  }
  return MIXERR_INVALCONTROL;
}

void Apply(const Change& change, Snapshot& snapshot) {
  auto sameDevice = [&](const std::optional<Device>& device) {
    return device && device->name == change.device;
  };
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
      for (Device& input : snapshot.inputs) {
        if (input.name == change.device) input.volume = change.volume;
      }
      return;
    case Change::Kind::PlaybackVolume:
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
      for (const Device& input : snapshot.inputs) {
        if (input.name == change.device) snapshot.source = input;
      }
      return;
  }
}

}  // namespace platform::pulse
