// Capability records of the server's devices, and the stream formats the
// back end accepts.
#pragma once

#include <pulse/sample.h>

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

// The server's sample format for a PCM format of 8 or 16 bits and one or
// two channels; false for anything else.
bool SampleSpecOf(const WAVEFORMATEX& format, pa_sample_spec& spec);

}  // namespace platform::pulse
