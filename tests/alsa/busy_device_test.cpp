// A machine whose speakers another program holds, as hardware devices are
// held: the playback device answers busy at once, and the program falls
// back to half-duplex mode, where recording still works. Once the other
// program lets go, playback works too.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/Form2.h"
#include "app/Module1.h"
#include "mixer/discovery.h"
#include "platform/backend_registry.h"
#include "tests/alsa/private_config.h"
#include "tests/alsa/test_device.h"
#include "tests/pulse/hang_guard.h"
#include "tests/pulse/server_witness.h"
#include "tests/support/program_window.h"
#include "wave/loopback.h"

extern char** environ;

namespace alsa_test {
namespace {

using ::testing::IsEmpty;

constexpr int kWaitMs = 15000;

// Whether some opening holds the busy test device now.
bool DeviceHeld() {
  const int fd = open(VELMORA_BUSY_DEVICE_LOCK, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_EX | LOCK_NB) < 0;
  close(fd);
  return held;
}

// Another program playing on the speakers: aplay, from construction until
// stop() or destruction. Should the test program end without stopping it,
// it holds no pipe of the test runner and ends by itself within a minute.
class OtherPlayer {
 public:
  OtherPlayer() {
    std::vector<std::string> arguments{"aplay",    "-q",  "-D", "velmora_busy_speakers",
                                       "-t",       "raw", "-f", "S16_LE",
                                       "-c",       "2",   "-r", "48000",
                                       "/dev/zero"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "aplay", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~OtherPlayer() { stop(); }
  bool started() const { return pid_ > 0; }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

class AlsaBusyTest : public testsupport::ProgramWindowTest {
 protected:
  void SetUp() override {
    if (std::getenv("PULSE_SERVER") == nullptr) {
      GTEST_SKIP() << "no private sound server: run `eval \"$(scripts/private-pulse.sh start)\"`";
    }
    // Playback on the busy device, recording and the mixer on the server.
    UsePrivateAlsaConfig("alsa:velmora_busy");
  }
};

TEST_F(AlsaBusyTest, SpeakersHeldByAnotherProgramBringHalfDuplex) {
  OtherPlayer player;
  ASSERT_TRUE(player.started()) << "cannot start aplay";
  ASSERT_TRUE(pulse_test::Eventually([] { return DeviceHeld(); }));

  std::unique_ptr<platform::Backend> backend = platform::ChooseBackend();
  ASSERT_EQ(backend->mixerCount(), 1u);
  ASSERT_NO_FATAL_FAILURE(showWindow(std::move(backend)));
  ASSERT_EQ(InitializeMixer(), True);

  cmdTest_Click();
  EXPECT_EQ(Module1.IsHalfDuplex, True) << "the busy speakers bring half-duplex mode";
  EXPECT_EQ(Module1.IsLoopbackRunning, False);
  EXPECT_TRUE(window->cmdRecord->isVisible());
  EXPECT_THAT(messages.texts(), IsEmpty()) << "the fall-back is silent";

  // Recording does not need the speakers.
  window->cmdRecord->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->cmdRecord->text() == "&Record"; }, kWaitMs));
  const WAVEHDR& recorded = Module1.WaveInHeaders[0];
  ASSERT_EQ(recorded.dwBytesRecorded, 65536u);
  const std::vector<std::uint8_t> sound(recorded.lpData, recorded.lpData + 65536);
  EXPECT_NEAR(pulse_test::FrequencyOf(sound, 0, sound.size()), 440.0, 10.0);

  // Once the other program lets go, the recording plays, in real time.
  player.stop();
  window->cmdPlayback->click();
  ASSERT_EQ(window->cmdPlayback->text(), "&Stop");
  ASSERT_THAT(messages.texts(), IsEmpty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->cmdPlayback->text() == "&Playback"; }, kWaitMs));
  EXPECT_THAT(messages.texts(), IsEmpty());
}

TEST_F(AlsaBusyTest, ABusyDeviceAnswersAllocatedWithAlsasWords) {
  OtherPlayer player;
  ASSERT_TRUE(player.started()) << "cannot start aplay";
  ASSERT_TRUE(pulse_test::Eventually([] { return DeviceHeld(); }));
  platform::InstallBackend(platform::ChooseBackend());

  WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};
  HWAVEOUT handle = 0;
  {
    // A held hardware device makes a blocking open wait for it to be let go.
    pulse_test::HangGuard guard("opening the busy device", std::chrono::seconds(10));
    EXPECT_EQ(waveOutOpen(&handle, 0, &format, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
  }
  char text[256] = {};
  ASSERT_EQ(waveOutGetErrorTextA(MMSYSERR_ALLOCATED, text, sizeof text), MMSYSERR_NOERROR);
  EXPECT_THAT(std::string(text), ::testing::HasSubstr("Device or resource busy"));
}

// The loopback on a device clocked like hardware, which unlike a sound
// server keeps nothing in reserve: each buffer follows the one before
// before the device runs dry, so the device is started once.
TEST_F(AlsaBusyTest, TheLoopbackKeepsAHardwareDeviceFed) {
  TestDevice device;
  ASSERT_TRUE(device.loaded());
  ASSERT_NO_FATAL_FAILURE(showWindow(platform::ChooseBackend()));
  ASSERT_EQ(InitializeMixer(), True);

  cmdTest_Click();
  ASSERT_EQ(Module1.IsLoopbackRunning, True);
  // Three seconds of playing: eight buffers and their joins.
  ASSERT_TRUE(QTest::qWaitFor([&] { return device.framesPlayed() > 3 * 48000; }, kWaitMs));
  EXPECT_EQ(device.starts(), 1) << "the device ran dry between buffers";
  cmdTest_Click();
  EXPECT_THAT(messages.texts(), IsEmpty());
}

}  // namespace
}  // namespace alsa_test
