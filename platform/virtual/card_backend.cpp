#include "platform/virtual/card_backend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>

#include "platform/error_text.h"
#include "platform/mixer_records.h"

namespace platform::virtualcard {

namespace {

// A name longer than its field is cut on a character boundary; the rest of
// the field is zero.
template <std::size_t N>
void CopyName(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  platform::CopyText(text, field, N);
}

void Report(const std::string& message) {
  std::cerr << "velmora: virtual sound card: " << message << std::endl;
}

bool IsSupportedFormat(const WAVEFORMATEX& f) {
  return f.wFormatTag == WAVE_FORMAT_PCM && f.nChannels == 1 && f.nSamplesPerSec == kSampleRate &&
         f.wBitsPerSample == 8 && f.nBlockAlign == 1 && f.nAvgBytesPerSec == kSampleRate;
}

template <typename Caps>
void FillCaps(const WaveDevices& devices, Caps& caps) {
  caps = Caps{};
  caps.wMid = devices.mid;
  caps.wPid = devices.pid;
  caps.vDriverVersion = devices.driverVersion;
  CopyName(caps.szPname, devices.name);
  caps.dwFormats = devices.formats;
  caps.wChannels = devices.channels;
}

}  // namespace

CardBackend::CardBackend(Card card, std::optional<CardFile> file, std::shared_ptr<Clock> clock)
    : card_(std::move(card)),
      file_(std::move(file)),
      faults_(std::make_shared<const std::vector<Fault>>(card_.faults)),
      engine_(std::make_shared<WaveEngine>(std::move(clock), card_.signal, card_.record, Report)) {
  for (const Mixer& mixer : card_.mixers) index_.push_back(IndexOf(mixer));
}

// Ids are unique within a mixer; should a card repeat one anyway, the first
// in walking order (destination, then its sources) is the one found.
CardBackend::MixerIndex CardBackend::IndexOf(const Mixer& mixer) {
  MixerIndex index;
  auto add = [&](const Line& line, DWORD destination, std::optional<DWORD> source) {
    index.lines.try_emplace(line.id, Place{destination, source, 0});
    for (std::size_t c = 0; c < line.controls.size(); ++c)
      index.controls.try_emplace(line.controls[c].id, Place{destination, source, c});
  };
  for (DWORD d = 0; d < mixer.destinations.size(); ++d) {
    add(mixer.destinations[d], d, std::nullopt);
    for (DWORD s = 0; s < mixer.destinations[d].sources.size(); ++s)
      add(mixer.destinations[d].sources[s], d, s);
  }
  return index;
}

std::optional<MMRESULT> CardBackend::fault(std::string_view call, const CallScope& scope) const {
  return FindFault(*faults_, call, scope);
}

// --- Mixer ------------------------------------------------------------------

UINT CardBackend::mixerCount() {
  std::lock_guard guard(mutex_);
  if (auto count = fault("mixerGetNumDevs", {})) return *count;
  return static_cast<UINT>(card_.mixers.size());
}

MMRESULT CardBackend::openMixer(UINT device) {
  std::lock_guard guard(mutex_);
  return fault("mixerOpen", {.device = device}).value_or(MMSYSERR_NOERROR);
}

MMRESULT CardBackend::mixerCaps(UINT device, MIXERCAPS& caps) {
  std::lock_guard guard(mutex_);
  if (device >= card_.mixers.size()) return MMSYSERR_BADDEVICEID;
  if (auto result = fault("mixerGetDevCapsA", {.device = device})) return *result;
  const Mixer& mixer = card_.mixers[device];
  caps = MIXERCAPS{};
  caps.wMid = mixer.mid;
  caps.wPid = mixer.pid;
  caps.vDriverVersion = mixer.driverVersion;
  CopyName(caps.szPname, mixer.name);
  caps.fdwSupport = mixer.support;
  caps.cDestinations = static_cast<DWORD>(mixer.destinations.size());
  return MMSYSERR_NOERROR;
}

const Line* CardBackend::findLine(UINT device, DWORD lineId, CallScope& scope) const {
  const auto& lines = index_[device].lines;
  const auto found = lines.find(lineId);
  if (found == lines.end()) {
    scope.destination.reset();
    scope.source.reset();
    return nullptr;
  }
  const Place& place = found->second;
  scope.destination = place.destination;
  scope.source = place.source;
  return &LineAt(card_.mixers[device], place);
}

MMRESULT CardBackend::lineInfo(UINT device, DWORD query, MIXERLINE& line) {
  std::lock_guard guard(mutex_);
  if (device >= card_.mixers.size()) return MMSYSERR_BADDEVICEID;
  const Mixer& mixer = card_.mixers[device];
  CallScope scope{.device = device, .flags = query};
  const Line* found = nullptr;
  switch (query) {
    case MIXER_GETLINEINFOF_DESTINATION:
      scope.destination = line.dwDestination;
      if (line.dwDestination < mixer.destinations.size())
        found = &mixer.destinations[line.dwDestination];
      break;
    case MIXER_GETLINEINFOF_SOURCE:
      scope.destination = line.dwDestination;
      scope.source = line.dwSource;
      if (line.dwDestination < mixer.destinations.size() &&
          line.dwSource < mixer.destinations[line.dwDestination].sources.size())
        found = &mixer.destinations[line.dwDestination].sources[line.dwSource];
      break;
    case MIXER_GETLINEINFOF_LINEID:
      found = findLine(device, line.dwLineID, scope);
      break;
    default:
      return MMSYSERR_INVALFLAG;
  }
  if (auto result = fault("mixerGetLineInfoA", scope)) return *result;
  if (found == nullptr) return MIXERR_INVALLINE;

  LineRecord record;
  record.destination = *scope.destination;
  record.source = scope.source.value_or(0);
  record.id = found->id;
  record.status = found->status;
  record.componentType = found->componentType;
  record.channels = found->channels;
  record.connections = static_cast<DWORD>(found->sources.size());
  record.controls = static_cast<DWORD>(found->controls.size());
  record.shortName = found->shortName;
  record.name = found->name;
  record.mid = mixer.mid;
  record.pid = mixer.pid;
  record.driverVersion = mixer.driverVersion;
  record.targetName = mixer.name;
  FillLine(record, line);
  return MMSYSERR_NOERROR;
}

MMRESULT CardBackend::lineControls(UINT device, DWORD lineId, std::span<MIXERCONTROL> controls) {
  std::lock_guard guard(mutex_);
  if (device >= card_.mixers.size()) return MMSYSERR_BADDEVICEID;
  CallScope scope{.device = device};
  const Line* line = findLine(device, lineId, scope);
  if (auto result = fault("mixerGetLineControlsA", scope)) return *result;
  if (line == nullptr) return MIXERR_INVALLINE;
  if (controls.size() != line->controls.size()) return MMSYSERR_INVALPARAM;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const Control& control = line->controls[i];
    ControlRecord record;
    record.id = control.id;
    record.type = control.type;
    record.flags = control.flags;
    record.items = control.itemCount();
    record.shortName = control.shortName;
    record.name = control.name;
    record.minimum = control.minimum;
    record.maximum = control.maximum;
    record.steps = control.steps;
    FillControl(record, controls[i]);
  }
  return MMSYSERR_NOERROR;
}

