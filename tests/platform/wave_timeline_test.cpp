// The timeline the back ends share: where a playback header starts, the
// playback headers until played, and the recording headers with the sound
// kept between them.
#include "platform/wave_timeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <optional>
#include <vector>

#include "platform/playback_headers.h"
#include "platform/playback_lead.h"
#include "platform/recording_headers.h"

namespace {

using platform::LeadPlan;
using platform::PlanLead;
using platform::PlaybackHeaders;
using platform::RecordingHeaders;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// One row of the table. `left` is what the device still has to play, nullopt when it is idle. In
// `plan` the flag is true for an idle device, the first duration is silence put before the header
// and the second is sound left out.
struct PlanCase {
  const char* what;
  std::optional<microseconds> left;
  std::optional<microseconds> held;  // nullopt: no recording runs
  LeadPlan plan;
};

TEST(PlanLeadTest, KeepsTheDelayAtOneHeaderAndTheLead) {
  constexpr microseconds kLead = milliseconds(75);
  const PlanCase cases[] = {
      {"an idle device: silence makes up the lead",
       std::nullopt,
       milliseconds(30),
       {true, milliseconds(45), {}}},
      {"an idle device after a late tick: the excess is left out",
       std::nullopt,
       milliseconds(90),
       {true, {}, milliseconds(15)}},
      {"on time: follows the header before", milliseconds(45), milliseconds(30), {}},
      {"on time, the play position a cycle late", milliseconds(90), milliseconds(30), {}},
      {"nearly dry, still playing", microseconds(0), milliseconds(10), {}},
      {"behind after a stall: back to the lead",
       milliseconds(300),
       milliseconds(20),
       {false, {}, milliseconds(245)}},
      {"behind by more than a header",
       milliseconds(700),
       milliseconds(90),
       {false, {}, milliseconds(715)}},
  };
  const platform::timeline::StreamTimes times{kLead, kLead, platform::timeline::kSkipBeyond,
                                              platform::timeline::kRanDryWithin};
  for (const PlanCase& c : cases) EXPECT_EQ(PlanLead(c.left, c.held, times), c.plan) << c.what;
}

// The lead and its rules for a device's granularity: at pieces up to 20 ms
// (ALSA's periods, the PulseAudio daemon's fragments) the figures of short
// pieces; a longer piece costs twice in the lead, since the recording hands
// it over that late and a server in cycles takes it that far ahead.
TEST(TimesForTest, FollowsTheDevicesPieces) {
  struct Case {
    const char* what;
    microseconds granularity;
    microseconds lead, skipBeyond, ranDryWithin;
  };
  const Case cases[] = {
      {"no piece known", microseconds(0), milliseconds(115), milliseconds(50), milliseconds(40)},
      {"an ALSA period of 10 ms", milliseconds(10), milliseconds(115), milliseconds(50),
       milliseconds(40)},
      {"the daemon's 20 ms fragments", milliseconds(20), milliseconds(115), milliseconds(50),
       milliseconds(40)},
      {"a 1024-sample cycle at 48 kHz", microseconds(21'333), microseconds(117'666),
       milliseconds(50), milliseconds(40)},
      {"a 2048-sample cycle", microseconds(42'667), microseconds(160'334), milliseconds(50),
       microseconds(47'667)},
      {"a 4096-sample cycle, longer than a tick", microseconds(85'333), microseconds(245'666),
       microseconds(90'333), microseconds(90'333)},
      {"an 8192-sample cycle", microseconds(170'667), microseconds(416'334), microseconds(175'667),
       microseconds(175'667)},
  };
  for (const Case& c : cases) {
    const platform::timeline::StreamTimes times = platform::timeline::TimesFor(c.granularity);
    EXPECT_EQ(times.lead, c.lead) << c.what;
    EXPECT_EQ(times.keep, c.lead) << c.what << ": the recording keeps as long as the lead";
    EXPECT_EQ(times.skipBeyond, c.skipBeyond) << c.what;
    EXPECT_EQ(times.ranDryWithin, c.ranDryWithin) << c.what;
  }
}

// What the recording holds for its next header, as the playback sees it
// some time after the recording's thread last read its device.
TEST(RecordingHoldTest, CountsWhatArrivedSinceTheLastRead) {
  using platform::RecordingHold;
  const RecordingHold::Clock::time_point read{std::chrono::seconds(100)};
  {
    RecordingHold hold;
    EXPECT_EQ(hold.held(read), std::nullopt) << "no recording runs";
  }
  struct Case {
    const char* what;
    microseconds held;
    bool filling;
    milliseconds later;
    microseconds seen;
  };
  const Case cases[] = {
      {"just read", milliseconds(30), false, milliseconds(0), milliseconds(30)},
      {"a stop after the read: its sound is there, unread", milliseconds(30), false,
       milliseconds(100), platform::timeline::kKeep},
      {"a period after the read", milliseconds(30), false, milliseconds(20), milliseconds(50)},
      {"a header queued takes what arrives", microseconds(0), true, milliseconds(40),
       microseconds(0)},
      {"a clock read before the read", milliseconds(30), false, milliseconds(-5), milliseconds(30)},
  };
  for (const Case& c : cases) {
    RecordingHold hold;
    hold.read(c.held, c.filling, read);
    EXPECT_EQ(hold.held(read + c.later), c.seen) << c.what;
  }

  RecordingHold hold;
  hold.read(milliseconds(30), false, read);
  hold.queued(microseconds(0), true);
  EXPECT_EQ(hold.held(read + milliseconds(20)), microseconds(0)) << "queued: it fills the header";
  hold.queued(milliseconds(10), false);
  EXPECT_EQ(hold.held(read + milliseconds(20)), milliseconds(30))
      << "a header filled at once by what was kept: the device's sound since the read is held";
  hold.stopped();
  EXPECT_EQ(hold.held(read), std::nullopt);

  RecordingHold longer;
  longer.keepUpTo(milliseconds(250));
  longer.read(milliseconds(30), false, read);
  EXPECT_EQ(longer.held(read + milliseconds(150)), milliseconds(180))
      << "a device in long pieces keeps longer";
  EXPECT_EQ(longer.held(read + milliseconds(400)), milliseconds(250));
}

// Stereo 16-bit sound at 1000 frames a second: 4 bytes a frame, 4 a millisecond.
constexpr std::size_t kFrame = 4;
constexpr std::size_t kPerSecond = 4000;
// kKeep counts milliseconds, and at this format each is one frame of 4 bytes. Another format here
// would need another factor.
constexpr std::size_t kKeepBytes = platform::timeline::kKeep.count() * 4;

// A wave header together with the memory it points to. `lpData` refers to this object's own
// vector, so `data` must keep its size, and a copy would still point into the original. The flag
// marks the header as queued from the start, which lets the tests see it cleared on completion.
struct Header {
  explicit Header(std::size_t bytes) : data(bytes) {
    header.lpData = data.data();
    header.dwBufferLength = static_cast<DWORD>(bytes);
    header.dwFlags.set(WHDR_INQUEUE);
  }
  bool done() const { return header.dwFlags & WHDR_DONE; }
  std::vector<char> data;
  WAVEHDR header{};
};

// Bytes counting up from `from`, so that each byte says where it came from.
std::vector<char> Sound(std::size_t bytes, int from) {
  // A char holds 256 values, so the pattern repeats every 256 bytes. A shift by a multiple of that
  // would go unnoticed in a comparison.
  std::vector<char> sound(bytes);
  std::iota(sound.begin(), sound.end(), static_cast<char>(from));
  return sound;
}

TEST(RecordingHeadersTest, FillsHeadersInOrderAndKeepsTheLatestForTheNext) {
  RecordingHeaders headers(kFrame, kPerSecond);
  Header first(40), second(40);
  headers.add(&first.header);
  headers.add(&second.header);
  const std::vector<char> sound = Sound(100, 0);
  // The 60 bytes fill the first header with 40 and leave 20 in the second, whose room is then 20.
  // One piece of sound may therefore complete a header and start the next.
  headers.take(sound.data(), 60);
  EXPECT_TRUE(first.done());
  EXPECT_FALSE(first.header.dwFlags & WHDR_INQUEUE);
  EXPECT_EQ(first.header.dwBytesRecorded, 40u);
  EXPECT_FALSE(second.done());
  EXPECT_EQ(headers.room(), 20u);
  EXPECT_EQ(headers.held(), microseconds(0)) << "nothing is held while a header is queued";

  headers.take(sound.data() + 60, 40);  // 20 bytes more than the second holds
  EXPECT_TRUE(second.done());
  EXPECT_EQ(std::vector<char>(second.data),
            std::vector<char>(sound.begin() + 40, sound.begin() + 80));
  // The 20 bytes left over at 4000 bytes a second are 5 ms.
  EXPECT_EQ(headers.held(), milliseconds(5));

  Header third(40);
  headers.add(&third.header);  // starts with the 20 bytes kept
  EXPECT_EQ(headers.room(), 20u);
  EXPECT_EQ(headers.held(), microseconds(0));
  // Values from 100 on differ from the kept bytes 80 to 99, so kept and new sound can be told
  // apart in the third header.
  const std::vector<char> more = Sound(20, 100);
  headers.take(more.data(), more.size());
  ASSERT_TRUE(third.done());
  EXPECT_EQ(std::vector<char>(third.data.begin(), third.data.begin() + 20),
            std::vector<char>(sound.begin() + 80, sound.end()));
}

TEST(RecordingHeadersTest, KeepsNoMoreThanTheLatestKeepInWholeFrames) {
  RecordingHeaders headers(kFrame, kPerSecond);
  // In pieces of three frames, which do not add up to the keep: what is
  // dropped is whole frames all the same.
  std::vector<char> all;
  for (int piece = 0; all.size() < 3 * kKeepBytes; ++piece) {
    const std::vector<char> sound = Sound(12, piece * 12);
    all.insert(all.end(), sound.begin(), sound.end());
    headers.take(sound.data(), sound.size());
    ASSERT_LE(headers.held(), platform::timeline::kKeep);
  }
  EXPECT_GE(headers.held(), platform::timeline::kKeep - milliseconds(1));
  Header next(kKeepBytes + 8);
  headers.add(&next.header);
  const std::size_t kept = next.data.size() - headers.room();
  ASSERT_GT(kept, kKeepBytes - kFrame);
  ASSERT_LE(kept, kKeepBytes);
  EXPECT_EQ((all.size() - kept) % kFrame, 0u) << "only whole frames are dropped";
  EXPECT_EQ(std::vector<char>(next.data.begin(), next.data.begin() + static_cast<long>(kept)),
            std::vector<char>(all.end() - static_cast<long>(kept), all.end()))
      << "the latest sound, unbroken";

  // One piece longer than the keep at once.
  RecordingHeaders once(kFrame, kPerSecond);
  const std::vector<char> big = Sound(kKeepBytes * 2 + 4, 0);
  once.take(big.data(), big.size());
  EXPECT_EQ(once.held(), platform::timeline::kKeep);

  // A device in long pieces: the keep it asks for.
  RecordingHeaders longer(kFrame, kPerSecond);
  longer.keepUpTo(milliseconds(250));
  const std::vector<char> bigger = Sound(4 * 300, 0);
  longer.take(bigger.data(), bigger.size());
  EXPECT_EQ(longer.held(), milliseconds(250));
}

TEST(RecordingHeadersTest, AStopHandsBackAStartedHeaderAndAResetEveryOne) {
  RecordingHeaders headers(kFrame, kPerSecond);
  Header first(40), second(40);
  headers.add(&first.header);
  headers.add(&second.header);
  // Nothing has been recorded yet, so there is no started header to hand back and both stay
  // queued.
  headers.handBackStarted();
  EXPECT_FALSE(first.done()) << "an empty header stays queued";

  const std::vector<char> sound = Sound(12, 0);
  headers.take(sound.data(), sound.size());
  headers.handBackStarted();
  ASSERT_TRUE(first.done());
  EXPECT_EQ(first.header.dwBytesRecorded, 12u);
  EXPECT_FALSE(second.done());

  headers.handBackAll();
  ASSERT_TRUE(second.done());
  EXPECT_EQ(second.header.dwBytesRecorded, 0u);
  EXPECT_TRUE(headers.empty());

  // With no header queued the 12 bytes are kept as 3 ms of sound, which gives dropKept something
  // to discard.
  headers.take(sound.data(), sound.size());
  headers.dropKept();
  EXPECT_EQ(headers.held(), microseconds(0)) << "a new start keeps nothing from before";
}

// A header is done once the device played its last byte, in order; one
// written behind a header not yet all in the device follows it; a device
// that ran dry played all it was handed.
TEST(PlaybackHeadersTest, HeadersAreDoneInOrderOnceTheDevicePlayedTheirLastByte) {
  PlaybackHeaders headers;
  Header first(40), second(40), third(40);
  EXPECT_FALSE(headers.waiting());
  EXPECT_FALSE(headers.playing());
  const LeadPlan plan{true, milliseconds(100), microseconds(0)};
  headers.add(&first.header, plan);
  headers.add(&second.header, {});
  EXPECT_TRUE(headers.waiting()) << "a header written now follows the second";
  EXPECT_EQ(headers.front().plan, plan);

  // The second argument is the device position at which the header's last byte ends: 100 of
  // silence plus its 40 bytes. The header is done when the played position reaches 140, not at
  // 139.
  PlaybackHeaders::HandedOver(headers.entries()[0], 140);  // after 100 of silence
  EXPECT_TRUE(headers.playing());
  headers.entries()[1].handed = 10;  // the device took a part of it
  EXPECT_TRUE(headers.waiting());
  headers.markPlayed(139);
  EXPECT_FALSE(first.done()) << "its last byte is still to play";
  headers.markPlayed(140);
  ASSERT_TRUE(first.done());
  EXPECT_FALSE(first.header.dwFlags & WHDR_INQUEUE);

  // Played headers leave the list, so the second one is now entry 0 and the third becomes entry 1.
  // With ends at 170 and 210, a position of 200 completes only the second.
  PlaybackHeaders::HandedOver(headers.entries()[0], 170);
  headers.add(&third.header, {});
  PlaybackHeaders::HandedOver(headers.entries()[1], 210);
  EXPECT_FALSE(headers.waiting());
  headers.markPlayed(200);
  EXPECT_TRUE(second.done());
  EXPECT_FALSE(third.done());
  headers.markAllHandedOverPlayed();
  EXPECT_TRUE(third.done()) << "a device that ran dry played it all";
  EXPECT_TRUE(headers.empty());
}

// Running dry and resetting differ in the header the device never received. The first leaves it
// queued, because it still has to be played, while completeAll marks it done as well.
TEST(PlaybackHeadersTest, AResetHandsBackEveryHeaderPlayedOrNot) {
  PlaybackHeaders headers;
  Header first(40), second(40);
  headers.add(&first.header, {});
  headers.add(&second.header, {});
  PlaybackHeaders::HandedOver(headers.entries()[0], 40);
  headers.markAllHandedOverPlayed();
  EXPECT_TRUE(first.done());
  EXPECT_FALSE(second.done()) << "not in the device: not played";
  headers.completeAll();
  EXPECT_TRUE(second.done());
  EXPECT_TRUE(headers.empty());
}

}  // namespace
