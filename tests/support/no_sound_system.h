// testsupport::NoSoundSystem: the settings under which no real back end in
// the default probe order finds a sound system, whatever the machine has:
// each back end's own setting points it at nothing. A back end added to the
// probe order adds its setting to kNoSoundSystem (no_sound_system.cpp).
//
//   testsupport::NoSoundSystem none;   // VELMORA_AUDIO unset, PULSE_SERVER=nowhere
//   auto backend = platform::ChooseBackend();  // no devices
//
// The same settings for a child process: NoSoundSystem::Settings().
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class NoSoundSystem {
 public:
  // Name and value of each setting; VELMORA_AUDIO is to be unset besides.
  static const std::vector<std::pair<std::string, std::string>>& Settings();

  NoSoundSystem();   // applies them to this process
  ~NoSoundSystem();  // and puts the old values back
  NoSoundSystem(const NoSoundSystem&) = delete;
  NoSoundSystem& operator=(const NoSoundSystem&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace testsupport