CardBackend::Found CardBackend::findControl(UINT device, DWORD controlId) {
  Found found;
  found.scope.device = device;
  if (device >= card_.mixers.size()) return found;
  found.scope.controlId = controlId;
  const auto& controls = index_[device].controls;
  const auto place = controls.find(controlId);
  if (place == controls.end()) return found;
  Line& line = LineAt(card_.mixers[device], place->second);
  found.control = &line.controls[place->second.control];
  found.line = &line;
  found.scope.destination = place->second.destination;
  found.scope.source = place->second.source;
  return found;
}

// Addressed with one channel, a control acts as uniform; otherwise the
// caller must name every channel of the line. The item count must be the
// control's, and the buffer hold one entry per channel and item.
MMRESULT CardBackend::checkDetails(const Found& found, DWORD channels, DWORD items,
                                   std::size_t size) const {
  if (found.control == nullptr) return MIXERR_INVALCONTROL;
  return CheckDetails(found.line->channels, found.control->itemCount(), channels, items, size);
}

// A linked meter shows the peak of the wave device it follows, scaled to
// its bounds: 0 to the maximum when the range includes 0, else from the
// minimum up.
LONG CardBackend::meterValue(const Control& control) {
  const double peak =
      control.meter == MeterLink::Input ? engine_->inputPeak() : engine_->outputPeak();
  const double low = control.minimum <= 0 ? 0.0 : control.minimum;
  return static_cast<LONG>(std::lround(low + peak * (control.maximum - low)));
}

MMRESULT CardBackend::getControlValues(UINT device, DWORD controlId, DWORD channels, DWORD items,
                                       std::span<LONG> values) {
  std::lock_guard guard(mutex_);
  if (device >= card_.mixers.size()) return MMSYSERR_BADDEVICEID;
  Found found = findControl(device, controlId);
  found.scope.flags = MIXER_GETCONTROLDETAILSF_VALUE;
  if (auto result = fault("mixerGetControlDetailsA", found.scope)) return *result;
  if (MMRESULT result = checkDetails(found, channels, items, values.size())) return result;
  const Control& control = *found.control;
  if (control.meter != MeterLink::None) {
    std::fill(values.begin(), values.end(), meterValue(control));
    return MMSYSERR_NOERROR;
  }
  const DWORD perChannel = control.entriesPerChannel();
  for (DWORD c = 0; c < channels; ++c) {
    const DWORD stored = control.uniform() ? 0 : c;
    for (DWORD i = 0; i < perChannel; ++i)
      values[c * perChannel + i] = control.values[stored * perChannel + i];
  }
  return MMSYSERR_NOERROR;
}

