// The timeline every back end's wave devices keep to, and the reason for
// each of its figures. The program ticks on a timer: at each tick it takes
// the recording headers that are done, queues new ones, and writes what it
// recorded to the playback. So between a recording header filling up and
// the next one being queued, sound keeps arriving with nowhere to go, and
// between a playback header's end and the next one being written, the
// device needs something to play. The figures below say how long each of
// those can last without losing sound or leaving a gap.
#pragma once

#include <chrono>

namespace platform::timeline {

// The program's timer.
inline constexpr std::chrono::milliseconds kTick{50};
// A device or sound server hands recorded sound over in pieces up to this
// long; a header can fill just after one arrived.
inline constexpr std::chrono::milliseconds kPiece{20};
// A stop of the whole program this long costs no sound: a loaded desktop
// stops programs that long, under memory reclaim or a CPU quota, and a busy
// window thread delays the ticks as much.
inline constexpr std::chrono::milliseconds kStopAbsorbed{40};
inline constexpr std::chrono::milliseconds kSpare{5};

// The lead: how long a loopback's playback holds before each header, made
// of silence in front of the first one and of the sound the recording
// keeps for its next header. The next header comes a tick, a piece and a
// stop after the last one filled, at the latest. So a loopback's delay
// from microphone to speakers is one header and the lead, whatever the
// phase of the ticks, and a program that was late once comes back to it.
inline constexpr std::chrono::milliseconds kLead = kTick + kPiece + kStopAbsorbed + kSpare;

// The most sound a recording keeps while no header is queued, for the next
// header to start with: as long as the next header can take to come, so
// nothing is lost between headers; older sound is dropped, so a program
// that is later than that does not fall further behind.
inline constexpr std::chrono::milliseconds kKeep = kLead;

// A device that woke the stream's thread and then moved nothing (a resume
// that answers -EAGAIN while the device wakes up) is asked again this much
// later, not at once: often enough that it plays again within a piece of
// its waking, seldom enough that the wait costs nothing.
inline constexpr std::chrono::milliseconds kDeviceRetry{10};
// A stream's thread counts the sound it moves against the device's rate
// over windows this long, to hold back from a device that never makes it
// wait (platform/alsa/stream_pace.h): long against a period, so that a
// window's counts are true, and short enough that a real device's clock,
// a little fast against the machine's, gains only a fraction of a period
// in one.
inline constexpr std::chrono::seconds kPaceWindow{1};

}  // namespace platform::timeline
