/*
 * Turns a server snapshot into capability records. A caller picks a device by name with
 * InputDevice() or OutputDevice(), whose pointer leads into the snapshot and lives no longer than
 * it, and FillCaps() then writes the fields both record types share through one template.
 */
#include "platform/pulse/wave_caps.h"

#include <algorithm>
#include <cstdio>

#include "platform/pulse/text_fields.h"

namespace platform::pulse {
namespace {

// The server converts any rate and sample size, so every standard format is
// offered up to the device's channel count.
DWORD FormatsFor(std::size_t channels) {
  const DWORD mono = WAVE_FORMAT_1M08 | WAVE_FORMAT_1M16 | WAVE_FORMAT_2M08 | WAVE_FORMAT_2M16 |
                     WAVE_FORMAT_4M08 | WAVE_FORMAT_4M16;
  const DWORD stereo = WAVE_FORMAT_1S08 | WAVE_FORMAT_1S16 | WAVE_FORMAT_2S08 | WAVE_FORMAT_2S16 |
                       WAVE_FORMAT_4S08 | WAVE_FORMAT_4S16;
  return channels >= 2 ? mono | stereo : mono;
}

template <typename Caps>
void FillCommon(const Snapshot& snapshot, const Device& device, Caps& caps) {
  caps.wMid = 0;
  caps.wPid = 0;
  caps.vDriverVersion = VersionOf(snapshot);
  CopyName(device.description.empty() ? device.name : device.description, caps.szPname);
  // A device whose volume list is empty counts as one channel.
  const std::size_t channels = std::max<std::size_t>(1, device.volume.size());
  caps.dwFormats = FormatsFor(channels);
  caps.wChannels = static_cast<WORD>(std::min<std::size_t>(channels, 0xFFFF));
  caps.wReserved1 = 0;
}

}  // namespace

MMVERSION VersionOf(const Snapshot& snapshot) {
  unsigned major = 0;
  unsigned minor = 0;
  // A version such as "16" has no minor part and still parses, giving 0x1000; text without a
  // leading number gives 0.
  if (std::sscanf(snapshot.serverVersion.c_str(), "%u.%u", &major, &minor) < 1) return 0;
  // Each part keeps its low eight bits, so a minor of 257 would become 1.
  return ((major & 0xFF) << 8) | (minor & 0xFF);
}

const Device* InputDevice(const Snapshot& snapshot, const std::string& name) {
  for (const Device& input : snapshot.inputs) {
    // An empty name never matches, not even a device whose own name is empty, and so falls through
    // to the default.
    if (!name.empty() && input.name == name) return &input;
  }
  return snapshot.source ? &*snapshot.source : nullptr;
}

const Device* OutputDevice(const Snapshot& snapshot, const std::string& name) {
  for (const Device& output : snapshot.outputs) {
    if (!name.empty() && output.name == name) return &output;
  }
  return snapshot.sink ? &*snapshot.sink : nullptr;
}

void FillCaps(const Snapshot& snapshot, const Device& device, WAVEINCAPS& caps) {
  FillCommon(snapshot, device, caps);
}

void FillCaps(const Snapshot& snapshot, const Device& device, WAVEOUTCAPS& caps) {
  FillCommon(snapshot, device, caps);
  caps.dwSupport = 0;
}

}  // namespace platform::pulse
