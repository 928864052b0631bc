/*
 * Works out where a header starts and keeps the recording's figure this rests on. The hold is
 * updated under its mutex, and held() projects it to the present for PlanLead() to weigh against
 * the lead.
 */
#include "platform/playback_lead.h"

#include <algorithm>

#include "platform/wave_timeline.h"

namespace platform {

LeadPlan PlanLead(std::optional<std::chrono::microseconds> leftToPlay,
                  std::optional<std::chrono::microseconds> held,
                  const timeline::StreamTimes& times) {
  const std::chrono::microseconds lead = times.lead;
  LeadPlan plan;
  if (!leftToPlay) {
    plan.startsFresh = true;
    const std::chrono::microseconds kept = held.value_or(std::chrono::microseconds(0));
    // With a lead of 100 ms, 30 ms kept gives a 70 ms cushion and 140 ms kept a 40 ms skip.
    if (kept < lead) {
      plan.cushion = lead - kept;
    } else {
      plan.skip = kept - lead;
    }
    return plan;
  }
  if (!held) return plan;
  const std::chrono::microseconds ahead = *leftToPlay + *held;
  // Past the bound the skip goes all the way back to the lead: with 100 ms and a bound of 50, 140
  // ms ahead is left alone and 160 ms drops 60.
  if (ahead > lead + times.skipBeyond) plan.skip = ahead - lead;
  return plan;
}

void RecordingHold::read(std::chrono::microseconds held, bool filling, Clock::time_point readAt) {
  std::lock_guard lock(mutex_);
  running_ = true;
  filling_ = filling;
  held_ = held;
  readAt_ = readAt;
}

void RecordingHold::queued(std::chrono::microseconds held, bool filling) {
  std::lock_guard lock(mutex_);
  filling_ = filling;
  held_ = held;
}

void RecordingHold::keepUpTo(std::chrono::microseconds keep) {
  std::lock_guard lock(mutex_);
  keep_ = keep;
}

void RecordingHold::stopped() {
  std::lock_guard lock(mutex_);
  running_ = false;
}

std::optional<std::chrono::microseconds> RecordingHold::held(Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  if (!running_) return std::nullopt;
  if (filling_) return held_;
  // A time taken before the latest read would come out negative, so it adds nothing.
  const auto since = std::max(std::chrono::duration_cast<std::chrono::microseconds>(now - readAt_),
                              std::chrono::microseconds(0));
  return std::min<std::chrono::microseconds>(held_ + since, keep_);
}

}  // namespace platform
