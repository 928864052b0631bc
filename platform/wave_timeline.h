// The timeline every back end's wave devices keep to: every timing figure
// of the program's sound, each with its reason. The program ticks on a
// timer: at each tick it takes the recording headers that are done, queues
// new ones, and writes what it recorded to the playback. So between a
// recording header filling up and the next one being queued, sound keeps
// arriving with nowhere to go, and between a playback header's end and the
// next one being written, the device needs something to play. The figures
// below say how long each of those can last without losing sound or
// leaving a gap.
//
// Words:
// - lead: how long a loopback's playback holds before each header written
//   to it: what the device has yet to play, the recording's kept sound and
//   any cushion together.
// - cushion: silence written in front of a header to a device that has
//   nothing left to play, so that the lead is there from its start.
// - kept: sound a recording received while no header was queued, held for
//   the next header to start with.
// - hold: what a running recording keeps for its next header, as the
//   playback sees it (RecordingHold, platform/playback_lead.h).
// - backlog: recorded sound that reaches the program late, all at once
//   after the program was stopped.
// - dry: a playback device that has played all it was given.
// - skip: sound at a header's start left out, so that a program that was
//   late does not add its lateness to the delay for good.
// - granularity: the largest piece in which a device hands recorded sound
//   over or takes sound to play (a server's graph cycle, an ALSA period);
//   the lead, the keep, the skip bound and the remainder of a stream run
//   dry follow it (TimesFor).
#pragma once

#include <algorithm>
#include <chrono>

