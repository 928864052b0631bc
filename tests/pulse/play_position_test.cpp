// The estimate of what the server has yet to read of a playback stream,
// from its last answer and the time since.
#include "platform/pulse/play_position.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/wave_timeline.h"

namespace pulse_test {
namespace {

using platform::pulse::LeftToPlay;
using platform::pulse::ReadMark;
using std::chrono::milliseconds;

constexpr pa_sample_spec kSpec{PA_SAMPLE_S16LE, 48000, 1};  // 96 bytes a millisecond
constexpr pa_usec_t kMs = PA_USEC_PER_MSEC;

struct LeftCase {
  const char* what;
  bool playing;
  std::int64_t unreadMs;  // written less read, at the answer
  int sinceMs;            // from the answer to now
  std::optional<pa_usec_t> left;
};

TEST(LeftToPlayTest, JudgesWhatIsLeftFromTheLastAnswerAndTheTimeSince) {
  const LeftCase cases[] = {
      {"a header queued, 100 ms into it", true, 371, 100, 271 * kMs},
      {"just answered", true, 75, 0, 75 * kMs},
      {"a little past its end: the answer lags a cycle", true, 100, 115, 0},
      {"well past its end: the program missed the answers", true, 100, 700, std::nullopt},
      {"stopped with a remainder under a cycle", false, 10, 0, std::nullopt},
      {"stopped with a header unread: it is starting", false, 371, 30, 341 * kMs},
      {"read past the write position", true, -5, 0, 0},
      {"a clock that reads before the answer", true, 50, -3, 50 * kMs},
  };
  const auto at = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  for (const LeftCase& c : cases) {
    const ReadMark mark{1'000'000, c.playing, at};
    const std::uint64_t written = static_cast<std::uint64_t>(1'000'000 + c.unreadMs * 96);
    EXPECT_EQ(LeftToPlay(mark, written, kSpec, platform::timeline::kRanDryWithin,
                         at + milliseconds(c.sinceMs)),
              c.left)
        << c.what;
  }
}

}  // namespace
}  // namespace pulse_test
