#include "platform/alsa/path_tables.h"

#include <algorithm>
#include <cctype>

namespace platform::alsa {
namespace {

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// Element names, checked on the corpus: microphones ("Mic", "DMIC1",
// "Digimic", "Microphone"); outputs, a USB terminal's "Output" among them
// ("M2Tech Audio 2.0 Output"); converters and PGAs; built-in microphones
// ("Int Mic", "Onboard", "DMIC"); and the codec settings that are neither a
// volume nor a source: automatic level control, noise gate, 3D, jack sense,
// routing mixers and muxes, modes, filters, digital interfaces ("IEC958
// Playback AC97-SPSA"), fixed gain steps ("PCM Playback -6dB") and the mic
// input's "Stereo Mic" mode.
const NameWords& ElementWords() {
  static const NameWords words = {
      {"mic", "dmic", "digimic"},
      {"microphone"},
      {{"master"},
       {"speaker"},
       {"speakers"},
       {"spk"},
       {"headphone"},
       {"headphones"},
       {"hp"},
       {"headset"},
       {"earpiece"},
       {"receiver"},
       {"pcm"},
       {"front"},
       {"lineout"},
       {"output"},
       {"line", "out"}},
      {"headphone", "headphones", "hp", "headset"},
      {"pga"},
      {"adc"},
      {"internal", "int", "built-in", "builtin", "onboard", "main", "digital"},
      {"dmic", "digimic"},
      {"alc",         "agc",         "noise",     "gate",      "3d",         "jack",
       "sense",       "mode",        "mux",       "route",     "swap",       "eq",
       "filter",      "bias",        "smoothing", "detection", "dither",     "oversampling",
       "loopback",    "compression", "expansion", "threshold", "attack",     "release",
       "decay",       "hold",        "limiter",   "zc",        "deemphasis", "de-emphasis",
       "polarity",    "invert",      "tone",      "bass",      "treble",     "loudness",
       "func",        "config",      "select",    "enum",      "clock",      "ramp",
       "hpf",         "wnf",         "sidetone",  "side",      "upmixing",   "iec958",
       "spdif",       "external",    "amplifier", "ac",        "dc",         "ac/dc",
       "performance", "validity",    "resistor",  "channel",   "bypass",     "biquad",
       "control",     "auto",        "auto-mute", "extension", "unit",       "zero-crossing"},
      {"mix", "db"},
      {"Stereo Mic"},
  };
  return words;
}

// Headphones: HDA codecs name their jack "Headphone Jack" or "Front
// Headphone Jack", SoC cards "Headphones Jack" or "HP Jack" (RT5650,
// PinePhone, Pinebook Pro).
const std::vector<JackOutput>& JackOutputs() {
  static const std::vector<JackOutput> outputs = {
      {{"Headphone", "Headphones", "HP"},
       {"Headphone Jack", "Front Headphone Jack", "Headphones Jack", "HP Jack"},
       90},
  };
  return outputs;
}

// The options are what the cards' input selectors call each input: HDA's
// "Input Source" and "Capture Source" (Realtek, IDT), Conexant's "IntMic"
// and "ExtMic", the Bt878's "Mic/Line".
const std::vector<MicrophoneInput>& MicrophoneInputs() {
  static const std::vector<MicrophoneInput> inputs = {
      {"Internal Mic", {"Internal Mic", "Internal Mic 1"}, {"Internal Mic Phantom Jack"}, true, ""},
      {"Int Mic", {"Int Mic", "IntMic"}, {"Int Mic Phantom Jack"}, true, ""},
      {"Mic", {"Mic", "ExtMic", "Ext Mic", "Mic/Line"}, {"Mic Jack"}, false, ""},
      {"Headset Mic",
       {"Headset Mic"},
       {"Headset Mic Jack", "Headset Mic Phantom Jack"},
       false,
       "combo jack"},
      {"Headphone Mic", {"Headphone Mic"}, {"Headphone Mic Jack"}, false, "combo jack"},
      {"Front Mic", {"Front Mic"}, {"Front Mic Jack"}, false, ""},
      {"Rear Mic", {"Rear Mic"}, {"Rear Mic Jack"}, false, ""},
      {"Dock Mic", {"Dock Mic"}, {"Dock Mic Jack"}, false, ""},
  };
  return inputs;
}

// Allwinner's sun8i codecs (A33, A64, H3): the ADC reaches the CPU's audio
// interface only through "AIF1 Data Digital ADC".
const std::vector<RecordingRoute>& RecordingRoutes() {
  static const std::vector<RecordingRoute> routes = {
      {"Mic1", "AIF1 Data Digital ADC"},
      {"Mic2", "AIF1 Data Digital ADC"},
  };
  return routes;
}

// Focusrite's Scarlett interfaces (scarlett2 driver): "Line In <n> Gain",
// phantom power per input or per pair, "Input Select" for the front panel.
const std::vector<Preamp>& Preamps() {
  static const std::vector<Preamp> preamps = {
      {"Line In 1 Gain",
       {"Line In 1 Phantom Power", "Line In 1-2 Phantom Power"},
       "Input Select",
       "Input 1"},
      {"Line In 2 Gain",
       {"Line In 2 Phantom Power", "Line In 1-2 Phantom Power"},
       "Input Select",
       "Input 2"},
  };
  return preamps;
}

const MicrophoneInput* InputNamed(const std::string& name) {
  for (const MicrophoneInput& input : MicrophoneInputs()) {
    if (SameText(input.element, name)) return &input;
    for (const std::string& option : input.options) {
      if (SameText(option, name)) return &input;
    }
  }
  return nullptr;
}

}  // namespace platform::alsa
