// The virtual card as a sound back end: the mixer calls answered from the
// card (with its faults), values saved to the card file, wave devices
// served by the WaveEngine.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/mixer_layout.h"
#include "platform/virtual/card.h"
#include "platform/virtual/card_file.h"
#include "platform/virtual/wav_file.h"
#include "platform/virtual/wave_engine.h"
#include "platform/virtual/wave_streams.h"

namespace platform::virtualcard {

class CardBackend : public platform::Backend {
 public:
  // `file` is where written values are saved; none for the built-in card.
  CardBackend(Card card, std::optional<CardFile> file, std::shared_ptr<Clock> clock);

  UINT mixerCount() override;
  MMRESULT openMixer(UINT device) override;
  MMRESULT mixerCaps(UINT device, MIXERCAPS& caps) override;
  MMRESULT lineInfo(UINT device, DWORD query, MIXERLINE& line) override;
  MMRESULT lineControls(UINT device, DWORD lineId, std::span<MIXERCONTROL> controls) override;
  MMRESULT getControlValues(UINT device, DWORD controlId, DWORD channels, DWORD items,
                            std::span<LONG> values) override;
  MMRESULT getControlListText(UINT device, DWORD controlId, DWORD channels, DWORD items,
                              std::span<MIXERCONTROLDETAILS_LISTTEXT> texts) override;
  MMRESULT setControlValues(UINT device, DWORD controlId, DWORD channels, DWORD items,
                            std::span<const LONG> values) override;

  UINT waveInCount() override;
  UINT waveOutCount() override;
  MMRESULT waveInCaps(UINT device, WAVEINCAPS& caps) override;
  MMRESULT waveOutCaps(UINT device, WAVEOUTCAPS& caps) override;
  MMRESULT openWaveIn(UINT device, const WAVEFORMATEX& format,
                      std::unique_ptr<WaveInStream>& stream) override;
  MMRESULT openWaveOut(UINT device, const WAVEFORMATEX& format,
                       std::unique_ptr<WaveOutStream>& stream) override;

  // The result a fault gives `call` about `scope`, if any.
  std::optional<MMRESULT> fault(std::string_view call, const CallScope& scope) const;

 private:
  // The card's mixers as layouts, made once from the card (its layout never
  // changes): each control's handle is its place in `controls`.
  struct MixerModel {
    MixerLayout layout;
    std::vector<Control*> controls;
  };
  static MixerModel ModelOf(Mixer& mixer);

  // A control with its place, for the faults' scope.
  struct Found {
    PlacedControl placed;
    Control* control = nullptr;
    CallScope scope;
  };
  Found findControl(UINT device, DWORD controlId);
  LONG meterValue(const Control& control);

  std::mutex mutex_;
  Card card_;
  std::vector<MixerModel> models_;  // one per mixer
  std::optional<CardFile> file_;
  SharedFaults faults_;
  std::shared_ptr<WaveEngine> engine_;
};

}  // namespace platform::virtualcard
