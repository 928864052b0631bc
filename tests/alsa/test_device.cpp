/*
 * Loads the device plugin at run time and forwards calls to it through function pointers looked up
 * by name, so loaded() must be true before the counts or events are used.
 */
#include "tests/alsa/test_device.h"

#include <dlfcn.h>

namespace alsa_test {

template <typename Function>
void Find(void* module, const char* name, Function*& function) {
  // dlsym gives null for a name the module lacks, which loaded() then reports as false.
  function = reinterpret_cast<Function*>(dlsym(module, name));
}

TestDevice::TestDevice() : module_(dlopen(VELMORA_BUSY_DEVICE_PLUGIN, RTLD_NOW)) {
  // The pointers keep their null initializers, so loaded() returns false.
  if (module_ == nullptr) return;
  Find(module_, "velmora_busy_device_reset_counts", reset_);
  Find(module_, "velmora_busy_device_starts", starts_);
  Find(module_, "velmora_busy_device_frames_played", played_);
  Find(module_, "velmora_busy_device_ran_dry", ranDry_);
  Find(module_, "velmora_busy_device_silence_at_start", silence_);
  Find(module_, "velmora_busy_device_inject", inject_);
  Find(module_, "velmora_busy_device_pending", pending_);
  if (reset_) reset_();
}

TestDevice::~TestDevice() {
  if (module_ != nullptr) dlclose(module_);
}

bool TestDevice::loaded() const {
  return reset_ && starts_ && played_ && ranDry_ && silence_ && inject_ && pending_;
}
long TestDevice::starts() const { return starts_(); }
long TestDevice::framesPlayed() const { return played_(); }
long TestDevice::ranDry() const { return ranDry_(); }
long TestDevice::silenceAtStart() const { return silence_(); }

void TestDevice::bringOn(bool capture, DeviceEvent event, unsigned long after) {
  // Plain ints cross into the plugin: recording is 1, playback 0, and kUnplug goes as 3.
  inject_(capture ? 1 : 0, static_cast<int>(event), after);
}

bool TestDevice::waiting(bool capture) const { return pending_(capture ? 1 : 0); }

}  // namespace alsa_test
