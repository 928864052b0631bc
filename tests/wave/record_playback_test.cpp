// Half-duplex record and playback: the commands' captions, enabled states,
// flags and devices row by row, their failures, and the tick ending each
// when its buffer is done.
#include "wave/record_playback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPushButton>

#include "app/Module1.h"
#include "app/startup.h"
#include "app/tick.h"
#include "platform/virtual/wave_engine.h"
#include "platform/wave_timeline.h"
#include "tests/wave/wave_test.h"

namespace wavetest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// At 22050 one-byte samples a second, 65536 bytes last 65536 / 22050 = 2.972 seconds; the times in
// the tests below are chosen around that length.
constexpr std::size_t kBlock = 65536;

// One row of the commands' state table.
struct Row {
  const char* record;
  bool recordEnabled;
  const char* playback;
  bool playbackEnabled;
  bool recording;
  bool playing;
  bool inputOpen;
  bool outputOpen;
};

// Playback is disabled at first because there is nothing to play until a recording has ended.
constexpr Row kHalfDuplexStart{"&Record", true, "&Playback", false, false, false, false, false};
constexpr Row kRecording{"&Stop", true, "&Playback", false, true, false, true, false};
// Differs from the starting row only in that Playback is now enabled. A finished or stopped
// playback comes back to this same row.
constexpr Row kIdleAfterRecording{"&Record", true, "&Playback", true, false, false, false, false};
// Only one direction is in use at a time: Record is disabled and the input closed while the output
// plays.
constexpr Row kPlaying{"&Record", false, "&Stop", true, false, true, false, true};

class RecordPlaybackTest : public WaveTest {
 protected:
  // Enters half-duplex mode directly, without going through a failed start of the loopback test.
  // The card is left to each test, which calls useCard before its first command.
  void SetUp() override {
    Module1.IsHalfDuplex = True;
    ShowHalfDuplexControls();
  }

  // Compares captions, enabled states, flags and open devices together, so a command that changes
  // one of them without the others is caught.
  void ExpectRow(const Row& row) {
    EXPECT_EQ(window.cmdRecord->text(), row.record);
    EXPECT_EQ(window.cmdRecord->isEnabled(), row.recordEnabled);
    EXPECT_EQ(window.cmdPlayback->text(), row.playback);
    EXPECT_EQ(window.cmdPlayback->isEnabled(), row.playbackEnabled);
    EXPECT_EQ(static_cast<bool>(Module1.IsRecording), row.recording);
    EXPECT_EQ(static_cast<bool>(Module1.IsPlaying), row.playing);
    EXPECT_EQ(InputOpen(), row.inputOpen);
    EXPECT_EQ(OutputOpen(), row.outputOpen);
  }
};

// Record until the block is full, then play it: the tick ends each, with a
// beep for the recording only, and the sample is played in full.
TEST_F(RecordPlaybackTest, ARecordingEndsWithABeepWhenFullAndPlaysBackInFull) {
  useCard(WaveCard());
  ExpectRow(kHalfDuplexStart);

  cmdRecord_Click();
  ExpectRow(kRecording);
  // Recording and playback share one block, so the sound is played from where it was captured,
  // without a copy.
  EXPECT_EQ(Module1.WaveInHeaders[0].lpData, Module1.WaveOutHeaders[0].lpData);
  EXPECT_EQ(Module1.WaveInHeaders[0].dwBufferLength, kBlock);
  EXPECT_EQ(Module1.WaveOutHeaders[0].dwBufferLength, kBlock);

  advanceTo(milliseconds(2950));  // the block holds 2972 ms
  Timer1_Timer();
  ExpectRow(kRecording);
  EXPECT_EQ(messages.beeps(), 0);

  advanceTo(milliseconds(2990));
  // The buffer was full at about 2972 ms, but the row changes only when a tick sees it done.
  Timer1_Timer();
  ExpectRow(kIdleAfterRecording);
  EXPECT_EQ(messages.beeps(), 1);
  EXPECT_EQ(BufferBytes(Module1.WaveInHeaders[0]), ToneSamples(0, kBlock));

  cmdPlayback_Click();
  ExpectRow(kPlaying);
  // Sound starts one lead after the write at 2990 ms. The two checks lie 2950 and 3000 ms after
  // that start, on either side of the block's 2972 ms.
  const milliseconds cushion = platform::timeline::kLead;
  advanceTo(milliseconds(2990) + cushion + milliseconds(2950));
  Timer1_Timer();
  ExpectRow(kPlaying);

  advanceTo(milliseconds(2990) + cushion + milliseconds(3000));
  Timer1_Timer();
  ExpectRow(kIdleAfterRecording);
  EXPECT_EQ(messages.beeps(), 1);
  EXPECT_EQ(Played(), ToneSamples(0, kBlock));
  EXPECT_THAT(messages.texts(), IsEmpty());
}

