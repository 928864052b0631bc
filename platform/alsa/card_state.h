// What the back end knows of the card's simple mixer at one moment: each
// element with its playback and capture sides, values already on the
// interface's scale, and the card's jack controls. Built by the card mixer (card_mixer.h) under its
// lock and handed out as an immutable snapshot; element handles never leave it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/multimedia.h"

namespace platform::alsa {

// One direction of an element: its volume on 0..65535 and its switch (on =
// sounding), channel by channel.
struct Side {
  std::vector<LONG> volume;  // empty: no volume
  std::vector<bool> on;      // empty: no switch
  // The volume's raw range, as the card gives it (its minimum may be above
  // its maximum: then it has no steps).
  std::int64_t minimum = 0;
  std::int64_t maximum = 0;
  // The switch belongs to a group of which only one can be on (a capture
  // source selector seen through the simple mixer).
  bool exclusive = false;

  bool hasVolume() const { return !volume.empty(); }
  bool hasSwitch() const { return !on.empty(); }
  bool any() const { return hasVolume() || hasSwitch(); }
};

struct Element {
  std::string name;
  unsigned index = 0;
  Side playback;
  Side capture;
  // The volume or switch has no direction in its name ("Int Mic Switch",
  // "ALC Attack"): the simple mixer then shows it on both sides.
  bool commonVolume = false;
  bool commonSwitch = false;
  // An enumerated element ("Input Source" and the like).
  std::vector<std::string> items;
  unsigned item = 0;
  bool captureEnum = false;
  // The enumeration routes a signal path ("TX1 Capture Route") rather than
  // choosing what is recorded.
  bool route = false;
};

// A jack control of the card (iface CARD, "Headphone Mic Jack"): whether
// something is plugged in. A phantom jack ("Internal Mic Phantom Jack")
// stands for a fixed device and always reads plugged.
struct Jack {
  std::string name;
  bool plugged = false;
};

// One device of a use case (alsa-lib's Use Case Manager): an output or an
// input of the card, with the controls its configuration names.
struct UseCaseDevice {
  std::string name;  // "Speaker", "Headphones", "Mic", "Headset"
  // One direction of the device: the controls its configuration names.
  struct Side {
    bool present = false;      // it has a PCM in this direction
    std::string volume;        // PlaybackVolume / CaptureVolume: a control's name
    std::string switchName;    // PlaybackSwitch / CaptureSwitch
    std::string mixerElement;  // PlaybackMixerElem / CaptureMixerElem
    long priority = 0;
  };
  Side playback;
  Side capture;
  std::string jack;  // JackControl; empty: always there
};

// The use case the card is run in: its verb and the verb's devices.
struct UseCaseProfile {
  std::string verb;
  std::vector<UseCaseDevice> devices;
};

struct CardState {
  std::string cardName;
  std::vector<Element> elements;  // in the mixer's order
  std::vector<Jack> jacks;
  // The card's use case, where the Use Case Manager has a configuration
  // for it; the mapping then takes its outputs and inputs from there.
  std::optional<UseCaseProfile> useCase;
};

}  // namespace platform::alsa
