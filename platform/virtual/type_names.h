// The names a card file may use for line component types and control types
// instead of their numbers: the classic constants' own names.
#pragma once

#include <optional>
#include <string_view>

#include "platform/multimedia.h"

namespace platform::virtualcard {

std::optional<DWORD> ComponentTypeFromName(std::string_view name);
std::optional<DWORD> ControlTypeFromName(std::string_view name);

}  // namespace platform::virtualcard
