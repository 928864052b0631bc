// The card file behind a virtual card. Every value written through the
// mixer goes into the document read from it, which is then written back at
// once: into a temporary file in the same folder, flushed to disk, and
// renamed over the card file, so that the file on disk is always either the
// old card or the new one, never half of each. Key order and every key the
// file had are kept.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/virtual/card.h"

namespace platform::virtualcard {

class CardFile {
 public:
  CardFile(std::filesystem::path path, nlohmann::ordered_json document);

  const std::filesystem::path& path() const { return path_; }

  // Throws std::runtime_error when the file cannot be written; it then
  // stays as it was.
  void saveValues(const Control& control);

 private:
  std::filesystem::path path_;
  nlohmann::ordered_json document_;
};

// Writes `text` to `path` through a temporary file and a rename.
void WriteFileAtomically(const std::filesystem::path& path, const std::string& text);

}  // namespace platform::virtualcard
