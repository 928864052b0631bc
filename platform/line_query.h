// Which line a mixerGetLineInfo query asks for, for the back ends that lay
// out their lines as a list.
#pragma once

#include <optional>

#include "platform/multimedia.h"

namespace platform {

// Whether the line with `id`, at `destination` (and `source`, for a source
// line), is the one `query` (MIXER_GETLINEINFOF_DESTINATION, _SOURCE or
// _LINEID) asks for with the fields of `line`.
inline bool AnswersLineQuery(DWORD query, const MIXERLINE& line, DWORD id, DWORD destination,
                             std::optional<DWORD> source) {
  switch (query) {
    case MIXER_GETLINEINFOF_DESTINATION:
      return !source && destination == line.dwDestination;
    case MIXER_GETLINEINFOF_SOURCE:
      return source && destination == line.dwDestination && *source == line.dwSource;
    case MIXER_GETLINEINFOF_LINEID:
      return id == line.dwLineID;
    default:
      return false;
  }
}

}  // namespace platform
