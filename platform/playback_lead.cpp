#include "platform/playback_lead.h"

namespace platform {

LeadPlan PlanLead(std::optional<std::chrono::microseconds> leftToPlay,
                  std::optional<std::chrono::microseconds> held, std::chrono::microseconds lead) {
  LeadPlan plan;
  if (!leftToPlay) {
    plan.startsFresh = true;
    const std::chrono::microseconds kept = held.value_or(std::chrono::microseconds(0));
    if (kept < lead) {
      plan.cushion = lead - kept;
    } else {
      plan.skip = kept - lead;
    }
    return plan;
  }
  if (!held) return plan;
  const std::chrono::microseconds ahead = *leftToPlay + *held;
  if (ahead > lead + kBehindBound) plan.skip = ahead - lead;
  return plan;
}

}  // namespace platform
