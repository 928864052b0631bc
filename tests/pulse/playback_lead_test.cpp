// Where a header written to the playback starts: the estimate of what the
// server has yet to read since its last answer, and the plan that keeps a
// loopback's delay at one header and the lead, also after the program was
// stopped for a while.
#include "platform/pulse/playback_lead.h"

#include <gtest/gtest.h>

#include <optional>

namespace pulse_test {
namespace {

using platform::pulse::LeadPlan;
using platform::pulse::LeftToPlay;
using platform::pulse::PlanLead;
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
    EXPECT_EQ(LeftToPlay(mark, written, kSpec, at + milliseconds(c.sinceMs)), c.left) << c.what;
  }
}

struct PlanCase {
  const char* what;
  std::optional<pa_usec_t> left;
  pa_usec_t held;
  LeadPlan plan;
};

TEST(PlanLeadTest, KeepsTheDelayAtOneHeaderAndTheLead) {
  constexpr pa_usec_t kLead = 75 * kMs;
  const PlanCase cases[] = {
      {"an idle stream: silence makes up the lead", std::nullopt, 30 * kMs, {true, 45 * kMs, 0}},
      {"an idle stream after a late tick: the excess is left out",
       std::nullopt,
       90 * kMs,
       {true, 0, 15 * kMs}},
      {"on time: follows the header before", 45 * kMs, 30 * kMs, {}},
      {"on time, the answer a cycle late", 90 * kMs, 30 * kMs, {}},
      {"the stream nearly dry, still playing", 0, 10 * kMs, {}},
      {"behind after a stall: back to the lead", 300 * kMs, 20 * kMs, {false, 0, 245 * kMs}},
      {"behind by more than a header", 700 * kMs, 90 * kMs, {false, 0, 715 * kMs}},
  };
  for (const PlanCase& c : cases) {
    const LeadPlan plan = PlanLead(c.left, c.held, kLead);
    EXPECT_EQ(plan.startsFresh, c.plan.startsFresh) << c.what;
    EXPECT_EQ(plan.cushion, c.plan.cushion) << c.what;
    EXPECT_EQ(plan.skip, c.plan.skip) << c.what;
  }
}

}  // namespace
}  // namespace pulse_test
