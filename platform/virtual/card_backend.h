// The virtual card as a sound back end: the mixer calls answered from the
// card (with its faults), values saved to the card file, wave devices
// served by the WaveEngine.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/backend.h"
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
  // A control with the line it belongs to.
  struct Found {
    Control* control = nullptr;
    const Line* line = nullptr;
    CallScope scope;
  };
  // Where a line or a control sits in its mixer. Discovery asks for every
  // control by its id, so ids are looked up in an index made once from the
  // card (its layout never changes) instead of walking the whole mixer.
  struct Place {
    DWORD destination = 0;
    std::optional<DWORD> source;
    std::size_t control = 0;
  };
  struct MixerIndex {
    std::unordered_map<DWORD, Place> lines;
    std::unordered_map<DWORD, Place> controls;
  };
  static MixerIndex IndexOf(const Mixer& mixer);
  template <typename M>  // Mixer or const Mixer
  static auto& LineAt(M& mixer, const Place& place) {
    auto& destination = mixer.destinations[place.destination];
    return place.source ? destination.sources[*place.source] : destination;
  }

  Found findControl(UINT device, DWORD controlId);
  const Line* findLine(UINT device, DWORD lineId, CallScope& scope) const;
  MMRESULT checkDetails(const Found& found, DWORD channels, DWORD items, std::size_t size) const;
  LONG meterValue(const Control& control);

  std::mutex mutex_;
  Card card_;
  std::vector<MixerIndex> index_;  // one per mixer
  std::optional<CardFile> file_;
  SharedFaults faults_;
  std::shared_ptr<WaveEngine> engine_;
};

}  // namespace platform::virtualcard
