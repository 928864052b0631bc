// What the back end knows about the sound server at one moment: the default
// sink and source, the inputs to choose from, and this program's own
// playback stream. The server's thread builds a new snapshot whenever the
// server reports a change; the platform calls read the latest one. Plain
// data, so that the mixer mapping can be exercised without a server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::pulse {

inline constexpr std::uint32_t kNoIndex = 0xFFFFFFFF;
// The server's volume for 100 %, unamplified.
inline constexpr std::uint32_t kNormVolume = 0x10000;

// What the server knows of a port's jack: something is plugged in there
// (Yes), nothing is (No), or it cannot tell (Unknown: no jack sensing, or a
// combo jack that cannot tell a headset from headphones).
enum class Availability { Unknown, No, Yes };

struct Port {
  std::string name;
  std::string description;
  Availability availability = Availability::Unknown;
  std::uint32_t priority = 0;  // the server's: higher is preferred
  // Ports of one jack share a group ("Legacy 2" for a combo jack's headset
  // and headphone-microphone modes); empty: a group of its own.
  std::string availabilityGroup;
};

// A sink or a source.
struct Device {
  std::uint32_t index = kNoIndex;
  std::string name;
  std::string description;
  std::vector<std::uint32_t> volume;  // one server volume per channel
  bool mute = false;
  std::vector<Port> ports;
  std::string activePort;
  std::string monitorSource;  // sinks only: the source that monitors the sink
};

// The volume and mute of this program's playback stream. They are kept
// while no stream is open and given to the next one; `known` is false until
// the program wrote them or saw them on a live stream, and only known
// settings are imposed on a new stream.
struct Playback {
  std::uint32_t sinkInput = kNoIndex;  // the open stream, if any
  std::uint8_t channels = 1;           // of the open stream
  std::uint32_t sink = kNoIndex;       // the sink it plays on, once known
  std::uint32_t volume = kNormVolume;
  bool mute = false;
  bool volumeKnown = false;
  bool muteKnown = false;
};

struct Snapshot {
  std::string serverName;      // "pulseaudio", "PulseAudio (on PipeWire 1.0.5)", ...
  std::string serverVersion;   // "16.1", ...
  std::optional<Device> sink;  // the default sink
  // The default source, when it can record something: never a sink's
  // monitor, nor a source whose every port reads not available (a desktop
  // with nothing plugged into its jacks). Without it there is no recording.
  std::optional<Device> source;
  std::vector<Device> inputs;   // every source that can record, by index
  std::vector<Device> outputs;  // every sink
  Playback playback;
};

// A source that can record something: without ports, or with a port that
// does not read not available.
inline bool CanRecord(const Device& source) {
  if (source.ports.empty()) return true;
  for (const Port& port : source.ports) {
    if (port.availability != Availability::No) return true;
  }
  return false;
}

}  // namespace platform::pulse
