// The card as lines and controls of the mixer interface, worked out once
// per snapshot (CardView, mixer_map.h): the shared layout's destinations
// and sources (platform/mixer_layout.h), and for each control, by its
// handle, what it stands for on the card: its role, its element or the
// members of a list, and the key its ID follows from.
#pragma once

#include <string>
#include <vector>

#include "platform/alsa/card_state.h"
#include "platform/alsa/mixer_map.h"
#include "platform/mixer_layout.h"
#include "platform/multimedia.h"

namespace platform::alsa {

enum class Role { Volume, Mute, Meter, List, Boost };

enum class Meter { Speakers, Playback, Recording };

enum class ListKind { Enumerated, Exclusive, Switches };

struct ControlModel {
  std::string key;       // what the control stands for; its ID follows from it
  ControlRecord record;  // its ID is given when the layout is numbered
  Role role = Role::Volume;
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

struct Layout {
  std::vector<LayoutLine> destinations;  // their controls' IDs not yet given
  std::vector<ControlModel> controls;    // by handle
};

DWORD ChannelsOf(const Side& side);
ControlModel VolumeOf(const Element& element, bool capture, const std::string& shown,
                      const char* role);
ControlModel MuteOf(const Element& element, const std::string& shown, const char* role);
ControlModel BoostOf(const Element& element, const std::string& shown);
Layout LayoutOf(const CardState& card);

}  // namespace platform::alsa
