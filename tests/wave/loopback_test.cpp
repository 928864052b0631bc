// The loopback test: the Start/Stop command, the start with its fall-back
// to half-duplex mode and its failures, the stop, and the hand-over of
// filled buffers by the tick.
#include "wave/loopback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <optional>

#include "app/Module1.h"
#include "app/level_meter.h"
#include "app/tick.h"
#include "platform/virtual/wave_engine.h"
#include "platform/wave_timeline.h"
#include "tests/wave/wave_test.h"

namespace wavetest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::size_t kBlock = 8192;

class LoopbackTest : public WaveTest {};

// Capture fills A from the start; the first tick after A is full plays it and
// queues B; the first tick after B is full plays B and queues A again. Each
// buffer starts with what the device captured since the one before it was
// full, so the output plays the tone unbroken, in exactly the bytes
// captured.
TEST_F(LoopbackTest, EachBufferIsPlayedInPlaceAtTheFirstTickAfterItIsFull) {
  useCard(WaveCard());
  cmdTest_Click();
  ASSERT_TRUE(Module1.IsLoopbackRunning);
  EXPECT_THAT(messages.texts(), IsEmpty());
  // The two blocks are shared in place by the header pairs.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Module1.WaveInHeaders[i].lpData, Module1.WaveOutHeaders[i].lpData);
    EXPECT_EQ(Module1.WaveInHeaders[i].dwBufferLength, kBlock);
    EXPECT_EQ(Module1.WaveOutHeaders[i].dwBufferLength, kBlock);
  }
  EXPECT_NE(Module1.WaveInHeaders[0].lpData, Module1.WaveInHeaders[1].lpData);
  EXPECT_TRUE(Module1.WaveInHeaders[0].dwFlags & WHDR_INQUEUE);
  EXPECT_FALSE(Module1.WaveInHeaders[1].dwFlags & WHDR_INQUEUE);

  advanceTo(milliseconds(350));  // A is 371.5 ms long
  Timer1_Timer();
  EXPECT_EQ(Module1.LoopbackIndex, 0);
  EXPECT_FALSE(Module1.WaveOutHeaders[0].dwFlags & WHDR_INQUEUE);

  advanceTo(milliseconds(390));
  EXPECT_EQ(BufferBytes(Module1.WaveInHeaders[0]), ToneSamples(0, kBlock));
  Timer1_Timer();
  EXPECT_EQ(Module1.LoopbackIndex, 1);
  EXPECT_TRUE(Module1.WaveOutHeaders[0].dwFlags & WHDR_INQUEUE);
  EXPECT_TRUE(Module1.WaveInHeaders[1].dwFlags & WHDR_INQUEUE);

  advanceTo(milliseconds(740));  // B is not full yet
  Timer1_Timer();
  EXPECT_EQ(Module1.LoopbackIndex, 1);

  advanceTo(milliseconds(780));
  Timer1_Timer();
  EXPECT_EQ(Module1.LoopbackIndex, 0);
  EXPECT_TRUE(Module1.WaveInHeaders[0].dwFlags & WHDR_INQUEUE);

  advanceTo(milliseconds(1170));
  Timer1_Timer();
  EXPECT_EQ(Module1.LoopbackIndex, 1);

  // The third buffer has played: one buffer and the lead after it was full.
  advanceTo(milliseconds(1650));
  {  // (byte for byte; a failure names the first byte that differs)
    const std::string played = Played(), tone = ToneSamples(0, 3 * kBlock);
    std::size_t i = 0;
    while (i < played.size() && i < tone.size() && played[i] == tone[i]) ++i;
    EXPECT_EQ(i, tone.size()) << "the first byte played that differs from the tone";
  }
  EXPECT_THAT(messages.texts(), IsEmpty());
}

// The default mode on the card's clock, with the tick every 50 ms at each
// phase against the capture (the tick after a full buffer comes from at once
// to 50 ms later): from the first sound on, the speakers have played exactly
// as many samples as card time allows, so there is no gap, and what they
// played is the tone as captured, so nothing was lost or repeated between
// buffers. The delay is one buffer and the lead whatever the phase.
class GaplessLoopbackTest : public WaveTest, public ::testing::WithParamInterface<int> {};

