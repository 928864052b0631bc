// The back end over one card: the mixer as mixer_map.h lays it out (the
// shared layout of platform/mixer_layout.h over each card snapshot), with
// values from the card mixer's snapshots and meters from the program's own
// sound, and the wave devices as PCM streams on the same device name.
#include "platform/alsa/alsa_backend.h"

#include <alsa/asoundlib.h>

#include <chrono>

#include "platform/alsa/card_errors.h"
#include "platform/alsa/card_mixer.h"
#include "platform/alsa/mixer_map.h"
#include "platform/alsa/sound_levels.h"
#include "platform/alsa/wave_in.h"
#include "platform/alsa/wave_out.h"
#include "platform/error_text.h"

namespace platform::alsa {
namespace {

// Presents one card as a single mixer, a single wave input and a single wave output. Mixer calls
// pass checkMixer first, then take the current snapshot from mixer_ and let the mapping functions
// answer from it; a write is planned on a snapshot and then applied to the card. The open calls
// make a stream on device_ and pass it errors_, levels_ and recordingHeld_. getControlValues reads
// its meters from that same levels_, and errorText asks that same errors_.
class AlsaBackend final : public Backend {
 public:
  AlsaBackend(std::string device, std::unique_ptr<CardMixer> mixer)
      : device_(std::move(device)), mixer_(std::move(mixer)) {}

  // --- mixer

  UINT mixerCount() override { return 1; }

  MMRESULT mixerCaps(UINT device, MIXERCAPS& caps) override {
    if (MMRESULT result = checkMixer(device, "to describe its mixer")) return result;
    // Held for the whole call, so the name and the destination count come from the same snapshot
    // even if the mixer moves on to a newer one in between.
    const std::shared_ptr<const CardView> card = mixer_->state();
    caps = MIXERCAPS{};
    CopyText(card->card().cardName, caps.szPname, sizeof caps.szPname);
    // Major version in the high byte, minor in the low one: 1.2 gives 0x0102. These are constants
    // of the ALSA headers the program was built with, not a query of the library loaded at run
    // time.
    caps.vDriverVersion = static_cast<MMVERSION>((SND_LIB_MAJOR << 8) | SND_LIB_MINOR);
    caps.cDestinations = card->layout().destinationCount();
    return MMSYSERR_NOERROR;
  }

  MMRESULT lineInfo(UINT device, DWORD query, MIXERLINE& line) override {
    if (MMRESULT result = checkMixer(device, "to describe its mixer")) return result;
    // The snapshot is held only until this statement ends. Code that keeps the layout longer has
    // to keep the shared_ptr as well, as mixerCaps does.
    return LineInfo(mixer_->state()->layout(), query, line);
  }

  MMRESULT lineControls(UINT device, DWORD lineId, std::span<MIXERCONTROL> controls) override {
    if (MMRESULT result = checkMixer(device, "to describe its mixer")) return result;
    return LineControls(mixer_->state()->layout(), lineId, controls);
  }

  MMRESULT getControlValues(UINT device, DWORD controlId, DWORD channels, DWORD items,
                            std::span<LONG> values) override {
    if (MMRESULT result = checkMixer(device, "to read a mixer setting")) return result;
    MeterLevels levels;
    // With no playback level for this moment the meter reads 0, and the read still succeeds.
    levels.playback = levels_.playback.level(std::chrono::steady_clock::now()).value_or(0);
    levels.speakers = levels.playback;  // what reaches the speakers, as far as is known here
    levels.recording = levels_.recording.load();
    return ReadValues(*mixer_->state(), levels, controlId, channels, items, values);
  }

  MMRESULT getControlListText(UINT device, DWORD controlId, DWORD channels, DWORD items,
                              std::span<MIXERCONTROLDETAILS_LISTTEXT> texts) override {
    if (MMRESULT result = checkMixer(device, "to read a mixer setting")) return result;
    return ReadListText(mixer_->state()->layout(), controlId, channels, items, texts);
  }

  MMRESULT setControlValues(UINT device, DWORD controlId, DWORD channels, DWORD items,
                            std::span<const LONG> values) override {
    if (MMRESULT result = checkMixer(device, "to change a mixer setting")) return result;
    Change change;
    // A refused write returns here, before apply, so the card is not touched.
    if (MMRESULT result = PlanWrite(*mixer_->state(), controlId, channels, items, values, change)) {
      return result;
    }
    return errors_.fromAlsa(mixer_->apply(change), "to change a mixer setting");
  }

  // --- wave devices

  UINT waveInCount() override { return 1; }
  // The counts are all 1, which is why the calls that take a device number refuse anything but 0.
  UINT waveOutCount() override { return 1; }

  MMRESULT waveInCaps(UINT device, WAVEINCAPS& caps) override {
    // Only the number is checked here, not the mixer's fault, so a faulty mixer does not by itself
    // stop the wave calls; the name comes from the snapshot at hand.
    if (device != 0) return MMSYSERR_BADDEVICEID;
    caps = WAVEINCAPS{};
    CopyText(mixer_->state()->card().cardName, caps.szPname, sizeof caps.szPname);
    caps.dwFormats = kFormats;
    caps.wChannels = 2;
    return MMSYSERR_NOERROR;
  }