// Stopped early, the block holds what was recorded followed by the zero
// bytes of the allocation; the whole block is played, and can be again.
TEST_F(RecordPlaybackTest, AnEarlyStopPlaysTheRestOfTheBlockAndPlaybackRepeats) {
  useCard(WaveCard());
  cmdRecord_Click();
  advanceTo(milliseconds(990));
  cmdRecord_Click();
  ExpectRow(kIdleAfterRecording);
  EXPECT_EQ(messages.beeps(), 0);

  // In 990 ms about 21,830 samples arrive, so roughly two thirds of the block keep their zero
  // bytes. In unsigned 8-bit sound a zero is the lowest level, not silence, which makes the rest
  // of the block distinct from a quiet signal.
  const std::size_t recorded = static_cast<std::size_t>(SamplesBy(milliseconds(990)));
  const std::string sample = ToneSamples(0, recorded) + std::string(kBlock - recorded, '\0');
  cmdPlayback_Click();
  // The block ends at 990 + 2972 = 3962 ms plus the lead, which leaves 138 ms for the lead. The
  // repeat ends at 4100 + 2972 = 7072 ms plus the lead, leaving 128 ms.
  advanceTo(milliseconds(4100));
  Timer1_Timer();
  ExpectRow(kIdleAfterRecording);
  cmdPlayback_Click();
  advanceTo(milliseconds(7200));
  Timer1_Timer();
  ExpectRow(kIdleAfterRecording);

  // The idle time between the two playbacks adds nothing to what Played() returns, so the samples
  // follow each other directly.
  EXPECT_EQ(Played(), sample + sample);
  EXPECT_EQ(messages.beeps(), 0);
  EXPECT_THAT(messages.texts(), IsEmpty());
}

TEST_F(RecordPlaybackTest, AStoppedPlaybackEndsAtOnceAndASecondRecordingTakesAFreshBlock) {
  useCard(WaveCard());
  cmdRecord_Click();
  advanceTo(milliseconds(3000));
  Timer1_Timer();
  // Remembered to show below that the second recording frees this block and takes another.
  const HGLOBAL first = Module1.BufferHandles[0];

  cmdPlayback_Click();
  advanceTo(milliseconds(3500));
  // The caption reads "&Stop" by now, so this same command ends the playback about half a second
  // in, without waiting for a tick.
  cmdPlayback_Click();
  ExpectRow(kIdleAfterRecording);

  cmdRecord_Click();
  ExpectRow(kRecording);
  EXPECT_NE(Module1.BufferHandles[0], first);
  EXPECT_EQ(GlobalLock(first), nullptr);  // the old sound is gone
  // No time has passed since the click, so nothing has been captured yet and the block must still
  // be all zeros, with no remains of the first sound.
  EXPECT_EQ(BufferBytes(Module1.WaveInHeaders[0]), std::string(kBlock, '\0'));
  EXPECT_THAT(messages.texts(), IsEmpty());
}

// Only the exact captions start; any other caption stops.
TEST_F(RecordPlaybackTest, OnlyTheExactCaptionStarts) {
  useCard(WaveCard());
  // The comparison is case-sensitive, so this click takes the stop branch, which also puts the
  // proper caption back. Below, the missing "&" has the same effect on Playback.
  window.cmdRecord->setText("&record");
  cmdRecord_Click();
  EXPECT_FALSE(InputOpen());
  EXPECT_EQ(window.cmdRecord->text(), "&Record");
  window.cmdPlayback->setText("Playback");
  cmdPlayback_Click();
  EXPECT_FALSE(OutputOpen());
  EXPECT_EQ(window.cmdPlayback->text(), "&Playback");
}

// A first recording whose open failed, then "&Stop", then Playback: no
// recording has set the block up and the playback header is still empty.
TEST_F(RecordPlaybackTest, APlaybackBeforeAnyRecordingShowsThePrepareFailureAndPlaysNothing) {
  useCard(WaveCard(Json::array({{{"call", "waveInOpen"}, {"result", MMSYSERR_NODRIVER}}})));
  cmdRecord_Click();
  // The failed command left "&Stop" as the caption, so this second click stops. That enables
  // Playback although no sound was ever recorded.
  cmdRecord_Click();
  ExpectRow(kIdleAfterRecording);
  messages.clear();

  cmdPlayback_Click();

  EXPECT_THAT(messages.texts(),
              ElementsAre("waveOutPrepareHeader\r\r" + ErrorTextOf(MMSYSERR_INVALPARAM)));
  // The output was opened before the preparation failed and stays open, while IsPlaying was never
  // set. The tick below therefore has no playback to end, and it takes the click on "&Stop" to
  // close the device.
  ExpectRow({"&Record", false, "&Stop", true, false, false, false, true});
  advanceTo(milliseconds(3000));
  Timer1_Timer();
  cmdPlayback_Click();
  ExpectRow(kIdleAfterRecording);
  EXPECT_THAT(Played(), IsEmpty());
}

