// The test control plugin on saved cards: a state file in either of
// alsactl's forms loads into the controls it describes (with dB ranges and
// jack controls), and the state it saves loads back into the same card.
#include <alsa/asoundlib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/alsa/private_config.h"
#include "tests/alsa/test_card.h"
#include "tests/support/temp_dir.h"

namespace alsa_test {
namespace {

using ::testing::Contains;

std::string CardFile(const std::string& name) {
  return std::string(VELMORA_ALSA_CARDS_DIR) + "/" + name;
}

// Opens and closes the saved card as any ALSA program would; the plugin
// writes `save` (when given) at the close.
void OpenAndClose(const std::string& state, const std::string& save = "") {
  // The arguments follow the colon as comma-separated KEY=value pairs, so a comma inside a path
  // would end that argument early.
  std::string device = "velmora_saved:STATE=" + state;
  if (!save.empty()) device += ",SAVE=" + save;
  snd_ctl_t* ctl = nullptr;
  ASSERT_EQ(snd_ctl_open(&ctl, device.c_str(), 0), 0) << device;
  snd_ctl_close(ctl);
}

class SavedCardTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { UsePrivateAlsaConfig("alsa"); }

  // Members are built before SetUp runs, so this card exists before the private configuration is
  // chosen. Nothing is opened until the test body, when both are in place.
  TestCard card;
  testsupport::TempDir folder;
};

TEST_P(SavedCardTest, WhatTheCardSavesLoadsBackAsTheSameCard) {
  const std::string saved = (folder.path() / "saved.state").string();
  OpenAndClose(CardFile(GetParam()), saved);
  // The list is read after the handle is closed and kept as a local vector, so opening the saved
  // file below cannot change what it is compared with.
  const std::vector<std::string> loaded = card.controls();
  // Without this check a file that loaded nothing would pass, since two empty cards compare equal.
  ASSERT_FALSE(loaded.empty());
  ASSERT_TRUE(std::filesystem::exists(saved));

  // The second load needs a card of its own: reading the first again would show its old controls
  // even if the saved file were useless.
  TestCard again;
  OpenAndClose(saved);
  EXPECT_EQ(again.controls(), loaded);
}

// Called while googletest registers the tests, before any test body runs. A missing directory
// throws from the iterator.
std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(VELMORA_ALSA_CARDS_DIR)) {
    if (entry.path().extension() == ".state") files.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified; sorting keeps the numbering and order of the tests the same
  // from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

INSTANTIATE_TEST_SUITE_P(Corpus, SavedCardTest, ::testing::ValuesIn(CorpusFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // Test names may not hold dots or hyphens and must be unique:
                           // "hda-laptop-headset-jack.state" becomes "hdalaptopheadsetjack". Two
                           // files whose names differ only in hyphens would clash.
                           std::string name = info.param.substr(0, info.param.find('.'));
                           std::erase_if(name, [](char c) { return c == '-'; });
                           return name;
                         });

// The flat form (the AC97 file) and the nested form load alike:
// types, channel counts, values and enumerated items.
TEST(SavedCardFormats, BothFormsLoadEveryControl) {
  UsePrivateAlsaConfig("alsa");
  TestCard card;
  OpenAndClose(CardFile("ac97-intel8x0.state"));
  const std::vector<std::string> flat = card.controls();
  // The exact count catches controls dropped or added, which the Contains checks alone would miss.
  EXPECT_EQ(flat.size(), 28u);
  // A line starts with the iface and name and ends with the values, one per channel, joined by
  // commas: "22,22" is a control with two channels.
  EXPECT_THAT(flat, Contains("MIXER|Master Playback Volume|0|22,22"));
  EXPECT_THAT(flat, Contains("MIXER|Capture Source|0|0,0"));
  EXPECT_THAT(flat, Contains("MIXER|Mic Select|0|0"));

  TestCard nested;
  OpenAndClose(CardFile("hda-laptop-headset-jack.state"));
  const std::vector<std::string> controls = nested.controls();
  EXPECT_THAT(controls, Contains("MIXER|Capture Source|0|2"));
  EXPECT_THAT(controls, Contains("CARD|Headphone Mic Jack|0|1"));
  EXPECT_THAT(controls, Contains("MIXER|Master Playback Volume|0|86"));
}

// The simple mixer finds the file's dB ranges, also where the lowest step
// is silence, and the jack controls are read-only controls of iface CARD.
TEST(SavedCardFormats, DbRangesAndJacksAreServed) {
  UsePrivateAlsaConfig("alsa");
  TestCard card;
  // The mixer is empty until the load: attaching names the card, registering brings in the class
  // that turns controls into simple elements, and loading reads the controls through it. Only then
  // can an element be found.
  snd_mixer_t* mixer = nullptr;
  ASSERT_EQ(snd_mixer_open(&mixer, 0), 0);
  const std::string device = "velmora_saved:STATE=" + CardFile("pinephone-a64.state");
  ASSERT_EQ(snd_mixer_attach(mixer, device.c_str()), 0);
  ASSERT_EQ(snd_mixer_selem_register(mixer, nullptr, nullptr), 0);
  ASSERT_EQ(snd_mixer_load(mixer), 0);
  snd_mixer_selem_id_t* id = nullptr;
  // The id lives on the stack until the test returns, so it is never freed, and it starts zeroed,
  // which leaves its index at 0 for each lookup by name.
  snd_mixer_selem_id_alloca(&id);

  long minimum = 0;
  long maximum = 0;
  snd_mixer_selem_id_set_name(id, "Mic1 Boost");
  snd_mixer_elem_t* boost = snd_mixer_find_selem(mixer, id);
  ASSERT_NE(boost, nullptr);
  ASSERT_EQ(snd_mixer_selem_get_playback_dB_range(boost, &minimum, &maximum), 0);
  EXPECT_EQ(minimum, 0);
  // ALSA counts in hundredths of a dB, so 4200 is 42 dB.
  EXPECT_EQ(maximum, 4200);

  // "Headphone Playback Volume": 0..63, silence at 0, -48 dB at 15.
  snd_mixer_selem_id_set_name(id, "Headphone");
  snd_mixer_elem_t* headphone = snd_mixer_find_selem(mixer, id);
  ASSERT_NE(headphone, nullptr);
  long db = 0;
  // This asks for the dB of the present volume, while the call after it asks about raw step 0
  // without setting it. Silence comes back as the special mute value, not as a point on the dB
  // scale.
  ASSERT_EQ(snd_mixer_selem_get_playback_dB(headphone, SND_MIXER_SCHN_MONO, &db), 0);
  EXPECT_EQ(db, -4800);
  ASSERT_EQ(snd_mixer_selem_ask_playback_vol_dB(headphone, 0, &db), 0);
  EXPECT_EQ(db, SND_CTL_TLV_DB_GAIN_MUTE);

  // Jacks are not simple mixer elements, so they are looked up one layer down. The handle is found
  // by the same device string that was attached, and it stays the mixer's: closing the mixer frees
  // it.
  snd_hctl_t* hctl = nullptr;
  ASSERT_EQ(snd_mixer_get_hctl(mixer, device.c_str(), &hctl), 0);
  snd_ctl_elem_id_t* jackId = nullptr;
  snd_ctl_elem_id_alloca(&jackId);
  // The lookup matches the whole id, not just the name, so a jack under another iface would not be
  // found.
  snd_ctl_elem_id_set_interface(jackId, SND_CTL_ELEM_IFACE_CARD);
  snd_ctl_elem_id_set_name(jackId, "HP Jack");
  snd_hctl_elem_t* jack = snd_hctl_find_elem(hctl, jackId);
  ASSERT_NE(jack, nullptr);
  snd_ctl_elem_info_t* info = nullptr;
  snd_ctl_elem_info_alloca(&info);
  ASSERT_EQ(snd_hctl_elem_info(jack, info), 0);
  EXPECT_EQ(snd_ctl_elem_info_get_type(info), SND_CTL_ELEM_TYPE_BOOLEAN);
  EXPECT_FALSE(snd_ctl_elem_info_is_writable(info));
  snd_mixer_close(mixer);
}

// A control the card keeps but does not serve (an IEC958 status) moves no
// other control: each is read by its own number, and the save keeps it.
TEST(SavedCardFormats, ControlsThatAreNotServedAreKeptAndMoveNoOther) {
  UsePrivateAlsaConfig("alsa");
  testsupport::TempDir folder;
  const std::string state = (folder.path() / "card.state").string();
  {
    // The inner block closes the stream, so the text is on disk before the plugin reads it.
    std::ofstream out(state);
    // The control that is not served comes first on purpose: were served controls numbered by
    // position, Master would read control.1 and PCM would read Master's 10.
    out << "state.Test {\n"
           "  control.1 { iface MIXER name 'IEC958 Playback Default' value '0400'"
           "    comment { access 'read write' type IEC958 count 1 } }\n"
           "  control.2 { iface MIXER name 'Master Playback Volume' value 10"
           "    comment { access 'read write' type INTEGER count 1 range '0 - 31' } }\n"
           "  control.3 { iface MIXER name 'PCM Playback Volume' value 20"
           "    comment { access 'read write' type INTEGER count 1 range '0 - 31' } }\n"
           "}\n";
  }
  TestCard card;
  snd_mixer_t* mixer = nullptr;
  ASSERT_EQ(snd_mixer_open(&mixer, 0), 0);
  const std::string device = "velmora_saved:STATE=" + state;
  ASSERT_EQ(snd_mixer_attach(mixer, device.c_str()), 0);
  ASSERT_EQ(snd_mixer_selem_register(mixer, nullptr, nullptr), 0);
  ASSERT_EQ(snd_mixer_load(mixer), 0);
  snd_mixer_selem_id_t* id = nullptr;
  snd_mixer_selem_id_alloca(&id);
  // The first pair spells out its type so that the list's type can be deduced; the second follows
  // it.
  for (const auto& [name, value] : {std::pair<const char*, long>{"Master", 10}, {"PCM", 20}}) {
    snd_mixer_selem_id_set_name(id, name);
    snd_mixer_elem_t* element = snd_mixer_find_selem(mixer, id);
    ASSERT_NE(element, nullptr) << name;
    // Starts outside the range 0 to 31, so it cannot pass for a value that was read.
    long now = -1;
    ASSERT_EQ(snd_mixer_selem_get_playback_volume(element, SND_MIXER_SCHN_MONO, &now), 0);
    EXPECT_EQ(now, value) << name;
    // Writing goes through the same numbering as reading: 10 becomes 11 and 20 becomes 21, so a
    // write that landed on the wrong control shows in the checks at the end.
    ASSERT_EQ(snd_mixer_selem_set_playback_volume(element, SND_MIXER_SCHN_MONO, value + 1), 0);
  }
  snd_mixer_close(mixer);
  EXPECT_THAT(card.controls(), Contains("MIXER|IEC958 Playback Default|0|0400"));
  EXPECT_THAT(card.controls(), Contains("MIXER|Master Playback Volume|0|11"));
  EXPECT_THAT(card.controls(), Contains("MIXER|PCM Playback Volume|0|21"));
}

// The card's identity, as snd_ctl_card_info reports it: from the file's
// identity lines where it has them, each field on its own; else as a card
// in memory names itself, its id the state block's.
struct IdentityCase {
  // Text placed in the state file ahead of its state block; it may be empty. The other fields are
  // the answers expected for it.
  const char* header;
  const char* id;
  const char* driver;
  const char* name;
  const char* longname;
  const char* components;
  const char* mixername;
};

class CardIdentityTest : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(CardIdentityTest, CardInfoAnswersTheFilesIdentity) {
  UsePrivateAlsaConfig("alsa");
  const IdentityCase& want = GetParam();
  testsupport::TempDir folder;
  const std::string state = (folder.path() / "card.state").string();
  {
    std::ofstream out(state);
    // This plain comment line is in every case, so a comment that is no identity line must leave
    // the answers alone.
    out << "# A card.\n"
        << want.header
        << "state.PCH {\n"
           "  control.1 { iface MIXER name 'Master Playback Volume' value 10"
           "    comment { access 'read write' type INTEGER count 1 range '0 - 31' } }\n"
           "}\n";
  }
  TestCard card;
  snd_ctl_t* ctl = nullptr;
  ASSERT_EQ(snd_ctl_open(&ctl, ("velmora_saved:STATE=" + state).c_str(), 0), 0);
  // The getters return pointers into this stack block, so the strings stay valid until the test
  // returns.
  snd_ctl_card_info_t* info = nullptr;
  snd_ctl_card_info_alloca(&info);
  ASSERT_EQ(snd_ctl_card_info(ctl, info), 0);
  EXPECT_STREQ(snd_ctl_card_info_get_id(info), want.id);
  EXPECT_STREQ(snd_ctl_card_info_get_driver(info), want.driver);
  EXPECT_STREQ(snd_ctl_card_info_get_name(info), want.name);
  EXPECT_STREQ(snd_ctl_card_info_get_longname(info), want.longname);
  EXPECT_STREQ(snd_ctl_card_info_get_components(info), want.components);
  EXPECT_STREQ(snd_ctl_card_info_get_mixername(info), want.mixername);
  snd_ctl_close(ctl);
}

// The second case gives only driver and components, so the block name state.PCH supplies the id,
// name and mixername, and the longname is built from it. The third gives nothing, so the driver is
// the in-memory card's own and the components are empty.
INSTANTIATE_TEST_SUITE_P(
    Files, CardIdentityTest,
    ::testing::Values(
        IdentityCase{"# card.id PCH\n"
                     "# card.driver HDA-Intel\n"
                     "# card.name HDA Intel PCH\n"
                     "# card.longname HDA Intel PCH at 0xf7f10000 irq 31\n"
                     "# card.components HDA:10ec0292,17aa2226,00100003 "
                     "HDA:80862882,80860101,00100000\n"
                     "# card.mixername Realtek ALC292\n",
                     "PCH", "HDA-Intel", "HDA Intel PCH", "HDA Intel PCH at 0xf7f10000 irq 31",
                     "HDA:10ec0292,17aa2226,00100003 HDA:80862882,80860101,00100000",
                     "Realtek ALC292"},
        IdentityCase{"# card.driver sof-soundwire\n"
                     "# card.components sof-soundwire:rt711 spk:rt1308 mic:rt715\n",
                     "PCH", "sof-soundwire", "PCH", "PCH (a card in memory)",
                     "sof-soundwire:rt711 spk:rt1308 mic:rt715", "PCH"},
        IdentityCase{"", "PCH", "velmora_test", "PCH", "PCH (a card in memory)", "", "PCH"}),
    [](const ::testing::TestParamInfo<IdentityCase>& info) {
      // Names follow the order of the values above: EveryLines, SomeLines, NoLines. A fourth case
      // would also be called NoLines, and googletest refuses duplicates, so extend this along with
      // the list.
      return std::string(info.index == 0 ? "Every" : info.index == 1 ? "Some" : "No") + "Lines";
    });

}  // namespace
}  // namespace alsa_test
