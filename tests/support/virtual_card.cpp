/*
 * Saves the given card as a file, installs a back end created from it, and puts a built-in one
 * back on destruction. The readers open the folder's files again on each call, so they return what
 * is on disk at that moment.
 */
#include "tests/support/virtual_card.h"

#include <fstream>
#include <stdexcept>

#include "platform/backend_registry.h"
#include "platform/virtual/virtual_backend.h"
#include "platform/virtual/wav_file.h"

namespace testsupport {

VirtualCard::VirtualCard(const nlohmann::ordered_json& card)
    : cardFile_(folder_.path() / "card.json"),
      clock_(std::make_shared<platform::virtualcard::ManualClock>()) {
  {
    // The inner block closes, and so flushes, the stream before CreateFromFile gets the path.
    std::ofstream out(cardFile_, std::ios::binary);
    out << card.dump(2) << '\n';
    // A failed open ends here too, since output to an unopened stream sets its fail state.
    if (!out) throw std::runtime_error("cannot write " + cardFile_.string());
  }
  platform::InstallBackend(platform::virtualcard::CreateFromFile(cardFile_, clock_));
}

VirtualCard::~VirtualCard() {
  platform::InstallBackend(
      platform::virtualcard::CreateBuiltIn(std::make_shared<platform::virtualcard::ManualClock>()));
}

nlohmann::ordered_json VirtualCard::json() const {
  std::ifstream in(cardFile_, std::ios::binary);
  return nlohmann::ordered_json::parse(in);
}

std::vector<std::uint8_t> VirtualCard::recorded(const std::string& fileName) const {
  const std::filesystem::path path = folder_.path() / fileName;
  if (!std::filesystem::exists(path)) return {};
  return platform::virtualcard::ReadWav(path).samples;
}

}  // namespace testsupport
