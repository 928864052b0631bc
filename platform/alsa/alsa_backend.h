// The back end for machines without a sound server: ALSA's own devices,
// the card's mixer through the simple mixer API and its PCM through the
// plug layer. Chosen with VELMORA_AUDIO=alsa (the `default` devices, so the
// user's ALSA configuration is honoured) or VELMORA_AUDIO=alsa:<device>
// (hw:1, ...), and by default when no sound server answers but ALSA has a
// card.
#pragma once

#include <memory>
#include <string>

#include "platform/backend.h"

namespace platform::alsa {

// The back end on the control and PCM devices named `device`; nullptr when
// its mixer cannot be opened.
std::unique_ptr<platform::Backend> Open(const std::string& device);

// The back end on `default`, when ALSA has a card there: a kernel card, or a
// `default` control device that opens and has elements.
std::unique_ptr<platform::Backend> OpenDefaultIfCard();

}  // namespace platform::alsa
