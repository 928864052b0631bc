// The ALSA back end on the hardware-like test card (test_card_plugin.cpp):
// discovery with its report and the voice preparation, slider writes,
// changes made by another program, and a card that goes away.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSlider>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "app/Form2.h"
#include "app/Module1.h"
#include "mixer/control_value.h"
#include "mixer/discovery.h"
#include "platform/alsa/volume_scale.h"
#include "platform/backend_registry.h"
#include "platform/null_backend.h"
#include "tests/alsa/private_config.h"
#include "tests/alsa/test_card.h"
#include "tests/support/program_test.h"

namespace alsa_test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Reads the whole file in binary, so a comparison with it is byte for byte. A file that cannot be
// opened fails the test but not fatally: a function that returns a value cannot use ASSERT, so it
// goes on and returns an empty string.
std::string Expected(const std::string& name) {
  std::ifstream in(std::string(VELMORA_ALSA_EXPECTED_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.is_open()) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Polls `condition` until it holds; the bound only catches a hang.
bool Eventually(const std::function<bool()>& condition) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The program on the test card (VELMORA_AUDIO=alsa:velmora_card).
class AlsaCardTest : public testsupport::ProgramTest {
 protected:
  // The private configuration has to be in place before the back end is chosen. A failed ASSERT
  // here also keeps the test body from running, so no test goes on without its one mixer.
  void SetUp() override {
    UsePrivateAlsaConfig("alsa:velmora_card");
    std::unique_ptr<platform::Backend> backend = platform::ChooseBackend();
    ASSERT_EQ(backend->mixerCount(), 1u) << "the test card did not open";
    platform::InstallBackend(std::move(backend));
  }
  void TearDown() override { platform::InstallBackend(platform::CreateNullBackend()); }

  // Asks for a single value for the whole control, not one per channel. The value starts at -1,
  // outside the slider range of 0 to 65535, so a call that leaves it untouched cannot pass for a
  // real position such as 0. The result code goes to Module1.LastResult, where callers check it.
  static LONG Read(const MIXERCONTROL& control) {
    LONG value = -1;
    MIXERCONTROLDETAILS details{};
    details.cbStruct = SIZEOF_MIXERCONTROLDETAILS;
    details.dwControlID = control.dwControlID;
    details.cChannels = 1;
    details.cbDetails = SIZEOF_MIXERCONTROLDETAILS_VALUE;
    details.paDetails = &value;
    Module1.LastResult = mixerGetControlDetailsA(0, &details, MIXER_GETCONTROLDETAILSF_VALUE);
    return value;
  }

  // Members are destroyed in reverse order and after TearDown(), so the card outlasts both the
  // window and the installed back end.
  TestCard card;  // before the back end opens it
  SetupWindow window;
};

TEST_F(AlsaCardTest, TheReportListsTheCardAsWrittenByHand) {
  ASSERT_EQ(InitializeMixer(), True);
  EXPECT_THAT(messages.texts(), IsEmpty());
  EXPECT_EQ(readProgramFile("mixerinfo.txt"), Expected("test_card.txt"));
}

// The first three checks establish a start opposite to what is expected afterwards, so the later
// values can only come from InitializeMixer().
TEST_F(AlsaCardTest, VoicePreparationMutesTheMonitoringPathAndSelectsTheMicrophone) {
  ASSERT_EQ(card.value("Master Playback Switch"), 0) << "the card starts with the speakers off";
  ASSERT_EQ(card.value("Mic Playback Switch"), 1) << "and the microphone heard in them";
  ASSERT_EQ(card.value("Capture Source"), 1) << "and Line recorded";

  ASSERT_EQ(InitializeMixer(), True);

  for (unsigned channel : {0u, 1u}) {
    EXPECT_EQ(card.value("Master Playback Switch", channel), 1) << "speakers unmuted";
    EXPECT_EQ(card.value("PCM Playback Switch", channel), 1) << "wave unmuted";
    EXPECT_EQ(card.value("Mic Playback Switch", channel), 0) << "monitoring path muted";
    EXPECT_EQ(card.value("Line Playback Switch", channel), 0) << "left alone";
    EXPECT_EQ(card.value("Mic Capture Volume", channel), 16) << "left alone";
  }
  EXPECT_EQ(card.value("Capture Source"), 0) << "the microphone is recorded";

  // The sliders show the card's volumes: the master in dB, the
  // microphone's capture volume (no dB scale) in steps.
  EXPECT_EQ(window.sldrOutVol->value(), platform::alsa::PositionFromDb(-2025, -6525, 0));
  EXPECT_EQ(window.sldrMicVol->value(), platform::alsa::PositionFromRaw(16, 0, 31));
  EXPECT_EQ(window.sldrWaveOut->value(), platform::alsa::PositionFromDb(-1100, -5100, 0));
  EXPECT_EQ(Module1.HasInputMeter, True);
  EXPECT_EQ(Module1.HasOutputMeter, True);
}

// One write: the slider position to set and the raw step the card must then hold. Any slider name
// other than "master" or "wave" selects the microphone.
struct SliderCase {
  const char* slider;
  const char* control;
  LONG position;
  long raw;
};

class AlsaSliderTest : public AlsaCardTest, public ::testing::WithParamInterface<SliderCase> {};

TEST_P(AlsaSliderTest, AWriteSetsTheNearestStepOnEveryChannel) {
  const SliderCase& c = GetParam();
  ASSERT_EQ(InitializeMixer(), True);
  const std::string slider = c.slider;
  const MIXERCONTROL& control = slider == "master" ? Module1.MasterVolumeControl
                                : slider == "wave" ? Module1.WaveOutVolumeControl
                                                   : Module1.MicVolumeControl;
  // The controls are filled in by discovery, so a zero ID here stops the test before it writes to
  // a control that was not found.
  ASSERT_NE(control.dwControlID, 0u);
  EXPECT_EQ(SetVolumeControl(window.MixerId, control, c.position, 2), True);
  EXPECT_EQ(card.value(c.control, 0), c.raw);
  EXPECT_EQ(card.value(c.control, 1), c.raw);
}

// Raw 66 on the master is -65.25 + 66 * 0.75 = -15.75 dB; a slider linear in dB would land near
// step 44 instead. On the microphone, 32768 * 31 / 65535 is just over 15.5 and rounds to 16. The
// case built with PositionFromDb is a round trip: the position shown for step 60 must write step
// 60 back.
INSTANTIATE_TEST_SUITE_P(Steps, AlsaSliderTest,
                         ::testing::Values(
                             // Master: -65.25..0 dB in 0.75 dB steps, over 24 dB so loudness-like.
                             SliderCase{"master", "Master Playback Volume", 65535, 87},
                             SliderCase{"master", "Master Playback Volume", 0, 0},
                             SliderCase{"master", "Master Playback Volume",
                                        platform::alsa::PositionFromDb(-2025, -6525, 0), 60},
                             // Half the slider is half the loudness: about -16 dB, not -33 dB.
                             SliderCase{"master", "Master Playback Volume", 32768, 66},
                             // The microphone's capture volume has no dB scale: raw steps.
                             SliderCase{"microphone", "Mic Capture Volume", 65535, 31},
                             SliderCase{"microphone", "Mic Capture Volume", 32768, 16},
                             SliderCase{"wave", "PCM Playback Volume", 65535, 255}),
                         [](const ::testing::TestParamInfo<SliderCase>& info) {
                           // Test names must be unique and made of letters, digits or underscores,
                           // so two cases may not share both slider and raw step, and a negative
                           // step would not do.
                           return std::string(info.param.slider) + "To" +
                                  std::to_string(info.param.raw);
                         });

// Both targets differ from the card's starting steps (60 and 16), so neither wait can succeed on
// the old value. The change may take a moment to arrive, hence the polling. The last check covers
// the final microphone read.
TEST_F(AlsaCardTest, ChangesMadeByAnotherProgramAreFollowed) {
  ASSERT_EQ(InitializeMixer(), True);
  card.set("Master Playback Volume", 87);
  EXPECT_TRUE(Eventually([&] { return Read(Module1.MasterVolumeControl) == 65535; }));
  card.set("Mic Capture Volume", 0);
  EXPECT_TRUE(Eventually([&] { return Read(Module1.MicVolumeControl) == 0; }));
  EXPECT_EQ(Module1.LastResult, MMSYSERR_NOERROR);
}

TEST_F(AlsaCardTest, ACardThatGoesAwayAnswersWithAlsasWords) {
  ASSERT_EQ(InitializeMixer(), True);
  card.unplug();
  // Read() is called here for the code it leaves in LastResult; its value is of no use once the
  // card is gone.
  EXPECT_TRUE(Eventually([&] {
    Read(Module1.MasterVolumeControl);
    return Module1.LastResult == MMSYSERR_NODRIVER;
  }));
  EXPECT_THAT(platform::CurrentBackend().errorText(MMSYSERR_NODRIVER), HasSubstr("No such device"));
  // Once the loss is noticed, writes and capability queries must report it as well as reads.
  EXPECT_EQ(SetVolumeControl(window.MixerId, Module1.MasterVolumeControl, 1000, 2), False);
  EXPECT_EQ(Module1.LastResult, MMSYSERR_NODRIVER);
  MIXERCAPS caps{};
  EXPECT_EQ(mixerGetDevCapsA(0, &caps, SIZEOF_MIXERCAPS), MMSYSERR_NODRIVER);
}

}  // namespace
}  // namespace alsa_test
