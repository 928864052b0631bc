// The clocked test device of busy_device_plugin.cpp, driven from the tests:
// the module that ALSA loads for it is loaded here too, so both see the
// same counts and the same waiting events.
#pragma once

namespace alsa_test {

// What the device can be made to go through.
enum class DeviceEvent : int { kXrun = 1, kSuspend = 2, kUnplug = 3, kPollFailure = 4 };

class TestDevice {
 public:
  // Loads the module and sets its counts to zero.
  TestDevice();
  ~TestDevice();
  TestDevice(const TestDevice&) = delete;
  TestDevice& operator=(const TestDevice&) = delete;

  bool loaded() const;
  // Playback starts, and frames played at 48 kHz over all of them.
  long starts() const;
  long framesPlayed() const;
  // Of the starts, those after playback ran dry by itself: the program was
  // late (a loaded machine).
  long ranDry() const;
  // Frames of silence first in line when playback last started.
  long silenceAtStart() const;
  // Brings `event` on the recording (capture) or playback device, once the
  // program has handed over or taken `after` frames at 48 kHz since the
  // device was started.
  void bringOn(bool capture, DeviceEvent event, unsigned long after = 0);
  // Whether it is still waiting for the device to get there.
  bool waiting(bool capture) const;

 private:
  void* module_;
  void (*reset_)() = nullptr;
  long (*starts_)() = nullptr;
  long (*played_)() = nullptr;
  long (*ranDry_)() = nullptr;
  long (*silence_)() = nullptr;
  void (*inject_)(int, int, unsigned long) = nullptr;
  bool (*pending_)(int) = nullptr;
};

}  // namespace alsa_test
