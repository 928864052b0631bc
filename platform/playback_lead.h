// Where a header written to a playback device starts, so that a loopback's
// delay from microphone to speakers stays one header and the lead
// (wave_timeline.h): the sound the device has yet to play before the
// header, the recording's sound already held for the next header and any
// silence put in front make the lead together.
//
// A device with nothing left to play starts the header after a cushion of
// silence. A program that was stopped for a while (swapped out, suspended,
// stopped in a debugger) finds more sound recorded than the lead holds:
// sound that would make the delay longer than the lead by more than the
// skip bound is left out, instead of adding to the delay for good. The lead
// and the bound are the device's (timeline::TimesFor its granularity).
#pragma once

#include <chrono>
#include <mutex>
#include <optional>

#include "platform/wave_timeline.h"

namespace platform {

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
                  std::optional<std::chrono::microseconds> held,
                  const timeline::StreamTimes& times);

// What a back end's running recording holds for its next header, set on the
// recording's thread each time it reads its device and read by the
// playback's when a header is written. Sound is measured by when it
// arrived: while no header is queued, what the device recorded since the
// last read is held too, though not yet read. So a header written right
// after the program was stopped, before the recording's thread has read
// the stop's sound, is not given a cushion for sound already there.
class RecordingHold {
 public:
  using Clock = std::chrono::steady_clock;
  // The recording runs and holds `held` after reading its device at
  // `readAt`; `filling` while a header is queued, which what arrives goes
  // into instead.
  void read(std::chrono::microseconds held, bool filling, Clock::time_point readAt = Clock::now());
  // A header was queued: it took what was held, or some of it.
  void queued(std::chrono::microseconds held, bool filling);
  void stopped();
  // The most the recording keeps for its next header (timeline::kKeep
  // until its device's granularity is known).
  void keepUpTo(std::chrono::microseconds keep);
  // Nothing while no recording runs. What arrived since the last read
  // counts up to what the recording keeps in all: a device that stopped
  // delivering does not make a playback leave its sound out.
  std::optional<std::chrono::microseconds> held(Clock::time_point now = Clock::now()) const;

 private:
  mutable std::mutex mutex_;
  bool running_ = false;
  bool filling_ = false;
  std::chrono::microseconds held_{0};
  std::chrono::microseconds keep_{timeline::kKeep};
  Clock::time_point readAt_;
};

}  // namespace platform
