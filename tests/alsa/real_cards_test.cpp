// The program on real cards: the saved mixer states of tests/alsa/cards
// (see the README there), each served by the test control plugin as the
// card the program opens. For every card the program starts as a user
// would start it (discovery with its report, the voice preparation, the
// loopback test on a PCM that plays into nothing), and the card's row says
// what a sound engineer expects of it: which volumes the master and
// microphone sliders move, and which controls the voice preparation
// changes, to what. Every other control must be left as it was, and no
// microphone's own switch may be switched off.
#include <alsa/asoundlib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/Form2.h"
#include "app/Module1.h"
#include "app/startup.h"
#include "mixer/control_value.h"
#include "mixer/discovery.h"
#include "platform/backend_registry.h"
#include "platform/null_backend.h"
#include "tests/alsa/private_config.h"
#include "tests/alsa/test_card.h"
#include "tests/support/program_test.h"

namespace alsa_test {
namespace {

using ::testing::IsEmpty;

std::string CardFile(const std::string& name) {
  return std::string(VELMORA_ALSA_CARDS_DIR) + "/" + name;
}

// "<iface>|<name>|<index>" of a control description, and its values.
std::pair<std::string, std::string> Split(const std::string& control) {
  const std::size_t last = control.rfind('|');
  return {control.substr(0, last), control.substr(last + 1)};
}

std::map<std::string, std::string> ByControl(const std::vector<std::string>& controls) {
  std::map<std::string, std::string> values;
  for (const std::string& control : controls) values.insert(Split(control));
  return values;
}

// A control's values as the plugin describes them, for one value on
// every channel.
std::string Channels(const std::string& now, long value) {
  const long count = 1 + std::count(now.begin(), now.end(), ',');
  std::string text;
  for (long ch = 0; ch < count; ++ch) {
    if (ch != 0) text.append(",");
    text.append(std::to_string(value));
  }
  return text;
}

bool NamesMicrophone(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("mic") != std::string::npos;
}

struct RealCard {
  const char* file;
  const char* master;      // the master slider's control, "" for none
  const char* microphone;  // the microphone slider's control
  // The controls the voice preparation changes (MIXER iface, index 0), and
  // the value each then has on every channel.
  std::vector<std::pair<const char*, long>> changes;
  // Set before the program starts, as a plug or another program would.
  std::vector<std::pair<const char*, long>> before = {};
  const char* variant = "";
};

void PrintTo(const RealCard& c, std::ostream* os) { *os << c.file << c.variant; }

const std::vector<RealCard>& Cards() {
  static const std::vector<RealCard> cards = {
      // AC97: Master; the capture source already records the mic, its
      // monitoring path is already muted.
      {"ac97-intel8x0.state", "Master Volume", "Microphone Capture Volume", {}},
      // HDA laptop: a mic is plugged into the headphone-mic combo jack, so
      // it is recorded instead of the internal one; the headset mic's
      // monitoring path is muted.
      {"hda-laptop-headset-jack.state",
       "Master Volume",
       "Microphone (Headphone) Capture Volume",
       {{"Capture Source", 1}, {"Headset Mic Playback Switch", 0}}},
      // The same laptop with the combo jack empty and selected: the internal
      // mic is selected.
      {"hda-laptop-headset-jack.state",
       "Master Volume",
       "Microphone (Internal) Capture Volume",
       {{"Capture Source", 2}, {"Headset Mic Playback Switch", 0}},
       {{"Headphone Mic Jack", 0}, {"Capture Source", 1}},
       "EmptyComboJackSelected"},
      // The same laptop saved with the recording switched off: it is
      // switched on.
      {"hda-laptop-headset-jack.state",
       "Master Volume",
       "Microphone (Headphone) Capture Volume",
       {{"Capture Source", 1}, {"Headset Mic Playback Switch", 0}, {"Capture Switch", 1}},
       {{"Capture Switch", 0}},
       "CaptureSwitchedOff"},
      // The same laptop saved with the combo jack's other mode (Headset Mic)
      // chosen while its jack reads plugged: the person's choice stands.
      {"hda-laptop-headset-jack.state",
       "Master Volume",
       "Microphone (Headset) Capture Volume",
       {{"Headset Mic Playback Switch", 0}},
       {{"Capture Source", 0}},
       "HeadsetModeChosen"},
      // HDA desktop, mic jack plugged and already selected.
      {"hda-desktop-input-source.state", "Master Volume", "Microphone Capture Volume", {}},
      // HDA desktop, front and rear mic jacks empty: nothing to select.
      {"hda-desktop-front-rear-mic.state", "Master Volume", "Microphone Capture Volume", {}},
      // The same with a mic plugged in at the rear: it is selected.
      {"hda-desktop-front-rear-mic.state",
       "Master Volume",
       "Microphone (Rear) Capture Volume",
       {{"Input Source", 0}},
       {{"Rear Mic Jack", 1}},
       "RearMicPlugged"},
      // Xonar DGX: no master, the headphone output; the mic is recorded.
      {"pci-xonar-dgx.state", "Headphone Volume", "Microphone Capture Volume", {}},
      // USB microphone: the PCM volume is the output, the mic's capture
      // volume the slider.
      {"usb-microphone.state", "PCM Volume", "Microphone Capture Volume", {}},
      // USB dock: headphone output, the mic's capture switch stays on.
      {"usb-dock-headset.state", "Headphone Volume", "Microphone Capture Volume", {}},
      // Chromebook RT5650: headphones plugged, the headset mic's jack empty:
      // the internal digital mics record through the ADC; the headset mic's
      // own switch is left alone.
      {"chromebook-rt5650.state", "Headphone Volume", "Microphone ADC Capture Volume", {}},
      // The same with a headset plugged in: its mic's own switch goes on.
      {"chromebook-rt5650.state",
       "Headphone Volume",
       "Microphone (Headset) ADC Capture Volume",
       {{"Headset Mic Switch", 1}},
       {{"Headset Mic Jack", 1}},
       "HeadsetPlugged"},
      // Chromebook MAX98090: speaker; the internal mic's own switch stays on.
      {"chromebook-max98090.state",
       "Speaker Volume",
       "Microphone (Internal) ADCL Capture Volume",
       {}},
      // Bay Trail tablet: the speaker and the internal mic are switched on.
      {"tablet-bytcr-rt5640.state",
       "Speaker Volume",
       "Microphone (Internal) ADC Capture Volume",
       {{"Speaker Switch", 1}, {"Internal Mic Switch", 1}}},
      // PinePhone: the loudspeaker is on Line Out (the headphone jack is
      // empty); Mic1, the phone's mic, is on.
      {"pinephone-a64.state", "Line Out Volume", "Microphone 1 ADC Capture Volume", {}},
      // ReSpeaker 2-mic HAT: the speaker output; the board's mics record
      // through "Capture".
      {"rpi-seeed-2mic-wm8960.state", "Speaker Volume", "Microphone Capture Volume", {}},
      // The Pi's own output: playback only.
      {"rpi-bcm2835-headphones.state", "PCM Volume", "", {}},
      // ReSpeaker 4-mic array: capture only.
      {"rpi-seeed-4mic-ac108.state", "", "Microphone ADC1 PGA gain Capture Volume", {}},
      // Audio Injector: the mic is selected in the input mux and its
      // capture switch turned on.
      {"rpi-audioinjector-wm8731.state",
       "Master Volume",
       "Microphone Capture Volume",
       {{"Input Mux", 1}, {"Mic Capture Switch", 1}}},
      // SoundWire laptop on SOF (rt711 headset codec, rt715 microphone
      // codec, rt1308 amplifiers), prepared through its use case (HiFi):
      // the speakers have no volume of the card's named for them (their
      // loudness is the DSP pipeline's), so no master slider; the
      // microphones are the DSP's PGA5.0 on the rt715 array, never the
      // headset codec's. The verb switches the empty headset jack's ADC off.
      {"sof-soundwire-rt711-rt715.state",
       "",
       "Microphone PGA5.0 5 Master Capture Volume",
       {{"rt711 ADC 08 Capture Switch", 0}}},
      // The same with a headset plugged in: the use case's Headphones and
      // Headset devices, so the headphones sound, the speakers' amplifiers
      // go off, and the headset's microphone on rt711 records.
      {"sof-soundwire-rt711-rt715.state",
       "",
       "Microphone (Headset) rt711 ADC 08 Capture Volume",
       {{"Headphone Switch", 1},
        {"Speaker Switch", 0},
        {"rt1308-1 DAC L Switch", 0},
        {"rt1308-1 DAC R Switch", 0},
        {"rt1308-2 DAC L Switch", 0},
        {"rt1308-2 DAC R Switch", 0},
        {"PGA5.0 5 Master Capture Switch", 0}},
       {{"Headset Mic Jack", 1}, {"Headphone Jack", 1}},
       "HeadsetPlugged"},
      // Conexant CX20585 (Toshiba): the selector's items are pin letters
      // ("Mic B" ... "Mic F") and no jack tells which is plugged: the
      // person's choice (Mic B) stands.
      {"hda-conexant-cx20585-pin-capture-source.state",
       "Master Volume",
       "Microphone (B) Capture Volume",
       {}},
      // HDA desktop (Analog Devices), three ADCs, no jacks: the chosen front
      // mic of the first ADC; the monitoring paths of the mics are muted.
      {"hda-desktop-analog-three-adc.state",
       "Master Volume",
       "Microphone (Front) Capture Volume",
       {{"Front Mic Playback Switch", 0}, {"Mic Playback Switch", 0}}},
      // Dell desktop (ALC3220): both mic jacks empty, front headphones
      // plugged and on: Master; no microphone to select.
      {"hda-desktop-dell-front-rear-unplugged-headphone.state",
       "Master Volume",
       "Microphone Capture Volume",
       {}},
      // IDT 92HD81 laptop: no jacks; the internal digital mic is an item of
      // "Digital Input Source" (saved on Analog Inputs): it is selected and
      // the recording switched on.
      {"hda-idt-92hd81-dmic-source.state",
       "Master Volume",
       "Microphone (Digital 1) Capture Volume",
       {{"Capture Switch", 1}, {"Digital Input Source", 1}}},
      // Acer laptop, headphones and mic plugged, Master saved at 0: the
      // plugged mic; the master slider shows Master at its bottom.
      {"hda-laptop-acer-headset-plugged-master-zero.state",
       "Master Volume",
       "Microphone Capture Volume",
       {}},
      // ALC892 laptop, two ADCs: the internal mic of the first.
      {"hda-laptop-alc892-two-adc.state",
       "Master Volume",
       "Microphone (Internal) Capture Volume",
       {}},
      // Dell combo jack with a phantom headset-mic jack: nothing says a
      // headset is there, so the internal mic stays chosen.
      {"hda-laptop-dell-headset-mic-phantom.state",
       "Master Volume",
       "Microphone (Internal) Capture Volume",
       {}},
      // Headphones plugged with their switch off (one-value variant of the
      // X240): their switch goes on, beside Master's.
      {"hda-laptop-headphone-plugged-switch-off-variant.state",
       "Master Volume",
       "Microphone (Internal) Capture Volume",
       {{"Headphone Playback Switch", 1}}},
      // Medion ALC256 laptop saved with the recording switched off: on.
      {"hda-laptop-medion-headset-capture-off.state",
       "Master Volume",
       "Microphone (Internal) Capture Volume",
       {{"Capture Switch", 1}}},
      // The same laptop with a headset plugged (one-value variant): the
      // headset's mic, the recording switched on.
      {"hda-laptop-medion-headset-plugged.state",
       "Master Volume",
       "Microphone (Headset) Capture Volume",
       {{"Capture Switch", 1}}},
      // MacBook Pro (Cirrus CS4206): the internal mic behind a phantom jack;
      // both speaker pairs stay on.
      {"hda-macbook-cirrus.state", "Master Volume", "Microphone Capture Volume", {}},
      // ThinkPad X240, headphones plugged: the internal mic; the speakers'
      // half-on switch is left as the person has it.
      {"hda-thinkpad-x240-headphones-plugged.state",
       "Master Volume",
       "Microphone (Internal) Capture Volume",
       {}},
      // The X240 with the mic jack plugged (one-value variant): that mic.
      {"hda-thinkpad-x240-headset-plugged-variant.state",
       "Master Volume",
       "Microphone Capture Volume",
       {}},
      // C-Media CMI8738: no dB data; the mic's capture switch goes on.
      {"pci-cmi8738.state",
       "Master Volume",
       "Microphone Capture Volume",
       {{"Mic Capture Switch", 1}}},
      // Envy24GT card with no level control at all: nothing bound, nothing
      // changed, no fault.
      {"pci-ice1724-no-mixer.state", "", "", {}},
      // Creative X-Fi Titanium: Master; the mic is on already.
      {"pci-xfi-titanium.state", "Master Volume", "Microphone Capture Volume", {}},
      // Pinebook Pro (RK3399, ES8316), headphones plugged: the headphone
      // stage is the master (the card's DAC volume stays as saved); the
      // digital ADC volume is the mic slider.
      {"soc-rk3399-es8316-pinebook-pro.state",
       "Headphone Volume",
       "Microphone ADC Capture Volume",
       {}},
      // SOF laptop with digital mics (HP OmniBook 7), prepared through its
      // use case (sof-hda-dsp): the Speaker device's volume, the Mic1
      // device's Dmic0 volume, and its switch, saved off on every channel,
      // goes on.
      {"sof-hda-dsp-dmic-switch-off.state",
       "Speaker Volume",
       "Microphone 1 Dmic0 Capture Volume",
       {{"Dmic0 Capture Switch", 1}}},
      // Allwinner A33 codec: Mic1 and the route from the ADC into the
      // recording ("AIF1 Data Digital ADC") both go on.
      {"sun8i-a33-codec.state",
       "Master Volume",
       "Microphone 1 ADC Gain Capture Volume",
       {{"AIF1 Data Digital ADC Capture Switch", 1}, {"Mic1 Capture Switch", 1}}},
      // USB headset with its capture switch saved off (one-value variant of
      // the GN 2000): it goes on.
      {"usb-headset-capture-off-variant.state",
       "Speaker Volume",
       "Microphone Capture Volume",
       {{"Mic Capture Switch", 1}}},
      // USB headset GN 2000: its speaker and mic; the sidetone stays.
      {"usb-headset-gn2000.state", "Speaker Volume", "Microphone Capture Volume", {}},
      // USB headset whose only input is "Headset": it is the microphone.
      {"usb-headset-uz2315h.state",
       "PCM Volume",
       "Microphone (Headset) Headset Capture Volume",
       {}},
      // The same saved with its capture switch off: it goes on.
      {"usb-headset-uz2315h.state",
       "PCM Volume",
       "Microphone (Headset) Headset Capture Volume",
       {{"Headset Capture Switch", 1}},
       {{"Headset Capture Switch", 0}},
       "CaptureSwitchedOff"},
      // Scarlett 2i2: its microphone preamps are named "Line In"; the one
      // the front panel's selector chooses (input 1) is the mic slider.
      {"usb-interface-line-in-preamp.state", "", "Microphone (Line In 1 Gain) Capture Volume", {}},
      // Scarlett Solo: no software gain and no master; nothing invented,
      // phantom power never touched.
      {"usb-interface-scarlett-solo-gen4.state", "", "", {}},
      // TerraTec Aureon 5.1 USB: the mic's capture switch goes on, its
      // monitoring path is muted.
      {"usb-soundcard-aureon51-capture-off.state",
       "Master Volume",
       "Microphone Capture Volume",
       {{"Mic Capture Switch", 1}, {"Mic Playback Switch", 0}}},
      // USB webcams: capture only; a mic switch saved off goes on.
      {"usb-webcam-logitech-0992-capture-off.state",
       "",
       "Microphone Capture Volume",
       {{"Mic Capture Switch", 1}}},
      {"usb-webcam-logitech-c270.state", "", "Microphone Capture Volume", {}},
      {"usb-webcam-logitech-pro9000.state", "", "Microphone Capture Volume", {}},
      {"usb-webcam-quickcam9000.state", "", "Microphone Capture Volume", {}},
      // OMAP3 Overo: the Headset output; the main mic is switched on.
      {"omap3-overo-twl4030.state",
       "Headset Volume",
       "Microphone (Analog Left Main) Analog Capture Volume",
       {{"Analog Left Main Mic Capture Switch", 1}}},
      // Cards added after the mapping was written, each tried on it first.
      // Audigy 2 saved with its AC97 mic's capture switch off: it goes on.
      {"pci-audigy2-mic-capture-off.state",
       "Master Volume",
       "Microphone Capture Volume",
       {{"Mic Capture Switch", 1}}},
      // VIA VT1708S desktop without jack controls, saved on its front mic:
      // that choice stands, its monitoring path is muted.
      {"hda-desktop-via-vt1708s-front-mic.state",
       "Master Front Volume",
       "Microphone (Front) Capture Volume",
       {{"Front Mic Playback Switch", 0}}},
      // AD1984 desktop, line out plugged: Master; the mic already selected.
      {"hda-desktop-ad1984-line-out.state", "Master Volume", "Microphone Capture Volume", {}},
      // A USB output named after its terminal: its volume is the master.
      {"usb-output-m2tech-hiface2.state", "M2Tech Audio 2.0 Output Volume", "", {}},
      {"usb-output-bithead.state", "PCM Volume", "", {}},
      // USB headsets: a mic switch saved off goes on; a mic volume at 0 is
      // the person's to raise.
      {"usb-headset-pcm-mic-capture-off.state",
       "PCM Volume",
       "Microphone Capture Volume",
       {{"Mic Capture Switch", 1}}},
      {"usb-headset-logitech-mic-volume-zero.state",
       "Speaker Volume",
       "Microphone Capture Volume",
       {}},
      {"usb-headset-logitech-0a0c.state", "Speaker Volume", "Microphone Capture Volume", {}},
      // ThinkPad with dock jacks, all empty, recording switched off: the
      // internal mic, its recording switched on.
      {"hda-thinkpad-dock-mic-capture-off.state",
       "Master Volume",
       "Microphone (Internal) Capture Volume",
       {{"Capture Switch", 1}}},
      // A webcam mic without dB data.
      {"usb-webcam-logitech-09a1-no-db.state", "", "Microphone Capture Volume", {}},
      // Bt878 saved on the TV tuner: its "Mic/Line" item is selected.
      {"pci-bt878-capture-source.state", "", "Microphone Capture Volume", {{"Capture Source", 2}}},
      // STAC9200 desktop saved with Master and PCM muted: both go on.
      {"hda-desktop-stac9200-line-out-master-off.state",
       "Master Volume",
       "Microphone Capture Volume",
       {{"Master Playback Switch", 1}, {"PCM Playback Switch", 1}}},
      // ALC255 laptop without an input selector: the internal mic.
      {"hda-laptop-acer-alc255-internal-mic.state",
       "Master Volume",
       "Microphone (Internal) Capture Volume",
       {}},
      // IDT 92HD73 with two front mic jacks, both empty: the internal mic.
      {"hda-idt-92hd73-two-front-mics.state",
       "Master Volume",
       "Microphone (Internal) Capture Volume",
       {}},
  };
  return cards;
}

class RealCardTest : public testsupport::ProgramTest,
                     public ::testing::WithParamInterface<RealCard> {
 protected:
  void TearDown() override { platform::InstallBackend(platform::CreateNullBackend()); }

  TestCard card;
};

TEST_P(RealCardTest, StartsAndPreparesTheVoiceTestAsASoundEngineerWould) {
  const RealCard& c = GetParam();
  const std::string device = "velmora_saved:STATE=" + CardFile(c.file);
  UsePrivateAlsaConfig(("alsa:" + device).c_str());
  // The card as it is when the program starts: loaded by a first opening,
  // then changed.
  snd_ctl_t* ctl = nullptr;
  ASSERT_EQ(snd_ctl_open(&ctl, device.c_str(), 0), 0);
  snd_ctl_close(ctl);
  for (const auto& [name, value] : c.before) card.set(name, value);
  const std::map<std::string, std::string> before = ByControl(card.controls());
  std::unique_ptr<platform::Backend> backend = platform::ChooseBackend();
  ASSERT_EQ(backend->mixerCount(), 1u) << "the saved card did not open";
  platform::InstallBackend(std::move(backend));

  {
    SetupWindow window;
    Form_Load();
    EXPECT_THAT(messages.texts(), IsEmpty());
    EXPECT_FALSE(window.IsUnloaded());
    EXPECT_FALSE(readProgramFile("mixerinfo.txt").empty());
    EXPECT_EQ(Module1.IsLoopbackRunning, True);
    EXPECT_STREQ(Module1.MasterVolumeControl.szName, c.master);
    EXPECT_STREQ(Module1.MicVolumeControl.szName, c.microphone);
    Form_Unload();
  }

  const std::map<std::string, std::string> after = ByControl(card.controls());
  std::map<std::string, std::string> expected = before;
  for (const auto& [name, value] : c.changes) {
    const std::string key = std::string("MIXER|") + name + "|0";
    ASSERT_EQ(before.count(key), 1u) << name;
    expected[key] = Channels(before.at(key), value);
  }
  for (const auto& [control, values] : after) {
    EXPECT_EQ(values, expected[control]) << control << " was " << before.at(control);
    // A microphone's own switch is never switched off; only its
    // monitoring path ("... Playback Switch") is muted.
    if (NamesMicrophone(control) && control.find("Switch") != std::string::npos &&
        control.find("Playback") == std::string::npos) {
      EXPECT_GE(values, before.at(control)) << control << " switched off";
    }
  }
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

std::string DestinationName() {
  MIXERLINE line{};
  line.cbStruct = SIZEOF_MIXERLINE;
  line.dwDestination = 0;
  if (mixerGetLineInfoA(0, &line, MIXER_GETLINEINFOF_DESTINATION) != MMSYSERR_NOERROR) return {};
  return line.szName;
}

DWORD WaveControlCount() {
  MIXERLINE line{};
  line.cbStruct = SIZEOF_MIXERLINE;
  line.dwDestination = 0;
  line.dwSource = 0;
  if (mixerGetLineInfoA(0, &line, MIXER_GETLINEINFOF_SOURCE) != MMSYSERR_NOERROR) return 0;
  return line.cControls;
}

struct SoftvolCase {
  const char* control;  // the element ALSA's softvol adds
  const char* name;
  // The layout once the program's mixer has the element.
  std::string destination;
  DWORD waveControls;
};
void PrintTo(const SoftvolCase& c, std::ostream* os) { *os << c.control; }

class SoftvolTest : public testsupport::ProgramTest,
                    public ::testing::WithParamInterface<SoftvolCase> {
 protected:
  void TearDown() override { platform::InstallBackend(platform::CreateNullBackend()); }

  TestCard card;
};

// ALSA's softvol creates its volume control the first time its PCM opens,
// that is when the loopback test starts. The controls the program bound
// before keep writing the elements they were bound to: a volume that
// appears under the speakers' wave source (PCM) or becomes the master.
TEST_P(SoftvolTest, ControlsBoundBeforeAnElementAppearsKeepTheirElements) {
  UsePrivateAlsaConfig(("alsa:velmora_saved:STATE=" + CardFile("usb-dock-headset.state")).c_str());
  platform::InstallBackend(platform::ChooseBackend());
  SetupWindow window;
  ASSERT_EQ(InitializeMixer(), True);
  ASSERT_STREQ(Module1.MasterVolumeControl.szName, "Headphone Volume");
  ASSERT_STREQ(Module1.MicVolumeControl.szName, "Microphone Capture Volume");
  ASSERT_EQ(WaveControlCount(), 1u) << "no PCM yet: the wave source has its meter alone";

  card.addVolume(GetParam().control, 2, 255, -5100, 0);
  // Once the program's mixer has it, the layout shows it.
  ASSERT_TRUE(Eventually([] { return DestinationName() == GetParam().destination; }));
  ASSERT_TRUE(Eventually([] { return WaveControlCount() == GetParam().waveControls; }));

  EXPECT_EQ(SetVolumeControl(window.MixerId, Module1.MasterVolumeControl, 0, 2), True);
  EXPECT_EQ(card.value("Headphone Playback Volume", 0), 0);
  EXPECT_EQ(card.value("Headphone Playback Volume", 1), 0);
  EXPECT_EQ(SetVolumeControl(window.MixerId, Module1.MicVolumeControl, 65535, 2), True);
  EXPECT_EQ(card.value("Mic Capture Volume", 0), 127);
  EXPECT_EQ(card.value("Mic Capture Volume", 1), 127);
  EXPECT_EQ(card.value(GetParam().control, 0), 255) << "the new element is left alone";
  EXPECT_EQ(card.value("Mic Capture Switch", 0), 1);
  EXPECT_EQ(card.value("Headphone Playback Switch", 0), 1);
  EXPECT_EQ(card.value("Line Playback Volume", 0), 127);
}

INSTANTIATE_TEST_SUITE_P(Appearing, SoftvolTest,
                         ::testing::Values(
                             // Under the wave source: volume and meter.
                             SoftvolCase{"PCM Playback Volume", "Pcm", "Headphone", 2},
                             // The new master; the headphone volume stays bound.
                             SoftvolCase{"Master Playback Volume", "Master", "Master", 1}),
                         [](const ::testing::TestParamInfo<SoftvolCase>& info) {
                           return std::string(info.param.name);
                         });

// The use case follows the jacks while the program runs, as the sound
// servers do: a headset plugged into the SoundWire laptop brings on the
// Headphones and Headset devices (the headphones on, the speakers'
// amplifiers off), and pulled out again, the speakers and the array.
TEST(UseCaseJacks, ThePluggedJacksDevicesAreEnabledWhileTheProgramRuns) {
  UsePrivateAlsaConfig(
      ("alsa:velmora_saved:STATE=" + CardFile("sof-soundwire-rt711-rt715.state")).c_str());
  TestCard card;
  platform::InstallBackend(platform::ChooseBackend());
  ASSERT_EQ(card.value("Speaker Switch"), 1);
  ASSERT_EQ(card.value("Headphone Switch"), 0);
  ASSERT_EQ(card.value("rt711 ADC 08 Capture Switch"), 0) << "the verb leaves the headset off";

  card.set("Headphone Jack", 1);
  card.set("Headset Mic Jack", 1);
  EXPECT_TRUE(Eventually([&] {
    return card.value("Headphone Switch") == 1 && card.value("Speaker Switch") == 0 &&
           card.value("rt711 ADC 08 Capture Switch") == 1;
  }));
  EXPECT_EQ(card.value("rt1308-1 DAC L Switch"), 0);

  card.set("Headphone Jack", 0);
  card.set("Headset Mic Jack", 0);
  EXPECT_TRUE(Eventually([&] {
    return card.value("Headphone Switch") == 0 && card.value("Speaker Switch") == 1 &&
           card.value("rt711 ADC 08 Capture Switch") == 0;
  }));
  EXPECT_EQ(card.value("PGA5.0 5 Master Capture Switch", 0), 1);
  platform::InstallBackend(platform::CreateNullBackend());
}

INSTANTIATE_TEST_SUITE_P(Corpus, RealCardTest, ::testing::ValuesIn(Cards()),
                         [](const ::testing::TestParamInfo<RealCard>& info) {
                           std::string name = info.param.file;
                           name = name.substr(0, name.find('.')) + info.param.variant;
                           std::erase_if(name, [](char ch) {
                             return !std::isalnum(static_cast<unsigned char>(ch));
                           });
                           return name;
                         });

}  // namespace
}  // namespace alsa_test
