// What the mixer tests share: a fixture with a fresh state block, a
// recorded message box, a temporary program folder and an offscreen setup
// window (whose sliders and level meters discovery sets), plus small
// builders for virtual cards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/Form2.h"
#include "tests/support/program_test.h"

namespace mixertest {

using Json = nlohmann::ordered_json;

inline constexpr const char* kSpeakers = "MIXERLINE_COMPONENTTYPE_DST_SPEAKERS";
inline constexpr const char* kWaveIn = "MIXERLINE_COMPONENTTYPE_DST_WAVEIN";
inline constexpr const char* kMicrophone = "MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE";
inline constexpr const char* kWaveOut = "MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT";
inline constexpr const char* kLineSource = "MIXERLINE_COMPONENTTYPE_SRC_LINE";
inline constexpr const char* kVolume = "MIXERCONTROL_CONTROLTYPE_VOLUME";
inline constexpr const char* kPeakMeter = "MIXERCONTROL_CONTROLTYPE_PEAKMETER";
inline constexpr const char* kMute = "MIXERCONTROL_CONTROLTYPE_MUTE";
inline constexpr const char* kMux = "MIXERCONTROL_CONTROLTYPE_MUX";

// A control of the given type and ID; `fields` adds or overrides keys of
// the card format (flags, minimum, maximum, name, items, values, ...).
Json Control(const char* type, std::uint32_t id, const Json& fields = Json::object());
// A line of the given component type with its controls (and, for a
// destination, its sources); `fields` adds keys (channels, name, lineId).
Json Line(const char* componentType, const Json& controls = Json::array(),
          const Json& sources = Json::array(), const Json& fields = Json::object());
// A card with one mixer holding `destinations`, and the given faults.
Json Card(const Json& destinations, const Json& faults = Json::array());

// The values the card file holds for the control with `id`.
std::vector<std::int32_t> ValuesOf(const Json& card, std::uint32_t id);

class MixerTest : public testsupport::ProgramTest {
 protected:
  SetupWindow window;
};

}  // namespace mixertest
