#include "platform/alsa/mixer_map.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <sstream>

#include "platform/alsa/path_tables.h"
#include "platform/error_text.h"
#include "platform/line_query.h"

namespace platform::alsa {
namespace {

// MIXERLINE Target.dwType of lines that lead to a wave device.
constexpr DWORD kTargetWaveOut = 1;
constexpr DWORD kTargetWaveIn = 2;
constexpr DWORD kSourceCompactDisc = 0x1005;
constexpr DWORD kSourceAnalog = 0x100A;
constexpr DWORD kControlFader = 0x50030000;
constexpr DWORD kUniform = MIXERCONTROL_CONTROLF_UNIFORM;

constexpr DWORD kFirstDestinationId = 0xFFFF0000;
constexpr DWORD kSourceIdStep = 0x00010000;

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

}  // namespace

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

namespace {

// --- Names.

std::vector<std::string> Words(const std::string& name) {
  std::istringstream in(name);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool Same(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

// `word` is `stem` with nothing or digits after it ("Mic", "MIC2").
bool StemWithNumber(const std::string& word, const std::string& stem) {
  const std::string lower = Lower(word);
  if (lower.compare(0, stem.size(), stem) != 0) return false;
  return std::all_of(lower.begin() + static_cast<std::ptrdiff_t>(stem.size()), lower.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

bool IsMicWord(const std::string& word) {
  return StemWithNumber(word, "mic") || StemWithNumber(word, "dmic") ||
         StemWithNumber(word, "digimic") || Lower(word) == "microphone";
}

bool AnyWord(const std::string& name, const std::function<bool(const std::string&)>& test) {
  const std::vector<std::string> words = Words(name);
  return std::any_of(words.begin(), words.end(), test);
}

bool HasWord(const std::string& name, const char* word) {
  return AnyWord(name, [&](const std::string& w) { return Lower(w) == word; });
}

bool NamesMicrophone(const std::string& name) { return AnyWord(name, IsMicWord); }

// A microphone input by its name or by the tables' (path_tables.h).
bool IsMicrophoneInput(const std::string& name) {
  return NamesMicrophone(name) || InputNamed(name) != nullptr;
}

// Two names of one input: the same name, or the element and a selector
// option of one input of the tables ("Int Mic" and "IntMic").
bool SameInput(const std::string& a, const std::string& b) {
  if (Same(a, b)) return true;
  const MicrophoneInput* input = InputNamed(a);
  return input != nullptr && input == InputNamed(b);
}

bool IsAdcWord(const std::string& word) { return Lower(word).compare(0, 3, "adc") == 0; }

// `name` without the words `drop` ("Mic Boost" without "Boost" is "Mic").
std::string Without(const std::string& name, std::initializer_list<const char*> drop) {
  std::string rest;
  for (const std::string& word : Words(name)) {
    if (std::any_of(drop.begin(), drop.end(), [&](const char* d) { return Same(word, d); })) {
      continue;
    }
    rest += (rest.empty() ? "" : " ") + word;
  }
  return rest;
}

bool IsBoostName(const std::string& name) { return HasWord(name, "boost"); }

// A codec setting rather than a volume or a source: automatic level
// control, noise gate, 3D, jack sense, routing mixers and muxes, modes,
// filters, digital interfaces ("IEC958 Playback AC97-SPSA") and fixed
// gain steps ("PCM Playback -6dB").
bool IsSetting(const std::string& name) {
  static const std::set<std::string> settings = {
      "alc",         "agc",         "noise",     "gate",      "3d",         "jack",
      "sense",       "mode",        "mux",       "route",     "swap",       "eq",
      "filter",      "bias",        "smoothing", "detection", "dither",     "oversampling",
      "loopback",    "compression", "expansion", "threshold", "attack",     "release",
      "decay",       "hold",        "limiter",   "zc",        "deemphasis", "de-emphasis",
      "polarity",    "invert",      "tone",      "bass",      "treble",     "loudness",
      "func",        "config",      "select",    "enum",      "clock",      "ramp",
      "hpf",         "wnf",         "sidetone",  "side",      "upmixing",   "iec958",
      "spdif",       "external",    "amplifier", "ac",        "dc",         "ac/dc",
      "performance", "validity",    "resistor",  "channel",   "bypass",     "biquad",
      "control",     "auto",        "auto-mute", "extension", "unit",       "zero-crossing"};
  if (Same(name, "Stereo Mic")) return true;  // a mode of the mic input
  return AnyWord(name, [](const std::string& word) {
    const std::string lower = Lower(word);
    return settings.count(lower) != 0 || lower.find("mix") != std::string::npos ||
           lower.find("db") != std::string::npos;
  });
}

// An element named as an output the machine plays through.
bool IsOutputName(const std::string& name) {
  if (NamesMicrophone(name)) return false;
  static const std::set<std::string> outputs = {
      "master",  "speaker",  "speakers", "spk", "headphone", "headphones", "hp",
      "headset", "earpiece", "receiver", "pcm", "front",     "lineout"};
  return AnyWord(name, [](const std::string& w) { return outputs.count(Lower(w)) != 0; }) ||
         (HasWord(name, "line") && HasWord(name, "out"));
}

bool IsHeadphoneName(const std::string& name) {
  return !NamesMicrophone(name) && (HasWord(name, "headphone") || HasWord(name, "headphones") ||
                                    HasWord(name, "hp") || HasWord(name, "headset"));
}

// An element named as a recording input or converter: a microphone, an ADC
// ("ADC", "ADCL", "ADC1") or a PGA.
bool IsCaptureName(const std::string& name) {
  return NamesMicrophone(name) || HasWord(name, "pga") || AnyWord(name, IsAdcWord);
}

bool IsInternalName(const std::string& name) {
  if (const MicrophoneInput* input = InputNamed(name); input != nullptr && input->internal) {
    return true;
  }
  static const std::set<std::string> internal = {"internal", "int",  "built-in", "builtin",
                                                 "onboard",  "main", "digital"};
  return AnyWord(name, [](const std::string& w) {
    return internal.count(Lower(w)) != 0 || StemWithNumber(w, "dmic") ||
           StemWithNumber(w, "digimic");
  });
}

// The name the program sees for an element or item that is not the
// microphone in use: "Mic" spelled out, except as the first word, so that
// only the microphone in use has a name that begins with "Microphone".
std::string PlainName(const std::string& alsaName) {
  std::string result;
  const std::vector<std::string> words = Words(alsaName);
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!result.empty()) result += ' ';
    result += i > 0 && words[i] == "Mic" ? "Microphone" : words[i];
  }
  return result;
}

// The name of the microphone in use: "Microphone", its number and what
// the rest of the name says of it ("Internal Mic" is "Microphone
// (Internal)", "Mic2" is "Microphone 2").
std::string MicrophoneName(const std::string& alsaName) {
  std::string number;
  std::string rest;
  for (const std::string& word : Words(alsaName)) {
    if (IsMicWord(word) && number.empty()) {
      const auto digit = std::find_if(word.begin(), word.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
      });
      number = std::string(digit, word.end());
      if (number.empty()) number = " ";
      continue;
    }
    if (!rest.empty()) rest += ' ';
    rest += Same(word, "Int") ? "Internal" : word;
  }
  std::string result = "Microphone";
  if (!number.empty() && number != " ") result += " " + number;
  if (!rest.empty()) result += " (" + rest + ")";
  return result;
}

// --- What the card's elements stand for.

// The sides of an element that take part in the lines: a direction-less
// volume or switch counts as playback on an output and as capture on an
// input.
struct Usable {
  bool playbackVolume = false;
  bool playbackSwitch = false;
  bool captureVolume = false;
  bool captureSwitch = false;
};

Usable UsableOf(const Element& e) {
  Usable u;
  if (IsSetting(e.name) || IsBoostName(e.name)) return u;
  u.playbackVolume = e.playback.hasVolume() && (!e.commonVolume || IsOutputName(e.name));
  u.playbackSwitch = e.playback.hasSwitch() && (!e.commonSwitch || IsOutputName(e.name));
  u.captureVolume = e.capture.hasVolume() && (!e.commonVolume || IsCaptureName(e.name));
  // The simple mixer shows a direction-less switch as a playback switch; on
  // a microphone it is the microphone's own (capture) switch.
  u.captureSwitch =
      e.commonSwitch ? NamesMicrophone(e.name) && (e.capture.hasSwitch() || e.playback.hasSwitch())
                     : e.capture.hasSwitch();
  return u;
}

// The side that holds an element's capture switch: the playback side for a
// direction-less one.
bool SwitchOnCaptureSide(const Element& e) { return e.capture.hasSwitch(); }

const Side& CaptureSwitchSide(const Element& e) {
  return SwitchOnCaptureSide(e) ? e.capture : e.playback;
}

struct JackState {
  bool known = false;
  bool plugged = false;
  bool phantom = false;
};

// The jack control of the input or output named `name` ("Mic" has "Mic
// Jack", "Internal Mic" has "Internal Mic Phantom Jack").
JackState JackOf(const CardState& card, const std::string& name) {
  std::vector<std::string> names = {name + " Jack", name + " Phantom Jack"};
  if (const MicrophoneInput* input = InputNamed(name)) {
    names.insert(names.end(), input->jacks.begin(), input->jacks.end());
  }
  for (const Jack& jack : card.jacks) {
    for (const std::string& known : names) {
      if (!Same(jack.name, known)) continue;
      const bool phantom = HasWord(jack.name, "phantom");
      return {true, phantom || jack.plugged, phantom};
    }
  }
  return {};
}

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

const Element* FirstOutput(const CardState& card, const std::function<bool(const Element&)>& test) {
  for (const Element& e : card.elements) {
    if (UsableOf(e).playbackVolume && test(e)) return &e;
  }
  return nullptr;
}

// The output a plugged jack says is there (path_tables.h), by priority.
const Element* PluggedOutputOf(const CardState& card) {
  const JackOutput* best = nullptr;
  const Element* element = nullptr;
  for (const JackOutput& output : JackOutputs()) {
    const bool plugged = std::any_of(output.jacks.begin(), output.jacks.end(), [&](const auto& j) {
      return std::any_of(card.jacks.begin(), card.jacks.end(),
                         [&](const Jack& jack) { return jack.plugged && Same(jack.name, j); });
    });
    if (!plugged || (best != nullptr && best->priority >= output.priority)) continue;
    for (const std::string& name : output.elements) {
      if (const Element* found =
              FirstOutput(card, [&](const Element& e) { return Same(e.name, name); })) {
        best = &output;
        element = found;
        break;
      }
    }
  }
  return element;
}

const Element* MasterOf(const CardState& card) {
  if (const Element* master =
          FirstOutput(card, [](const Element& e) { return Same(e.name, "Master"); })) {
    return master;
  }
  if (const Element* plugged = PluggedOutputOf(card)) return plugged;
  auto headphones = [](const Element& e) { return IsHeadphoneName(e.name); };
  const std::vector<std::function<bool(const Element&)>> order = {
      [](const Element& e) { return HasWord(e.name, "speaker") || HasWord(e.name, "spk"); },
      [](const Element& e) {
        return HasWord(e.name, "lineout") || (HasWord(e.name, "line") && HasWord(e.name, "out"));
      },
      headphones,
      [](const Element& e) { return Same(e.name, "PCM"); },
      [](const Element& e) { return IsOutputName(e.name); },
  };
  for (const auto& test : order) {
    if (const Element* found = FirstOutput(card, test)) return found;
  }
  return nullptr;
}

const Element* MainCaptureOf(const CardState& card) {
  const std::vector<std::function<bool(const Element&)>> order = {
      [](const Element& e) { return Same(e.name, "Capture"); },
      [](const Element& e) { return Same(e.name, "ADC"); },
      [](const Element& e) { return AnyWord(e.name, IsAdcWord); },
      [](const Element& e) { return HasWord(e.name, "pga"); },
      [](const Element& e) {
        return !NamesMicrophone(e.name) && !HasWord(e.name, "line") && !HasWord(e.name, "cd") &&
               !HasWord(e.name, "aux");
      },
  };
  for (const auto& test : order) {
    for (const Element& e : card.elements) {
      if (UsableOf(e).captureVolume && test(e)) return &e;
    }
  }
  return nullptr;
}

bool IsSelector(const Element& e) {
  if (e.items.empty()) return false;
  const bool micItem = std::any_of(e.items.begin(), e.items.end(), IsMicrophoneInput);
  const bool inputName = e.captureEnum || HasWord(e.name, "input") || HasWord(e.name, "source") ||
                         HasWord(e.name, "capture");
  const bool routing = e.route || HasWord(e.name, "route") || HasWord(e.name, "select");
  return micItem && inputName && !routing;
}

// The inputs that name a microphone, in the order the card shows them.
std::vector<std::string> MicrophoneInputs(const CardState& card, const Analysis& a) {
  std::vector<std::string> names;
  auto add = [&](const std::string& name) {
    if (!IsMicrophoneInput(name)) return;
    for (const std::string& known : names) {
      if (SameInput(known, name)) return;
    }
    names.push_back(name);
  };
  if (a.selector != nullptr) {
    for (const std::string& item : a.selector->items) add(item);
  }
  for (const Element* e : a.exclusive) add(e->name);
  for (const Element& e : card.elements) {
    if (IsSetting(e.name)) continue;
    if (IsBoostName(e.name)) {
      add(Without(e.name, {"Boost"}));
    } else {
      const Usable u = UsableOf(e);
      if (u.playbackVolume || u.playbackSwitch || u.captureVolume || u.captureSwitch) add(e.name);
    }
  }
  for (const Jack& jack : card.jacks) add(Without(jack.name, {"Jack", "Phantom"}));
  return names;
}

// The microphone in use: a plugged jack's, else an internal one, else one
// with a phantom jack (fixed, or a jack that cannot tell), else the
// selected input, else the first no jack calls empty.
// The input the card's selector (or its exclusive capture switches) has
// chosen; empty for none.
std::string SelectedInput(const Analysis& a) {
  std::string selected;
  if (a.selector != nullptr && a.selector->item < a.selector->items.size()) {
    selected = a.selector->items[a.selector->item];
  }
  for (const Element* e : a.exclusive) {
    if (std::find(e->capture.on.begin(), e->capture.on.end(), true) != e->capture.on.end()) {
      selected = e->name;
    }
  }
  return selected;
}

std::string PresentMicrophone(const CardState& card, const Analysis& a) {
  const std::vector<std::string> inputs = MicrophoneInputs(card, a);
  const std::string selected = SelectedInput(a);
  for (const std::string& name : inputs) {
    const JackState jack = JackOf(card, name);
    if (!jack.known || jack.phantom || !jack.plugged) continue;
    // The person's choice between two modes of this jack stands.
    const MicrophoneInput* plugged = InputNamed(name);
    const MicrophoneInput* chosen = InputNamed(selected);
    if (plugged != nullptr && chosen != nullptr && plugged != chosen && !plugged->modesOf.empty() &&
        plugged->modesOf == chosen->modesOf) {
      return selected;
    }
    return name;
  }
  for (const std::string& name : inputs) {
    const JackState jack = JackOf(card, name);
    if (IsInternalName(name) && (!jack.known || jack.plugged)) return name;
  }
  for (const std::string& name : inputs) {
    if (JackOf(card, name).phantom) return name;
  }
  if (IsMicrophoneInput(selected) &&
      !(JackOf(card, selected).known && !JackOf(card, selected).plugged)) {
    return selected;
  }
  for (const std::string& name : inputs) {
    const JackState jack = JackOf(card, name);
    if (!jack.known || jack.plugged) return name;
  }
  return {};
}

// --- The card's use case, where it has one.

// The element of a control a use case names: its mixer element where the
// configuration gives it, else the control's name without its direction
// and kind ("rt711 ADC 08 Capture Volume" is the element "rt711 ADC 08").
const Element* ElementOfControl(const CardState& card, const std::string& element,
                                const std::string& control, bool capture) {
  std::string name = element;
  if (name.empty()) {
    name = control;
    for (const std::string suffix : {" Playback Volume", " Capture Volume", " Playback Switch",
                                     " Capture Switch", " Volume", " Switch"}) {
      if (name.size() > suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        name.erase(name.size() - suffix.size());
        break;
      }
    }
  }
  if (name.empty()) return nullptr;
  for (const Element& e : card.elements) {
    const Side& side = capture ? e.capture : e.playback;
    if (e.name == name && e.index == 0 && (side.any() || e.commonSwitch)) return &e;
  }
  return nullptr;
}

}  // namespace

const UseCaseDevice* DeviceInUse(const CardState& card, bool capture) {
  if (!card.useCase) return nullptr;
  const UseCaseDevice* best = nullptr;
  int bestRank = 0;
  long bestPriority = 0;
  for (const UseCaseDevice& device : card.useCase->devices) {
    const UseCaseDevice::Side& side = capture ? device.capture : device.playback;
    if (!side.present) continue;
    int rank = 1;
    if (!device.jack.empty()) {
      const auto jack = std::find_if(card.jacks.begin(), card.jacks.end(),
                                     [&](const Jack& j) { return j.name == device.jack; });
      // A jack that reads empty, or that the card does not have, says the
      // device is not there.
      if (jack == card.jacks.end() || !jack->plugged) continue;
      rank = 2;
    }
    if (best == nullptr || rank > bestRank || (rank == bestRank && side.priority > bestPriority)) {
      best = &device;
      bestRank = rank;
      bestPriority = side.priority;
    }
  }
  return best;
}

namespace {

// A USB interface's microphone preamp named as a line input (path_tables.h):
// the one its input selector chooses, else the first the card has.
void FindPreamp(const CardState& card, Analysis& a) {
  auto element = [&](const std::string& name) -> const Element* {
    for (const Element& e : card.elements) {
      if (Same(e.name, name) && e.index == 0) return &e;
    }
    return nullptr;
  };
  const Element* first = nullptr;
  for (const Preamp& preamp : Preamps()) {
    const Element* gain = element(preamp.element);
    if (gain == nullptr || !gain->capture.hasVolume()) continue;
    if (std::none_of(preamp.phantom.begin(), preamp.phantom.end(),
                     [&](const std::string& name) { return element(name) != nullptr; })) {
      continue;
    }
    const Element* selector = element(preamp.selector);
    const bool chosen = selector != nullptr && selector->item < selector->items.size() &&
                        Same(selector->items[selector->item], preamp.item);
    if (chosen || first == nullptr) first = gain;
    if (chosen) break;
  }
  if (first == nullptr) return;
  a.present = first->name;
  a.micVolume = first;
}

// A card whose one input names no microphone, on a card that names none
// (a USB headset's "Headset"): that input is the microphone.
std::string OnlyInputOf(const CardState& card, const Analysis& a) {
  if (!MicrophoneInputs(card, a).empty()) return {};
  const Element* only = nullptr;
  for (const Element& e : card.elements) {
    const Usable u = UsableOf(e);
    if (!u.captureVolume && !u.captureSwitch) continue;
    if (only != nullptr) return {};
    only = &e;
  }
  return only != nullptr && only->capture.hasVolume() ? only->name : std::string();
}

Analysis Analyse(const CardState& card) {
  Analysis a;
  const UseCaseDevice* output = DeviceInUse(card, false);
  const UseCaseDevice* input = DeviceInUse(card, true);
  if (output != nullptr) {
    a.master =
        ElementOfControl(card, output->playback.mixerElement, output->playback.volume, false);
    if (a.master != nullptr && !a.master->playback.hasVolume()) a.master = nullptr;
    a.outputSwitch = ElementOfControl(card, "", output->playback.switchName, false);
    if (a.master == nullptr) a.outputWithoutVolume = output->name;
  } else {
    a.master = MasterOf(card);
  }
  if (a.outputSwitch == a.master) a.outputSwitch = nullptr;
  for (const Element& e : card.elements) {
    const Usable u = UsableOf(e);
    if (a.pcm == nullptr && &e != a.master && Same(e.name, "PCM") &&
        (u.playbackVolume || u.playbackSwitch)) {
      a.pcm = &e;
    }
  }
  if (input != nullptr) {
    a.mainCapture =
        ElementOfControl(card, input->capture.mixerElement, input->capture.volume, true);
    if (a.mainCapture == nullptr) {
      a.mainCapture = ElementOfControl(card, "", input->capture.volume, true);
    }
    if (a.mainCapture != nullptr && !a.mainCapture->capture.hasVolume()) a.mainCapture = nullptr;
    a.inputSwitch = ElementOfControl(card, "", input->capture.switchName, true);
    a.fromUseCase = a.mainCapture != nullptr || a.inputSwitch != nullptr;
  }
  if (!a.fromUseCase) a.mainCapture = MainCaptureOf(card);
  for (const Element& e : card.elements) {
    if (a.selector == nullptr && IsSelector(e)) a.selector = &e;
    const Usable u = UsableOf(e);
    const bool own = &e == a.inputSwitch;
    if (!(u.captureSwitch || own) || Same(e.name, "Capture") || &e == a.mainCapture) continue;
    (e.capture.hasSwitch() && e.capture.exclusive ? a.exclusive : a.switches).push_back(&e);
  }
  a.present = a.fromUseCase ? input->name : PresentMicrophone(card, a);
  if (a.present.empty() && !a.fromUseCase) FindPreamp(card, a);
  if (a.present.empty() && !a.fromUseCase) a.present = OnlyInputOf(card, a);
  // The recording's own switch ("Capture Switch") is the first item of the
  // capture switches, shown as the microphone's: while it is off the card
  // records silence.
  if (!a.present.empty() && a.mainCapture != nullptr && a.mainCapture->capture.hasSwitch() &&
      !a.mainCapture->capture.exclusive) {
    a.switches.insert(a.switches.begin(), a.mainCapture);
  }
  const MicrophoneInput* known = InputNamed(a.present);
  const std::string element = known != nullptr ? known->element : a.present;
  for (const Element& e : card.elements) {
    if (a.present.empty() || a.fromUseCase) break;
    if (a.micVolume == nullptr && SameInput(e.name, a.present) && UsableOf(e).captureVolume) {
      a.micVolume = &e;
    }
    if (a.boost == nullptr && Same(e.name, element + " Boost") &&
        (e.capture.hasVolume() || e.playback.hasVolume())) {
      a.boost = &e;
    }
  }
  if (a.micVolume == nullptr) a.micVolume = a.mainCapture;
  // The routes of the microphone in use (path_tables.h) are among the
  // capture switches, shown as the microphone's.
  for (const RecordingRoute& route : RecordingRoutes()) {
    if (a.present.empty() || !SameInput(route.input, a.present)) continue;
    for (const Element& e : card.elements) {
      if (!Same(e.name, route.element) || !e.capture.hasSwitch()) continue;
      if (std::find(a.routes.begin(), a.routes.end(), &e) != a.routes.end()) continue;
      a.routes.push_back(&e);
      if (std::find(a.switches.begin(), a.switches.end(), &e) == a.switches.end()) {
        a.switches.push_back(&e);
      }
    }
  }
  if (!card.useCase) {
    a.through = PluggedOutputOf(card);
    if (a.through == a.master) a.through = nullptr;
  }
  return a;
}

// The name of the microphone in use as the program sees it: "Microphone"
// and what the tables or ALSA's name say of it ("IntMic" is the table's
// "Int Mic", "Microphone (Internal)").
std::string PresentName(const Analysis& a) {
  const MicrophoneInput* known = InputNamed(a.present);
  return MicrophoneName(known != nullptr ? known->element : a.present);
}

// The name the program sees for an ALSA name.
std::string ShownName(const Analysis& a, const std::string& alsaName) {
  return !a.present.empty() && SameInput(alsaName, a.present) ? PresentName(a)
                                                              : PlainName(alsaName);
}

// The component type of a source named like `name`; 0 when the name says
// nothing the interface has a type for.
DWORD SourceTypeOf(const std::string& name) {
  if (NamesMicrophone(name)) return MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
  if (HasWord(name, "line")) return MIXERLINE_COMPONENTTYPE_SRC_LINE;
  if (HasWord(name, "cd")) return kSourceCompactDisc;
  return 0;
}

DWORD ChannelsOf(const Side& side) {
  const std::size_t count = side.hasVolume() ? side.volume.size() : side.on.size();
  return static_cast<DWORD>(std::max<std::size_t>(count, 1));
}

// --- Controls.

// A volume's steps as the interface counts them: none for a range without
// any, at most what a DWORD holds.
DWORD StepsOf(const Side& side) {
  return static_cast<DWORD>(std::clamp<std::int64_t>(side.steps, 0, 0xFFFFFFFF));
}

std::string KeyOf(const char* role, const Element* element) {
  if (element == nullptr) return std::string(role) + "::";
  return std::string(role) + ":" + std::to_string(element->index) + ":" + element->name;
}

ControlModel VolumeOf(const Element& element, bool capture, const std::string& shown,
                      const char* role) {
  ControlModel control;
  control.key = KeyOf(role, &element);
  control.role = Role::Volume;
  control.type = MIXERCONTROL_CONTROLTYPE_VOLUME;
  control.shortName = "Volume";
  const bool sayCapture = capture && !HasWord(element.name, "capture");
  control.name = shown + (sayCapture ? " Capture Volume" : " Volume");
  control.maximum = kVolumeMaximum;
  control.steps = StepsOf(capture ? element.capture : element.playback);
  control.element = &element;
  control.capture = capture;
  return control;
}

ControlModel MuteOf(const Element& element, const std::string& shown, const char* role) {
  ControlModel control;
  control.key = KeyOf(role, &element);
  control.role = Role::Mute;
  control.type = MIXERCONTROL_CONTROLTYPE_MUTE;
  control.flags = kUniform;
  control.shortName = "Mute";
  control.name = shown + " Mute";
  control.maximum = 1;
  control.element = &element;
  return control;
}

ControlModel BoostOf(const Element& element, const std::string& shown) {
  ControlModel control;
  control.key = KeyOf("mic-boost", &element);
  control.role = Role::Boost;
  control.type = kControlFader;
  control.flags = kUniform;
  control.shortName = "Boost";
  control.name = shown + " Boost";
  control.maximum = kVolumeMaximum;
  control.capture = element.capture.hasVolume();
  control.steps = StepsOf(control.capture ? element.capture : element.playback);
  control.element = &element;
  return control;
}

ControlModel MeterOf(Meter meter, const std::string& name) {
  static const char* const keys[] = {"meter-speakers::", "meter-playback::", "meter-recording::"};
  ControlModel control;
  control.key = keys[static_cast<int>(meter)];
  control.role = Role::Meter;
  control.type = MIXERCONTROL_CONTROLTYPE_PEAKMETER;
  control.flags = kUniform;
  control.shortName = "Peak";
  control.name = name + " Peak";
  control.maximum = kMeterMaximum;
  control.meter = meter;
  return control;
}

ControlModel ListOf(ListKind kind, const std::string& name) {
  ControlModel list;
  list.role = Role::List;
  list.flags = kUniform | MIXERCONTROL_CONTROLF_MULTIPLE;
  list.maximum = 1;
  list.list = kind;
  list.name = name;
  const bool single = kind != ListKind::Switches;
  list.type = single ? MIXERCONTROL_CONTROLTYPE_MUX : MIXERCONTROL_CONTROLTYPE_MIXER;
  list.shortName = single ? "Source" : "Switches";
  return list;
}

// The recording source lists: the selector (an enumeration, or switches of
// which one can be on) and the capture switches that may all be on.
std::vector<ControlModel> RecordingListsOf(const Analysis& a) {
  std::vector<ControlModel> lists;
  if (a.selector != nullptr) {
    ControlModel list = ListOf(ListKind::Enumerated, PlainName(a.selector->name));
    list.key = KeyOf("selector", a.selector);
    list.element = a.selector;
    for (const std::string& item : a.selector->items) list.items.push_back(ShownName(a, item));
    lists.push_back(std::move(list));
  }
  // A list of switches stands for its members, in their order: once a jack
  // event changes them it is another list, so a write meant for the old
  // items never lands on other elements.
  auto membersKey = [](const char* role, const std::vector<const Element*>& members) {
    std::string key = KeyOf(role, nullptr);
    for (const Element* member : members) key += KeyOf("", member);
    return key;
  };
  if (!a.exclusive.empty()) {
    ControlModel list = ListOf(ListKind::Exclusive, "Capture Source");
    list.key = membersKey("exclusive", a.exclusive);
    list.members = a.exclusive;
    lists.push_back(std::move(list));
  }
  if (!a.switches.empty()) {
    ControlModel list = ListOf(ListKind::Switches, "Capture Switches");
    list.key = membersKey("switches", a.switches);
    list.members = a.switches;
    if (std::find(a.switches.begin(), a.switches.end(), a.mainCapture) != a.switches.end()) {
      list.recordingSwitch = a.mainCapture;
    }
    lists.push_back(std::move(list));
  }
  for (ControlModel& list : lists) {
    for (const Element* member : list.members) {
      const bool route = std::find(a.routes.begin(), a.routes.end(), member) != a.routes.end();
      list.items.push_back(member == a.mainCapture || member == a.inputSwitch || route
                               ? PresentName(a) + " " + PlainName(member->name)
                               : ShownName(a, member->name));
    }
  }
  return lists;
}

std::size_t ItemCount(const ControlModel& control) {
  return control.role == Role::List ? control.items.size() : 0;
}

Layout LayoutOf(const CardState& card) {
  Layout layout;
  layout.target = card.cardName;
  const Analysis a = Analyse(card);
  DWORD destination = 0;

  if (a.master != nullptr || !a.outputWithoutVolume.empty()) {
    LineModel speakers;
    speakers.id = kFirstDestinationId + destination;
    speakers.destination = destination;
    speakers.componentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    speakers.targetType = kTargetWaveOut;
    if (a.master != nullptr) {
      const Element& master = *a.master;
      speakers.channels = ChannelsOf(master.playback);
      speakers.name = PlainName(master.name);
      speakers.controls.push_back(VolumeOf(master, false, speakers.name, "master-volume"));
      if (UsableOf(master).playbackSwitch) {
        speakers.controls.push_back(MuteOf(master, speakers.name, "master-mute"));
      }
    } else {
      speakers.name = a.outputWithoutVolume;
      if (a.outputSwitch != nullptr) speakers.channels = ChannelsOf(a.outputSwitch->playback);
    }
    // The switch of the output in use, where it is an element of its own:
    // the speakers sound only with it on.
    if (a.outputSwitch != nullptr && a.outputSwitch->playback.hasSwitch()) {
      speakers.controls.push_back(
          MuteOf(*a.outputSwitch, PlainName(a.outputSwitch->name), "output-mute"));
    }
    // Plugged headphones behind the master: their switch is the speakers'
    // too, so that they sound.
    if (a.through != nullptr && UsableOf(*a.through).playbackSwitch) {
      speakers.controls.push_back(MuteOf(*a.through, PlainName(a.through->name), "through-mute"));
    }
    speakers.controls.push_back(MeterOf(Meter::Speakers, speakers.name));
    layout.lines.push_back(std::move(speakers));

    DWORD source = 0;
    auto addSource = [&](LineModel line) {
      line.id = kSourceIdStep * (destination + 1) + source;
      line.destination = destination;
      line.source = source++;
      line.targetType = kTargetWaveOut;
      layout.lines.push_back(std::move(line));
    };
    LineModel wave;
    wave.componentType = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
    wave.name = "Wave";
    if (a.pcm != nullptr) {
      const Usable u = UsableOf(*a.pcm);
      wave.channels = ChannelsOf(a.pcm->playback);
      const std::string shown = PlainName(a.pcm->name);
      if (u.playbackVolume) wave.controls.push_back(VolumeOf(*a.pcm, false, shown, "wave-volume"));
      if (u.playbackSwitch) wave.controls.push_back(MuteOf(*a.pcm, shown, "wave-mute"));
    }
    wave.controls.push_back(MeterOf(Meter::Playback, wave.name));
    addSource(std::move(wave));
    if (a.through != nullptr) {
      LineModel line;
      line.componentType = kSourceAnalog;
      line.channels = ChannelsOf(a.through->playback);
      line.name = PlainName(a.through->name);
      line.controls.push_back(VolumeOf(*a.through, false, line.name, "through-volume"));
      addSource(std::move(line));
    }
    // The monitoring paths: microphones, Line and CD mixed into the output.
    for (const Element& element : card.elements) {
      if (&element == a.master || &element == a.pcm) continue;
      const Usable u = UsableOf(element);
      const DWORD type = SourceTypeOf(element.name);
      if (type == 0 || IsOutputName(element.name) || element.commonVolume || element.commonSwitch ||
          !(u.playbackVolume || u.playbackSwitch)) {
        continue;
      }
      LineModel line;
      line.componentType = type;
      line.channels = ChannelsOf(element.playback);
      line.name = ShownName(a, element.name);
      if (u.playbackVolume)
        line.controls.push_back(VolumeOf(element, false, line.name, "monitor-volume"));
      if (u.playbackSwitch) line.controls.push_back(MuteOf(element, line.name, "monitor-mute"));
      addSource(std::move(line));
    }
    ++destination;
  }

  const std::vector<ControlModel> lists = RecordingListsOf(a);
  std::vector<const Element*> others;
  for (const Element& element : card.elements) {
    if (&element == a.mainCapture || &element == a.micVolume || Same(element.name, "Capture")) {
      continue;
    }
    if (UsableOf(element).captureVolume) others.push_back(&element);
  }
  if (a.mainCapture == nullptr && lists.empty() && a.micVolume == nullptr && a.boost == nullptr &&
      others.empty()) {
    return layout;
  }
  LineModel recording;
  recording.id = kFirstDestinationId + destination;
  recording.destination = destination;
  recording.componentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
  recording.channels = a.mainCapture != nullptr ? ChannelsOf(a.mainCapture->capture) : 1;
  recording.name = a.mainCapture != nullptr ? PlainName(a.mainCapture->name) : "Capture";
  recording.targetType = kTargetWaveIn;
  recording.controls.push_back(MeterOf(Meter::Recording, "Recording"));
  if (a.mainCapture != nullptr) {
    recording.controls.push_back(VolumeOf(*a.mainCapture, true, recording.name, "capture-volume"));
  }
  for (const ControlModel& list : lists) recording.controls.push_back(list);
  layout.lines.push_back(std::move(recording));

  DWORD source = 0;
  auto addSource = [&](LineModel line) {
    line.id = kSourceIdStep * (destination + 1) + source;
    line.destination = destination;
    line.source = source++;
    line.targetType = kTargetWaveIn;
    layout.lines.push_back(std::move(line));
  };
  if (a.micVolume != nullptr || a.boost != nullptr) {
    LineModel line;
    line.componentType = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
    line.name = a.present.empty() ? "Microphone" : PresentName(a);
    if (a.micVolume != nullptr) {
      line.channels = ChannelsOf(a.micVolume->capture);
      const std::string shown =
          a.micVolume == a.mainCapture ? line.name + " " + PlainName(a.micVolume->name) : line.name;
      line.controls.push_back(VolumeOf(*a.micVolume, true, shown, "mic-volume"));
    }
    if (a.boost != nullptr) line.controls.push_back(BoostOf(*a.boost, line.name));
    addSource(std::move(line));
  }
  for (const Element* element : others) {
    LineModel line;
    const DWORD type = SourceTypeOf(element->name);
    // Only the microphone in use is a microphone line: the program binds
    // the last microphone line's volume.
    line.componentType =
        type == 0 || type == MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE ? kSourceAnalog : type;
    line.channels = ChannelsOf(element->capture);
    line.name = ShownName(a, element->name);
    line.controls.push_back(VolumeOf(*element, true, line.name, "source-volume"));
    addSource(std::move(line));
  }
  return layout;
}

void CopyName(const std::string& text, char* field, std::size_t size) {
  std::memset(field, 0, size);
  CopyText(text, field, size);
}

DWORD IdOf(const Layout& layout, const std::string& key) {
  const auto found = layout.ids.find(key);
  return found == layout.ids.end() ? 0 : found->second;
}

// A control found by its ID, with the channel count of its line.
struct Found {
  const ControlModel* control = nullptr;
  const LineModel* line = nullptr;  // none for a control the layout no longer shows
  DWORD channels = 1;
  std::optional<ControlModel> gone;
};

const Element* ElementNamed(const CardState& card, const std::string& name, unsigned index) {
  for (const Element& element : card.elements) {
    if (element.name == name && element.index == index) return &element;
  }
  return nullptr;
}

// The control `controlId` stands for, into `found`. A control the layout no
// longer shows (another element became the master, say) still acts on its
// element while the element is there.
void FindControl(const CardView& view, DWORD controlId, Found& found) {
  const Layout& layout = view.layout();
  if (const auto place = layout.places.find(controlId); place != layout.places.end()) {
    const LineModel& line = layout.lines[place->second.line];
    found.control = &line.controls[place->second.control];
    found.line = &line;
    found.channels = line.channels;
    return;
  }
  std::string key;
  for (const auto& [known, id] : layout.ids) {
    if (id == controlId) key = known;
  }
  // "<role>:<index>:<name>" of a control that stands for one element.
  const std::size_t first = key.find(':');
  const std::size_t second = key.find(':', first + 1);
  if (first == std::string::npos || second == std::string::npos) return;
  const std::string role = key.substr(0, first);
  const std::string name = key.substr(second + 1);
  unsigned index = 0;
  const char* digits = key.data() + first + 1;
  const auto [end, error] = std::from_chars(digits, key.data() + second, index);
  if (error != std::errc() || end != key.data() + second) return;
  const Element* element = ElementNamed(view.card(), name, index);
  if (element == nullptr) return;
  ControlModel control;
  if (role == "master-volume" || role == "wave-volume" || role == "monitor-volume" ||
      role == "through-volume") {
    control = VolumeOf(*element, false, name, role.c_str());
  } else if (role == "capture-volume" || role == "mic-volume" || role == "source-volume") {
    control = VolumeOf(*element, true, name, role.c_str());
  } else if (role == "master-mute" || role == "wave-mute" || role == "monitor-mute" ||
             role == "output-mute" || role == "through-mute") {
    control = MuteOf(*element, name, role.c_str());
  } else if (role == "mic-boost") {
    control = BoostOf(*element, name);
  } else {
    return;
  }
  const Side& side = control.capture ? element->capture : element->playback;
  if (control.role == Role::Mute ? !side.hasSwitch() : !side.hasVolume()) return;
  found.gone = std::move(control);
  found.control = &*found.gone;
  found.channels = ChannelsOf(side);
}

MMRESULT CheckAccess(const Found& found, DWORD channels, DWORD items, std::size_t entries) {
  if (!found.control) return MIXERR_INVALCONTROL;
  if (channels != 1 && channels != found.channels) return MMSYSERR_INVALPARAM;
  if (items != ItemCount(*found.control)) return MMSYSERR_INVALPARAM;
  if (entries != static_cast<std::size_t>(channels) * std::max<DWORD>(items, 1)) {
    return MMSYSERR_INVALPARAM;
  }
  return MMSYSERR_NOERROR;
}

const Side& SideOf(const ControlModel& control) {
  return control.capture ? control.element->capture : control.element->playback;
}

bool AnyOn(const std::vector<bool>& on) {
  return std::find(on.begin(), on.end(), true) != on.end();
}

// The selected item of a single-choice list; -1 for none.
int SelectedItem(const ControlModel& control) {
  if (control.list == ListKind::Enumerated) return static_cast<int>(control.element->item);
  for (std::size_t i = 0; i < control.members.size(); ++i) {
    if (AnyOn(control.members[i]->capture.on)) return static_cast<int>(i);
  }
  return -1;
}

bool ItemOn(const ControlModel& control, std::size_t item) {
  if (control.list != ListKind::Switches) return static_cast<int>(item) == SelectedItem(control);
  return AnyOn(CaptureSwitchSide(*control.members[item]).on);
}

// Sets the loudest channel to `loudest`, keeping the balance between channels.
std::vector<LONG> Scaled(std::vector<LONG> volume, LONG loudest) {
  const LONG now = volume.empty() ? 0 : *std::max_element(volume.begin(), volume.end());
  for (LONG& channel : volume) {
    channel =
        now == 0 ? loudest : static_cast<LONG>((std::int64_t{channel} * loudest + now / 2) / now);
  }
  return volume;
}

ElementChange ChangeOf(const Element& element, bool capture, ElementChange::Kind kind) {
  ElementChange change;
  change.kind = kind;
  change.name = element.name;
  change.index = element.index;
  change.capture = capture;
  return change;
}

}  // namespace

CardView::CardView(CardState card, ControlIds& ids) : card_(std::move(card)) {
  auto layout = std::make_unique<Layout>(LayoutOf(card_));
  for (std::size_t l = 0; l < layout->lines.size(); ++l) {
    const std::vector<ControlModel>& controls = layout->lines[l].controls;
    for (std::size_t c = 0; c < controls.size(); ++c) {
      const auto [place, added] =
          ids.try_emplace(controls[c].key, static_cast<DWORD>(ids.size()) + 1);
      layout->places[place->second] = {l, c};
    }
  }
  layout->ids = ids;
  layout_ = std::move(layout);
}

CardView::~CardView() = default;

DWORD DestinationCount(const CardView& view) {
  DWORD count = 0;
  for (const LineModel& line : view.layout().lines) {
    if (!line.source) ++count;
  }
  return count;
}

MMRESULT LineInfo(const CardView& view, DWORD query, MIXERLINE& line) {
  const Layout& layout = view.layout();
  const LineModel* found = nullptr;
  for (const LineModel& model : layout.lines) {
    if (AnswersLineQuery(query, line, model.id, model.destination, model.source)) found = &model;
  }
  if (found == nullptr) return MIXERR_INVALLINE;

  DWORD connections = 0;
  for (const LineModel& model : layout.lines) {
    if (model.source && model.destination == found->destination) ++connections;
  }
  line.dwDestination = found->destination;
  line.dwSource = found->source.value_or(0);
  line.dwLineID = found->id;
  line.fdwLine = MIXERLINE_LINEF_ACTIVE | (found->source ? MIXERLINE_LINEF_SOURCE : 0);
  line.dwUser = 0;
  line.dwComponentType = found->componentType;
  line.cChannels = found->channels;
  line.cConnections = found->source ? 0 : connections;
  line.cControls = static_cast<DWORD>(found->controls.size());
  CopyName(found->name, line.szShortName, sizeof line.szShortName);
  CopyName(found->name, line.szName, sizeof line.szName);
  line.Target.dwType = found->targetType;
  line.Target.dwDeviceID = 0;
  line.Target.wMid = 0;
  line.Target.wPid = 0;
  line.Target.vDriverVersion = 0;
  CopyName(layout.target, line.Target.szPname, sizeof line.Target.szPname);
  return MMSYSERR_NOERROR;
}

MMRESULT LineControls(const CardView& view, DWORD lineId, std::span<MIXERCONTROL> controls) {
  const Layout& layout = view.layout();
  for (const LineModel& line : layout.lines) {
    if (line.id != lineId) continue;
    if (controls.size() != line.controls.size()) return MMSYSERR_INVALPARAM;
    for (std::size_t i = 0; i < controls.size(); ++i) {
      const ControlModel& model = line.controls[i];
      MIXERCONTROL& control = controls[i];
      control = MIXERCONTROL{};
      control.cbStruct = SIZEOF_MIXERCONTROL;
      control.dwControlID = IdOf(layout, model.key);
      control.dwControlType = model.type;
      control.fdwControl = model.flags;
      control.cMultipleItems = static_cast<DWORD>(ItemCount(model));
      CopyName(model.shortName, control.szShortName, sizeof control.szShortName);
      CopyName(model.name, control.szName, sizeof control.szName);
      control.Bounds.lMinimum = 0;
      control.Bounds.lMaximum = model.maximum;
      control.Metrics.cSteps = model.role == Role::List ? control.cMultipleItems : model.steps;
    }
    return MMSYSERR_NOERROR;
  }
  return MIXERR_INVALLINE;
}

MMRESULT ReadValues(const CardView& view, const MeterLevels& levels, DWORD controlId,
                    DWORD channels, DWORD items, std::span<LONG> values) {
  Found found;
  FindControl(view, controlId, found);
  if (MMRESULT result = CheckAccess(found, channels, items, values.size())) return result;
  const ControlModel& control = *found.control;
  switch (control.role) {
    case Role::Volume: {
      const std::vector<LONG>& volume = SideOf(control).volume;
      if (channels == 1) {
        values[0] = *std::max_element(volume.begin(), volume.end());
      } else {
        for (DWORD ch = 0; ch < channels; ++ch) {
          values[ch] = volume[std::min<std::size_t>(ch, volume.size() - 1)];
        }
      }
      return MMSYSERR_NOERROR;
    }
    case Role::Boost: {
      const std::vector<LONG>& volume = SideOf(control).volume;
      std::fill(values.begin(), values.end(), *std::max_element(volume.begin(), volume.end()));
      return MMSYSERR_NOERROR;
    }
    case Role::Mute: {
      const bool muted = !AnyOn(control.element->playback.on);
      std::fill(values.begin(), values.end(), muted ? 1 : 0);
      return MMSYSERR_NOERROR;
    }
    case Role::Meter: {
      const LONG level = control.meter == Meter::Speakers   ? levels.speakers
                         : control.meter == Meter::Playback ? levels.playback
                                                            : levels.recording;
      std::fill(values.begin(), values.end(), level);
      return MMSYSERR_NOERROR;
    }
    case Role::List:
      for (DWORD ch = 0; ch < channels; ++ch) {
        for (DWORD item = 0; item < items; ++item) {
          values[ch * items + item] = ItemOn(control, item) ? 1 : 0;
        }
      }
      return MMSYSERR_NOERROR;
  }
  return MIXERR_INVALCONTROL;
}

MMRESULT ReadListText(const CardView& view, DWORD controlId, DWORD channels, DWORD items,
                      std::span<MIXERCONTROLDETAILS_LISTTEXT> texts) {
  Found found;
  FindControl(view, controlId, found);
  if (MMRESULT result = CheckAccess(found, channels, items, texts.size())) return result;
  if (items == 0 || found.line == nullptr) return MMSYSERR_NOTSUPPORTED;  // only lists have texts
  for (DWORD ch = 0; ch < channels; ++ch) {
    for (DWORD item = 0; item < items; ++item) {
      MIXERCONTROLDETAILS_LISTTEXT& text = texts[ch * items + item];
      text.dwParam1 = 0;
      text.dwParam2 = 0;
      CopyName(found.control->items[item], text.szName, sizeof text.szName);
      // An item shown like a source line of the same destination carries
      // that line's ID and type, never its place in the list.
      for (const LineModel& source : view.layout().lines) {
        if (source.source && source.destination == found.line->destination &&
            source.name == found.control->items[item]) {
          text.dwParam1 = source.id;
          text.dwParam2 = source.componentType;
          break;
        }
      }
    }
  }
  return MMSYSERR_NOERROR;
}

MMRESULT PlanWrite(const CardView& view, DWORD controlId, DWORD channels, DWORD items,
                   std::span<const LONG> values, Change& change) {
  Found found;
  FindControl(view, controlId, found);
  if (MMRESULT result = CheckAccess(found, channels, items, values.size())) return result;
  const ControlModel& control = *found.control;
  change.clear();
  const bool anyOn = std::any_of(values.begin(), values.end(), [](LONG v) { return v != 0; });
  switch (control.role) {
    case Role::Volume:
    case Role::Boost: {
      for (LONG value : values) {
        if (value < 0 || value > kVolumeMaximum) return MIXERR_INVALVALUE;
      }
      const std::vector<LONG>& now = SideOf(control).volume;
      ElementChange write =
          ChangeOf(*control.element, control.capture, ElementChange::Kind::Volume);
      if (channels == 1) {
        write.volume = control.role == Role::Boost ? std::vector<LONG>(now.size(), values[0])
                                                   : Scaled(now, values[0]);
      } else {
        for (std::size_t ch = 0; ch < now.size(); ++ch) {
          write.volume.push_back(values[std::min<std::size_t>(ch, values.size() - 1)]);
        }
      }
      change.push_back(std::move(write));
      return MMSYSERR_NOERROR;
    }
    case Role::Mute: {
      ElementChange write = ChangeOf(*control.element, false, ElementChange::Kind::Switch);
      write.on.assign(control.element->playback.on.size(), !anyOn);
      change.push_back(std::move(write));
      return MMSYSERR_NOERROR;
    }
    case Role::Meter:
      return MMSYSERR_NOTSUPPORTED;  // meters are read-only
    case Role::List: {
      auto itemOn = [&](DWORD item) {
        bool on = false;
        for (DWORD ch = 0; ch < channels; ++ch) on = on || values[ch * items + item] != 0;
        return on;
      };
      if (control.list == ListKind::Switches) {
        // The microphones' own switches first, the recording's own last: a
        // card that refuses the main capture switch still gets its
        // microphone switched on.
        std::optional<ElementChange> recording;
        for (DWORD item = 0; item < items; ++item) {
          if (itemOn(item) == ItemOn(control, item)) continue;
          const Element& member = *control.members[item];
          ElementChange write =
              ChangeOf(member, SwitchOnCaptureSide(member), ElementChange::Kind::Switch);
          write.on.assign(CaptureSwitchSide(member).on.size(), itemOn(item));
          if (&member == control.recordingSwitch) {
            recording = std::move(write);
          } else {
            change.push_back(std::move(write));
          }
        }
        if (recording) change.push_back(std::move(*recording));
        return MMSYSERR_NOERROR;
      }
      // A single choice: the item switched on by this write (on now, off
      // before) wins. Callers write back every value they read with their
      // new choice added, so the old one is usually still on.
      const int selected = SelectedItem(control);
      for (DWORD item = 0; item < items; ++item) {
        if (static_cast<int>(item) == selected || !itemOn(item)) continue;
        if (control.list == ListKind::Enumerated) {
          ElementChange write = ChangeOf(*control.element, true, ElementChange::Kind::Item);
          write.item = item;
          change.push_back(std::move(write));
        } else {
          const Element& member = *control.members[item];
          ElementChange write = ChangeOf(member, true, ElementChange::Kind::Switch);
          write.on.assign(member.capture.on.size(), true);
          change.push_back(std::move(write));
        }
        return MMSYSERR_NOERROR;
      }
      return MMSYSERR_NOERROR;
    }
  }
  return MIXERR_INVALCONTROL;
}

}  // namespace platform::alsa
