#include "mixer/discovery.h"

#include <QSlider>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "app/Form2.h"
#include "app/level_meter.h"
#include "mixer/fixed_block.h"
#include "mixer/report.h"
#include "mixer/vocabulary.h"
#include "platform/toolkit/toolkit.h"

namespace {

constexpr const char* kNoMixerDevice = "Could not find mixer device.";
constexpr const char* kOpenFailed = "Could not open mixer device.";
constexpr const char* kQueryFailed = "Could not query mixer device.";
constexpr const char* kNoLineInfo = "Could not obtain audio line info.";
constexpr const char* kNoControls = "Could not obtain audio controls.";

constexpr std::string_view kSpeakers = "MIXERLINE_COMPONENTTYPE_DST_SPEAKERS";
constexpr std::string_view kWaveIn = "MIXERLINE_COMPONENTTYPE_DST_WAVEIN";
constexpr std::string_view kMicrophone = "MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE";
constexpr std::string_view kWaveOut = "MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT";
constexpr std::string_view kVolume = "MIXERCONTROL_CONTROLTYPE_VOLUME";
constexpr std::string_view kPeakMeter = "MIXERCONTROL_CONTROLTYPE_PEAKMETER";
constexpr std::string_view kMute = "MIXERCONTROL_CONTROLTYPE_MUTE";
constexpr std::string_view kCustom = "MIXERCONTROL_CONTROLTYPE_CUSTOM";
constexpr std::string_view kUnknown = "Unknown";

// Volume sliders tick every twentieth of the full 0..65535 range.
constexpr int kSliderTickFrequency = 3277;
constexpr int kSliderLargeChange = 1000;

Boolean Fail(const char* step) {
  // Whatever the report holds so far goes to the file before the user is
  // asked to quit; the report itself stays open until the program ends.
  FlushMixerReport();
  platform::MsgBox(std::string(step) + "\r\r" + "Please click OK to quit.");
  return False;
}

// The shared counts are 16-bit; a larger count is kept as the largest one
// they hold, while the walk itself goes by the full 32-bit count.
std::int16_t Count16(DWORD count) {
  return static_cast<std::int16_t>(std::min<DWORD>(count, INT16_MAX));
}

bool IsUniform(const MIXERCONTROL& control) {
  return (control.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM) != 0;
}

// The fields of a bound control that later reads and writes use; the rest
// of the bound record (reserved words, metrics) stays zero.
void CopyBinding(const MIXERCONTROL& control, const MIXERLINE& line, MIXERCONTROL& bound,
                 std::int16_t& boundChannels) {
  bound.cbStruct = control.cbStruct;
  bound.dwControlID = control.dwControlID;
  bound.dwControlType = control.dwControlType;
  bound.fdwControl = control.fdwControl;
  bound.cMultipleItems = control.cMultipleItems;
  std::memcpy(bound.szShortName, control.szShortName, sizeof bound.szShortName);
  std::memcpy(bound.szName, control.szName, sizeof bound.szName);
  bound.Bounds.lMinimum = control.Bounds.lMinimum;
  bound.Bounds.lMaximum = control.Bounds.lMaximum;
  boundChannels = Count16(line.cChannels);
}

// Rules A, E, F. False when the control's current value cannot be read.
bool BindSlider(const MIXERCONTROL& control, const MIXERLINE& line, MIXERCONTROL& bound,
                std::int16_t& boundChannels, QSlider* slider) {
  slider->setMinimum(control.Bounds.lMinimum);
  slider->setMaximum(control.Bounds.lMaximum);
  slider->setTickInterval(kSliderTickFrequency);
  slider->setPageStep(kSliderLargeChange);
  CopyBinding(control, line, bound, boundChannels);

  MIXERCONTROLDETAILS ControlDetails{};
  ControlDetails.cbStruct = SIZEOF_MIXERCONTROLDETAILS;
  ControlDetails.dwControlID = control.dwControlID;
  ControlDetails.cChannels = 1;
  ControlDetails.cMultipleItems = control.cMultipleItems;
  ControlDetails.cbDetails = SIZEOF_MIXERCONTROLDETAILS_VALUE;
  HGLOBAL handle = 0;
  ControlDetails.paDetails = AllocateFixedBlock(DetailEntryCount(1, control.cMultipleItems),
                                                SIZEOF_MIXERCONTROLDETAILS_VALUE, handle);
  if (ControlDetails.paDetails == nullptr) {
    Module1.LastResult = MMSYSERR_NOMEM;
    return false;
  }
  Module1.LastResult =
      mixerGetControlDetailsA(Module1.hMixer, &ControlDetails, MIXER_GETCONTROLDETAILSF_VALUE);
  if (Module1.LastResult != MMSYSERR_NOERROR) {
    GlobalFree(handle);
    return false;
  }
  DWORD UnsignedValue = 0;
  RtlMoveMemory(&UnsignedValue, ControlDetails.paDetails, sizeof UnsignedValue);
  slider->setValue(static_cast<int>(UnsignedValue));
  GlobalFree(handle);
  return true;
}

// Rules B, G, H: the meter's range only; its value is read by the tick.
void BindMeter(const MIXERCONTROL& control, const MIXERLINE& line, MIXERCONTROL& bound,
               std::int16_t& boundChannels, LevelMeter* meter, Boolean& hasMeter) {
  hasMeter = True;
  meter->setMinimum(0);
  meter->setMaximum(control.Bounds.lMaximum);
  CopyBinding(control, line, bound, boundChannels);
}

// Rules C, I, J: every channel of the switch gets `value`. The result is
// kept in LastResult and not looked at.
void WriteSwitch(const MIXERCONTROL& control, const MIXERLINE& line, LONG value) {
  MIXERCONTROLDETAILS ControlDetails{};
  ControlDetails.cbStruct = SIZEOF_MIXERCONTROLDETAILS;
  ControlDetails.dwControlID = control.dwControlID;
  ControlDetails.cChannels = IsUniform(control) ? 1 : line.cChannels;
  ControlDetails.cMultipleItems = control.cMultipleItems;
  ControlDetails.cbDetails = SIZEOF_MIXERCONTROLDETAILS_VALUE;
  const std::uint64_t entries = DetailEntryCount(ControlDetails.cChannels, control.cMultipleItems);
  HGLOBAL handle = 0;
  auto* values =
      static_cast<LONG*>(AllocateFixedBlock(entries, SIZEOF_MIXERCONTROLDETAILS_VALUE, handle));
  if (values == nullptr) {
    Module1.LastResult = MMSYSERR_NOMEM;
    return;
  }
  std::fill_n(values, entries, value);
  ControlDetails.paDetails = values;
  Module1.LastResult =
      mixerSetControlDetails(Module1.hMixer, &ControlDetails, MIXER_SETCONTROLDETAILSF_VALUE);
  GlobalFree(handle);
}

// A list item that discovery switches on: its name, without leading and
// trailing blanks, begins with "Microphone" (exact case).
bool IsMicrophoneItem(const MIXERCONTROLDETAILS_LISTTEXT& item) {
  std::string_view name(item.szName, strnlen(item.szName, sizeof item.szName));
  const auto first = name.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  name = name.substr(first, name.find_last_not_of(' ') - first + 1);
  return name.starts_with("Microphone");
}

// Rule D: reports the items of a destination's list control and switches on
// those named Microphone, on every channel. False when the item values
// cannot be read.
bool SelectListItems(const MIXERCONTROL& control, const MIXERLINE& line) {
  WriteItemsHead();
  MIXERCONTROLDETAILS ControlDetails{};
  ControlDetails.cbStruct = SIZEOF_MIXERCONTROLDETAILS;
  ControlDetails.dwControlID = control.dwControlID;
  ControlDetails.cMultipleItems = control.cMultipleItems;
  ControlDetails.cbDetails = SIZEOF_MIXERCONTROLDETAILS_LISTTEXT;
  MIXERCONTROLDETAILS ControlDetailsList = ControlDetails;
  ControlDetailsList.cbDetails = SIZEOF_MIXERCONTROLDETAILS_VALUE;
  if (IsUniform(control)) {
    ControlDetails.cChannels = 1;
  } else {
    ControlDetails.cChannels = line.cChannels;
    WriteItemsDetails(line.cChannels, control.cMultipleItems);
  }
  ControlDetailsList.cChannels = ControlDetails.cChannels;
  const std::uint64_t entries = std::uint64_t{ControlDetails.cChannels} * control.cMultipleItems;

  // The texts start zeroed so that an entry the back end leaves unnamed
  // reads as an empty name, never as stale memory. Allocation stops at the
  // first block that cannot be had.
  HGLOBAL DetailHandles[3] = {};
  auto* texts = static_cast<MIXERCONTROLDETAILS_LISTTEXT*>(AllocateFixedBlock(
      entries, SIZEOF_MIXERCONTROLDETAILS_LISTTEXT, DetailHandles[0], GMEM_FIXED | GMEM_ZEROINIT));
  LONG* valuesRead = nullptr;
  LONG* valuesToWrite = nullptr;
  if (texts != nullptr) {
    valuesRead = static_cast<LONG*>(
        AllocateFixedBlock(entries, SIZEOF_MIXERCONTROLDETAILS_VALUE, DetailHandles[1]));
  }
  if (valuesRead != nullptr) {
    valuesToWrite = static_cast<LONG*>(
        AllocateFixedBlock(entries, SIZEOF_MIXERCONTROLDETAILS_VALUE, DetailHandles[2]));
  }
  const auto freeBuffers = [&DetailHandles] {
    for (const HGLOBAL handle : DetailHandles) {
      if (handle != 0) GlobalFree(handle);
    }
  };
  if (valuesToWrite == nullptr) {
    freeBuffers();
    Module1.LastResult = MMSYSERR_NOMEM;
    return false;
  }

  ControlDetails.paDetails = texts;
  Module1.LastResult =
      mixerGetControlDetailsA(Module1.hMixer, &ControlDetails, MIXER_GETCONTROLDETAILSF_LISTTEXT);
  ControlDetailsList.paDetails = valuesRead;
  Module1.LastResult =
      mixerGetControlDetailsA(Module1.hMixer, &ControlDetailsList, MIXER_GETCONTROLDETAILSF_VALUE);
  if (Module1.LastResult != MMSYSERR_NOERROR) {
    freeBuffers();
    return false;
  }

  for (std::uint64_t k = 0; k < entries; ++k) {
    LONG value = valuesRead[k];
    WriteItemEntry(texts[k], value);
    if (IsMicrophoneItem(texts[k])) value = 1;
    valuesToWrite[k] = value;
  }
  ControlDetailsList.paDetails = valuesToWrite;
  Module1.LastResult =
      mixerSetControlDetails(Module1.hMixer, &ControlDetailsList, MIXER_SETCONTROLDETAILSF_VALUE);
  freeBuffers();
  WriteItemsEnd();
  return true;
}

// Rules A to D for a control of a destination. False on a failed read.
bool ApplyDestinationRules(const MIXERCONTROL& control, const MIXERLINE& line,
                           bool& inputMeterFound) {
  const std::string controlKind = ControlTypeName(control.dwControlType);
  const std::string lineKind = ComponentTypeName(line.dwComponentType);
  if (controlKind == kVolume && lineKind == kSpeakers) {  // A
    if (!BindSlider(control, line, Module1.MasterVolumeControl, Module1.MasterVolumeChannels,
                    Form2->sldrOutVol)) {
      return false;
    }
  }
  if (controlKind == kPeakMeter && lineKind == kWaveIn) {  // B
    BindMeter(control, line, Module1.InputMeterControl, Module1.InputMeterChannels,
              Form2->ProgressBar1, Module1.HasInputMeter);
    inputMeterFound = true;
  }
  if (controlKind == kMute && lineKind == kSpeakers) WriteSwitch(control, line, 0);       // C
  if (controlKind != kUnknown && controlKind != kCustom && control.cMultipleItems > 0) {  // D
    if (!SelectListItems(control, line)) return false;
  }
  return true;
}

// Rules E to J for a control of a source under a destination of the kind
// `destinationKind`. False on a failed read.
bool ApplySourceRules(const MIXERCONTROL& control, const MIXERLINE& line,
                      const std::string& destinationKind, bool& inputMeterFound) {
  const std::string controlKind = ControlTypeName(control.dwControlType);
  const std::string sourceKind = ComponentTypeName(line.dwComponentType);
  if (controlKind == kVolume) {
    if (sourceKind == kMicrophone && destinationKind == kWaveIn) {  // E
      return BindSlider(control, line, Module1.MicVolumeControl, Module1.MicVolumeChannels,
                        Form2->sldrMicVol);
    }
    if (sourceKind == kWaveOut) {  // F
      return BindSlider(control, line, Module1.WaveOutVolumeControl, Module1.WaveOutVolumeChannels,
                        Form2->sldrWaveOut);
    }
  } else if (controlKind == kPeakMeter) {
    if (sourceKind == kWaveOut) {  // G
      BindMeter(control, line, Module1.OutputMeterControl, Module1.OutputMeterChannels,
                Form2->ProgressBar2, Module1.HasOutputMeter);
    } else if (sourceKind == kMicrophone && destinationKind == kWaveIn && !inputMeterFound) {  // H
      BindMeter(control, line, Module1.InputMeterControl, Module1.InputMeterChannels,
                Form2->ProgressBar1, Module1.HasInputMeter);
      inputMeterFound = true;
    }
  } else if (controlKind == kMute) {
    if (sourceKind == kWaveOut) WriteSwitch(control, line, 0);     // I
    if (sourceKind == kMicrophone) WriteSwitch(control, line, 1);  // J
  }
  return true;
}

// All controls of `line`, in the device's order, in a fixed block that the
// caller frees. nullptr when they cannot be had.
MIXERCONTROL* GetLineControls(const MIXERLINE& line, HGLOBAL& handle) {
  auto* controls =
      static_cast<MIXERCONTROL*>(AllocateFixedBlock(line.cControls, SIZEOF_MIXERCONTROL, handle));
  if (controls == nullptr) {
    Module1.LastResult = MMSYSERR_NOMEM;
    return nullptr;
  }
  MIXERLINECONTROLS LineControls{};
  LineControls.cbStruct = SIZEOF_MIXERLINECONTROLS;
  LineControls.dwLineID = line.dwLineID;
  LineControls.dwControlID = 0;
  LineControls.cControls = line.cControls;
  LineControls.cbmxctrl = SIZEOF_MIXERCONTROL;
  LineControls.pamxctrl = controls;
  Module1.LastResult =
      mixerGetLineControlsA(Module1.hMixer, &LineControls, MIXER_GETLINECONTROLSF_ALL);
  if (Module1.LastResult != MMSYSERR_NOERROR) {
    GlobalFree(handle);
    handle = 0;
    return nullptr;
  }
  return controls;
}

}  // namespace

