// How a card's simple mixer appears through the mixer interface. One mixer
// device, with
//
//   destination "<master>"  (Master, else Speaker, Headphone or PCM)
//                              volume, mute (inverse of the switch), peak meter
//     source "Wave"         (PCM)                volume, mute, peak meter
//     source per playback element named Mic, Line or CD
//                              volume, mute: the card's monitoring paths
//   destination "Capture"   peak meter, capture volume, recording source list
//     source "Microphone"   (Mic)     capture volume, "Mic Boost" as a fader
//     source per other capture element   capture volume
//
// The recording source list is a single choice (MUX) over a "Capture
// Source"-style selector, or a MIXER over the elements' capture switches
// when several may be on. Capture sides get no mute: muting one would
// silence the recording, and the voice preparation mutes every microphone
// mute it finds. ALSA's abbreviation "Mic" is spelled out "Microphone" in
// every name the program sees, as the voice preparation looks for names
// that begin with "Microphone".
//
// Everything here is plain computation over a CardState; the back end
// carries out the resulting Change on the card.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/alsa/card_state.h"
#include "platform/multimedia.h"

namespace platform::alsa {

inline constexpr LONG kVolumeMaximum = 65535;
inline constexpr LONG kMeterMaximum = 32767;

// The name the program sees for an element's name.
std::string DisplayName(const std::string& elementName);

// The peak meters' current values, 0..kMeterMaximum.
struct MeterLevels {
  LONG speakers = 0;
  LONG playback = 0;
  LONG recording = 0;
};

DWORD DestinationCount(const CardState& card);
// Arguments as for Backend::lineInfo, lineControls, getControlValues,
// getControlListText.
MMRESULT LineInfo(const CardState& card, DWORD query, MIXERLINE& line);
MMRESULT LineControls(const CardState& card, DWORD lineId, std::span<MIXERCONTROL> controls);
MMRESULT ReadValues(const CardState& card, const MeterLevels& levels, DWORD controlId,
                    DWORD channels, DWORD items, std::span<LONG> values);
MMRESULT ReadListText(const CardState& card, DWORD controlId, DWORD channels, DWORD items,
                      std::span<MIXERCONTROLDETAILS_LISTTEXT> texts);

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
using Change = std::vector<ElementChange>;

MMRESULT PlanWrite(const CardState& card, DWORD controlId, DWORD channels, DWORD items,
                   std::span<const LONG> values, Change& change);

}  // namespace platform::alsa
