// Which private sound server the server suites run against. ctest runs them
// once for each (VELMORA_TEST_SERVER=pulseaudio or pipewire), each on its own
// server, whose address scripts/test.sh hands over in
// VELMORA_PULSEAUDIO_SERVER and VELMORA_PIPEWIRE_SERVER (and a PipeWire
// whose graph runs 4096-sample cycles, VELMORA_TEST_SERVER=pipewire-4096,
// in VELMORA_PIPEWIRE_4096_SERVER); before any test
// runs, PULSE_SERVER is set to the chosen one (or unset when it is not
// running, so that the tests skip). Run by hand without VELMORA_TEST_SERVER,
// the suites use PULSE_SERVER as it is, as a private PulseAudio server.
#pragma once

#include <string>

namespace pulse_test {

enum class ServerKind { PulseAudio, PipeWire };

ServerKind TestServerKind();
const char* TestServerName();  // "pulseaudio", "pipewire" or "pipewire-4096"

// The script that starts and stops a private server of this kind, and the
// environment variable that names its folder.
std::string StartScript();
const char* FolderVariable();

}  // namespace pulse_test
