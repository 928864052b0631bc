// The list of sound back ends, in order of preference, and the choice among
// them.
#include "platform/backend_registry.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "platform/alsa/alsa_backend.h"
#include "platform/null_backend.h"
#include "platform/pulse/pulse_backend.h"
#include "platform/virtual/virtual_backend.h"

namespace platform {
namespace {

struct BackendEntry {
  std::string_view name;
  // Real back ends are tried in list order when VELMORA_AUDIO is unset;
  // the others are only ever chosen by name.
  bool probedByDefault;
  // Returns nullptr when the back end cannot run on this machine.
  std::unique_ptr<Backend> (*create)();
};

std::unique_ptr<Backend> CreateBuiltInVirtualCard() { return virtualcard::CreateBuiltIn(); }

constexpr BackendEntry kBackends[] = {
    {"pulse", true, &pulse::Connect},
    {"alsa", true, &alsa::OpenDefaultIfCard},
    {"virtual", false, &CreateBuiltInVirtualCard},
    {"none", false, &CreateNullBackend},
};

// "virtual:<path>" names a card file, "alsa:<device>" an ALSA device
// ("alsa" alone is ALSA's `default`, whether or not a card probes there).
constexpr std::string_view kCardFilePrefix = "virtual:";
constexpr std::string_view kAlsaDevicePrefix = "alsa:";

}  // namespace

std::unique_ptr<Backend> ChooseBackend() {
  const char* setting = std::getenv("VELMORA_AUDIO");
  const std::string_view wanted = setting == nullptr ? std::string_view{} : setting;

  if (wanted.empty()) {
    for (const BackendEntry& entry : kBackends) {
      if (!entry.probedByDefault) continue;
      if (std::unique_ptr<Backend> backend = entry.create()) return backend;
    }
    return CreateNullBackend();
  }

  if (wanted.starts_with(kCardFilePrefix)) {
    return virtualcard::CreateFromFile(std::string(wanted.substr(kCardFilePrefix.size())));
  }

  if (wanted == "alsa" || wanted.starts_with(kAlsaDevicePrefix)) {
    const std::string device =
        wanted == "alsa" ? "default" : std::string(wanted.substr(kAlsaDevicePrefix.size()));
    if (std::unique_ptr<Backend> backend = alsa::Open(device)) return backend;
    std::cerr << "velmora-mic-setup: VELMORA_AUDIO=" << wanted
              << ": that ALSA device has no mixer here; no sound devices.\n";
    return CreateNullBackend();
  }

  for (const BackendEntry& entry : kBackends) {
    if (entry.name != wanted) continue;
    if (std::unique_ptr<Backend> backend = entry.create()) return backend;
    std::cerr << "velmora-mic-setup: VELMORA_AUDIO=" << wanted
              << ": that sound back end is not available here; no sound devices.\n";
    return CreateNullBackend();
  }
  std::cerr << "velmora-mic-setup: VELMORA_AUDIO=" << wanted
            << " names no known sound back end; no sound devices.\n";
  return CreateNullBackend();
}

}  // namespace platform
