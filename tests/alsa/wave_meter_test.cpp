// The wave meter on a card without meters of its own shows what the device
// plays now, not what the program has just handed it: on the clocked test
// device, whose buffer holds 200 ms, a half-duplex Playback of a block that
// is silent for its first half and loud for its second.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "app/Form2.h"
#include "app/Module1.h"
#include "app/level_meter.h"
#include "app/startup.h"
#include "mixer/discovery.h"
#include "platform/wave_timeline.h"
#include "tests/alsa/clocked_program.h"
#include "tests/support/sanitized.h"
#include "wave/record_playback.h"

namespace alsa_test {
namespace {

constexpr int kWaitMs = 20000;
constexpr long kRate = 48000;       // the test device's
constexpr long kBlockRate = 22050;  // the half-duplex block's, 8-bit mono
constexpr DWORD kBlockBytes = 65536;
constexpr DWORD kSilentBytes = kBlockBytes / 2;

using AlsaWaveMeter = ClockedProgramTest;

TEST_F(AlsaWaveMeter, ShowsWhatTheDeviceIsPlaying) {
  ASSERT_EQ(InitializeMixer(), True);
  ASSERT_EQ(Module1.HasOutputMeter, True);
  Module1.IsHalfDuplex = True;
  ShowHalfDuplexControls();
  AllocateSoundBuffer();
  Module1.IsBufferAllocated = True;
  char* block = Module1.WaveOutHeaders[0].lpData;
  std::fill(block, block + kSilentBytes, static_cast<char>(128));
  // A square wave at full scale, 220.5 Hz.
  for (DWORD i = kSilentBytes; i < kBlockBytes; ++i) {
    block[i] = static_cast<char>((i / 50) % 2 ? 255 : 0);
  }
  // Where the loud half starts in the device's frames: after the lead's
  // silence, which starts playback from nothing, and the silent half.
  constexpr long kLoudFrom =
      kRate * platform::timeline::kLead.count() / 1000 + kSilentBytes * kRate / kBlockRate;
  // The device's count of frames played is brought up to date whenever the
  // program looks at it (every 10 to 20 ms, later on a loaded machine), so
  // it may lag the meter by that much; a meter that showed what was handed
  // over would run a buffer (200 ms) ahead.
  constexpr long kMargin = kRate * 100 / 1000;

  window->cmdPlayback->setEnabled(true);  // as a recording leaves it
  window->cmdPlayback->click();
  ASSERT_EQ(window->cmdPlayback->text(), "&Stop");
  long firstLoudAt = -1;
  long loudestBefore = 0;  // the meter's most while the silence played
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const int shown = window->ProgressBar2->value();
        const long played = device.framesPlayed();
        if (played < kLoudFrom - kMargin) loudestBefore = std::max<long>(loudestBefore, shown);
        if (shown > 14000 && firstLoudAt < 0) firstLoudAt = played;
        return firstLoudAt >= 0;
      },
      kWaitMs))
      << "the meter never showed the loud half";
  // A sanitizer's build looks at the device far later than that now and
  // then: there the meter is only seen to rise and fall.
  if (!testsupport::kSanitized) {
    EXPECT_LT(loudestBefore, 1000) << "the meter moved before the device played the loud half";
    EXPECT_GE(firstLoudAt, kLoudFrom - kMargin);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->cmdPlayback->text() == "&Playback"; }, kWaitMs));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->ProgressBar2->value() == 0; }, kWaitMs))
      << "the meter stays up after the playback ended";
}

}  // namespace
}  // namespace alsa_test
