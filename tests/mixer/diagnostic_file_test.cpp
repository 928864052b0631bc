// Diagnostic files that cannot be written anywhere: the program says so once
// per file on standard error and goes on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSlider>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/Module1.h"
#include "mixer/control_value.h"
#include "mixer/discovery.h"
#include "platform/toolkit/program.h"
#include "tests/mixer/mixer_fixture.h"
#include "tests/support/virtual_card.h"

namespace mixertest {
namespace {

using ::testing::HasSubstr;

// Points the program's folder and the per-user state folder where nothing
// can be created, and puts both back afterwards.
class UnwritableTest : public MixerTest {
 protected:
  UnwritableTest() {
    if (const char* state = std::getenv("XDG_STATE_HOME")) savedState_ = state;
    setenv("XDG_STATE_HOME", "/proc/velmora-no-state", 1);
    platform::SetProgramFolderForTesting("/proc/velmora-no-folder");
  }
  ~UnwritableTest() override {
    if (savedState_) {
      setenv("XDG_STATE_HOME", savedState_->c_str(), 1);
    } else {
      unsetenv("XDG_STATE_HOME");
    }
  }

 private:
  std::optional<std::string> savedState_;
};

TEST_F(UnwritableTest, CarriesOnAndSaysSoOncePerFile) {
  testsupport::VirtualCard card(Card(Json::array({Line(
      kSpeakers, Json::array({Control(kVolume, 1, {{"maximum", 100}, {"values", {40}}})}))})));
  Module1.IsDebug = True;
  MIXERCONTROL missing{};
  missing.dwControlID = 99;

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(InitializeMixer(), True);
  EXPECT_EQ(SetVolumeControl(window.MixerId, missing, 1, 1), False);
  EXPECT_EQ(SetVolumeControl(window.MixerId, missing, 1, 1), False);
  const std::string said = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(window.sldrOutVol->value(), 40) << "discovery went on without its report";
  EXPECT_THAT(said, HasSubstr("mixerinfo.txt"));
  EXPECT_THAT(said, HasSubstr("mixerdebug.txt"));
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
}

}  // namespace
}  // namespace mixertest