// Each entry names its item; an item named like a source line of the same
// destination also carries that line's ID and component type.
MMRESULT CardBackend::getControlListText(UINT device, DWORD controlId, DWORD channels, DWORD items,
                                         std::span<MIXERCONTROLDETAILS_LISTTEXT> texts) {
  std::lock_guard guard(mutex_);
  if (device >= card_.mixers.size()) return MMSYSERR_BADDEVICEID;
  Found found = findControl(device, controlId);
  found.scope.flags = MIXER_GETCONTROLDETAILSF_LISTTEXT;
  if (auto result = fault("mixerGetControlDetailsA", found.scope)) return *result;
  if (MMRESULT result = checkDetails(found, channels, items, texts.size())) return result;
  const Control& control = *found.control;
  if (control.items.empty()) return MMSYSERR_INVALPARAM;
  const Line& destination = card_.mixers[device].destinations[*found.scope.destination];
  for (DWORD c = 0; c < channels; ++c)
    for (DWORD i = 0; i < control.itemCount(); ++i) {
      const auto source =
          std::find_if(destination.sources.begin(), destination.sources.end(),
                       [&](const Line& line) { return line.name == control.items[i]; });
      const bool known = source != destination.sources.end();
      FillListText(control.items[i], known ? source->id : 0, known ? source->componentType : 0,
                   texts[c * control.itemCount() + i]);
    }
  return MMSYSERR_NOERROR;
}

// Values are stored as written, without clamping to the bounds, and saved
// to the card file at once.
MMRESULT CardBackend::setControlValues(UINT device, DWORD controlId, DWORD channels, DWORD items,
                                       std::span<const LONG> values) {
  std::lock_guard guard(mutex_);
  if (device >= card_.mixers.size()) return MMSYSERR_BADDEVICEID;
  Found found = findControl(device, controlId);
  if (auto result = fault("mixerSetControlDetails", found.scope)) return *result;
  if (MMRESULT result = checkDetails(found, channels, items, values.size())) return result;
  Control& control = *found.control;
  const DWORD perChannel = control.entriesPerChannel();
  const DWORD storedChannels = control.uniform() ? 1 : found.line->channels;
  const bool oneForAll = channels == 1 || control.uniform();
  for (DWORD c = 0; c < storedChannels; ++c)
    for (DWORD i = 0; i < perChannel; ++i)
      control.values[c * perChannel + i] = values[(oneForAll ? 0 : c) * perChannel + i];
  if (file_) {
    try {
      file_->saveValues(control);
    } catch (const std::exception& e) {
      Report("card file " + file_->path().string() + " not saved: " + e.what());
    }
  }
  return MMSYSERR_NOERROR;
}

// --- Wave -------------------------------------------------------------------

UINT CardBackend::waveInCount() {
  if (auto count = fault("waveInGetNumDevs", {})) return *count;
  return card_.waveIn.count;
}

UINT CardBackend::waveOutCount() {
  if (auto count = fault("waveOutGetNumDevs", {})) return *count;
  return card_.waveOut.count;
}

MMRESULT CardBackend::waveInCaps(UINT device, WAVEINCAPS& caps) {
  if (device >= card_.waveIn.count) return MMSYSERR_BADDEVICEID;
  if (auto result = fault("waveInGetDevCapsA", {.device = device})) return *result;
  FillCaps(card_.waveIn, caps);
  return MMSYSERR_NOERROR;
}

MMRESULT CardBackend::waveOutCaps(UINT device, WAVEOUTCAPS& caps) {
  if (device >= card_.waveOut.count) return MMSYSERR_BADDEVICEID;
  if (auto result = fault("waveOutGetDevCapsA", {.device = device})) return *result;
  FillCaps(card_.waveOut, caps);
  caps.dwSupport = card_.waveOut.support;
  return MMSYSERR_NOERROR;
}

MMRESULT CardBackend::openWaveIn(UINT device, const WAVEFORMATEX& format,
                                 std::unique_ptr<WaveInStream>& stream) {
  if (device >= card_.waveIn.count) return MMSYSERR_BADDEVICEID;
  if (auto result = fault("waveInOpen", {.device = device})) return *result;
  if (!IsSupportedFormat(format)) return WAVERR_BADFORMAT;
  WaveEngine::Input* input = nullptr;
  if (MMRESULT result = engine_->openInput(device, input)) return result;
  WAVEINCAPS caps{};
  FillCaps(card_.waveIn, caps);
  stream = MakeWaveInStream(engine_, input, device, caps, faults_);
  return MMSYSERR_NOERROR;
}

MMRESULT CardBackend::openWaveOut(UINT device, const WAVEFORMATEX& format,
                                  std::unique_ptr<WaveOutStream>& stream) {
  if (device >= card_.waveOut.count) return MMSYSERR_BADDEVICEID;
  if (auto result = fault("waveOutOpen", {.device = device})) return *result;
  if (!IsSupportedFormat(format)) return WAVERR_BADFORMAT;
  WaveEngine::Output* output = nullptr;
  if (MMRESULT result = engine_->openOutput(device, output)) return result;
  WAVEOUTCAPS caps{};
  FillCaps(card_.waveOut, caps);
  caps.dwSupport = card_.waveOut.support;
  stream = MakeWaveOutStream(engine_, output, device, caps, faults_);
  return MMSYSERR_NOERROR;
}

}  // namespace platform::virtualcard
