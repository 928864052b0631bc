// Chooses the sound back end: VELMORA_AUDIO forces one ("virtual",
// "virtual:<card file>", "pulse", ...); unset, the best back end whose probe
// succeeds wins; with none, a back end with no devices.
#pragma once

#include <memory>

#include "platform/backend.h"

namespace platform {

// The choice above, made afresh on each call.
std::unique_ptr<Backend> ChooseBackend();

// The back end in use, chosen with ChooseBackend on first use.
Backend& CurrentBackend();

// Lets the back end in use, if one was chosen, read what its streams
// received since the last tick (Backend::catchUp). For the tick of the
// program's timer.
void CatchUpSound();

// Replaces the back end in use (tests). Every open mixer and wave handle of
// the old one is closed first, and the layer's handle tables start afresh.
void InstallBackend(std::unique_ptr<Backend> backend);

}  // namespace platform
