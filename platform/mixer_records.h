// The records of the mixer interface, filled one way for every back end
// (mixer_layout.h): a line's MIXERLINE and a control's MIXERCONTROL from
// what the layout holds of them, a list item's text, and the check of a
// details call's shape against the control.
#pragma once

#include <cstddef>
#include <string>

#include "platform/multimedia.h"

namespace platform {

// What the layout holds of one line.
struct LineRecord {
  DWORD destination = 0;
  DWORD source = 0;  // for a source line
  DWORD id = 0;
  DWORD status = MIXERLINE_LINEF_ACTIVE;  // fdwLine
  DWORD componentType = 0;
  DWORD channels = 1;
  DWORD connections = 0;  // a destination's sources
  DWORD controls = 0;
  std::string shortName;
  std::string name;
  DWORD targetType = 0;
  WORD mid = 0;
  WORD pid = 0;
  MMVERSION driverVersion = 0;
  std::string targetName;
};

// What the layout holds of one control.
struct ControlRecord {
  DWORD id = 0;
  DWORD type = 0;
  DWORD flags = 0;
  DWORD items = 0;  // of a list; 0 for any other control
  std::string shortName;
  std::string name;
  LONG minimum = 0;
  LONG maximum = 0;
  DWORD steps = 0;
};

// Fills `line` (its cbStruct kept, every other field from `record`; names
// cut on a character boundary, the rest of each field zero).
void FillLine(const LineRecord& record, MIXERLINE& line);
// Fills `control` from `record`.
void FillControl(const ControlRecord& record, MIXERCONTROL& control);

// Fills one item of a list's texts: its name and, where the item stands
// for a source line, that line's ID and component type (else 0).
void FillListText(const std::string& name, DWORD lineId, DWORD componentType,
                  MIXERCONTROLDETAILS_LISTTEXT& text);

// Whether a details call fits a control of `items` list items on a line of
// `lineChannels` channels: one channel (the control addressed as uniform)
// or every channel of the line, the control's item count, and one entry
// per channel and item. MMSYSERR_INVALPARAM when it does not.
MMRESULT CheckDetails(DWORD lineChannels, DWORD items, DWORD channels, DWORD callItems,
                      std::size_t entries);

}  // namespace platform
