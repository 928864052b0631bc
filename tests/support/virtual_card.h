// testsupport::VirtualCard: a virtual sound card for one test. The card is
// given as JSON (the format of docs/virtual-card.md), written as card.json
// into a fresh temporary folder and installed as the sound back end on a
// ManualClock, so nothing moves until the test advances time. When the
// object goes, the built-in card (on a clock of its own that never moves)
// takes its place.
//
//   testsupport::VirtualCard card(R"({"waveIn": {"devices": 1}})"_json);
//   ... waveInOpen, waveInAddBuffer, waveInStart ...
//   card.advance(372ms);            // the 8192-byte buffer is now done
//   card.json()["mixers"][0]...     // the card file as saved after writes
//   card.recorded("out.wav")        // samples a "record" file holds
//
// The built-in card with a file of its own:
//   testsupport::VirtualCard card(platform::virtualcard::BuiltInCardJson());
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/virtual/clock.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

class VirtualCard {
 public:
  explicit VirtualCard(const nlohmann::ordered_json& card);
  ~VirtualCard();
  VirtualCard(const VirtualCard&) = delete;
  VirtualCard& operator=(const VirtualCard&) = delete;

  platform::virtualcard::ManualClock& clock() { return *clock_; }
  // Moves the card's time on; returns once all work due is done.
  void advance(std::chrono::microseconds d) { clock_->advance(d); }

  const std::filesystem::path& folder() const { return folder_.path(); }
  const std::filesystem::path& cardFile() const { return cardFile_; }
  // The card file as it is now on disk (values written are saved into it).
  nlohmann::ordered_json json() const;
  // The 8-bit samples of a WAV file in the card's folder (empty when the
  // file does not exist).
  std::vector<std::uint8_t> recorded(const std::string& fileName) const;

 private:
  TempDir folder_;
  std::filesystem::path cardFile_;
  std::shared_ptr<platform::virtualcard::ManualClock> clock_;
};

}  // namespace testsupport
