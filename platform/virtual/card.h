// The virtual card as the back end works with it: mixers with their lines
// and controls, the wave devices, the input signal and the injected faults.
// Built from a card file by ReadCard (card_reader.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/multimedia.h"
#include "platform/virtual/faults.h"
#include "platform/virtual/signal.h"

namespace platform::virtualcard {

// A control whose value follows the wave devices instead of being stored.
enum class MeterLink { None, Input, Output };

struct Control {
  DWORD id = 0;
  DWORD type = 0;
  DWORD flags = 0;
  LONG minimum = 0;
  LONG maximum = 0;
  DWORD steps = 0;
  std::string name;
  std::string shortName;
  std::vector<std::string> items;  // list entries; cMultipleItems is their count
  MeterLink meter = MeterLink::None;
  // One value per channel and item, channel-major:
  // entry = channel * max(items, 1) + item. A uniform control keeps one
  // channel's worth.
  std::vector<LONG> values;
  std::string jsonPointer;  // where the control sits in the card file

  bool uniform() const { return (flags & MIXERCONTROL_CONTROLF_UNIFORM) != 0; }
  DWORD itemCount() const { return static_cast<DWORD>(items.size()); }
  DWORD entriesPerChannel() const { return items.empty() ? 1 : itemCount(); }
};

struct Line {
  DWORD id = 0;
  DWORD componentType = 0;
  DWORD status = 0;  // fdwLine
  DWORD channels = 1;
  std::string name;
  std::string shortName;
  std::vector<Control> controls;
  std::vector<Line> sources;  // destinations only
};

struct Mixer {
  std::string name;
  WORD mid = 0;
  WORD pid = 0;
  DWORD driverVersion = 0;
  DWORD support = 0;
  std::vector<Line> destinations;
};

struct WaveDevices {
  UINT count = 0;
  std::string name;
  WORD mid = 0;
  WORD pid = 0;
  DWORD driverVersion = 0;
  DWORD formats = 0;
  WORD channels = 1;
  DWORD support = 0;  // output devices only
};

struct Card {
  std::vector<Mixer> mixers;
  WaveDevices waveIn;
  WaveDevices waveOut;
  Signal signal;
  std::optional<std::filesystem::path> record;  // where played output goes
  std::vector<Fault> faults;
};

}  // namespace platform::virtualcard
