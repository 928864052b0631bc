// The tests' private ALSA configuration (asound.conf.in, written into the
// build folder with the paths of the test-only plugins).
#pragma once

#include <cstdlib>

namespace alsa_test {

// Points ALSA at the private configuration (and its Use Case Manager at
// alsa-ucm-conf's configurations over the test card) and VELMORA_AUDIO at
// `choice`; called before the back end is chosen.
inline void UsePrivateAlsaConfig(const char* choice) {
  setenv("ALSA_CONFIG_PATH", VELMORA_ALSA_CONFIG, 1);
  setenv("ALSA_CONFIG_UCM2", VELMORA_ALSA_UCM_DIR, 1);
  setenv("VELMORA_AUDIO", choice, 1);
}

}  // namespace alsa_test