namespace platform::timeline {

using std::chrono::milliseconds;

// --- The program --------------------------------------------------------

// The program's timer: the window reads the meters and moves the
// loopback's headers at each tick.
inline constexpr milliseconds kTick{50};

// --- Devices ------------------------------------------------------------

// A device or sound server hands recorded sound over, and is asked to take
// sound, in pieces up to this long (an ALSA period, a server's fragment); a
// header can fill just after one arrived. Small pieces keep the delay
// short.
inline constexpr milliseconds kPiece{20};
// An ALSA device's buffer holds several pieces, so that a busy machine does
// not starve the device.
inline constexpr milliseconds kDeviceBuffer{200};
// A device that woke the stream's thread and then moved nothing (a resume
// that answers -EAGAIN while the device wakes up) is asked again this much
// later, not at once: often enough that it plays again within a piece of
// its waking, seldom enough that the wait costs nothing.
inline constexpr milliseconds kDeviceRetry{10};
// A stream's thread counts the sound it moves against the device's rate
// over windows this long, to hold back from a device that never makes it
// wait (platform/alsa/stream_pace.h): long against a piece, so that a
// window's counts are true, and short enough that a real device's clock,
// a little fast against the machine's, gains only a fraction of a piece in
// one.
inline constexpr std::chrono::seconds kPaceWindow{1};

// --- The lead -----------------------------------------------------------

// A stop of the whole program this long costs no sound: a loaded desktop
// stops programs that long, under memory reclaim or a CPU quota, and a busy
// window thread delays the ticks as much.
inline constexpr milliseconds kStopAbsorbed{40};
inline constexpr milliseconds kSpare{5};

// The lead. The next header comes a tick, a piece and a stop after the last
// one filled, at the latest. So a loopback's delay from microphone to
// speakers is one header and the lead, whatever the phase of the ticks, and
// a program that was late once comes back to it.
inline constexpr milliseconds kLead = kTick + kPiece + kStopAbsorbed + kSpare;

// The most sound a recording keeps while no header is queued, for the next
// header to start with: as long as the next header can take to come, so
// nothing is lost between headers; older sound is dropped, so a program
// that is later than that does not fall further behind.
inline constexpr milliseconds kKeep = kLead;

// A delay longer than the lead by more than this is skipped: more than a
// sound server's graph cycle of up to 2048 samples at 48 kHz (43 ms), so
// that reading a server's play position a cycle late never cuts sound from
// a loopback on time. A longer cycle lengthens it (StreamTimes).
inline constexpr milliseconds kSkipBeyond{50};

// --- Following the device -------------------------------------------------

// A device's granularity: the largest piece in which it hands recorded
// sound over or takes sound to play (an ALSA period, a sound server's graph
// cycle), as its back end measured or declared it. The recording's last
// piece reaches the program up to a piece after its sound was recorded, and
// a server that runs in cycles takes the sound a cycle ahead of playing it
// and plays a stream only while the stream holds that whole cycle: a header
// not there by then leaves a cycle of silence, and its end waits for the
// next header. So beside the tick and the stop a piece counts twice. Up to
// kPiece, kPiece counts for both: the daemon's fragments and ALSA's periods
// cost nothing more, and at PipeWire's 1024-sample cycles (21.3 ms) every
// loopback and stop of the tests held with 25 ms. A longer piece counts
// once, and what it has over kPiece a second time.
//
// Measured on a private PipeWire with 4096-sample cycles (85.3 ms), 440 Hz
// looped 15 s: with the lead of short pieces (120 ms), 11 splices and an
// 85.4 ms quiet stretch; with the lead and the keep following the cycle,
// none (docs/reliability.md, "Long graph cycles").
// Pieces of recorded sound that arrive within this of each other came in
// one delivery of the device (platform/piece_gauge.h): a server sends a
// cycle's fragments one right after the other, tens of microseconds apart,
// and its deliveries come no closer than a fragment (kPiece) apart, however
// short its cycle.
inline constexpr std::chrono::microseconds kOneDelivery{2000};

struct StreamTimes {
  std::chrono::microseconds lead;          // kLead for pieces up to kPiece
  std::chrono::microseconds keep;          // kKeep, as long as the lead
  std::chrono::microseconds skipBeyond;    // kSkipBeyond, or a cycle and kSpare
  std::chrono::microseconds ranDryWithin;  // kRanDryWithin, or a cycle and kSpare
  bool operator==(const StreamTimes&) const = default;
};

// The figures for a device whose pieces are up to `granularity` long.
constexpr StreamTimes TimesFor(std::chrono::microseconds granularity);

// --- Late sound ---------------------------------------------------------

// Sound later than this is not the next header being late: a tick, a tick
// late by as much, and a piece, with room to spare. Recorded sound that
// arrives later than that is a backlog; a playback whose play position has
// stood still that long, with all its headers in the device, is held back.
inline constexpr milliseconds kLate{150};
static_assert(kLate >= 2 * kTick + kPiece);
// How much late sound still belongs to the stream: of a backlog this much
// is kept, which carries the sound on across the stop; a playback held
// back with no more than this left is a server keeping the end of a
// stream that no longer fills its cycle, given silence to play it out.
inline constexpr milliseconds kLateKept{100};

// --- Dry ----------------------------------------------------------------

// A server's playback stream that has stopped with no more than this
// unread has run dry: pipewire-pulse stops a stream that holds less than
// the piece its graph asks for and leaves that remainder until more comes.
// One that has stopped with more is about to start (asked to, or still
// prebuffering: PipeWire says a stream just started is stopped until its
// next graph cycle). A cycle longer than this leaves a longer remainder:
// a cycle and kSpare there (TimesFor).
inline constexpr milliseconds kRanDryWithin{40};
// A stream should have played all it was given by more than this, judged
// from its last play position, before it counts as run dry without an
// answer that says so: a piece.
inline constexpr milliseconds kDrySlack = kPiece;

constexpr StreamTimes TimesFor(std::chrono::microseconds granularity) {
  const std::chrono::microseconds piece = std::max<std::chrono::microseconds>(kPiece, granularity);
  const std::chrono::microseconds lead = kTick + kStopAbsorbed + kSpare + 2 * piece - kPiece;
  return {lead, lead, std::max<std::chrono::microseconds>(kSkipBeyond, granularity + kSpare),
          std::max<std::chrono::microseconds>(kRanDryWithin, granularity + kSpare)};
}
static_assert(TimesFor(kPiece).lead == kLead && TimesFor(kPiece).keep == kKeep);

// --- A sound server's streams ---------------------------------------------

// The server asks a playback stream for more sound each time it has played
// this much. The stream never waits for those requests, since it writes
// each header whole, but each one wakes this program: by default (a quarter
// of the latency) one every few milliseconds.
inline constexpr milliseconds kRequestEvery{250};
// How far ahead of the speakers the sink mixes. The server gives the sink
// half of what is left of the stream's latency after two requests, so the
// latency asked for is twice this and two requests. Headers go to the
// server whole, so the stream cannot run dry within one however busy the
// machine is. The sink's latency adds to the delay and sets how often the
// server wakes to mix; at 10 ms it mixed every 5 ms, and a microphone on
// the sink's clock (a headset, or a bus of null sinks) handed over its
// sound as often, each piece a wake-up of this program.
inline constexpr milliseconds kSinkLatency{20};
inline constexpr milliseconds kAskedLatency = 2 * kSinkLatency + 2 * kRequestEvery;
// About how long sound takes from a write to the speakers when a stream
// starts: the sink's latency and a piece of the server's mixing.
inline constexpr milliseconds kStartLatency = kSinkLatency + kPiece;
// A playback's play position is looked at this often while headers are
// queued, to hand each back once it is played: on a server it is asked for
// when the first queued header should be over, judged from the last
// answer, and then again at this interval until it is (a few questions a
// header instead of one every few milliseconds), waiting no longer than
// kLongestWait between questions.
inline constexpr milliseconds kPositionEvery{10};
inline constexpr milliseconds kLongestWait{500};
// A running ALSA recording is read at least this often even if its device
// never wakes the wait, so that a device that stopped waking it is seen.
inline constexpr milliseconds kRecordingLookEvery{100};
// A beep's stream asks the server for this latency: short, so that the beep
// follows the key at once.
inline constexpr milliseconds kBeepLatency{50};
// How long after a tick the server's loop still leaves the reading to the
// next one: six ticks. A late tick does not make the loop read on its own,
// and one that never comes costs no more than this.
inline constexpr milliseconds kLoopHold = 6 * kTick;
// The longest a call of the program waits for the server's answers: a
// server that stops answering costs the window no more than this.
inline constexpr milliseconds kReplyBound{2000};
// How long after a failed attempt a lost server is looked for again.
inline constexpr milliseconds kReconnectPause{500};

// --- Meters -------------------------------------------------------------

// A meter reading covers one tick: what was heard or recorded since the
// last one.
inline constexpr milliseconds kMeterWindow = kTick;
// Written sound is measured for the meter in pieces of this length: finer
// than a tick, so that a reading's window is true to a fifth of it.
inline constexpr milliseconds kMeterStep{10};
// A server's recording that delivered nothing for this long has stopped
// delivering (its source suspended, say): the meter goes back to a stream
// of its own. Four ticks.
inline constexpr milliseconds kRecordingFresh = 4 * kTick;
// A server's level meter takes one peak a tick; one without a fresh peak
// for eight ticks reads 0, and one that failed is opened again no sooner
// than a second later.
inline constexpr milliseconds kPeakEvery = kTick;
inline constexpr milliseconds kPeakStale = 8 * kTick;
inline constexpr milliseconds kPeakRetry{1000};

}  // namespace platform::timeline
