// The test card of test_card_plugin.cpp, driven from the tests: the module
// that ALSA loads for it is loaded here too, so both see one card (the
// built-in one, or the saved card the program opened).
#pragma once

#include <string>
#include <vector>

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
  // Adds a volume control while the card is open, as ALSA's softvol does.
  void addVolume(const std::string& name, unsigned channels, long maximum, long dbMinimum,
                 long dbMaximum);
  // Writes the card's state as alsactl does.
  bool save(const std::string& path);
  // Every control as "<iface>|<name>|<index>|<values>", in the card's order.
  std::vector<std::string> controls() const;

 private:
  void* module_;
  void (*reset_)();
  long (*value_)(const char*, unsigned);
  void (*set_)(const char*, long);
  void (*unplug_)();
  void (*addVolume_)(const char*, unsigned, long, long, long);
  bool (*save_)(const char*);
  unsigned (*count_)();
  void (*describe_)(unsigned, char*, size_t);
};

}  // namespace alsa_test
