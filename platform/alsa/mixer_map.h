// How a card's simple mixer appears through the mixer interface: one mixer
// device, with
//
//   destination "<master>"  the output the machine plays through: the use
//                           case's output device in use; else Master, else
//                           the headphones when a headphone jack reads
//                           plugged, else Speaker, Line Out, Headphone or
//                           Headset, else PCM
//                              volume, mute (inverse of the switch), the
//                              mutes of plugged headphones behind Master or
//                              of the use case's output switch, peak meter
//     source "Wave"         (PCM)                volume, mute, peak meter
//     source "Headphone"    plugged headphones behind Master   volume
//     source per playback side of a microphone, Line or CD element: the
//                           card's monitoring paths   volume, mute
//   destination "Capture"   peak meter, capture volume, recording source
//                           lists
//     source "Microphone …" the microphone that is present: its capture
//                           volume (else the card's main capture volume),
//                           its boost as a fader
//     source per other element with a capture volume   capture volume
//
// The microphone that is present is the use case's input device in use;
// else it is found from the jack controls (a plugged jack, unless the
// person chose another mode of that jack, then a phantom or internal one),
// else the selected input, else the first microphone no jack calls empty,
// else a USB interface's preamp, else a card's only input. Its name in every list and
// line begins with "Microphone" ("Internal Mic" is "Microphone (Internal)"),
// and no other name does, because the voice preparation switches on the
// list items whose names begin with "Microphone".
//
// Elements that are settings rather than volumes or sources (ALC, noise
// gate, 3D, jack sense, routing mixers and muxes, channel modes) are left
// out. Elements with no direction in their names count as playback when
// they name an output, and as capture when they name a microphone or an
// ADC; a microphone's own switch ("Int Mic Switch") is a capture switch,
// never a mute.
//
// Control IDs stand for what a control is (its role, element name and
// index; a list's, its members): each new one takes the next number and
// keeps it, so elements that come and go never move an ID to another
// control, and a list whose items change is a new list.
//
// The layout is worked out once per snapshot of the card (CardView), not at
// every read, as the mixer interface's one layout (platform/mixer_layout.h),
// which answers the calls on lines, controls and list texts. Everything
// here is plain computation over a snapshot; the back end carries out the
// resulting Change on the card. Its parts, one purpose
// each: what the card's outputs and inputs are (use_cases.h for a card with
// a use-case configuration, the tables of path_tables.h, the names of
// card_names.h; card_analysis.h puts them together), the lines and controls
// (mixer_layout.h), and the reads and writes of controls (mixer_map.cpp).
#pragma once

#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/alsa/card_state.h"
#include "platform/mixer_layout.h"
#include "platform/mixer_values.h"
#include "platform/multimedia.h"

namespace platform::alsa {

// Every control ID given so far, by what the control stands for.
using ControlIds = std::map<std::string, DWORD>;

struct ControlModel;

// The device of the card's use case in use in one direction: one whose jack
// control reads plugged, else one without a jack, each by priority; never
// one whose jack reads empty or is not on the card. nullptr for a card
// without a use case.
const UseCaseDevice* DeviceInUse(const CardState& card, bool capture);

// One snapshot of the card with its layout and control IDs: what every
// mixer call reads. The layout answers the calls on lines and controls and
// list texts (platform/mixer_layout.h); each control's handle is its place
// in controls().
class CardView {
 public:
  // Lays `card` out and gives its controls that have none yet the next free
  // IDs in `ids`.
  CardView(CardState card, ControlIds& ids);
  ~CardView();
  CardView(const CardView&) = delete;
  CardView& operator=(const CardView&) = delete;

  const CardState& card() const { return card_; }
  const MixerLayout& layout() const { return layout_; }
  const std::vector<ControlModel>& controls() const { return controls_; }
  const ControlIds& ids() const { return ids_; }

 private:
  CardState card_;
  MixerLayout layout_;
  std::vector<ControlModel> controls_;
  ControlIds ids_;
};

// The peak meters' current values, 0..kMeterMaximum.
struct MeterLevels {
  LONG speakers = 0;
  LONG playback = 0;
  LONG recording = 0;
};

// Arguments as for Backend::getControlValues.
MMRESULT ReadValues(const CardView& view, const MeterLevels& levels, DWORD controlId,
                    DWORD channels, DWORD items, std::span<LONG> values);

// What a value write asks of the card: per element, the values of one side.
struct ElementChange {
  enum class Kind { Volume, Switch, Item };
  Kind kind = Kind::Volume;
  std::string name;
  unsigned index = 0;
  bool capture = false;
  std::vector<LONG> volume;  // per channel, 0..kVolumeMaximum
  std::vector<bool> on;      // per channel
  unsigned item = 0;
};
// In the order to carry out: every element is tried, whatever the others
// answer.
using Change = std::vector<ElementChange>;

MMRESULT PlanWrite(const CardView& view, DWORD controlId, DWORD channels, DWORD items,
                   std::span<const LONG> values, Change& change);

}  // namespace platform::alsa
