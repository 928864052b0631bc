// The card's simple mixer (snd_mixer_selem_*): read into CardState
// snapshots, written by name, and followed on a thread of its own that
// handles the card's events, so that changes made by other programs show up
// in the next snapshot. Element handles are used only under the lock and
// only inside one call: every write finds its element afresh by its id, so
// a removed element's handle is never touched. Control IDs are given by
// what each control stands for (NumberControls) and kept for the life of
// the mixer, so elements that come and go never move them. The card's jack
// controls are read with the elements, and each snapshot is laid out once
// (CardView). A change tries every element, whatever the others answer. Once the card is gone
// (-ENODEV) the mixer is left alone and every call answers with that error.
// Where alsa-lib's Use Case Manager has a configuration for the card, its
// verb and the devices in use (mixer_map.h) are enabled when the mixer
// opens and again when a jack changes them, as the sound servers do, and
// each snapshot carries the use case.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/alsa/card_state.h"
#include "platform/alsa/mixer_map.h"
#include "platform/alsa/use_cases.h"

struct _snd_mixer;
struct _snd_hctl;

namespace platform::alsa {

class CardMixer {
 public:
  // Opens and loads the mixer of ALSA control device `device`; nullptr with
  // `error` (a negative errno) when that fails.
  static std::unique_ptr<CardMixer> Open(const std::string& device, int& error);
  ~CardMixer();
  CardMixer(const CardMixer&) = delete;
  CardMixer& operator=(const CardMixer&) = delete;

  std::shared_ptr<const CardView> state() const;
  // 0 while the card is there, else the error that ended it.
  int fault() const { return fault_.load(); }
  // Carries out `change`, every element of it, and reads the card again; 0
  // or the first element's error (a negative errno).
  int apply(const Change& change);

 private:
  explicit CardMixer(_snd_mixer* mixer);
  void run();
  // Reads every element into a new snapshot (lock held).
  void refresh();
  // Sets the use case's verb and enables its devices in use, when they are
  // others than those enabled last (lock held).
  void followUseCase();

  mutable std::mutex mutex_;
  _snd_mixer* mixer_;
  _snd_hctl* hctl_ = nullptr;  // the mixer's control device, for its jacks
  std::string cardName_;
  std::unique_ptr<UseCases> useCases_;       // where the card has a use-case configuration
  std::vector<std::string> useCaseDevices_;  // enabled last
  ControlIds controlIds_;                    // every ID given so far, kept across snapshots
  std::shared_ptr<const CardView> state_;
  std::atomic<int> fault_{0};
  int wakeFd_ = -1;
  std::thread thread_;
};

}  // namespace platform::alsa
