/*
 * Parses a JSON text held in the source into the document of the built-in card: one mixer with a
 * playback and a recording destination, one wave input and one wave output. Each call parses
 * afresh and returns the document by value, so a caller may change its copy without touching the
 * next one. Component and control types stand as the names of their constants, which are plain
 * strings at this stage: nothing here checks them, nor that the number of values fits the channels
 * and items.
 */
#include "platform/virtual/builtin_card.h"

namespace platform::virtualcard {

// A small but complete card: what a typical codec offers for voice work.
// The speakers carry the wave output and the microphone (muted through the
// speakers by the setup utility); the recording destination selects between
// line in and microphone. Meters follow the wave devices.
nlohmann::ordered_json BuiltInCardJson() {
  // The literal must stay strict JSON, without comments or trailing commas: a slip still compiles,
  // and parse throws when the function runs. Values are laid out by channel, then item. A stereo
  // volume with flags 0 has two entries, and 49151 is three quarters of 65535. Flags with bit 1
  // set mark a uniform control, which keeps one channel's worth: a mute has one entry, the source
  // selector one per item, so [1, 0] picks "Line In". The selector's items must match the names of
  // the sources below it exactly, because CardBackend pairs them by name; their order may differ,
  // as it does here.
  return nlohmann::ordered_json::parse(R"json(
{
  "mixers": [
    {
      "name": "Velmora Virtual Audio",
      "destinations": [
        {
          "componentType": "MIXERLINE_COMPONENTTYPE_DST_SPEAKERS",
          "channels": 2, "name": "Speakers", "shortName": "Speakers",
          "controls": [
            { "controlType": "MIXERCONTROL_CONTROLTYPE_VOLUME", "flags": 0,
              "minimum": 0, "maximum": 65535, "steps": 65535,
              "name": "Master Volume", "shortName": "Volume", "values": [49151, 49151] },
            { "controlType": "MIXERCONTROL_CONTROLTYPE_MUTE", "flags": 1,
              "minimum": 0, "maximum": 1, "name": "Master Mute", "shortName": "Mute",
              "values": [0] },
            { "controlType": "MIXERCONTROL_CONTROLTYPE_PEAKMETER", "flags": 1,
              "minimum": -32768, "maximum": 32767, "name": "Speakers Peak", "shortName": "Peak",
              "meter": "output", "values": [0] }
          ],
          "sources": [
            {
              "componentType": "MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT",
              "channels": 2, "name": "Wave", "shortName": "Wave",
              "controls": [
                { "controlType": "MIXERCONTROL_CONTROLTYPE_VOLUME", "flags": 0,
                  "minimum": 0, "maximum": 65535, "steps": 65535,
                  "name": "Wave Volume", "shortName": "Volume", "values": [49151, 49151] },
                { "controlType": "MIXERCONTROL_CONTROLTYPE_MUTE", "flags": 1,
                  "minimum": 0, "maximum": 1, "name": "Wave Mute", "shortName": "Mute",
                  "values": [0] },
                { "controlType": "MIXERCONTROL_CONTROLTYPE_PEAKMETER", "flags": 1,
                  "minimum": -32768, "maximum": 32767, "name": "Wave Peak", "shortName": "Peak",
                  "meter": "output", "values": [0] }
              ]
            },
            {
              "componentType": "MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE",
              "channels": 1, "name": "Microphone", "shortName": "Mic",
              "controls": [
                { "controlType": "MIXERCONTROL_CONTROLTYPE_VOLUME", "flags": 0,
                  "minimum": 0, "maximum": 65535, "steps": 65535,
                  "name": "Microphone Volume", "shortName": "Mic Volume", "values": [32768] },
                { "controlType": "MIXERCONTROL_CONTROLTYPE_MUTE", "flags": 1,
                  "minimum": 0, "maximum": 1, "name": "Microphone Mute", "shortName": "Mic Mute",
                  "values": [0] }
              ]
            }
          ]
        },
        {
          "componentType": "MIXERLINE_COMPONENTTYPE_DST_WAVEIN",
          "channels": 2, "name": "Recording Control", "shortName": "Recording",
          "controls": [
            { "controlType": "MIXERCONTROL_CONTROLTYPE_PEAKMETER", "flags": 1,
              "minimum": -32768, "maximum": 32767, "name": "Recording Peak", "shortName": "Peak",
              "meter": "input", "values": [0] },
            { "controlType": "MIXERCONTROL_CONTROLTYPE_MUX", "flags": 3,
              "minimum": 0, "maximum": 1, "steps": 1,
              "name": "Recording Source", "shortName": "Source",
              "items": ["Line In", "Microphone"], "values": [1, 0] }
          ],
          "sources": [
            {
              "componentType": "MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE",
              "channels": 1, "name": "Microphone", "shortName": "Mic",
              "controls": [
                { "controlType": "MIXERCONTROL_CONTROLTYPE_VOLUME", "flags": 0,
                  "minimum": 0, "maximum": 65535, "steps": 65535,
                  "name": "Microphone Volume", "shortName": "Mic Volume", "values": [32768] }
              ]
            },
            {
              "componentType": "MIXERLINE_COMPONENTTYPE_SRC_LINE",
              "channels": 2, "name": "Line In", "shortName": "Line In",
              "controls": [
                { "controlType": "MIXERCONTROL_CONTROLTYPE_VOLUME", "flags": 0,
                  "minimum": 0, "maximum": 65535, "steps": 65535,
                  "name": "Line In Volume", "shortName": "Line Volume", "values": [32768, 32768] }
              ]
            }
          ]
        }
      ]
    }
  ],
  "waveIn": { "devices": 1, "name": "Velmora Virtual Input",
              "signal": { "frequency": 440, "amplitude": 0.5 } },
  "waveOut": { "devices": 1, "name": "Velmora Virtual Output" }
}
)json");
}

}  // namespace platform::virtualcard
