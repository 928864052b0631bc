// What the mapping knows of the outputs and inputs of cards that have no
// use-case configuration (HDA, AC97, PCI and USB cards, SoC codecs), as
// tables: the elements each output or input is made of and how each takes
// part, the jack controls that say it is there, the selector options that
// choose it, its priority. path_tables.cpp holds the tables, checked on the
// real cards of tests/alsa/cards; the mapping (mixer_map.cpp) reads them.
#pragma once

#include <string>
#include <vector>

namespace platform::alsa {

// An output that a jack control says is plugged in (headphones): while one
// of its jacks reads plugged, it is what the machine plays through.
struct JackOutput {
  std::vector<std::string> elements;  // its volume and switch, the first the card has
  std::vector<std::string> jacks;
  int priority = 0;
};

// A microphone input: its element (volume, switch, `<element> Boost`), the
// selector options that choose it, its jacks; inputs that are modes of one
// jack share `modesOf` (a combo jack's headset and headphone microphones):
// while that jack is plugged, the person's choice between them stands.
struct MicrophoneInput {
  std::string element;
  std::vector<std::string> options;
  std::vector<std::string> jacks;
  bool internal = false;  // built into the machine
  std::string modesOf;
};

// A route into the recording that must be on for an input to be recorded
// (an SoC codec's ADC to its digital interface).
struct RecordingRoute {
  std::string input;    // the input's element
  std::string element;  // the route's switch
};

// A USB interface's microphone preamp named as a line input: a phantom
// power control says it takes a microphone; the interface's input selector
// item `item` chooses it.
struct Preamp {
  std::string element;
  std::vector<std::string> phantom;
  std::string selector;
  std::string item;
};

// The words of element names that say what an element is where no path
// above names it, read word by word (case does not matter) by
// card_names.cpp. A stem matches a word that is the stem with nothing or
// digits after it ("Mic", "MIC2"); a part matches anywhere in a word.
struct NameWords {
  std::vector<std::string> microphoneStems;
  std::vector<std::string> microphoneWords;
  // An output has every word of one of these sets ("Line" and "Out").
  std::vector<std::vector<std::string>> outputWordSets;
  std::vector<std::string> headphoneWords;
  std::vector<std::string> captureWords;       // a recording stage besides a microphone
  std::vector<std::string> converterPrefixes;  // an ADC: "ADC", "ADCL", "ADC1"
  std::vector<std::string> internalWords;
  std::vector<std::string> internalStems;
  std::vector<std::string> settingWords;
  std::vector<std::string> settingParts;
  std::vector<std::string> settingNames;  // whole names
};

const NameWords& ElementWords();
const std::vector<JackOutput>& JackOutputs();
const std::vector<MicrophoneInput>& MicrophoneInputs();
const std::vector<RecordingRoute>& RecordingRoutes();
const std::vector<Preamp>& Preamps();

// The microphone input an element or selector option names (case does not
// matter); nullptr for a name the tables do not hold.
const MicrophoneInput* InputNamed(const std::string& name);

}  // namespace platform::alsa