  MMRESULT waveOutCaps(UINT device, WAVEOUTCAPS& caps) override {
    if (device != 0) return MMSYSERR_BADDEVICEID;
    caps = WAVEOUTCAPS{};
    CopyText(mixer_->state()->card().cardName, caps.szPname, sizeof caps.szPname);
    caps.dwFormats = kFormats;
    caps.wChannels = 2;
    return MMSYSERR_NOERROR;
  }

  MMRESULT openWaveIn(UINT device, const WAVEFORMATEX& format,
                      std::unique_ptr<WaveInStream>& stream) override {
    if (device != 0) return MMSYSERR_BADDEVICEID;
    PcmFormat pcm;
    if (!FormatOf(format, pcm)) return WAVERR_BADFORMAT;
    auto opened = std::make_unique<WaveIn>(errors_, levels_, recordingHeld_,
                                           mixer_->state()->card().cardName);
    // On failure the new stream is destroyed on return and the caller's `stream` keeps what it
    // held; it is replaced only after a successful open.
    if (MMRESULT result = opened->open(device_, pcm)) return result;
    stream = std::move(opened);
    return MMSYSERR_NOERROR;
  }

  MMRESULT openWaveOut(UINT device, const WAVEFORMATEX& format,
                       std::unique_ptr<WaveOutStream>& stream) override {
    if (device != 0) return MMSYSERR_BADDEVICEID;
    PcmFormat pcm;
    if (!FormatOf(format, pcm)) return WAVERR_BADFORMAT;
    // Gets the same recordingHeld_ object as the input streams, so both directions work with one
    // hold.
    auto opened = std::make_unique<WaveOut>(errors_, levels_, recordingHeld_,
                                            mixer_->state()->card().cardName);
    if (MMRESULT result = opened->open(device_, pcm)) return result;
    stream = std::move(opened);
    return MMSYSERR_NOERROR;
  }

  std::string errorText(MMRESULT code) override { return errors_.textFor(code); }

 private:
  // The plug layer converts any of these.
  static constexpr DWORD kFormats = 0xFFF;

  // Returns zero when the call may go on, which is what the callers' `if` relies on. The device
  // number is tested before the fault; `what` names the attempted action for the error.
  MMRESULT checkMixer(UINT device, const char* what) {
    if (device != 0) return MMSYSERR_BADDEVICEID;
    return errors_.fromAlsa(mixer_->fault(), what);
  }

  std::string device_;
  ErrorTexts errors_;
  SoundLevels levels_;
  RecordingHold recordingHeld_;
  // Not null: Open builds the back end only once it has a mixer, and the methods dereference it
  // untested.
  std::unique_ptr<CardMixer> mixer_;
};

// ALSA's library prints its configuration errors on standard error; a probe
// that finds nothing is no error to the user.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Whether the `default` control device opens and has elements. On a machine
// without a kernel card, `default` usually points at card 0 and the open
// fails; the probe says nothing about that.
bool DefaultControlHasElements() {
  // The handler is global to the library, so it is silenced only around the open; passing null
  // afterwards puts the library's default handler back.
  snd_lib_error_set_handler(&IgnoreAlsaError);
  snd_ctl_t* ctl = nullptr;
  // Non-blocking, so a busy device makes the open fail instead of holding up the probe.
  const int opened = snd_ctl_open(&ctl, "default", SND_CTL_NONBLOCK);
  snd_lib_error_set_handler(nullptr);
  if (opened < 0) return false;
  snd_ctl_elem_list_t* list = nullptr;
  bool has = false;
  if (snd_ctl_elem_list_malloc(&list) >= 0) {
    // No room for element ids was allocated in the list, so the call just reports how many
    // elements there are, and that count is all the probe needs.
    has = snd_ctl_elem_list(ctl, list) >= 0 && snd_ctl_elem_list_get_count(list) > 0;
    snd_ctl_elem_list_free(list);
  }
  // Reached even when the list could not be allocated; `has` is then still false.
  snd_ctl_close(ctl);
  return has;
}

}  // namespace

std::unique_ptr<platform::Backend> Open(const std::string& device) {
  int error = 0;
  std::unique_ptr<CardMixer> mixer = CardMixer::Open(device, error);
  if (!mixer) return nullptr;
  return std::make_unique<AlsaBackend>(device, std::move(mixer));
}

std::unique_ptr<platform::Backend> OpenDefaultIfCard() {
  // Starting from -1 asks for the first card, and the value stays -1 when there is none. With a
  // card 0, `card` becomes 0 and the probe below is skipped; with none, the probe decides. Either
  // way Open can still return nullptr if the mixer does not open.
  int card = -1;
  const bool kernelCard = snd_card_next(&card) >= 0 && card >= 0;
  if (!kernelCard && !DefaultControlHasElements()) return nullptr;
  return Open("default");
}

}  // namespace platform::alsa
