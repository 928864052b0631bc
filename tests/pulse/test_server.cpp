/*
 * Reduces VELMORA_TEST_SERVER to one server kind, from which the name, script path and folder
 * variable are worked out afresh on each call. A global test environment uses the same kind to
 * settle PULSE_SERVER.
 */
#include "tests/pulse/test_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace pulse_test {

// Only the exact text "pipewire" selects PipeWire; unset, empty or differently cased values such
// as "PipeWire" give PulseAudio.
ServerKind TestServerKind() {
  const char* chosen = std::getenv("VELMORA_TEST_SERVER");
  return chosen != nullptr && std::strcmp(chosen, "pipewire") == 0 ? ServerKind::PipeWire
                                                                   : ServerKind::PulseAudio;
}

const char* TestServerName() {
  return TestServerKind() == ServerKind::PipeWire ? "pipewire" : "pulseaudio";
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
    if (std::getenv("VELMORA_TEST_SERVER") == nullptr) return;
    const char* address =
        std::getenv(TestServerKind() == ServerKind::PipeWire ? "VELMORA_PIPEWIRE_SERVER"
                                                             : "VELMORA_PULSEAUDIO_SERVER");
    if (address != nullptr && *address != '\0') {
      setenv("PULSE_SERVER", address, 1);
    } else {
      // An inherited PULSE_SERVER would otherwise survive, and the tests would run against that
      // server.
      unsetenv("PULSE_SERVER");
    }
  }
};

// Initialising this pointer registers the environment before RUN_ALL_TESTS; googletest then owns
// the object, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const kChooseServer =
    ::testing::AddGlobalTestEnvironment(new ChooseServer);

}  // namespace
}  // namespace pulse_test
