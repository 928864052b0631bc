// The built-in card "virtual", as a card document.
#pragma once

#include <nlohmann/json.hpp>

namespace platform::virtualcard {

nlohmann::ordered_json BuiltInCardJson();

}  // namespace platform::virtualcard