// One failing call and what the user sees of it: the boxes, and the row the window is left in
// until the next click.
struct CommandFailure {
  const char* name;
  const char* call;
  MMRESULT code;
  bool playback;  // the failing command
  std::vector<std::string> (*boxes)(const std::string& code, const std::string& text);
  Row failed;
};

// A failed open shows two boxes: first the one of the open itself, with the code, then one from
// the command that names OpenWaveInDevice and gives the text alone.
std::vector<std::string> RecordOpenBoxes(const std::string& code, const std::string& text) {
  return {"waveInOpen\r\r" + code + "\r\r" + text, "OpenWaveInDevice\r\r" + text};
}
std::vector<std::string> PlaybackOpenBoxes(const std::string& code, const std::string& text) {
  return {"waveOutOpen\r\r" + code + "\r\r" + text, "OpenWaveOutDevice\r\r" + text};
}
// Each instance is a plain function that fits the boxes pointer in CommandFailure, with the call's
// name fixed at compile time.
template <const char* operation>
std::vector<std::string> StepBox(const std::string&, const std::string& text) {
  return {std::string(operation) + "\r\r" + text};
}
// Named arrays are needed because a string literal cannot be a template argument; these have
// static storage and can.
constexpr char kInPrepare[] = "waveInPrepareHeader";
constexpr char kAddBuffer[] = "waveInAddBuffer";
constexpr char kOutPrepare[] = "waveOutPrepareHeader";
constexpr char kWrite[] = "waveOutWrite";

class RecordPlaybackFailureTest : public RecordPlaybackTest,
                                  public ::testing::WithParamInterface<CommandFailure> {};

// After any failure the command just ends, its caption reading "&Stop"; one
// click on "&Stop" brings the window back to idle after a recording.
TEST_P(RecordPlaybackFailureTest, ShowsItsBoxesLeavesItsRowAndStopsOnTheNextClick) {
  const CommandFailure& failure = GetParam();
  useCard(WaveCard(Json::array({{{"call", failure.call}, {"result", failure.code}}})));
  // Playback needs a block set up by a recording, or it would fail at the preparation for lack of
  // data. The fault concerns an output call here, so the recording before it works.
  if (failure.playback) {
    cmdRecord_Click();
    advanceTo(milliseconds(500));
    cmdRecord_Click();
  }
  // The same function is called twice below: the first call starts and fails, and the second finds
  // "&Stop" and takes the stop branch.
  void (*command)() = failure.playback ? cmdPlayback_Click : cmdRecord_Click;

  command();

  const std::string text = ErrorTextOf(failure.code);
  EXPECT_EQ(messages.texts(), failure.boxes(std::to_string(failure.code), text));
  ExpectRow(failure.failed);

  messages.clear();
  command();
  ExpectRow(kIdleAfterRecording);
  EXPECT_THAT(messages.texts(), IsEmpty());
  // A stop by click makes no beep, unlike a recording that ends because its block is full.
  EXPECT_EQ(messages.beeps(), 0);
}

// The rows show how far each command got. A failed open leaves the device closed, and a failed
// later step leaves it open. IsRecording stays false even when queueing fails, but IsPlaying is
// already true when waveOutWrite fails, so the two commands do not set their flags at the same
// point.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordPlaybackFailureTest,
    ::testing::Values(
        CommandFailure{"RecordOpen",
                       "waveInOpen",
                       MMSYSERR_NODRIVER,
                       false,
                       RecordOpenBoxes,
                       {"&Stop", true, "&Playback", false, false, false, false, false}},
        CommandFailure{"RecordPrepare",
                       "waveInPrepareHeader",
                       MMSYSERR_NOMEM,
                       false,
                       StepBox<kInPrepare>,
                       {"&Stop", true, "&Playback", false, false, false, true, false}},
        CommandFailure{"RecordQueue",
                       "waveInAddBuffer",
                       MMSYSERR_ERROR,
                       false,
                       StepBox<kAddBuffer>,
                       {"&Stop", true, "&Playback", false, false, false, true, false}},
        CommandFailure{"PlaybackOpen",
                       "waveOutOpen",
                       MMSYSERR_ALLOCATED,
                       true,
                       PlaybackOpenBoxes,
                       {"&Record", false, "&Stop", true, false, false, false, false}},
        CommandFailure{"PlaybackPrepare",
                       "waveOutPrepareHeader",
                       MMSYSERR_NOMEM,
                       true,
                       StepBox<kOutPrepare>,
                       {"&Record", false, "&Stop", true, false, false, false, true}},
        CommandFailure{"PlaybackWrite",
                       "waveOutWrite",
                       MMSYSERR_ERROR,
                       true,
                       StepBox<kWrite>,
                       {"&Record", false, "&Stop", true, false, true, false, true}}),
    [](const ::testing::TestParamInfo<CommandFailure>& info) { return info.param.name; });

}  // namespace
}  // namespace wavetest
