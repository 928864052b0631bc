// What a sound card goes through while the program uses it: an xrun, a
// suspend of the machine, an unplug, a wait on the device that poll()
// refuses. On the clocked test device (busy_device_plugin.cpp), whose
// events the tests bring on at will, during the loopback and during
// half-duplex Record and Playback. After an xrun or a suspend the sound
// goes on, the playback device starting again once; after an unplug or a
// failed wait every queued header comes back done, the half-duplex
// routines end as they do when their buffer is done, and the next call
// answers with ALSA's words for the failure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <ostream>
#include <string>

#include "app/Form2.h"
#include "app/Module1.h"
#include "app/startup.h"
#include "platform/wave_timeline.h"
#include "tests/alsa/clocked_program.h"
#include "tests/alsa/test_device.h"
#include "wave/loopback.h"
#include "wave/record_playback.h"

namespace alsa_test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr int kWaitMs = 20000;
constexpr long kRate = 48000;  // the test device's
// The half-duplex block: 65536 bytes at 22050 Hz, behind the lead's silence
// that starts playback from nothing, in the device's frames.
constexpr unsigned long kBlockFrames =
    65536 * kRate / 22050 + kRate * platform::timeline::kLead.count() / 1000;

bool InQueue(const WAVEHDR& header) { return (header.dwFlags & WHDR_INQUEUE) != 0; }
bool Done(const WAVEHDR& header) { return (header.dwFlags & WHDR_DONE) != 0; }

struct EventCase {
  const char* name;
  DeviceEvent event;
  bool capture;       // the device it happens to
  bool both = false;  // and to the other one too (a suspend of the machine)
  // Playback only: once every byte was handed over (nothing left to write),
  // rather than a second into the block.
  bool late = false;
};

std::ostream& operator<<(std::ostream& out, const EventCase& c) { return out << c.name; }

bool DeviceGoesOn(DeviceEvent event) {
  return event == DeviceEvent::kXrun || event == DeviceEvent::kSuspend;
}

// ALSA's words for the failure each lasting event leaves, and its code.
MMRESULT CodeAfter(DeviceEvent event) {
  return event == DeviceEvent::kUnplug ? MMSYSERR_NODRIVER : MMSYSERR_ERROR;
}
const char* WordsAfter(DeviceEvent event) {
  return event == DeviceEvent::kUnplug ? "No such device" : "Invalid argument";
}

class AlsaDeviceEvents : public ClockedProgramTest,
                         public ::testing::WithParamInterface<EventCase> {
 protected:
  void SetUp() override {
    if (GetParam().event == DeviceEvent::kPollFailure) {
      // The device brings the failure on with one descriptor more than the
      // process may have open.
      rlimit limit{};
      getrlimit(RLIMIT_NOFILE, &limit);
      if (limit.rlim_cur > 100000) GTEST_SKIP() << "the open-file limit is too high to pass";
    }
    ClockedProgramTest::SetUp();
  }

  void bringOn(unsigned long after) {
    const EventCase& c = GetParam();
    device.bringOn(c.capture, c.event, after);
    if (c.both) device.bringOn(!c.capture, c.event, after);
  }
  bool happened() const {
    const EventCase& c = GetParam();
    return !device.waiting(c.capture) && !(c.both && device.waiting(!c.capture));
  }
};

using AlsaLoopbackEvents = AlsaDeviceEvents;
using AlsaRecordEvents = AlsaDeviceEvents;
using AlsaPlaybackEvents = AlsaDeviceEvents;

