// The test card of test_card_plugin.cpp, driven from the tests: the module
// that ALSA loads for it is loaded here too, so both see one card.
#pragma once

#include <string>

namespace alsa_test {

class TestCard {
 public:
  // Loads the module and puts the card back as it starts.
  TestCard();
  ~TestCard();
  TestCard(const TestCard&) = delete;
  TestCard& operator=(const TestCard&) = delete;

  // Channel `channel` of the ALSA control `name` ("Mic Playback Switch").
  long value(const std::string& name, unsigned channel = 0) const;
  // Sets every channel, as another program would.
  void set(const std::string& name, long value);
  // Pulls the card out.
  void unplug();

 private:
  void* module_;
  void (*reset_)();
  long (*value_)(const char*, unsigned);
  void (*set_)(const char*, long);
  void (*unplug_)();
};

}  // namespace alsa_test
