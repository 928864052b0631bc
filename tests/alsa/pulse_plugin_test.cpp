// The program with VELMORA_AUDIO=alsa on ALSA's `default` devices, which
// the tests' private configuration sends through ALSA's pulse plugins to the
// private test server: a clocked PCM and a Master/Capture mixer. What
// reaches the speakers is recorded from their monitor with parec and
// judged: the tone, without gaps and without full-scale runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/Form2.h"
#include "app/Module1.h"
#include "app/level_meter.h"
#include "app/startup.h"
#include "mixer/discovery.h"
#include "platform/backend_registry.h"
#include "platform/null_backend.h"
#include "tests/alsa/private_config.h"
#include "tests/pulse/server_witness.h"
#include "tests/support/program_test.h"
#include "wave/loopback.h"

namespace alsa_test {
namespace {

using namespace pulse_test;
using std::chrono::steady_clock;
using ::testing::IsEmpty;

constexpr int kWaitMs = 15000;

class AlsaPulseTest : public testsupport::ProgramTest {
 protected:
  void SetUp() override {
    if (std::getenv("PULSE_SERVER") == nullptr) {
      GTEST_SKIP() << "no private sound server: run `eval \"$(scripts/private-pulse.sh start)\"`";
    }
    UsePrivateAlsaConfig("alsa");
    RestoreServer();
  }

  void StartProgram() {
    std::unique_ptr<platform::Backend> backend = platform::ChooseBackend();
    ASSERT_EQ(backend->mixerCount(), 1u) << "ALSA's pulse plugins did not open";
    platform::InstallBackend(std::move(backend));
    window = std::make_unique<SetupWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  void TearDown() override {
    if (window) window->close();
    window.reset();
    platform::InstallBackend(platform::CreateNullBackend());
  }

  std::unique_ptr<SetupWindow> window;
};

TEST_F(AlsaPulseTest, TheLoopbackPlaysTheMicrophoneWithoutGaps) {
  Recorder monitor(kSpeakersMonitor);
  ASSERT_TRUE(Eventually([&] { return monitor.size() > 0; }));
  StartProgram();
  ASSERT_EQ(InitializeMixer(), True);
  EXPECT_EQ(Module1.HasInputMeter, True);
  EXPECT_EQ(Module1.HasOutputMeter, True);

  const std::size_t startedAt = monitor.size();
  cmdTest_Click();
  ASSERT_EQ(Module1.IsLoopbackRunning, True);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const std::vector<std::uint8_t> heard = monitor.bytes();
        return FirstLoud(heard, 40, startedAt) + 3 * 22050 < heard.size();
      },
      kWaitMs));
  // Nothing can be played before the first 8192-byte buffer was recorded;
  // then three seconds (eight buffers) of the tone at half scale, going on
  // across the buffers' joins.
  ExpectTheToneAlone(monitor.bytes(), startedAt, 8192 - 441, 3 * 22050, 64);

  // The level bars follow the sound the program records and plays.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->ProgressBar1->value() > 14000; }, kWaitMs));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->ProgressBar2->value() > 14000; }, kWaitMs));

  cmdTest_Click();
  EXPECT_EQ(Module1.IsLoopbackRunning, False);
  EXPECT_THAT(messages.texts(), IsEmpty());
}

TEST_F(AlsaPulseTest, HalfDuplexRecordsTheToneAndPlaysItBack) {
  Recorder monitor(kSpeakersMonitor);
  ASSERT_TRUE(Eventually([&] { return monitor.size() > 0; }));
  StartProgram();
  Module1.IsHalfDuplex = True;
  ASSERT_EQ(InitializeMixer(), True);
  ShowHalfDuplexControls();

  window->cmdRecord->click();
  ASSERT_EQ(window->cmdRecord->text(), "&Stop");
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->cmdRecord->text() == "&Record"; }, kWaitMs));
  const WAVEHDR& recorded = Module1.WaveInHeaders[0];
  ASSERT_EQ(recorded.dwBytesRecorded, 65536u);
  const std::vector<std::uint8_t> sound(recorded.lpData, recorded.lpData + 65536);
  EXPECT_NEAR(FrequencyOf(sound, 0, sound.size()), 440.0, 10.0);
  EXPECT_NEAR(PeakOf(sound, 0, sound.size()), 64, 8);
  int largestStep = 0;  // the tone is continuous: no gap, no jump
  for (std::size_t i = 64; i < sound.size(); ++i) {
    largestStep = std::max(largestStep, std::abs(int{sound[i]} - int{sound[i - 1]}));
  }
  EXPECT_LE(largestStep, 16);

  const std::size_t playedFrom = monitor.size();
  const auto started = steady_clock::now();
  window->cmdPlayback->click();
  ASSERT_EQ(window->cmdPlayback->text(), "&Stop");
  // Done once the block has been played, about three seconds later.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->cmdPlayback->text() == "&Playback"; }, kWaitMs));
  EXPECT_GE(steady_clock::now() - started, std::chrono::milliseconds(2700));

  ASSERT_TRUE(Eventually([&] { return monitor.size() > playedFrom + 4 * 22050; }));
  // All of it was played, the tone unbroken.
  ExpectTheToneAlone(monitor.bytes(), playedFrom, 0, 60000, 64);
  EXPECT_THAT(messages.texts(), IsEmpty());
}

}  // namespace
}  // namespace alsa_test