Boolean InitializeMixer() {
  Module1.MixerCount = Count16(mixerGetNumDevs());
  if (Module1.MixerCount < 1) return Fail(kNoMixerDevice);

  Module1.LastResult = mixerOpen(&Module1.hMixer, 0, 0, 0, CALLBACK_NULL);
  if (Module1.LastResult != MMSYSERR_NOERROR) return Fail(kOpenFailed);

  MIXERCAPS MixerCaps{};
  Module1.LastResult = mixerGetDevCapsA(Module1.hMixer, &MixerCaps, SIZEOF_MIXERCAPS);
  if (Module1.LastResult != MMSYSERR_NOERROR) return Fail(kQueryFailed);
  const DWORD destinations = MixerCaps.cDestinations;
  Module1.DestinationCount = Count16(destinations);

  OpenMixerReport(MixerCaps);
  bool inputMeterFound = false;
  for (DWORD d = 0; d < destinations; ++d) {
    MIXERLINE MixerLine{};
    MixerLine.cbStruct = SIZEOF_MIXERLINE;
    MixerLine.dwDestination = d;
    MixerLine.dwSource = 0;
    Module1.LastResult =
        mixerGetLineInfoA(Module1.hMixer, &MixerLine, MIXER_GETLINEINFOF_DESTINATION);
    if (Module1.LastResult != MMSYSERR_NOERROR) return Fail(kNoLineInfo);
    WriteDestinationBlock(d, MixerLine);
    const DWORD sources = MixerLine.cConnections;
    Module1.SourceCount = Count16(sources);
    Module1.ControlCount = Count16(MixerLine.cControls);
    const std::string destinationKind = ComponentTypeName(MixerLine.dwComponentType);

    if (MixerLine.cControls > 0) {
      HGLOBAL handle = 0;
      const MIXERCONTROL* controls = GetLineControls(MixerLine, handle);
      if (controls == nullptr) return Fail(kNoControls);
      for (DWORD i = 0; i < MixerLine.cControls; ++i) {
        const MIXERCONTROL WorkControl = controls[i];
        WriteControlBlock(i, WorkControl);
        if (!ApplyDestinationRules(WorkControl, MixerLine, inputMeterFound)) {
          GlobalFree(handle);
          return Fail(kNoControls);
        }
      }
      GlobalFree(handle);
    }

    for (DWORD j = 0; j < sources; ++j) {
      MixerLine = MIXERLINE{};
      MixerLine.cbStruct = SIZEOF_MIXERLINE;
      MixerLine.dwDestination = d;
      MixerLine.dwSource = j;
      Module1.LastResult = mixerGetLineInfoA(Module1.hMixer, &MixerLine, MIXER_GETLINEINFOF_SOURCE);
      if (Module1.LastResult != MMSYSERR_NOERROR) return Fail(kNoLineInfo);
      WriteSourceBlock(j, MixerLine);
      Module1.ControlCount = Count16(MixerLine.cControls);
      if (MixerLine.cControls == 0) continue;

      HGLOBAL handle = 0;
      const MIXERCONTROL* controls = GetLineControls(MixerLine, handle);
      if (controls == nullptr) return Fail(kNoControls);
      for (DWORD i = 0; i < MixerLine.cControls; ++i) {
        const MIXERCONTROL WorkControl = controls[i];
        WriteControlBlock(i, WorkControl);
        if (!ApplySourceRules(WorkControl, MixerLine, destinationKind, inputMeterFound)) {
          GlobalFree(handle);
          return Fail(kNoControls);
        }
      }
      GlobalFree(handle);
    }
  }
  CloseMixerReport();
  return True;
}