TEST_P(GaplessLoopbackTest, TheSpeakersPlayTheToneUnbrokenForManyBuffers) {
  useCard(WaveCard());
  cmdTest_Click();
  ASSERT_TRUE(Module1.IsLoopbackRunning);
  std::optional<std::int64_t> delay;  // in samples
  std::size_t played = 0;
  for (milliseconds t(GetParam()); t < milliseconds(6000); t += milliseconds(50)) {
    advanceTo(t);
    Timer1_Timer();
    played = Played().size();
    if (!delay && played > 0) delay = SamplesBy(t) - static_cast<std::int64_t>(played);
    if (delay) {
      ASSERT_EQ(static_cast<std::int64_t>(played), SamplesBy(t) - *delay)
          << "a gap before " << t.count() << " ms";
    }
  }
  ASSERT_GT(played, 12 * kBlock);
  EXPECT_TRUE(Played() == ToneSamples(0, played)) << "what was played is the tone as captured";
  EXPECT_NEAR(static_cast<double>(*delay), 8192 + platform::virtualcard::WaveEngine::kLead, 1.0);
  EXPECT_THAT(messages.texts(), IsEmpty());
}

// 22 ms: the first tick comes half a millisecond after the first buffer is
// full, the least slack the output's cushion has to cover later on.
INSTANTIATE_TEST_SUITE_P(TickPhases, GaplessLoopbackTest, ::testing::Values(0, 10, 21, 22, 35, 49));

TEST_F(LoopbackTest, TheStartCommandShowsStopTestAndRunsTheTimerAndStopUndoesIt) {
  useCard(WaveCard());
  window.Timer1->stop();
  cmdTest_Click();
  EXPECT_EQ(window.cmdTest->text(), "&Stop Test");
  EXPECT_TRUE(window.Timer1->isActive());
  EXPECT_TRUE(InputOpen());
  EXPECT_TRUE(OutputOpen());
  const HGLOBAL blocks[2] = {Module1.BufferHandles[0], Module1.BufferHandles[1]};
  window.ProgressBar1->setValue(40);
  window.ProgressBar2->setValue(60);

  advanceTo(milliseconds(390));
  Timer1_Timer();  // A playing, B being captured
  cmdTest_Click();

  EXPECT_EQ(window.cmdTest->text(), "Start &Test");
  EXPECT_FALSE(window.Timer1->isActive());
  EXPECT_EQ(window.ProgressBar1->value(), 0);
  EXPECT_EQ(window.ProgressBar2->value(), 0);
  EXPECT_FALSE(Module1.IsLoopbackRunning);
  EXPECT_FALSE(InputOpen());
  EXPECT_FALSE(OutputOpen());
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(GlobalLock(blocks[i]), nullptr) << "block " << i << " released";
    EXPECT_FALSE(Module1.WaveInHeaders[i].dwFlags & (WHDR_PREPARED | WHDR_INQUEUE));
    EXPECT_FALSE(Module1.WaveOutHeaders[i].dwFlags & (WHDR_PREPARED | WHDR_INQUEUE));
  }

  // A second start takes fresh buffers and both devices again.
  cmdTest_Click();
  EXPECT_TRUE(Module1.IsLoopbackRunning);
  EXPECT_NE(GlobalLock(Module1.BufferHandles[0]), nullptr);
  EXPECT_TRUE(InputOpen());
  EXPECT_TRUE(OutputOpen());
  EXPECT_THAT(messages.texts(), IsEmpty());
}

TEST_F(LoopbackTest, AStartWhileRunningChangesNothing) {
  useCard(WaveCard());
  Module1.IsDebug = True;
  StartLoopbackTest();
  messages.clear();
  const Module1State before = Module1;

  StartLoopbackTest();

  EXPECT_THAT(messages.texts(), IsEmpty());
  EXPECT_EQ(Module1.hWaveIn, before.hWaveIn);
  EXPECT_EQ(Module1.hWaveOut, before.hWaveOut);
  EXPECT_EQ(Module1.BufferHandles[0], before.BufferHandles[0]);
  EXPECT_EQ(Module1.BufferHandles[1], before.BufferHandles[1]);
  EXPECT_EQ(Module1.LastResult, before.LastResult);
}

