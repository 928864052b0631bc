// Capability records of the server's devices.
#pragma once

#include <string>

#include "platform/multimedia.h"
#include "platform/pulse/server_snapshot.h"

namespace platform::pulse {

// The input (or sink) of that name, else the default source (or sink); null
// when there is none.
const Device* InputDevice(const Snapshot& snapshot, const std::string& name);
const Device* OutputDevice(const Snapshot& snapshot, const std::string& name);

// The server's version as a driver version: "16.1" gives 0x1001.
MMVERSION VersionOf(const Snapshot& snapshot);

void FillCaps(const Snapshot& snapshot, const Device& device, WAVEINCAPS& caps);
void FillCaps(const Snapshot& snapshot, const Device& device, WAVEOUTCAPS& caps);

}  // namespace platform::pulse
