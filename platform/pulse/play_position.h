// How much a playback stream has yet to play, for the lead
// (platform/playback_lead.h). The playback learns how far the server has
// read only from the answers it asks for, a few each header. A program that
// was stopped for a while (swapped out, suspended, stopped in a debugger)
// has missed those answers and then writes at once what the recording kept
// on delivering meanwhile: so the time since the last answer says how much
// is left.
#pragma once

#include <pulse/sample.h>
#include <pulse/timeval.h>

#include <chrono>
#include <cstdint>
#include <optional>

namespace platform::pulse {

// The stream's read position in bytes as the server last told it, and when.
struct ReadMark {
  std::int64_t read = 0;
  bool playing = false;
  std::chrono::steady_clock::time_point at;
};

// What the server has yet to read of the `written` bytes at `now`, judged
// from `mark`: nothing (nullopt) once the stream has run dry, or should
// have read all of it more than timeline::kDrySlack ago; a stream that
// stopped with no more than `ranDryWithin` unread has run dry
// (timeline::StreamTimes).
std::optional<pa_usec_t> LeftToPlay(const ReadMark& mark, std::uint64_t written,
                                    const pa_sample_spec& spec,
                                    std::chrono::microseconds ranDryWithin,
                                    std::chrono::steady_clock::time_point now);

}  // namespace platform::pulse