TEST_P(AlsaLoopbackEvents, TheLoopbackGoesOnOrHandsEveryHeaderBack) {
  const EventCase& c = GetParam();
  cmdTest_Click();
  ASSERT_EQ(Module1.IsLoopbackRunning, True);
  // Two buffers through, then the event.
  int handedOver = 0;
  int lastIndex = Module1.LoopbackIndex;
  const auto count = [&] {
    if (Module1.LoopbackIndex != lastIndex) ++handedOver;
    lastIndex = Module1.LoopbackIndex;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return count(), handedOver >= 2; }, kWaitMs));
  // Starts of the playback device other than after running dry by itself.
  const auto restarts = [&] { return device.starts() - device.ranDry(); };
  const long startsBefore = restarts();
  bringOn(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return count(), happened(); }, kWaitMs));

  if (DeviceGoesOn(c.event)) {
    // Four buffers more, recorded and played.
    handedOver = 0;
    const long playedBefore = device.framesPlayed();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          count();
          return handedOver >= 4 && device.framesPlayed() > playedBefore + 4 * 8192 * kRate / 22050;
        },
        kWaitMs))
        << handedOver << " buffers handed over, " << device.framesPlayed() - playedBefore
        << " frames played, " << restarts() - startsBefore << " starts";
    // A playback device brought back starts once more, and no more: one
    // gap (a device that ran dry by itself meanwhile, on a loaded machine,
    // starts once more for that). After a suspend the recording lost what
    // its device held too, and the next buffer comes that much later: the
    // playback may run dry once more.
    if (!c.capture) {
      EXPECT_EQ(restarts(), startsBefore + 1);
    } else if (c.both) {
      EXPECT_LE(restarts(), startsBefore + 2);
    }
  } else {
    WAVEHDR* headers = c.capture ? Module1.WaveInHeaders : Module1.WaveOutHeaders;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !InQueue(headers[0]) && !InQueue(headers[1]); }, kWaitMs))
        << "a header stays queued on a device that failed";
    // The failure stays, in ALSA's words.
    const MMRESULT result = c.capture
                                ? waveInAddBuffer(Module1.hWaveIn, &headers[0], SIZEOF_WAVEHDR)
                                : waveOutWrite(Module1.hWaveOut, &headers[0], SIZEOF_WAVEHDR);
    EXPECT_EQ(result, CodeAfter(c.event));
    char text[256] = {};
    if (c.capture) {
      ASSERT_EQ(waveInGetErrorTextA(result, text, sizeof text), MMSYSERR_NOERROR);
    } else {
      ASSERT_EQ(waveOutGetErrorTextA(result, text, sizeof text), MMSYSERR_NOERROR);
    }
    EXPECT_THAT(std::string(text), HasSubstr(WordsAfter(c.event)));
  }
  cmdTest_Click();
  EXPECT_EQ(Module1.IsLoopbackRunning, False);
  EXPECT_THAT(messages.texts(), IsEmpty());
}

const EventCase kLoopbackCases[] = {
    {"PlaybackXrun", DeviceEvent::kXrun, false},
    {"RecordingOverrun", DeviceEvent::kXrun, true},
    {"Suspend", DeviceEvent::kSuspend, true, true},
    {"UnplugOfTheRecordingDevice", DeviceEvent::kUnplug, true},
    {"UnplugOfThePlaybackDevice", DeviceEvent::kUnplug, false},
    {"FailedWaitOnTheRecordingDevice", DeviceEvent::kPollFailure, true},
    {"FailedWaitOnThePlaybackDevice", DeviceEvent::kPollFailure, false},
};
INSTANTIATE_TEST_SUITE_P(Clocked, AlsaLoopbackEvents, ::testing::ValuesIn(kLoopbackCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(AlsaRecordEvents, RecordEndsAsWhenItsBufferIsDone) {
  const EventCase& c = GetParam();
  Module1.IsHalfDuplex = True;
  ShowHalfDuplexControls();
  window->cmdRecord->click();
  ASSERT_EQ(window->cmdRecord->text(), "&Stop");
  bringOn(kRate / 2);  // half a second in
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->cmdRecord->text() == "&Record"; }, kWaitMs))
      << "Record goes on for good";
  EXPECT_TRUE(happened());
  const WAVEHDR& recorded = Module1.WaveInHeaders[0];
  EXPECT_TRUE(Done(recorded));
  if (DeviceGoesOn(c.event)) {
    EXPECT_EQ(recorded.dwBytesRecorded, 65536u) << "the recording ended at the event";
  } else {
    EXPECT_LT(recorded.dwBytesRecorded, 65536u);
  }
  EXPECT_EQ(messages.beeps(), 1);
  EXPECT_TRUE(window->cmdPlayback->isEnabled());
  EXPECT_THAT(messages.texts(), IsEmpty());
}