TEST_F(LoopbackTest, ABusyOutputFallsBackToHalfDuplexWithoutAMessage) {
  useCard(WaveCard(Json::array({{{"call", "waveOutOpen"}, {"result", MMSYSERR_ALLOCATED}}})));
  cmdTest_Click();

  EXPECT_THAT(messages.texts(), IsEmpty());
  EXPECT_TRUE(Module1.IsHalfDuplex);
  EXPECT_FALSE(Module1.IsLoopbackRunning);
  EXPECT_FALSE(InputOpen());
  EXPECT_FALSE(window.lblInstruct->isHidden());
  EXPECT_FALSE(window.cmdRecord->isHidden());
  EXPECT_FALSE(window.cmdPlayback->isHidden());
  EXPECT_FALSE(window.cmdPlayback->isEnabled());
  EXPECT_EQ(window.cmdTest->text(), "&Stop Test");
  EXPECT_TRUE(window.Timer1->isActive());
  // The buffers stay allocated: half-duplex takes over block 0 later.
  EXPECT_NE(GlobalLock(Module1.BufferHandles[0]), nullptr);

  // The test is not running, so the Stop branch has nothing to release.
  cmdTest_Click();
  EXPECT_EQ(window.cmdTest->text(), "Start &Test");
  EXPECT_NE(GlobalLock(Module1.BufferHandles[0]), nullptr);
  EXPECT_NE(GlobalLock(Module1.BufferHandles[1]), nullptr);
  EXPECT_THAT(messages.texts(), IsEmpty());
}

struct StartFailure {
  const char* name;
  const char* call;
  MMRESULT code;
  // The boxes, built from the code's text of the failing direction.
  std::vector<std::string> (*boxes)(const std::string& code, const std::string& text);
  bool running;
  bool inputOpen;
  bool outputOpen;
};

std::vector<std::string> InOpenBoxes(const std::string& code, const std::string& text) {
  return {"waveInOpen\r\r" + code + "\r\r" + text};
}
std::vector<std::string> OutOpenBoxes(const std::string& code, const std::string& text) {
  return {"waveOutOpen\r\r" + code + "\r\r" + text};
}
// Input header 0 is then queued unprepared, which fails in turn.
std::vector<std::string> InPrepareBoxes(const std::string&, const std::string& text) {
  return {"waveInPrepareHeader\r\r" + text, "waveInPrepareHeader\r\r" + text,
          "waveInAddBuffer\r\r" + ErrorTextOf(WAVERR_UNPREPARED)};
}
std::vector<std::string> OutPrepareBoxes(const std::string&, const std::string& text) {
  return {"waveOutPrepareHeader\r\r" + text, "waveOutPrepareHeader\r\r" + text};
}
std::vector<std::string> AddBufferBoxes(const std::string&, const std::string& text) {
  return {"waveInAddBuffer\r\r" + text};
}

class LoopbackStartFailureTest : public LoopbackTest,
                                 public ::testing::WithParamInterface<StartFailure> {};

TEST_P(LoopbackStartFailureTest, ShowsItsMessageAndLeavesTheStateOfTheTable) {
  const StartFailure& failure = GetParam();
  useCard(WaveCard(Json::array({{{"call", failure.call}, {"result", failure.code}}})));
  window.Timer1->stop();

  cmdTest_Click();

  const std::string text = ErrorTextOf(failure.code);
  EXPECT_EQ(messages.texts(), failure.boxes(std::to_string(failure.code), text));
  EXPECT_EQ(static_cast<bool>(Module1.IsLoopbackRunning), failure.running);
  EXPECT_EQ(InputOpen(), failure.inputOpen);
  EXPECT_EQ(OutputOpen(), failure.outputOpen);
  EXPECT_FALSE(Module1.IsHalfDuplex);
  EXPECT_EQ(window.cmdTest->text(), "&Stop Test");
  EXPECT_TRUE(window.Timer1->isActive());  // the meters keep working
}

