/*
 * Saves each variable before changing it, and restores the saved list when the object goes.
 */
#include "tests/support/no_sound_system.h"

#include <cstdlib>

namespace testsupport {

const std::vector<std::pair<std::string, std::string>>& NoSoundSystem::Settings() {
  static const std::vector<std::pair<std::string, std::string>> settings = {
      // libpulse tries only the server named here, and starts none.
      {"PULSE_SERVER", "unix:/nonexistent/velmora-no-sound-system/native"},
  };
  return settings;
}

NoSoundSystem::NoSoundSystem() {
  auto save = [this](const std::string& name) {
    const char* old = std::getenv(name.c_str());
    // nullopt records a variable that was not set, as distinct from one set to an empty string.
    saved_.emplace_back(name, old == nullptr ? std::nullopt : std::optional<std::string>(old));
  };
  // Handled apart from Settings(), which lists only variables to be given a value, while this one
  // must be absent.
  save("VELMORA_AUDIO");
  unsetenv("VELMORA_AUDIO");
  for (const auto& [name, value] : Settings()) {
    save(name);
    setenv(name.c_str(), value.c_str(), 1);
  }
}

NoSoundSystem::~NoSoundSystem() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
}

}  // namespace testsupport
