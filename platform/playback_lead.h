// Where a header written to a playback device starts, so that a loopback's
// delay from microphone to speakers stays one header and the lead
// (wave_timeline.h): the sound the device has yet to play before the
// header, the recording's sound already held for the next header and any
// silence put in front make the lead together.
//
// A device with nothing left to play starts the header after a cushion of
// silence. A program that was stopped for a while (swapped out, suspended,
// stopped in a debugger) finds more sound recorded than the lead holds:
// sound that would make the delay longer than the lead by more than
// kBehindBound is left out, instead of adding to the delay for good.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

namespace platform {

// A delay longer than the lead by more than this is cut back: more than the
// longest graph cycle of a sound server (2048 samples at 48 kHz, 43 ms), so
// that reading a server's play position a cycle late never cuts sound from
// a loopback on time.
inline constexpr std::chrono::microseconds kBehindBound{50'000};

struct LeadPlan {
  bool startsFresh = false;              // silence first, then start the device
  std::chrono::microseconds cushion{0};  // the silence before the header
  std::chrono::microseconds skip{0};     // the sound at the header's start left out
  bool operator==(const LeadPlan&) const = default;
};

// The plan for a header written when `leftToPlay` is still to be played
// before it (nullopt: the device has nothing left to play) and a running
// recording holds `held` for its next header. With no recording running
// (`held` nullopt) nothing is left out: only a recording's backlog makes a
// delay to cut back, and a program that writes several headers at once
// wants them all played.
LeadPlan PlanLead(std::optional<std::chrono::microseconds> leftToPlay,
                  std::optional<std::chrono::microseconds> held, std::chrono::microseconds lead);

// What a back end's running recording holds for its next header, set on the
// recording's thread and read by the playback's when a header is written.
class RecordingHold {
 public:
  void running(std::chrono::microseconds held) { held_.store(held.count()); }
  void stopped() { held_.store(-1); }
  // Nothing while no recording runs.
  std::optional<std::chrono::microseconds> held() const {
    const std::int64_t held = held_.load();
    return held < 0 ? std::nullopt : std::optional(std::chrono::microseconds(held));
  }

 private:
  std::atomic<std::int64_t> held_{-1};
};

}  // namespace platform
