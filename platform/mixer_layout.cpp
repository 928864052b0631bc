/*
 * Builds a numbered, searchable mixer from a back end's list of destinations and answers the
 * interface's queries from it. The constructor fills in positions and counts, links list items to
 * source lines and indexes lines and controls by ID; after that no method changes the layout.
 * Queries by ID go through the index to a place, and lineAt turns that place into the line itself.
 * The free functions add the result codes and copy records out through the fillers of
 * mixer_records.
 */
#include "platform/mixer_layout.h"

#include <algorithm>

namespace platform {
namespace {

// Sets the counts from the actual vectors, overwriting whatever the back end put there, so later
// size checks against the record agree with the stored data.
void NumberLine(LayoutLine& line, DWORD destination, std::optional<DWORD> source) {
  line.record.destination = destination;
  line.record.source = source.value_or(0);
  line.record.connections = static_cast<DWORD>(line.sources.size());
  line.record.controls = static_cast<DWORD>(line.controls.size());
  for (LayoutControl& control : line.controls) {
    control.record.items = static_cast<DWORD>(control.items.size());
  }
}

// Gives each list item named like a source line of `destination` that
// line's ID and type.
void LinkItems(LayoutLine& line, const LayoutLine& destination) {
  // Names must match exactly, and the first source with the name wins. An item without a match
  // gets 0 for both fields, even if the back end had set them.
  for (LayoutControl& control : line.controls) {
    for (ListItem& item : control.items) {
      const auto source = std::find_if(
          destination.sources.begin(), destination.sources.end(),
          [&](const LayoutLine& candidate) { return candidate.record.name == item.name; });
      const bool known = source != destination.sources.end();
      item.lineId = known ? source->record.id : 0;
      item.componentType = known ? source->record.componentType : 0;
    }
  }
}

}  // namespace

MixerLayout::MixerLayout(std::vector<LayoutLine> destinations)
    : destinations_(std::move(destinations)) {
  // The index holds positions rather than pointers, so it still fits after the layout is copied or
  // moved. try_emplace leaves an existing entry alone, which is what makes the first line or
  // control with a shared ID win.
  auto index = [&](const LayoutLine& line, DWORD destination, std::optional<DWORD> source) {
    lines_.try_emplace(line.record.id, Place{destination, source, 0});
    for (std::size_t c = 0; c < line.controls.size(); ++c) {
      controls_.try_emplace(line.controls[c].record.id, Place{destination, source, c});
    }
  };
  for (DWORD d = 0; d < destinations_.size(); ++d) {
    LayoutLine& destination = destinations_[d];
    NumberLine(destination, d, std::nullopt);
    // Linking can run before the sources are numbered, because it reads only their name, ID and
    // component type, which numbering leaves alone.
    LinkItems(destination, destination);
    index(destination, d, std::nullopt);
    for (DWORD s = 0; s < destination.sources.size(); ++s) {
      LayoutLine& source = destination.sources[s];
      NumberLine(source, d, s);
      // A source line's own lists are matched against its destination's sources, its siblings and
      // itself, since its own `sources` are not where the names are looked up.
      LinkItems(source, destination);
      index(source, d, s);
    }
  }
}

// Both numbers are range-checked, so callers may pass them straight from a query. Without a source
// number the destination line itself is returned.
const LayoutLine* MixerLayout::lineAt(DWORD destination, std::optional<DWORD> source) const {
  if (destination >= destinations_.size()) return nullptr;
  const LayoutLine& line = destinations_[destination];
  if (!source) return &line;
  return *source < line.sources.size() ? &line.sources[*source] : nullptr;
}

PlacedLine MixerLayout::line(DWORD id) const {
  const auto found = lines_.find(id);
  if (found == lines_.end()) return {};
  const Place& place = found->second;
  return {lineAt(place.destination, place.source), place.destination, place.source};
}

PlacedControl MixerLayout::control(DWORD id) const {
  const auto found = controls_.find(id);
  if (found == controls_.end()) return {};
  const Place& place = found->second;
  const LayoutLine* line = lineAt(place.destination, place.source);
  // The line is dereferenced without a null check: every indexed place was taken from
  // `destinations_`, which does not change after construction.
  return {line, &line->controls[place.control], place.destination, place.source};
}

MMRESULT LineInfo(const MixerLayout& layout, DWORD query, MIXERLINE& line) {
  const LayoutLine* found = nullptr;
  switch (query) {
    case MIXER_GETLINEINFOF_DESTINATION:
      found = layout.lineAt(line.dwDestination, std::nullopt);
      break;
    case MIXER_GETLINEINFOF_SOURCE:
      // The source number becomes a filled optional, so source 0 means the first source line and
      // not the destination.
      found = layout.lineAt(line.dwDestination, line.dwSource);
      break;
    case MIXER_GETLINEINFOF_LINEID:
      found = layout.line(line.dwLineID).line;
      break;
    default:
      return MMSYSERR_INVALFLAG;
  }
  // Returning before FillLine leaves the caller's record untouched when the query fails.
  if (found == nullptr) return MIXERR_INVALLINE;
  FillLine(found->record, line);
  return MMSYSERR_NOERROR;
}

MMRESULT LineControls(const MixerLayout& layout, DWORD lineId, std::span<MIXERCONTROL> controls) {
  const LayoutLine* line = layout.line(lineId).line;
  if (line == nullptr) return MIXERR_INVALLINE;
  // The span must have exactly the line's number of controls; a shorter or longer one is refused
  // before anything is written.
  if (controls.size() != line->controls.size()) return MMSYSERR_INVALPARAM;
  for (std::size_t i = 0; i < controls.size(); ++i)
    FillControl(line->controls[i].record, controls[i]);
  return MMSYSERR_NOERROR;
}

MMRESULT FindForDetails(const MixerLayout& layout, DWORD controlId, DWORD channels, DWORD items,
                        std::size_t entries, PlacedControl& found) {
  // `found` is overwritten even on failure: it is empty for an unknown control, but filled when
  // only the call's shape is wrong.
  found = layout.control(controlId);
  if (found.control == nullptr) return MIXERR_INVALCONTROL;
  return CheckDetails(found.line->record.channels, found.control->record.items, channels, items,
                      entries);
}

MMRESULT ReadListText(const MixerLayout& layout, DWORD controlId, DWORD channels, DWORD items,
                      std::span<MIXERCONTROLDETAILS_LISTTEXT> texts) {
  PlacedControl found;
  if (MMRESULT result = FindForDetails(layout, controlId, channels, items, texts.size(), found)) {
    return result;
  }
  // Comes after the shape check, so a control that is no list gives this code only when asked with
  // 0 items and fitting entries; otherwise the shape error is returned first.
  if (found.control->items.empty()) return MMSYSERR_NOTSUPPORTED;
  for (DWORD ch = 0; ch < channels; ++ch) {
    for (DWORD i = 0; i < items; ++i) {
      const ListItem& item = found.control->items[i];
      // Texts lie channel after channel: with 3 items, item 2 of channel 1 goes to entry 5.
      // FindForDetails has already matched `items` and the entry count, so both indexes stay in
      // range.
      FillListText(item.name, item.lineId, item.componentType, texts[ch * items + i]);
    }
  }
  return MMSYSERR_NOERROR;
}

}  // namespace platform
