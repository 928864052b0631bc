/*
 * Converts between the values a back end holds for a control and the flat arrays of a details
 * call. Volumes have one value per channel, while lists are laid out channel after channel with
 * one value per item; the functions keep no state.
 */
#include "platform/mixer_values.h"

#include <algorithm>

namespace platform {

DWORD StepsOf(std::int64_t minimum, std::int64_t maximum) {
  if (minimum > maximum) return 0;
  return static_cast<DWORD>(std::min<std::int64_t>(maximum - minimum, 0xFFFFFFFF));
}

void ReadVolume(const std::vector<LONG>& volume, std::span<LONG> values) {
  if (volume.empty()) {
    std::fill(values.begin(), values.end(), 0);
  } else if (values.size() == 1) {
    values[0] = *std::max_element(volume.begin(), volume.end());
  } else {
    for (std::size_t ch = 0; ch < values.size(); ++ch) {
      // Channels beyond the stored ones repeat the last one, so a mono volume read as two channels
      // gives the same value twice.
      values[ch] = volume[std::min(ch, volume.size() - 1)];
    }
  }
}

std::vector<LONG> WrittenVolume(const std::vector<LONG>& now, std::span<const LONG> values) {
  if (values.size() == 1) return Scaled(now, values[0]);
  std::vector<LONG> volume;
  for (std::size_t ch = 0; ch < now.size(); ++ch) {
    // The result has as many channels as the volume has now, whatever number was written.
    volume.push_back(values[std::min(ch, values.size() - 1)]);
  }
  return volume;
}

MMRESULT CheckVolume(std::span<const LONG> values) {
  for (LONG value : values) {
    if (value < 0 || value > kVolumeMaximum) return MIXERR_INVALVALUE;
  }
  return MMSYSERR_NOERROR;
}

std::vector<LONG> Scaled(std::vector<LONG> volume, LONG loudest) {
  const std::int64_t now = volume.empty() ? 0 : *std::max_element(volume.begin(), volume.end());
  for (LONG& channel : volume) {
    // Adding half of `now` rounds to nearest: {100, 50} scaled to 75 gives {75, 38}. The product
    // needs 64 bits, as 65535 * 65535 overflows a LONG.
    channel =
        now == 0 ? loudest : static_cast<LONG>((std::int64_t{channel} * loudest + now / 2) / now);
  }
  return volume;
}

void ReadList(const std::vector<bool>& on, DWORD channels, std::span<LONG> values) {
  const std::size_t items = on.size();
  for (std::size_t ch = 0; ch < channels; ++ch) {
    for (std::size_t item = 0; item < items; ++item) values[ch * items + item] = on[item] ? 1 : 0;
  }
}

std::vector<bool> WrittenItems(std::span<const LONG> values, DWORD channels, DWORD items) {
  std::vector<bool> on(items, false);
  for (std::size_t ch = 0; ch < channels; ++ch) {
    for (std::size_t item = 0; item < items; ++item) {
      if (values[ch * items + item] != 0) on[item] = true;
    }
  }
  return on;
}

std::optional<DWORD> ChosenItem(const std::vector<bool>& written, std::optional<DWORD> selected) {
  for (DWORD item = 0; item < written.size(); ++item) {
    // With item 0 selected, a write of {on, off, on} chooses item 2, and {on, off, off} chooses
    // none. With nothing selected, the first item on is chosen.
    if (written[item] && item != selected) return item;
  }
  return std::nullopt;
}

}  // namespace platform
