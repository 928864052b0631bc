// Reads a card document (the JSON of docs/virtual-card.md) into a Card,
// checking everything a back end relies on: types, counts, name lengths,
// unique IDs, value counts. IDs left out are assigned here.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/virtual/card.h"

namespace platform::virtualcard {

// What is wrong and where, e.g.
// "mixers[0].destinations[1].controls[0].controlType: unknown control type "FOO"".
class CardError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `folder` is where relative paths in the card (signal file, record file)
// start from. Throws CardError.
Card ReadCard(const nlohmann::ordered_json& document, const std::filesystem::path& folder);

}  // namespace platform::virtualcard
