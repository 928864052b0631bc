/*
 * Derives everything about the server under test from one environment variable, read afresh on
 * each call: its kind, printed name, start script and folder variable. A googletest environment
 * uses the same choice to set PULSE_SERVER before the tests look at it.
 */
#include "tests/pulse/test_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace pulse_test {

namespace {

// The server chosen, by its name as ctest gives it; "pulseaudio" unless set.
const char* Chosen() {
  const char* chosen = std::getenv("VELMORA_TEST_SERVER");
  return chosen != nullptr && *chosen != '\0' ? chosen : "pulseaudio";
}

bool LongCycle() { return std::strcmp(Chosen(), "pipewire-4096") == 0; }

}  // namespace

// Both PipeWire names give one kind, and any unknown name, such as "pipewire-1024", counts as
// PulseAudio.
ServerKind TestServerKind() {
  return std::strcmp(Chosen(), "pipewire") == 0 || LongCycle() ? ServerKind::PipeWire
                                                               : ServerKind::PulseAudio;
}

const char* TestServerName() {
  return LongCycle()                                ? "pipewire-4096"
         : TestServerKind() == ServerKind::PipeWire ? "pipewire"
                                                    : "pulseaudio";
}

std::string StartScript() {
  return std::string(VELMORA_SOURCE_DIR) + (TestServerKind() == ServerKind::PipeWire
                                                ? "/scripts/private-pipewire.sh"
                                                : "/scripts/private-pulse.sh");
}

const char* FolderVariable() {
  return TestServerKind() == ServerKind::PipeWire ? "VELMORA_PIPEWIRE_DIR" : "VELMORA_PULSE_DIR";
}

namespace {

// Points PULSE_SERVER at the chosen server before the first test.
class ChooseServer final : public ::testing::Environment {
 public:
  void SetUp() override {
    // Asks for the variable itself, since Chosen() turns unset into "pulseaudio" and a
    // PULSE_SERVER set by hand would be replaced.
    if (std::getenv("VELMORA_TEST_SERVER") == nullptr) return;
    const char* address =
        std::getenv(LongCycle()                                ? "VELMORA_PIPEWIRE_4096_SERVER"
                    : TestServerKind() == ServerKind::PipeWire ? "VELMORA_PIPEWIRE_SERVER"
                                                               : "VELMORA_PULSEAUDIO_SERVER");
    if (address != nullptr && *address != '\0') {
      setenv("PULSE_SERVER", address, 1);
    } else {
      // An inherited PULSE_SERVER left in place would send the tests to a server other than the
      // chosen one.
      unsetenv("PULSE_SERVER");
    }
  }
};

// Initialising this variable registers the environment before RUN_ALL_TESTS; googletest owns the
// object and deletes it.
[[maybe_unused]] ::testing::Environment* const kChooseServer =
    ::testing::AddGlobalTestEnvironment(new ChooseServer);

}  // namespace
}  // namespace pulse_test
