// The virtual sound card: a mixer and wave devices described by a JSON card
// file (docs/virtual-card.md), or the built-in card "virtual". Wave buffers
// are filled and played on the card's own thread at the pace of its clock.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/backend.h"
#include "platform/virtual/clock.h"

namespace platform::virtualcard {

// A card described by `cardFile`. Values written through the mixer are saved
// back into that file. A file that cannot be read or makes no sense gets one
// message on standard error, and the card then offers no devices.
std::unique_ptr<platform::Backend> CreateFromFile(const std::filesystem::path& cardFile,
                                                  std::shared_ptr<Clock> clock = RealClock());

// The built-in card: speakers with wave output and microphone sources, a
// recording destination with a source selector, peak meters that follow the
// wave devices, a 440 Hz input tone; nothing is saved and output is dropped.
std::unique_ptr<platform::Backend> CreateBuiltIn(std::shared_ptr<Clock> clock = RealClock());

}  // namespace platform::virtualcard
