// The real-sound back end: the PulseAudio server, or PipeWire's
// PulseAudio-compatible one, reached through libpulse. Chosen with
// VELMORA_AUDIO=pulse, and by default whenever a sound server answers.
#pragma once

#include <memory>

#include "platform/backend.h"

namespace platform::pulse {

// Connects without starting a server; nullptr when no server answers within
// a short bound.
std::unique_ptr<platform::Backend> Connect();

// Plays a short beep tone through the server the user's desktop uses; false
// when none answers.
bool PlayBeepTone();

}  // namespace platform::pulse