// A failed preparation or queueing leaves a test that runs but waits on a
// header that never completes: the tick keeps waiting, silently.
INSTANTIATE_TEST_SUITE_P(
    Table, LoopbackStartFailureTest,
    ::testing::Values(StartFailure{"InputOpen", "waveInOpen", MMSYSERR_NODRIVER, InOpenBoxes, false,
                                   false, false},
                      StartFailure{"OutputOpen", "waveOutOpen", MMSYSERR_NOTENABLED, OutOpenBoxes,
                                   false, true, false},
                      StartFailure{"InputPrepare", "waveInPrepareHeader", MMSYSERR_NOMEM,
                                   InPrepareBoxes, true, true, true},
                      StartFailure{"OutputPrepare", "waveOutPrepareHeader", MMSYSERR_NOMEM,
                                   OutPrepareBoxes, true, true, true},
                      StartFailure{"AddBuffer", "waveInAddBuffer", MMSYSERR_ERROR, AddBufferBoxes,
                                   true, true, true}),
    [](const ::testing::TestParamInfo<StartFailure>& info) { return info.param.name; });

// Stopping after a failed start would release what the test does not own.
TEST_F(LoopbackTest, StopAfterAFailedStartLeavesTheDevicesAndBuffersAlone) {
  useCard(WaveCard(Json::array({{{"call", "waveOutOpen"}, {"result", MMSYSERR_NOTENABLED}}})));
  cmdTest_Click();
  messages.clear();

  cmdTest_Click();

  EXPECT_EQ(window.cmdTest->text(), "Start &Test");
  EXPECT_TRUE(InputOpen());
  EXPECT_NE(GlobalLock(Module1.BufferHandles[0]), nullptr);
  EXPECT_THAT(messages.texts(), IsEmpty());
}

TEST_F(LoopbackTest, DebugModeShowsCountsAndHandlesInOrderAndWritesBothReports) {
  Json cardJson = WaveCard();
  cardJson["waveIn"].update({{"name", "Loop In"}, {"formats", 0x010}, {"mid", 1}, {"pid", 2}});
  cardJson["waveOut"].update({{"name", "Loop Out"}, {"formats", 0x110}, {"channels", 2}});
  useCard(cardJson);
  Module1.IsDebug = True;

  cmdTest_Click();

  EXPECT_THAT(messages.texts(), ElementsAre("WaveIn Devices: 1", "WaveOut Devices: 1",
                                            "wavein handle: " + std::to_string(Module1.hWaveIn),
                                            "waveout handle: " + std::to_string(Module1.hWaveOut)));
  EXPECT_EQ(readProgramFile("waveincaps.txt"),
            "\r\nFormats: \r\n22.05 kHz, Mono, 8-bit\r\nName: Loop In\r\nVersion: 256\r\n"
            "Channels: 1\r\nMid: 1\r\nPid: 2\r\n\r\n");
  EXPECT_EQ(readProgramFile("waveoutcaps.txt"),
            "\r\nFormats: \r\n22.05 kHz, Mono, 8-bit\r\n44.1 kHz, Mono, 8-bit\r\nName: Loop Out\r\n"
            "Version: 256\r\nChannels: 2\r\nMid: 0\r\nPid: 0\r\n\r\n");
  EXPECT_TRUE(Module1.IsLoopbackRunning);
}

TEST_F(LoopbackTest, DebugModeShowsZeroCountsAndTheHandleOfAFailedOpen) {
  Json cardJson = WaveCard();
  cardJson["waveIn"]["devices"] = 0;
  useCard(cardJson);
  Module1.IsDebug = True;

  cmdTest_Click();

  // With no input device at all, the layer answers the open with "no
  // driver" (6).
  EXPECT_THAT(messages.texts(),
              ElementsAre("WaveIn Devices: 0", "WaveOut Devices: 1", "wavein handle: 0",
                          "waveInOpen\r\r6\r\rNo sound device is available."));
  EXPECT_EQ(Module1.LastResult, 6);
  EXPECT_FALSE(std::filesystem::exists(programFolder() / "waveincaps.txt"));
}

}  // namespace
}  // namespace wavetest
