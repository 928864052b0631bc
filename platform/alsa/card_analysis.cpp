#include "platform/alsa/card_analysis.h"

#include <algorithm>
#include <functional>

#include "platform/alsa/card_names.h"
#include "platform/alsa/path_tables.h"

namespace platform::alsa {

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

namespace {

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
std::vector<std::string> CardMicrophones(const CardState& card, const Analysis& a) {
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
  const std::vector<std::string> inputs = CardMicrophones(card, a);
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
  if (!CardMicrophones(card, a).empty()) return {};
  const Element* only = nullptr;
  for (const Element& e : card.elements) {
    const Usable u = UsableOf(e);
    if (!u.captureVolume && !u.captureSwitch) continue;
    if (only != nullptr) return {};
    only = &e;
  }
  return only != nullptr && only->capture.hasVolume() ? only->name : std::string();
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

}  // namespace platform::alsa
