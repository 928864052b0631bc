/*
 * Turns the layout's records into the interface's fixed-size structures and checks the shape of
 * details calls. Each filler clears its whole target first, so nothing the caller left there
 * survives except a line's cbStruct, and names go through one helper that fits them to their
 * field.
 */
#include "platform/mixer_records.h"

#include <algorithm>
#include <cstring>

#include "platform/error_text.h"

namespace platform {
namespace {

// N is deduced from the array, so the capacity always matches the field. Clearing it first leaves
// zeros after the terminator of a short name.
template <std::size_t N>
void CopyName(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  CopyText(text, field, N);
}

}  // namespace

void FillLine(const LineRecord& record, MIXERLINE& line) {
  // Saved because the reset on the next line would wipe it. Fields not set below, such as dwUser
  // and dwDeviceID, end up 0.
  const DWORD cbStruct = line.cbStruct;
  line = MIXERLINE{};
  line.cbStruct = cbStruct;
  line.dwDestination = record.destination;
  line.dwSource = record.source;
  line.dwLineID = record.id;
  line.fdwLine = record.status;
  line.dwComponentType = record.componentType;
  line.cChannels = record.channels;
  line.cConnections = record.connections;
  line.cControls = record.controls;
  CopyName(line.szShortName, record.shortName);
  CopyName(line.szName, record.name);
  line.Target.dwType = record.targetType;
  line.Target.wMid = record.mid;
  line.Target.wPid = record.pid;
  line.Target.vDriverVersion = record.driverVersion;
  CopyName(line.Target.szPname, record.targetName);
}

void FillControl(const ControlRecord& record, MIXERCONTROL& control) {
  control = MIXERCONTROL{};
  // Unlike a line's, this size is set here, so callers may pass uninitialized array elements.
  control.cbStruct = SIZEOF_MIXERCONTROL;
  control.dwControlID = record.id;
  control.dwControlType = record.type;
  control.fdwControl = record.flags;
  control.cMultipleItems = record.items;
  CopyName(control.szShortName, record.shortName);
  CopyName(control.szName, record.name);
  control.Bounds.lMinimum = record.minimum;
  control.Bounds.lMaximum = record.maximum;
  control.Metrics.cSteps = record.steps;
}

void FillListText(const std::string& name, DWORD lineId, DWORD componentType,
                  MIXERCONTROLDETAILS_LISTTEXT& text) {
  text = MIXERCONTROLDETAILS_LISTTEXT{};
  text.dwParam1 = lineId;
  text.dwParam2 = componentType;
  CopyName(text.szName, name);
}

MMRESULT CheckDetails(DWORD lineChannels, DWORD items, DWORD channels, DWORD callItems,
                      std::size_t entries) {
  if (callItems != items) return MMSYSERR_INVALPARAM;
  if (channels != 1 && channels != lineChannels) return MMSYSERR_INVALPARAM;
  // A control without items still has one value per channel, hence the minimum of 1: 2 channels
  // with 0 items need 2 entries, with 3 items 6.
  if (entries != std::size_t{channels} * std::max<DWORD>(items, 1)) return MMSYSERR_INVALPARAM;
  return MMSYSERR_NOERROR;
}

}  // namespace platform
