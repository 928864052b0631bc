// A card's use cases from alsa-lib's Use Case Manager (the configurations of
// alsa-ucm-conf), where it has them: as the sound servers use them, the
// verb (HiFi) and its devices, each with its volume and switch controls,
// the jack control that says it is there, and its priority. Opening one
// sets nothing; `use` sets the verb and the devices enabled, running their
// enable and disable sequences on the card.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/alsa/card_state.h"

struct snd_use_case_mgr;

namespace platform::alsa {

class UseCases {
 public:
  // The use cases of ALSA card `card` ("hw:0"); nullptr where the Use Case
  // Manager has no configuration for it.
  static std::unique_ptr<UseCases> Open(const std::string& card);
  ~UseCases();
  UseCases(const UseCases&) = delete;
  UseCases& operator=(const UseCases&) = delete;

  const UseCaseProfile& profile() const { return profile_; }
  // Sets the verb (once) and makes `devices` the enabled ones: those
  // enabled before and not named are disabled, then the others enabled,
  // each by its own sequence; 0 or the first error (a negative errno).
  int use(const std::vector<std::string>& devices);

 private:
  explicit UseCases(snd_use_case_mgr* manager) : manager_(manager) {}

  snd_use_case_mgr* manager_;
  UseCaseProfile profile_;
  bool verbSet_ = false;
  std::vector<std::string> enabled_;
};

}  // namespace platform::alsa
