// Preloaded (LD_PRELOAD) into a sound server that reads a saved card
// through the test control plugin (scripts/private-pulse.sh and
// scripts/private-pipewire.sh with VELMORA_SAVED_CARD). libasound's card
// lookups open /dev/snd/controlC<n> themselves, past the configuration that
// points `hw:0` at the plugin; these answer them through ctl `hw:0` instead,
// so card 0 is the saved card and there is no other. A PCM of a plugin (the
// card's PCMs are ALSA's pulse plugin here) tells card -1, which would send
// the server looking for its mixer nowhere; it is card 0's.
#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kCard = 0;

// The card's identity through ctl hw:0; false when it does not open.
bool CardInfo(std::string& id, std::string& name, std::string& longname) {
  snd_ctl_t* ctl = nullptr;
  if (snd_ctl_open(&ctl, "hw:0", 0) < 0) return false;
  snd_ctl_card_info_t* info = nullptr;
  snd_ctl_card_info_alloca(&info);
  const bool ok = snd_ctl_card_info(ctl, info) >= 0;
  if (ok) {
    id = snd_ctl_card_info_get_id(info);
    name = snd_ctl_card_info_get_name(info);
    longname = snd_ctl_card_info_get_longname(info);
  }
  snd_ctl_close(ctl);
  return ok;
}

int Copy(const std::string& text, char** out) {
  if (out == nullptr) return -EINVAL;
  *out = strdup(text.c_str());
  return *out == nullptr ? -ENOMEM : 0;
}

}  // namespace

extern "C" {

int snd_card_load(int card) { return card == kCard ? 1 : 0; }

int snd_card_next(int* card) {
  if (card == nullptr) return -EINVAL;
  *card = *card < kCard ? kCard : -1;
  return 0;
}

int snd_card_get_index(const char* string) {
  if (string == nullptr || *string == '\0') return -EINVAL;
  if (std::strcmp(string, "0") == 0) return kCard;
  std::string id, name, longname;
  if (CardInfo(id, name, longname) && id == string) return kCard;
  return -ENODEV;
}

int snd_card_get_name(int card, char** name) {
  std::string id, shortName, longname;
  if (card != kCard || !CardInfo(id, shortName, longname)) return -ENODEV;
  return Copy(shortName, name);
}

int snd_card_get_longname(int card, char** name) {
  std::string id, shortName, longname;
  if (card != kCard || !CardInfo(id, shortName, longname)) return -ENODEV;
  return Copy(longname, name);
}

int snd_pcm_info_get_card(const snd_pcm_info_t* info) {
  using Real = int (*)(const snd_pcm_info_t*);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "snd_pcm_info_get_card"));
  const int card = real == nullptr ? -1 : real(info);
  return card < 0 ? kCard : card;
}

}  // extern "C"
