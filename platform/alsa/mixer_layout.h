// The card as lines and controls of the mixer interface, worked out once
// per snapshot (CardView, mixer_map.h): the destinations and sources with
// their controls, each control with the key its ID follows from.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/alsa/card_state.h"
#include "platform/alsa/mixer_map.h"
#include "platform/multimedia.h"

namespace platform::alsa {

enum class Role { Volume, Mute, Meter, List, Boost };

enum class Meter { Speakers, Playback, Recording };

enum class ListKind { Enumerated, Exclusive, Switches };

struct ControlModel {
  std::string key;  // what the control stands for; its ID follows from it
  Role role = Role::Volume;
  DWORD type = 0;
  DWORD flags = 0;
  std::string shortName;
  std::string name;
  LONG maximum = 0;
  DWORD steps = 0;
  const Element* element = nullptr;
  bool capture = false;
  Meter meter = Meter::Speakers;
  ListKind list = ListKind::Enumerated;
  std::vector<const Element*> members;  // the items of a switch list
  std::vector<std::string> items;       // the names the items are shown with
  // The recording's own switch among a switch list's members: written after
  // the microphones' own switches.
  const Element* recordingSwitch = nullptr;
};

struct LineModel {
  DWORD id = 0;
  DWORD destination = 0;
  std::optional<DWORD> source;
  DWORD componentType = 0;
  DWORD channels = 1;
  std::string name;
  DWORD targetType = 0;
  std::vector<ControlModel> controls;
};

struct Layout {
  std::vector<LineModel> lines;
  std::string target;
  // Every ID given so far, and where each control of this layout is.
  ControlIds ids;
  struct Place {
    std::size_t line = 0;
    std::size_t control = 0;
  };
  std::map<DWORD, Place> places;
};

DWORD ChannelsOf(const Side& side);
ControlModel VolumeOf(const Element& element, bool capture, const std::string& shown,
                      const char* role);
ControlModel MuteOf(const Element& element, const std::string& shown, const char* role);
ControlModel BoostOf(const Element& element, const std::string& shown);
std::size_t ItemCount(const ControlModel& control);
Layout LayoutOf(const CardState& card);

}  // namespace platform::alsa
