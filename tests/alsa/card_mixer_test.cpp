// The ALSA back end on the hardware-like test card (test_card_plugin.cpp):
// discovery with its report and the voice preparation, slider writes,
// changes made by another program, and a card that goes away.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSlider>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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
#include "tests/support/temp_dir.h"

namespace alsa_test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// EXPECT rather than ASSERT, since a function that returns a value cannot use ASSERT. A file that
// does not open is reported by name and yields an empty string. Binary mode keeps the comparison
// byte for byte.
std::string Expected(const std::string& name) {
  std::ifstream in(std::string(VELMORA_ALSA_EXPECTED_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.is_open()) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Polls `condition` until it holds; the bound only catches a hang.
bool Eventually(const std::function<bool()>& condition) {
  // The steady clock keeps a change of the system time from shortening or stretching the wait. The
  // condition is tried before the limit is looked at, so it runs at least once, on the calling
  // thread.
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
  // The configuration must be in place before ChooseBackend() looks for a device. The mixer count
  // is checked while `backend` still owns the object, as the move leaves it empty. A failed ASSERT
  // here makes googletest skip the test's body.
  void SetUp() override {
    UsePrivateAlsaConfig("alsa:velmora_card");
    std::unique_ptr<platform::Backend> backend = platform::ChooseBackend();
    ASSERT_EQ(backend->mixerCount(), 1u) << "the test card did not open";
    platform::InstallBackend(std::move(backend));
  }
  // googletest calls this before the fixture's members are destroyed, so the ALSA back end is
  // replaced while `card` still exists.
  void TearDown() override { platform::InstallBackend(platform::CreateNullBackend()); }

  // Reads a control as one value for all its channels. The call's result goes to
  // Module1.LastResult, where the tests look for failures. The value starts at -1, which is no
  // slider position, so an unfilled answer is not taken for 0.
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

  TestCard card;  // before the back end opens it
  SetupWindow window;
};

TEST_F(AlsaCardTest, TheReportListsTheCardAsWrittenByHand) {
  // InitializeMixer() writes the report as part of discovery. The whole text is compared, so a
  // change of its order or wording needs the same change in test_card.txt.
  ASSERT_EQ(InitializeMixer(), True);
  EXPECT_THAT(messages.texts(), IsEmpty());
  EXPECT_EQ(readProgramFile("mixerinfo.txt"), Expected("test_card.txt"));
}

TEST_F(AlsaCardTest, VoicePreparationMutesTheMonitoringPathAndSelectsTheMicrophone) {
  // These three states are the opposite of what the preparation should leave. Asserting them first
  // keeps the checks below from passing on a card that merely started out right.
  ASSERT_EQ(card.value("Master Playback Switch"), 0) << "the card starts with the speakers off";
  ASSERT_EQ(card.value("Mic Playback Switch"), 1) << "and the microphone heard in them";
  ASSERT_EQ(card.value("Capture Source"), 1) << "and Line recorded";

  ASSERT_EQ(InitializeMixer(), True);

  // Both channels are read back, since a write that reached only the first would otherwise go
  // unnoticed.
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
  // The arguments are the level, the minimum and the maximum in hundredths of a dB: -11 dB on a
  // scale from -51 to 0.
  EXPECT_EQ(window.sldrWaveOut->value(), platform::alsa::PositionFromDb(-1100, -5100, 0));
  EXPECT_EQ(Module1.HasInputMeter, True);
  EXPECT_EQ(Module1.HasOutputMeter, True);
}

// One slider write: `slider` selects the program's control, `control` names the card's element to
// read back, `position` is on the mixer's 0 to 65535 scale and `raw` is the step the card should
// then hold.
struct SliderCase {
  const char* slider;
  const char* control;
  LONG position;
  long raw;
};

// AlsaCardTest already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class AlsaSliderTest : public AlsaCardTest, public ::testing::WithParamInterface<SliderCase> {};

TEST_P(AlsaSliderTest, AWriteSetsTheNearestStepOnEveryChannel) {
  const SliderCase& c = GetParam();
  ASSERT_EQ(InitializeMixer(), True);
  // A std::string, so that == below compares the text and not two pointers. Any name but "master"
  // and "wave" selects the microphone.
  const std::string slider = c.slider;
  const MIXERCONTROL& control = slider == "master" ? Module1.MasterVolumeControl
                                : slider == "wave" ? Module1.WaveOutVolumeControl
                                                   : Module1.MicVolumeControl;
  ASSERT_NE(control.dwControlID, 0u);
  EXPECT_EQ(SetVolumeControl(window.MixerId, control, c.position, 2), True);
  // Read from the card itself and not through the mixer calls, where an error made alike in both
  // directions of the conversion would cancel out.
  EXPECT_EQ(card.value(c.control, 0), c.raw);
  EXPECT_EQ(card.value(c.control, 1), c.raw);
}

// Worked numbers: master step 66 is -65.25 + 66 * 0.75 = -15.75 dB, and step 60 is -20.25 dB, the
// level the card starts at. For the microphone, 32768 / 65535 * 31 is just above 15.5 and rounds
// to 16.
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
                           // Gives names such as masterTo87. Names within a suite must be unique,
                           // so two cases may not share both slider and raw step.
                           return std::string(info.param.slider) + "To" +
                                  std::to_string(info.param.raw);
                         });

