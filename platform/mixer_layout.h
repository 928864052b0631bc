// One mixer laid out as lines and controls, the same for every back end: a
// back end works out a MixerLayout once per snapshot of its card or server
// (its destinations with their sources, each line's controls, a handle per
// control that tells the back end what the control stands for), and the
// calls below answer the mixer interface from it. What a control reads now
// and what a write does stay the back end's (mixer_values.h has the parts
// they share).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/mixer_records.h"
#include "platform/multimedia.h"

namespace platform {

// One item of a list control. An item named like a source line of the
// list's destination stands for that line: the layout gives it the line's
// ID and component type, never its place in the list.
struct ListItem {
  std::string name;
  DWORD lineId = 0;
  DWORD componentType = 0;
};

struct LayoutControl {
  ControlRecord record;         // its items count is set from `items`
  std::vector<ListItem> items;  // of a list; empty for any other control
  std::size_t handle = 0;       // the back end's own: what the control stands for
};

struct LayoutLine {
  // The destination and source numbers, the connections and the controls
  // count are set by the layout.
  LineRecord record;
  std::vector<LayoutControl> controls;
  std::vector<LayoutLine> sources;  // a destination's
};

// A line with where it is.
struct PlacedLine {
  const LayoutLine* line = nullptr;
  DWORD destination = 0;
  std::optional<DWORD> source;
};

// A control with the line it is on.
struct PlacedControl {
  const LayoutLine* line = nullptr;
  const LayoutControl* control = nullptr;
  DWORD destination = 0;
  std::optional<DWORD> source;
};

class MixerLayout {
 public:
  MixerLayout() = default;
  explicit MixerLayout(std::vector<LayoutLine> destinations);

  const std::vector<LayoutLine>& destinations() const { return destinations_; }
  DWORD destinationCount() const { return static_cast<DWORD>(destinations_.size()); }
  // The line at `destination` (and `source`, for a source line); nullptr
  // when there is none.
  const LayoutLine* lineAt(DWORD destination, std::optional<DWORD> source) const;
  // The line or control with `id`, the first in walking order (each
  // destination, then its sources) should two share one; empty (no line,
  // no control) when there is none.
  PlacedLine line(DWORD id) const;
  PlacedControl control(DWORD id) const;

 private:
  struct Place {
    DWORD destination = 0;
    std::optional<DWORD> source;
    std::size_t control = 0;
  };
  std::vector<LayoutLine> destinations_;
  std::unordered_map<DWORD, Place> lines_;
  std::unordered_map<DWORD, Place> controls_;
};

// Backend::lineInfo: the line `query` (MIXER_GETLINEINFOF_DESTINATION,
// _SOURCE or _LINEID) asks for with the fields of `line`, into `line`.
MMRESULT LineInfo(const MixerLayout& layout, DWORD query, MIXERLINE& line);
// Backend::lineControls: every control of line `lineId`.
MMRESULT LineControls(const MixerLayout& layout, DWORD lineId, std::span<MIXERCONTROL> controls);
// The control `controlId` for a details call of `channels`, `items` and
// `entries` values, into `found`: MIXERR_INVALCONTROL when the layout has
// no such control, MMSYSERR_INVALPARAM when the call's shape does not fit
// it (CheckDetails).
MMRESULT FindForDetails(const MixerLayout& layout, DWORD controlId, DWORD channels, DWORD items,
                        std::size_t entries, PlacedControl& found);
// Backend::getControlListText: the texts of a list's items, channel by
// channel; MMSYSERR_NOTSUPPORTED for a control that is no list.
MMRESULT ReadListText(const MixerLayout& layout, DWORD controlId, DWORD channels, DWORD items,
                      std::span<MIXERCONTROLDETAILS_LISTTEXT> texts);

}  // namespace platform
