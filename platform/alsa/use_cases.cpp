#include "platform/alsa/use_cases.h"

#include <alsa/asoundlib.h>
#include <alsa/use-case.h>

#include <algorithm>
#include <cstdlib>

namespace platform::alsa {
namespace {

// The Use Case Manager says on standard error that a card has no
// configuration; most cards have none, which is no error to the user.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// The value `key` of `device` of `verb` ("PlaybackVolume/Headphones/HiFi");
// empty where the configuration gives none.
std::string ValueOf(snd_use_case_mgr_t* manager, const std::string& key, const std::string& device,
                    const std::string& verb) {
  const std::string identifier = key + "/" + device + "/" + verb;
  const char* value = nullptr;
  if (snd_use_case_get(manager, identifier.c_str(), &value) < 0 || value == nullptr) return {};
  std::string text = value;
  std::free(const_cast<char*>(value));
  return text;
}

// Names in a list of the Use Case Manager: each name is followed by its
// comment.
std::vector<std::string> NamesOf(snd_use_case_mgr_t* manager, const std::string& identifier) {
  const char** list = nullptr;
  const int count = snd_use_case_get_list(manager, identifier.c_str(), &list);
  std::vector<std::string> names;
  for (int i = 0; i < count; i += 2) names.emplace_back(list[i]);
  if (count > 0) snd_use_case_free_list(list, count);
  return names;
}

// The verb the card is run in: HiFi, as the sound servers take it, else
// the first.
std::string VerbOf(const std::vector<std::string>& verbs) {
  const auto hifi = std::find(verbs.begin(), verbs.end(), SND_USE_CASE_VERB_HIFI);
  if (hifi != verbs.end()) return *hifi;
  return verbs.empty() ? std::string() : verbs.front();
}

UseCaseDevice DeviceOf(snd_use_case_mgr_t* manager, const std::string& name,
                       const std::string& verb) {
  auto value = [&](const std::string& key) { return ValueOf(manager, key, name, verb); };
  auto side = [&](const std::string& direction) {
    UseCaseDevice::Side side;
    side.present = !value(direction + "PCM").empty();
    side.volume = value(direction + "Volume");
    side.switchName = value(direction + "Switch");
    side.mixerElement = value(direction + "MixerElem");
    std::string priority = value(direction + "Priority");
    if (priority.empty()) priority = value("Priority");
    side.priority = std::strtol(priority.c_str(), nullptr, 10);
    return side;
  };
  UseCaseDevice device;
  device.name = name;
  device.playback = side("Playback");
  device.capture = side("Capture");
  device.jack = value("JackControl");
  return device;
}

}  // namespace

std::unique_ptr<UseCases> UseCases::Open(const std::string& card) {
  snd_use_case_mgr_t* manager = nullptr;
  snd_lib_error_set_handler(&IgnoreAlsaError);
  const int opened = snd_use_case_mgr_open(&manager, card.c_str());
  snd_lib_error_set_handler(nullptr);
  if (opened < 0 || manager == nullptr) return nullptr;
  std::unique_ptr<UseCases> cases(new UseCases(manager));
  cases->profile_.verb = VerbOf(NamesOf(manager, "_verbs"));
  if (cases->profile_.verb.empty()) return nullptr;
  // Read with the verb named: setting it would run its enable sequence.
  const std::string& verb = cases->profile_.verb;
  for (const std::string& name : NamesOf(manager, "_devices/" + verb)) {
    cases->profile_.devices.push_back(DeviceOf(manager, name, verb));
  }
  return cases;
}

UseCases::~UseCases() { snd_use_case_mgr_close(manager_); }

int UseCases::use(const std::vector<std::string>& devices) {
  int first = 0;
  if (!verbSet_) {
    first = snd_use_case_set(manager_, "_verb", profile_.verb.c_str());
    verbSet_ = first >= 0;
    if (!verbSet_) return first;
  }
  for (auto device = enabled_.begin(); device != enabled_.end();) {
    if (std::find(devices.begin(), devices.end(), *device) != devices.end()) {
      ++device;
      continue;
    }
    const int error = snd_use_case_set(manager_, "_disdev", device->c_str());
    if (error < 0 && first == 0) first = error;
    device = enabled_.erase(device);
  }
  for (const std::string& device : devices) {
    if (std::find(enabled_.begin(), enabled_.end(), device) != enabled_.end()) continue;
    const int error = snd_use_case_set(manager_, "_enadev", device.c_str());
    if (error >= 0) {
      enabled_.push_back(device);
    } else if (first == 0) {
      first = error;
    }
  }
  return first;
}

}  // namespace platform::alsa
