// VELMORA_AUDIO chooses the sound back end; unset, the first real back end
// that answers is used, and with none there are no devices.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "platform/backend_registry.h"
#include "platform/multimedia.h"
#include "tests/support/no_sound_system.h"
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

// Unset, with no sound system anywhere: no devices, and nothing said (the
// load then says "Could not find mixer device.").
TEST(DefaultChoice, NoSoundSystemGivesNoDevicesAndNoMessage) {
  testsupport::NoSoundSystem none;
  ::testing::internal::CaptureStderr();
  auto backend = platform::ChooseBackend();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(backend->mixerCount(), 0u);
  EXPECT_EQ(backend->waveInCount(), 0u);
  EXPECT_EQ(backend->waveOutCount(), 0u);
}

// Unset, with the private sound server of the test run answering: the
// default choice is that server, with the devices VELMORA_AUDIO=pulse gives.
TEST(DefaultChoice, AnsweringServerIsUsed) {
  if (std::getenv("PULSE_SERVER") == nullptr) {
    GTEST_SKIP() << "no private sound server: run `eval \"$(scripts/private-pulse.sh start)\"`";
  }
  AudioSetting unset(nullptr);
  auto chosen = platform::ChooseBackend();
  auto pulse = [] {
    AudioSetting asked("pulse");
    return platform::ChooseBackend();
  }();
  ASSERT_NE(pulse, nullptr);
  ASSERT_EQ(chosen->mixerCount(), 1u);
  EXPECT_EQ(chosen->mixerCount(), pulse->mixerCount());
  EXPECT_EQ(chosen->waveInCount(), pulse->waveInCount());
  EXPECT_EQ(chosen->waveOutCount(), pulse->waveOutCount());
  MIXERCAPS chosenCaps{}, pulseCaps{};
  ASSERT_EQ(chosen->mixerCaps(0, chosenCaps), MMSYSERR_NOERROR);
  ASSERT_EQ(pulse->mixerCaps(0, pulseCaps), MMSYSERR_NOERROR);
  EXPECT_STREQ(chosenCaps.szPname, pulseCaps.szPname);
}

// A back end asked for by name that cannot be had: one line on standard
// error, and no devices.
TEST(AskedForChoice, EachRefusalSaysWhy) {
  struct Case {
    const char* setting;
    const char* said;
  };
  const Case cases[] = {
      {"pulse",
       "velmora-mic-setup: VELMORA_AUDIO=pulse: that sound back end is not available here; "
       "no sound devices.\n"},
      {"no-such-backend",
       "velmora-mic-setup: VELMORA_AUDIO=no-such-backend names no known sound back end; "
       "no sound devices.\n"},
      {"virtual:/no/such/card.json",
       "velmora: virtual sound card file \"/no/such/card.json\": cannot be read (the card "
       "offers no devices)\n"},
  };
  testsupport::NoSoundSystem none;
  for (const Case& c : cases) {
    AudioSetting audio(c.setting);
    ::testing::internal::CaptureStderr();
    auto backend = platform::ChooseBackend();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.said);
    EXPECT_EQ(backend->mixerCount(), 0u) << c.setting;
    EXPECT_EQ(backend->waveInCount(), 0u) << c.setting;
    EXPECT_EQ(backend->waveOutCount(), 0u) << c.setting;
  }
}

}  // namespace
