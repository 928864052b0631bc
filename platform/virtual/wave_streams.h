// The open wave devices of the virtual card, as the layer sees them: thin
// handles on the WaveEngine that also answer the card's faults.
#pragma once

#include <memory>
#include <vector>

#include "platform/backend.h"
#include "platform/virtual/faults.h"
#include "platform/virtual/wave_engine.h"

namespace platform::virtualcard {

using SharedFaults = std::shared_ptr<const std::vector<Fault>>;

std::unique_ptr<WaveInStream> MakeWaveInStream(std::shared_ptr<WaveEngine> engine,
                                               WaveEngine::Input* input, UINT device,
                                               const WAVEINCAPS& caps, SharedFaults faults);
std::unique_ptr<WaveOutStream> MakeWaveOutStream(std::shared_ptr<WaveEngine> engine,
                                                 WaveEngine::Output* output, UINT device,
                                                 const WAVEOUTCAPS& caps, SharedFaults faults);

}  // namespace platform::virtualcard
