/*
 * Turns the bytes unread at the server's last answer into time and takes off the time passed since
 * then.
 */
#include "platform/pulse/play_position.h"

#include <algorithm>

#include "platform/wave_timeline.h"

namespace platform::pulse {

std::optional<pa_usec_t> LeftToPlay(const ReadMark& mark, std::uint64_t written,
                                    const pa_sample_spec& spec,
                                    std::chrono::microseconds ranDryWithin,
                                    std::chrono::steady_clock::time_point now) {
  // Negative when the server has read past what this side counts as written.
  const std::int64_t unreadUsec = (static_cast<std::int64_t>(written) - mark.read) * 1'000'000 /
                                  static_cast<std::int64_t>(pa_bytes_per_second(&spec));
  if (!mark.playing && unreadUsec <= ranDryWithin.count()) {
    return std::nullopt;
  }
  const std::int64_t since =
      std::chrono::duration_cast<std::chrono::microseconds>(now - mark.at).count();
  // At 192000 bytes a second, 19200 unread bytes are 100 ms; 30 ms after the mark, 70 ms are left.
  // A mark later than `now` takes nothing off.
  const std::int64_t left = unreadUsec - std::max<std::int64_t>(since, 0);
  // An overrun within the slack counts as 0 left, not as dry.
  if (left < -std::chrono::microseconds(timeline::kDrySlack).count()) return std::nullopt;
  return static_cast<pa_usec_t>(std::max<std::int64_t>(left, 0));
}

}  // namespace platform::pulse
