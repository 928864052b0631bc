// VELMORA_AUDIO chooses the sound back end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "platform/backend_registry.h"
#include "tests/support/temp_dir.h"

namespace {

// Sets VELMORA_AUDIO for one test and puts the old value back.
class AudioSetting {
 public:
  explicit AudioSetting(const char* value) {
    if (const char* old = std::getenv("VELMORA_AUDIO")) old_ = old;
    if (value) {
      setenv("VELMORA_AUDIO", value, 1);
    } else {
      unsetenv("VELMORA_AUDIO");
    }
  }
  ~AudioSetting() {
    if (old_) {
      setenv("VELMORA_AUDIO", old_->c_str(), 1);
    } else {
      unsetenv("VELMORA_AUDIO");
    }
  }

 private:
  std::optional<std::string> old_;
};

struct Counts {
  UINT mixers, waveIns, waveOuts;
};

Counts CountsOf(const char* setting) {
  AudioSetting audio(setting);
  auto backend = platform::ChooseBackend();
  return {backend->mixerCount(), backend->waveInCount(), backend->waveOutCount()};
}

TEST(BackendChoice, BuiltInVirtualCardHasAMixerAndWaveDevices) {
  Counts counts = CountsOf("virtual");
  EXPECT_EQ(counts.mixers, 1u);
  EXPECT_GE(counts.waveIns, 1u);
  EXPECT_GE(counts.waveOuts, 1u);
}

TEST(BackendChoice, CardFileGivesItsDevices) {
  testsupport::TempDir dir;
  const auto card = dir.path() / "two-outputs.json";
  std::ofstream(card) << R"({"mixers": [{"name": "Card", "destinations": []}],
                            "waveIn": {"devices": 1}, "waveOut": {"devices": 2}})";
  Counts counts = CountsOf(("virtual:" + card.string()).c_str());
  EXPECT_EQ(counts.mixers, 1u);
  EXPECT_EQ(counts.waveIns, 1u);
  EXPECT_EQ(counts.waveOuts, 2u);
}

TEST(BackendChoice, UnknownNamesAndMissingFilesGiveNoDevices) {
  for (const char* setting : {"no-such-backend", "virtual:/no/such/card.json", "none"}) {
    Counts counts = CountsOf(setting);
    EXPECT_EQ(counts.mixers, 0u) << setting;
    EXPECT_EQ(counts.waveIns, 0u) << setting;
    EXPECT_EQ(counts.waveOuts, 0u) << setting;
  }
}

}  // namespace