const EventCase kRecordCases[] = {
    {"Overrun", DeviceEvent::kXrun, true},
    {"Suspend", DeviceEvent::kSuspend, true},
    {"Unplug", DeviceEvent::kUnplug, true},
    {"FailedWait", DeviceEvent::kPollFailure, true},
};
INSTANTIATE_TEST_SUITE_P(Clocked, AlsaRecordEvents, ::testing::ValuesIn(kRecordCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(AlsaPlaybackEvents, PlaybackEndsAsWhenItsBufferIsDone) {
  const EventCase& c = GetParam();
  Module1.IsHalfDuplex = True;
  ShowHalfDuplexControls();
  AllocateSoundBuffer();
  Module1.IsBufferAllocated = True;
  // A steady level, not silence, so that silence put in front of it shows.
  WAVEHDR& block = Module1.WaveOutHeaders[0];
  std::fill_n(block.lpData, block.dwBufferLength, static_cast<char>(192));
  window->cmdPlayback->setEnabled(true);  // as a recording leaves it
  window->cmdPlayback->click();
  ASSERT_EQ(window->cmdPlayback->text(), "&Stop");
  // A second into the block, or with the last of it in the device (which
  // takes whole periods of 20 ms; the rest of the last one never reaches
  // it).
  bringOn(c.late ? kBlockFrames - kRate / 40 : kRate);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->cmdPlayback->text() == "&Playback"; }, kWaitMs))
      << "Playback goes on for good";
  EXPECT_TRUE(happened());
  EXPECT_TRUE(Done(Module1.WaveOutHeaders[0]));
  if (DeviceGoesOn(c.event) && !c.late) {
    // The rest of the block was played after the device came back: all of
    // it but what the device held (its buffer, 200 ms) when it stopped.
    EXPECT_GT(device.framesPlayed(), static_cast<long>(kBlockFrames) - kRate / 4);
    EXPECT_EQ(device.starts() - device.ranDry(), 2) << "one gap";
    if (c.event == DeviceEvent::kXrun) {
      // It ran dry with the rest of the block to come: the rest follows at
      // once, with no silence in front to make the gap longer.
      EXPECT_LT(device.silenceAtStart(), kRate / 100) << "frames of silence before the rest";
    }
  } else if (!DeviceGoesOn(c.event) && !c.late) {
    EXPECT_LT(device.framesPlayed(), 2 * kRate);
  }
  EXPECT_TRUE(window->cmdRecord->isEnabled());
  EXPECT_THAT(messages.texts(), IsEmpty());
}

const EventCase kPlaybackCases[] = {
    {"Xrun", DeviceEvent::kXrun, false},
    {"XrunOnceAllWasHandedOver", DeviceEvent::kXrun, false, false, true},
    {"Suspend", DeviceEvent::kSuspend, false},
    {"SuspendOnceAllWasHandedOver", DeviceEvent::kSuspend, false, false, true},
    {"Unplug", DeviceEvent::kUnplug, false},
    {"UnplugOnceAllWasHandedOver", DeviceEvent::kUnplug, false, false, true},
    {"FailedWait", DeviceEvent::kPollFailure, false},
    {"FailedWaitOnceAllWasHandedOver", DeviceEvent::kPollFailure, false, false, true},
};
INSTANTIATE_TEST_SUITE_P(Clocked, AlsaPlaybackEvents, ::testing::ValuesIn(kPlaybackCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace alsa_test
