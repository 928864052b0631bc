#include "mixer/control_value.h"

#include <cstring>
#include <string_view>

#include "mixer/diagnostic_file.h"
#include "mixer/fixed_block.h"
#include "platform/toolkit/toolkit.h"

namespace {

constexpr const char* kDebugFileName = "mixerdebug.txt";
constexpr std::string_view kEndOfLine = "\r\n";

// The details of a one-channel access to `control`, pointing at `block`.
MIXERCONTROLDETAILS SingleValueDetails(const MIXERCONTROL& control, void* block) {
  MIXERCONTROLDETAILS details{};
  details.cbStruct = SIZEOF_MIXERCONTROLDETAILS;
  details.dwControlID = control.dwControlID;
  details.cChannels = 1;
  details.cMultipleItems = control.cMultipleItems;
  details.cbDetails = SIZEOF_MIXERCONTROLDETAILS_VALUE;
  details.paDetails = block;
  return details;
}

// The value block of one access: room for every entry the call fills (one,
// unless a back end gives the control items). nullptr when it cannot be had.
void* AllocateValueBlock(const MIXERCONTROL& control, HGLOBAL& handle) {
  return AllocateFixedBlock(DetailEntryCount(1, control.cMultipleItems),
                            SIZEOF_MIXERCONTROLDETAILS_VALUE, handle);
}

// Appends the record of a failed access to "mixerdebug.txt". Numbers are
// signed 32-bit decimals; the block's handle (already freed) and address are
// shown as they were.
void AppendDebugBlock(const MIXERCONTROL& control, const MIXERCONTROLDETAILS& details,
                      HGLOBAL handle) {
  DiagnosticFile file(kDebugFileName, /*append=*/true);
  if (!file.is_open()) return;
  const auto line = [&file](std::string_view label, auto value) {
    file << label << value << kEndOfLine;
  };
  file << "******************** DEBUG - MIXER INFO ********************" << kEndOfLine;
  file << kEndOfLine;
  line("cbStruct: ", static_cast<std::int32_t>(details.cbStruct));
  line("dwControlID: ", static_cast<std::int32_t>(details.dwControlID));
  line("item: ", static_cast<std::int32_t>(details.cMultipleItems));
  line("cbDetails: ", static_cast<std::int32_t>(details.cbDetails));
  line("Uniform: ", (control.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM) ? 1 : 0);
  line("cChannels: ", static_cast<std::int32_t>(details.cChannels));
  line("hmem: ", static_cast<std::int32_t>(handle));
  line("paDetails: ", reinterpret_cast<std::intptr_t>(details.paDetails));
  file.finish();
}

}  // namespace

Boolean SetVolumeControl(std::uint32_t mixer, const MIXERCONTROL& control, std::int32_t value,
                         std::int16_t /*channels*/) {
  HGLOBAL hmem = 0;
  MIXERCONTROLDETAILS details = SingleValueDetails(control, AllocateValueBlock(control, hmem));
  if (details.paDetails != nullptr) {
    RtlMoveMemory(details.paDetails, &value, sizeof value);
    Module1.LastResult = mixerSetControlDetails(mixer, &details, MIXER_SETCONTROLDETAILSF_VALUE);
    GlobalFree(hmem);
  } else {
    Module1.LastResult = MMSYSERR_NOMEM;
  }
  if (Module1.LastResult == MMSYSERR_NOERROR) return True;
  if (Module1.IsDebug) AppendDebugBlock(control, details, hmem);
  return False;
}

std::int32_t GetVolumeControl(std::uint32_t mixer, const MIXERCONTROL& control,
                              std::int16_t /*channels*/) {
  HGLOBAL hmem = 0;
  MIXERCONTROLDETAILS details = SingleValueDetails(control, AllocateValueBlock(control, hmem));
  std::int32_t value = 0;
  if (details.paDetails != nullptr) {
    Module1.LastResult = mixerGetControlDetailsA(mixer, &details, MIXER_GETCONTROLDETAILSF_VALUE);
    RtlMoveMemory(&value, details.paDetails, sizeof value);
    GlobalFree(hmem);
  } else {
    Module1.LastResult = MMSYSERR_NOMEM;
  }
  if (Module1.LastResult == MMSYSERR_NOERROR) return value;
  if (Module1.IsDebug) AppendDebugBlock(control, details, hmem);
  platform::MsgBox("GetVolumeControl Failed");
  return 0;
}