TEST_F(AlsaCardTest, ChangesMadeByAnotherProgramAreFollowed) {
  ASSERT_EQ(InitializeMixer(), True);
  // Step 87 is the top of the master's range, hence exactly 65535 below. The change does not pass
  // through the program's own calls, so the test polls until a read shows it.
  card.set("Master Playback Volume", 87);
  EXPECT_TRUE(Eventually([&] { return Read(Module1.MasterVolumeControl) == 65535; }));
  card.set("Mic Capture Volume", 0);
  EXPECT_TRUE(Eventually([&] { return Read(Module1.MicVolumeControl) == 0; }));
  // Holds the result of the last Read(), the one that found the microphone at 0.
  EXPECT_EQ(Module1.LastResult, MMSYSERR_NOERROR);
}

TEST_F(AlsaCardTest, ACardThatGoesAwayAnswersWithAlsasWords) {
  ASSERT_EQ(InitializeMixer(), True);
  card.unplug();
  // The value read is of no interest here; the loop waits for the result code, as the loss need
  // not show in the first call after the unplug.
  EXPECT_TRUE(Eventually([&] {
    Read(Module1.MasterVolumeControl);
    return Module1.LastResult == MMSYSERR_NODRIVER;
  }));
  EXPECT_THAT(platform::CurrentBackend().errorText(MMSYSERR_NODRIVER), HasSubstr("No such device"));
  // A write now fails too: SetVolumeControl() returns False and leaves the code in LastResult.
  EXPECT_EQ(SetVolumeControl(window.MixerId, Module1.MasterVolumeControl, 1000, 2), False);
  EXPECT_EQ(Module1.LastResult, MMSYSERR_NODRIVER);
  MIXERCAPS caps{};
  EXPECT_EQ(mixerGetDevCapsA(0, &caps, SIZEOF_MIXERCAPS), MMSYSERR_NODRIVER);
}

// A change tries every element: on a card with a read-only capture switch
// (the recording's own, as on some USB devices, or another input's), a
// write of the capture switches still switches the others on, the
// microphone's included, and answers the refused element's error.
class AlsaCardChangeTest : public ::testing::TestWithParam<const char*> {};

