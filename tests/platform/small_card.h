// The small card most layer tests run on, and plain wrappers around the
// multimedia calls they make over and over.
#pragma once

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/multimedia.h"

namespace layertest {

// Mixer 0 "Virtual Codec":
//   destination 0 Speakers (2 channels, line 0xFFFF0000): volume 1 (per
//     channel), mute 2 (uniform); source 0 Wave with output meter 3
//   destination 1 Recording (2 channels, ID assigned): selector 4 (per
//     channel, items "Line In", "Microphone"), input meter 5; source 0
//     Microphone (1 channel) with volume 6
// One wave device each way; the input hears a 441 Hz sine (50 samples a
// period) at half scale; output goes to speakers.wav.
inline nlohmann::ordered_json SmallCard() {
  return nlohmann::ordered_json::parse(R"json({
    "mixers": [ { "name": "Virtual Codec",
      "destinations": [
        { "componentType": "MIXERLINE_COMPONENTTYPE_DST_SPEAKERS", "lineId": 4294901760,
          "status": 1, "channels": 2, "name": "Speakers", "shortName": "Spk",
          "controls": [
            { "controlId": 1, "controlType": "MIXERCONTROL_CONTROLTYPE_VOLUME", "flags": 0,
              "minimum": 0, "maximum": 65535, "steps": 65535, "name": "Master Volume",
              "shortName": "Vol", "values": [40000, 30000] },
            { "controlId": 2, "controlType": "MIXERCONTROL_CONTROLTYPE_MUTE", "flags": 1,
              "minimum": 0, "maximum": 1, "name": "Master Mute", "values": [1] } ],
          "sources": [
            { "componentType": "MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT", "channels": 2,
              "name": "Wave",
              "controls": [
                { "controlId": 3, "controlType": "MIXERCONTROL_CONTROLTYPE_PEAKMETER",
                  "flags": 1, "minimum": -32768, "maximum": 32767, "name": "Wave Peak",
                  "meter": "output" } ] } ] },
        { "componentType": 7, "channels": 2, "name": "Recording",
          "controls": [
            { "controlId": 4, "controlType": "MIXERCONTROL_CONTROLTYPE_MUX", "flags": 2,
              "minimum": 0, "maximum": 1, "name": "Source",
              "items": ["Line In", "Microphone"], "values": [1, 0, 0, 1] },
            { "controlId": 5, "controlType": "MIXERCONTROL_CONTROLTYPE_PEAKMETER", "flags": 1,
              "minimum": -32768, "maximum": 32767, "name": "Recording Peak",
              "meter": "input" } ],
          "sources": [
            { "componentType": "MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE", "channels": 1,
              "name": "Microphone",
              "controls": [
                { "controlId": 6, "controlType": "MIXERCONTROL_CONTROLTYPE_VOLUME",
                  "minimum": 0, "maximum": 65535, "name": "Microphone Volume",
                  "values": [12345] } ] } ] } ] } ],
    "waveIn": { "devices": 1, "signal": { "frequency": 441, "amplitude": 0.5 } },
    "waveOut": { "devices": 1, "record": "speakers.wav" }
  })json");
}

// Sample n of the small card's input signal.
inline std::uint8_t SmallCardSignal(std::int64_t n) {
  const double pi = std::acos(-1.0);
  return static_cast<std::uint8_t>(std::lround(128 + 63.5 * std::sin(2 * pi * (n % 50) / 50.0)));
}

inline MIXERLINE LineRecord() {
  MIXERLINE line{};
  line.cbStruct = SIZEOF_MIXERLINE;
  return line;
}

inline MMRESULT GetLine(DWORD destination, std::optional<DWORD> source, MIXERLINE& line) {
  line = LineRecord();
  line.dwDestination = destination;
  line.dwSource = source.value_or(0);
  return mixerGetLineInfoA(0, &line,
                           source ? MIXER_GETLINEINFOF_SOURCE : MIXER_GETLINEINFOF_DESTINATION);
}

inline MMRESULT GetControls(DWORD lineId, DWORD count, std::vector<MIXERCONTROL>& controls) {
  controls.assign(count, MIXERCONTROL{});
  MIXERLINECONTROLS request{};
  request.cbStruct = SIZEOF_MIXERLINECONTROLS;
  request.dwLineID = lineId;
  request.cControls = count;
  request.cbmxctrl = SIZEOF_MIXERCONTROL;
  request.pamxctrl = controls.data();
  return mixerGetLineControlsA(0, &request, MIXER_GETLINECONTROLSF_ALL);
}

inline MIXERCONTROLDETAILS Details(DWORD controlId, DWORD channels, DWORD items, DWORD entrySize,
                                   void* buffer) {
  MIXERCONTROLDETAILS details{};
  details.cbStruct = SIZEOF_MIXERCONTROLDETAILS;
  details.dwControlID = controlId;
  details.cChannels = channels;
  details.cMultipleItems = items;
  details.cbDetails = entrySize;
  details.paDetails = buffer;
  return details;
}

// Reads channels * max(items, 1) values; `result` gets the call's code.
inline std::vector<LONG> GetValues(DWORD controlId, DWORD channels, DWORD items,
                                   MMRESULT* result = nullptr) {
  std::vector<LONG> values(channels * (items == 0 ? 1 : items), -7);
  MIXERCONTROLDETAILS details =
      Details(controlId, channels, items, SIZEOF_MIXERCONTROLDETAILS_VALUE, values.data());
  const MMRESULT r = mixerGetControlDetailsA(0, &details, MIXER_GETCONTROLDETAILSF_VALUE);
  if (result != nullptr) *result = r;
  return values;
}

inline MMRESULT SetValues(DWORD controlId, DWORD channels, DWORD items, std::vector<LONG> values) {
  MIXERCONTROLDETAILS details =
      Details(controlId, channels, items, SIZEOF_MIXERCONTROLDETAILS_VALUE, values.data());
  return mixerSetControlDetails(0, &details, MIXER_SETCONTROLDETAILSF_VALUE);
}

inline WAVEFORMATEX CardFormat() { return {WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0}; }

// A block of sound with its header; stays where it is while queued.
struct Buffer {
  explicit Buffer(std::size_t size, char fill = 0) : bytes(size, fill) {
    header.lpData = bytes.data();
    header.dwBufferLength = static_cast<DWORD>(size);
  }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  bool done() const { return (header.dwFlags & WHDR_DONE) != 0; }
  bool queued() const { return (header.dwFlags & WHDR_INQUEUE) != 0; }
  std::uint8_t at(std::size_t i) const { return static_cast<std::uint8_t>(bytes[i]); }

  std::vector<char> bytes;
  WAVEHDR header{};
};

}  // namespace layertest
