/*
 * Drives the in-memory card from a test by resolving the plugin module's C functions by name and
 * forwarding each call through the stored pointers. The state lives in the module, so two TestCard
 * objects alive together share one card, and creating or destroying either resets it for both.
 */
#include "tests/alsa/test_card.h"

#include <dlfcn.h>

#include <cstddef>
#include <stdexcept>

namespace alsa_test {
namespace {

// `Function` must match the exported function's exact signature, because dlsym returns an untyped
// address and the cast checks nothing.
template <typename Function>
Function Find(void* module, const char* name) {
  void* symbol = dlsym(module, name);
  if (symbol == nullptr) throw std::runtime_error(std::string("test card: no ") + name);
  return reinterpret_cast<Function>(symbol);
}

}  // namespace

TestCard::TestCard() : module_(dlopen(VELMORA_TEST_CARD_PLUGIN, RTLD_NOW)) {
  if (module_ == nullptr) throw std::runtime_error(dlerror());
  reset_ = Find<void (*)()>(module_, "velmora_test_card_reset");
  value_ = Find<long (*)(const char*, unsigned)>(module_, "velmora_test_card_value");
  set_ = Find<void (*)(const char*, long)>(module_, "velmora_test_card_set");
  unplug_ = Find<void (*)()>(module_, "velmora_test_card_unplug");
  addVolume_ = Find<void (*)(const char*, unsigned, long, long, long)>(
      module_, "velmora_test_card_add_volume");
  save_ = Find<bool (*)(const char*)>(module_, "velmora_test_card_save");
  count_ = Find<unsigned (*)()>(module_, "velmora_test_card_controls");
  describe_ = Find<void (*)(unsigned, char*, size_t)>(module_, "velmora_test_card_describe");
  reset_();
}

TestCard::~TestCard() {
  // Reset goes first: after dlclose the pointer may lead into unmapped code.
  reset_();
  dlclose(module_);
}

long TestCard::value(const std::string& name, unsigned channel) const {
  return value_(name.c_str(), channel);
}

void TestCard::set(const std::string& name, long value) { set_(name.c_str(), value); }

void TestCard::unplug() { unplug_(); }

void TestCard::addVolume(const std::string& name, unsigned channels, long maximum, long dbMinimum,
                         long dbMaximum) {
  addVolume_(name.c_str(), channels, maximum, dbMinimum, dbMaximum);
}

bool TestCard::save(const std::string& path) { return save_(path.c_str()); }

std::vector<std::string> TestCard::controls() const {
  std::vector<std::string> all;
  const unsigned count = count_();
  for (unsigned i = 0; i < count; ++i) {
    // The plugin cuts a longer description to 1023 characters plus the terminator, so a control
    // with very many values is compared only by its start.
    char text[1024] = {};
    describe_(i, text, sizeof text);
    all.emplace_back(text);
  }
  return all;
}

}  // namespace alsa_test