TEST_P(AlsaCardChangeTest, AChangeWithAFailingElementStillWritesTheOthers) {
  const std::string readOnly = GetParam();
  // Builds one element of the saved card. `rest` ends inside an open `comment {` block, which the
  // two closing braces here end together with the element. The quotes around read write are needed
  // because the value contains a space.
  auto control = [&](int number, const std::string& name, const char* rest) {
    const char* access = name == readOnly ? "read" : "'read write'";
    return "  control." + std::to_string(number) + " { iface MIXER name '" + name + "' " + rest +
           " access " + access + " } }\n";
  };
  // Declared before the card, so the folder with the state file is removed after the card is
  // destroyed.
  testsupport::TempDir folder;
  const std::string state = (folder.path() / "card.state").string();
  {
    // The block closes the stream, which flushes the file before the configuration below refers to
    // it.
    std::ofstream out(state);
    out << "state.Test {\n"
        << control(1, "Capture Volume", "value 10 comment { type INTEGER count 1 range '0 - 31'")
        << control(2, "Capture Switch", "value false comment { type BOOLEAN count 1")
        << control(3, "Line Capture Switch", "value false comment { type BOOLEAN count 1")
        << control(4, "Mic Capture Volume",
                   "value 10 comment { type INTEGER count 1 range '0 - 31'")
        << control(5, "Mic Capture Switch", "value false comment { type BOOLEAN count 1") << "}\n";
  }
  UsePrivateAlsaConfig(("alsa:velmora_saved:STATE=" + state).c_str());
  TestCard card;
  platform::InstallBackend(platform::ChooseBackend());

  MIXERLINE recording{};
  recording.cbStruct = SIZEOF_MIXERLINE;
  recording.dwDestination = 0;  // the card has no output
  ASSERT_EQ(mixerGetLineInfoA(0, &recording, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_NOERROR);
  ASSERT_EQ(recording.dwComponentType, MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
  // The line tells how many controls it has; the query must offer room for that many, with the
  // size of each in cbmxctrl.
  std::vector<MIXERCONTROL> controls(recording.cControls);
  MIXERLINECONTROLS query{};
  query.cbStruct = SIZEOF_MIXERLINECONTROLS;
  query.dwLineID = recording.dwLineID;
  query.cControls = recording.cControls;
  query.cbmxctrl = SIZEOF_MIXERCONTROL;
  query.pamxctrl = controls.data();
  ASSERT_EQ(mixerGetLineControlsA(0, &query, MIXER_GETLINECONTROLSF_ALL), MMSYSERR_NOERROR);
  // The control of type MIXER is a list of switches of which several may be on at once, so one
  // write covers all three.
  const auto list = std::find_if(controls.begin(), controls.end(), [](const MIXERCONTROL& c) {
    return c.dwControlType == MIXERCONTROL_CONTROLTYPE_MIXER;
  });
  ASSERT_NE(list, controls.end());
  ASSERT_EQ(list->cMultipleItems, 3u) << "the recording's switch, Line's and the microphone's";

  // One value per item, as cChannels is 1; each asks for its switch to be on.
  std::vector<LONG> on(list->cMultipleItems, 1);
  MIXERCONTROLDETAILS details{};
  details.cbStruct = SIZEOF_MIXERCONTROLDETAILS;
  details.dwControlID = list->dwControlID;
  details.cChannels = 1;
  details.cMultipleItems = list->cMultipleItems;
  details.cbDetails = sizeof(LONG);
  details.paDetails = on.data();
  EXPECT_NE(mixerSetControlDetails(0, &details, MIXER_SETCONTROLDETAILSF_VALUE), MMSYSERR_NOERROR)
      << "the refused element's error is the write's";
  // With "Line Capture Switch" read-only the values are 1, 0, 1. A write that gave up at the first
  // refusal could leave a writable switch at 0.
  for (const char* name : {"Capture Switch", "Line Capture Switch", "Mic Capture Switch"}) {
    EXPECT_EQ(card.value(name), name == readOnly ? 0 : 1) << name;
  }
  platform::InstallBackend(platform::CreateNullBackend());
}

INSTANTIATE_TEST_SUITE_P(ReadOnly, AlsaCardChangeTest,
                         ::testing::Values("Capture Switch", "Line Capture Switch"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           // googletest does not allow spaces in test names, so "Line Capture
                           // Switch" becomes LineCaptureSwitch.
                           std::erase(name, ' ');
                           return name;
                         });

// The steps of a volume are the card's raw steps, counted in 64 bits: none
// for a range whose minimum is above its maximum, every one of a full
// 32-bit range.
struct StepsCase {
  const char* name;
  const char* range;
  // Maximum minus minimum: 31 for 0 to 31. The full range gives 2147483647 + 2147483648 =
  // 4294967295, the largest DWORD, which a signed 32-bit subtraction would overflow. For 0 to -5
  // the answer is 0, not -5 wrapped to a huge count.
  DWORD steps;
};

class AlsaCardStepsTest : public ::testing::TestWithParam<StepsCase> {};

TEST_P(AlsaCardStepsTest, TheStepsOfAVolumeAreTheCardsRawSteps) {
  testsupport::TempDir folder;
  const std::string state = (folder.path() / "card.state").string();
  {
    std::ofstream out(state);
    // The card has this single element, so the microphone is the first source of the first
    // destination and has one control.
    out << "state.Test {\n"
           "  control.1 { iface MIXER name 'Mic Capture Volume' value 0 comment {"
           " access 'read write' type INTEGER count 1 range '"
        << GetParam().range << "' } }\n}\n";
  }
  UsePrivateAlsaConfig(("alsa:velmora_saved:STATE=" + state).c_str());
  TestCard card;
  platform::InstallBackend(platform::ChooseBackend());
  MIXERLINE microphone{};
  microphone.cbStruct = SIZEOF_MIXERLINE;
  microphone.dwDestination = 0;
  microphone.dwSource = 0;
  ASSERT_EQ(mixerGetLineInfoA(0, &microphone, MIXER_GETLINEINFOF_SOURCE), MMSYSERR_NOERROR);
  ASSERT_EQ(microphone.dwComponentType, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE);
  // Must hold before the query below, which offers room for a single MIXERCONTROL.
  ASSERT_EQ(microphone.cControls, 1u);
  MIXERCONTROL volume{};
  MIXERLINECONTROLS query{};
  query.cbStruct = SIZEOF_MIXERLINECONTROLS;
  query.dwLineID = microphone.dwLineID;
  query.cControls = 1;
  query.cbmxctrl = SIZEOF_MIXERCONTROL;
  query.pamxctrl = &volume;
  ASSERT_EQ(mixerGetLineControlsA(0, &query, MIXER_GETLINECONTROLSF_ALL), MMSYSERR_NOERROR);
  EXPECT_EQ(volume.Metrics.cSteps, GetParam().steps);
  // Replaces the ALSA back end before `card` and `folder` are destroyed at the end of the test.
  platform::InstallBackend(platform::CreateNullBackend());
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, AlsaCardStepsTest,
    ::testing::Values(StepsCase{"Usual", "0 - 31", 31},
                      StepsCase{"MinimumAboveMaximum", "0 - -5", 0},
                      StepsCase{"Full32Bit", "-2147483648 - 2147483647", 4294967295u}),
    [](const ::testing::TestParamInfo<StepsCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace alsa_test
