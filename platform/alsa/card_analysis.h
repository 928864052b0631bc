// What the card's elements stand for: the master, the wave element, the
// main capture element, the input selector and capture switches, the
// microphone in use with its volume, boost and routes. From the card's use
// case where it has one (use_cases.h), else from the tables of
// path_tables.h, else from the elements' names (card_names.h); the order
// of precedence is in docs/backends.md.
#pragma once

#include <string>
#include <vector>

#include "platform/alsa/card_state.h"

namespace platform::alsa {

// The sides of an element that take part in the lines: a direction-less
// volume or switch counts as playback on an output and as capture on an
// input.
struct Usable {
  bool playbackVolume = false;
  bool playbackSwitch = false;
  bool captureVolume = false;
  bool captureSwitch = false;
};

// What the mapping found on the card.
struct Analysis {
  const Element* master = nullptr;
  const Element* pcm = nullptr;
  const Element* mainCapture = nullptr;
  const Element* selector = nullptr;      // an enumerated input selector
  std::vector<const Element*> exclusive;  // a selector seen as switches
  std::vector<const Element*> switches;   // capture switches that may all be on
  std::string present;                    // the microphone in use; empty: none
  const Element* micVolume = nullptr;
  const Element* boost = nullptr;
  // The switches of the output and input in use where they are elements of
  // their own (a use case's PlaybackSwitch and CaptureSwitch).
  const Element* outputSwitch = nullptr;
  const Element* inputSwitch = nullptr;
  // The output a plugged jack says is there (headphones), where it is not
  // the master: the sound passes the master and it.
  const Element* through = nullptr;
  // Routes that carry the microphone in use into the recording.
  std::vector<const Element*> routes;
  bool fromUseCase = false;  // the input came from the card's use case
  // The use case's output in use where it names no volume: the speakers
  // then have no volume control (as on the servers, whose volume is then
  // their own), only its switch.
  std::string outputWithoutVolume;
};

Usable UsableOf(const Element& e);
// The side that holds an element's capture switch: the playback side for a
// direction-less one.
bool SwitchOnCaptureSide(const Element& e);
const Side& CaptureSwitchSide(const Element& e);

Analysis Analyse(const CardState& card);
// The name of the microphone in use as the program sees it.
std::string PresentName(const Analysis& a);
// The name the program sees for an ALSA name.
std::string ShownName(const Analysis& a, const std::string& alsaName);

}  // namespace platform::alsa
