/*
 * Answers mixer and wave calls from a card held in memory, so that a program can run without sound
 * hardware. The constructor turns the card's mixers into layouts that answer questions about lines
 * and controls, while the control values stay in the card and are reached through pointers kept
 * beside each layout. An injected fault that matches a call replaces its normal result. Mixer
 * calls run under one mutex because control values can change. Opening a wave device checks the
 * format, takes an input or output from the shared engine and wraps it in a stream; the engine's
 * peaks in turn feed the linked meters.
 */
#include "platform/virtual/card_backend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>

#include "platform/error_text.h"

namespace platform::virtualcard {

namespace {

// A name longer than its field is cut on a character boundary; the rest of
// the field is zero.
template <std::size_t N>
void CopyName(char (&field)[N], const std::string& text) {
  // N is deduced from the array itself, so the limit follows the size of the field; a plain
  // pointer would not compile here.
  std::memset(field, 0, N);
  platform::CopyText(text, field, N);
}

// Also handed to the wave engine as its way to report, so its messages and those about failed
// saves reach standard error with the same prefix.
void Report(const std::string& message) {
  std::cerr << "velmora: virtual sound card: " << message << std::endl;
}

// One channel of 8 bits makes a block of one byte, so the bytes per second must equal the sample
// rate. The derived fields are checked too: a format that contradicts itself is refused even when
// its rate and width are right.
bool IsSupportedFormat(const WAVEFORMATEX& f) {
  return f.wFormatTag == WAVE_FORMAT_PCM && f.nChannels == 1 && f.nSamplesPerSec == kSampleRate &&
         f.wBitsPerSample == 8 && f.nBlockAlign == 1 && f.nAvgBytesPerSec == kSampleRate;
}

// Serves both input and output caps, so it sets only the fields the two share. It resets the whole
// structure first; a caller with output caps must therefore set dwSupport after this call, not
// before.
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

// Where the line `lineId` is, into `scope`: nowhere when there is none.
void ScopeLine(const MixerLayout& layout, DWORD lineId, CallScope& scope) {
  const PlacedLine placed = layout.line(lineId);
  if (placed.line == nullptr) return;
  scope.destination = placed.destination;
  scope.source = placed.source;
}

}  // namespace

// The parameter is moved from first, so the later initialisers read card_ instead. That makes the
// declaration order of the members matter: card_ has to come before faults_ and engine_.
CardBackend::CardBackend(Card card, std::optional<CardFile> file, std::shared_ptr<Clock> clock)
    : card_(std::move(card)),
      file_(std::move(file)),
      faults_(std::make_shared<const std::vector<Fault>>(card_.faults)),
      engine_(std::make_shared<WaveEngine>(std::move(clock), card_.signal, card_.record, Report)) {
  // The models keep pointers to controls inside card_. Adding or removing mixers, lines or
  // controls after this point would leave those pointers dangling; changing a control's values is
  // fine.
  for (Mixer& mixer : card_.mixers) models_.push_back(ModelOf(mixer));
}

// Ids are unique within a mixer; should a card repeat one anyway, the first
// in walking order (destination, then its sources) is the one found.
CardBackend::MixerModel CardBackend::ModelOf(Mixer& mixer) {
  MixerModel model;
  auto lineOf = [&](Line& line) {
    LayoutLine laid;
    laid.record.id = line.id;
    laid.record.status = line.status;
    laid.record.componentType = line.componentType;
    laid.record.channels = line.channels;
    laid.record.shortName = line.shortName;
    laid.record.name = line.name;
    laid.record.mid = mixer.mid;
    laid.record.pid = mixer.pid;
    laid.record.driverVersion = mixer.driverVersion;
    laid.record.targetName = mixer.name;
    for (Control& control : line.controls) {
      LayoutControl laidControl;
      laidControl.record.id = control.id;
      laidControl.record.type = control.type;
      laidControl.record.flags = control.flags;
      laidControl.record.shortName = control.shortName;
      laidControl.record.name = control.name;
      laidControl.record.minimum = control.minimum;
      laidControl.record.maximum = control.maximum;
      laidControl.record.steps = control.steps;
      for (const std::string& item : control.items) laidControl.items.push_back({item});
      // The handle is the index the control is about to get in model.controls, so it must be read
      // before the push_back. Handles run on across the lines of a mixer: if a destination has
      // three controls (0 to 2), the first control of its first source gets 3.
      laidControl.handle = model.controls.size();
      model.controls.push_back(&control);
      laid.controls.push_back(std::move(laidControl));
    }
    return laid;
  };
  std::vector<LayoutLine> destinations;
  for (Line& destination : mixer.destinations) {
    // The destination goes before its sources, which gives its controls the lower handles.
    LayoutLine laid = lineOf(destination);
    for (Line& source : destination.sources) laid.sources.push_back(lineOf(source));
    destinations.push_back(std::move(laid));
  }
  model.layout = MixerLayout(std::move(destinations));
  return model;
}

// An empty result means the call proceeds normally. Callers test whether there is a result, not
// its value, so a fault whose code is MMSYSERR_NOERROR still ends the call early.
std::optional<MMRESULT> CardBackend::fault(std::string_view call, const CallScope& scope) const {
  return FindFault(*faults_, call, scope);
}

// --- Mixer ------------------------------------------------------------------

UINT CardBackend::mixerCount() {
  std::lock_guard guard(mutex_);
  // For a counting call the fault's number is returned as the count, not as an error code.
  if (auto count = fault("mixerGetNumDevs", {})) return *count;
  return static_cast<UINT>(card_.mixers.size());
}

MMRESULT CardBackend::openMixer(UINT device) {
  std::lock_guard guard(mutex_);
  return fault("mixerOpen", {.device = device}).value_or(MMSYSERR_NOERROR);
}

MMRESULT CardBackend::mixerCaps(UINT device, MIXERCAPS& caps) {
  std::lock_guard guard(mutex_);
  // The range check comes before the fault lookup, so a fault cannot hide that a device does not
  // exist.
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

MMRESULT CardBackend::lineInfo(UINT device, DWORD query, MIXERLINE& line) {
  std::lock_guard guard(mutex_);
  if (device >= card_.mixers.size()) return MMSYSERR_BADDEVICEID;
  const MixerLayout& layout = models_[device].layout;
  // The scope takes only the fields of `line` that the query uses as input; the others may hold
  // anything the caller left there.
  CallScope scope{.device = device, .flags = query};
  switch (query) {
    case MIXER_GETLINEINFOF_DESTINATION:
      scope.destination = line.dwDestination;
      break;
    case MIXER_GETLINEINFOF_SOURCE:
      scope.destination = line.dwDestination;
      scope.source = line.dwSource;
      break;
    case MIXER_GETLINEINFOF_LINEID:
      ScopeLine(layout, line.dwLineID, scope);
      break;
    default:
      return MMSYSERR_INVALFLAG;
  }
  if (auto result = fault("mixerGetLineInfoA", scope)) return *result;
  return LineInfo(layout, query, line);
}

MMRESULT CardBackend::lineControls(UINT device, DWORD lineId, std::span<MIXERCONTROL> controls) {
  std::lock_guard guard(mutex_);
  if (device >= card_.mixers.size()) return MMSYSERR_BADDEVICEID;
  const MixerLayout& layout = models_[device].layout;
  CallScope scope{.device = device};
  // The line ID is turned into a destination and source for the fault lookup; an unknown ID leaves
  // both unset.
  ScopeLine(layout, lineId, scope);
  if (auto result = fault("mixerGetLineControlsA", scope)) return *result;
  return LineControls(layout, lineId, controls);
}

// Needs mutex_ held and `device` already checked, since it indexes models_ directly. For an
// unknown ID the control pointer stays null, but the scope still carries the device and the ID, so
// a fault can match a control the card lacks.
CardBackend::Found CardBackend::findControl(UINT device, DWORD controlId) {
  Found found;
  found.scope.device = device;
  found.scope.controlId = controlId;
  found.placed = models_[device].layout.control(controlId);
  if (found.placed.control == nullptr) return found;
  found.control = models_[device].controls[found.placed.control->handle];
  found.scope.destination = found.placed.destination;
  found.scope.source = found.placed.source;
  return found;
}

// A linked meter shows the peak of the wave device it follows, scaled to
// its bounds: 0 to the maximum when the range includes 0, else from the
// minimum up.
LONG CardBackend::meterValue(const Control& control) {
  const double peak =
      control.meter == MeterLink::Input ? engine_->inputPeak() : engine_->outputPeak();
  // With bounds -32768 to 32767 a peak of 0.5 gives 16383.5, rounded to 16384. With bounds 100 to
  // 200 a peak of 0.25 gives 125.
  const double low = control.minimum <= 0 ? 0.0 : control.minimum;
  return static_cast<LONG>(std::lround(low + peak * (control.maximum - low)));
}

MMRESULT CardBackend::getControlValues(UINT device, DWORD controlId, DWORD channels, DWORD items,
                                       std::span<LONG> values) {
  std::lock_guard guard(mutex_);
  if (device >= card_.mixers.size()) return MMSYSERR_BADDEVICEID;
  Found found = findControl(device, controlId);
  // Reading values and reading list texts share one call name; the flag lets a fault tell them
  // apart.
  found.scope.flags = MIXER_GETCONTROLDETAILSF_VALUE;
  if (auto result = fault("mixerGetControlDetailsA", found.scope)) return *result;
  // Must stay ahead of the dereference below, which relies on an unknown ID being turned away
  // here.
  if (MMRESULT result = FindForDetails(models_[device].layout, controlId, channels, items,
                                       values.size(), found.placed)) {
    return result;
  }
  const Control& control = *found.control;
  if (control.meter != MeterLink::None) {
    std::fill(values.begin(), values.end(), meterValue(control));
    return MMSYSERR_NOERROR;
  }
  const DWORD perChannel = control.entriesPerChannel();
  for (DWORD c = 0; c < channels; ++c) {
    // A uniform control stores one channel's worth, so each requested channel reads the same
    // entries. With three items, channel 1 and item 2 fill values[5], from stored entry 5 normally
    // or entry 2 when uniform.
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
  // The lookup above serves the fault scope alone; the texts are found again by ID, so
  // found.control is not touched and may be null.
  return ReadListText(models_[device].layout, controlId, channels, items, texts);
}

// Values are stored as written, without clamping to the bounds, and saved
// to the card file at once.
MMRESULT CardBackend::setControlValues(UINT device, DWORD controlId, DWORD channels, DWORD items,
                                       std::span<const LONG> values) {
  std::lock_guard guard(mutex_);
  if (device >= card_.mixers.size()) return MMSYSERR_BADDEVICEID;
  Found found = findControl(device, controlId);
  if (auto result = fault("mixerSetControlDetails", found.scope)) return *result;
  if (MMRESULT result = FindForDetails(models_[device].layout, controlId, channels, items,
                                       values.size(), found.placed)) {
    return result;
  }
  Control& control = *found.control;
  const DWORD perChannel = control.entriesPerChannel();
  // The number of channels written comes from the line, not from the request, so a request for one
  // channel still updates every stored one.
  const DWORD storedChannels = control.uniform() ? 1 : found.placed.line->record.channels;
  // On a two-channel line a single value of 500 sets both channels to 500, while the pair 500, 700
  // sets them separately. A uniform control takes the first channel's values and ignores the rest.
  const bool oneForAll = channels == 1 || control.uniform();
  for (DWORD c = 0; c < storedChannels; ++c)
    for (DWORD i = 0; i < perChannel; ++i)
      control.values[c * perChannel + i] = values[(oneForAll ? 0 : c) * perChannel + i];
  if (file_) {
    try {
      file_->saveValues(control);
    } catch (const std::exception& e) {
      // A failed save is only reported: the new values stay in force in memory and the call still
      // succeeds.
      Report("card file " + file_->path().string() + " not saved: " + e.what());
    }
  }
  return MMSYSERR_NOERROR;
}

// --- Wave -------------------------------------------------------------------

UINT CardBackend::waveInCount() {
  // The wave calls take no lock: the device descriptions and faults they read are not changed by
  // any method here after construction.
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
  // A fault wins over a bad format, and both are settled before the engine is asked for an input.
  // `stream` is assigned only on success, so a failed open leaves the caller's pointer as it was.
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
  // Repeats what waveOutCaps does, so that the stream carries the same caps that a query for the
  // device reports.
  caps.dwSupport = card_.waveOut.support;
  stream = MakeWaveOutStream(engine_, output, device, caps, faults_);
  return MMSYSERR_NOERROR;
}

}  // namespace platform::virtualcard
