// The loopback and half-duplex record and playback, end to end, one suite
// for every sound system the program runs on:
//   - the virtual card, on a clock the test moves, tick by tick;
//   - a sound server through the server back end;
//   - that server through ALSA's pulse plugins, with the bare-ALSA back end.
// ctest runs the virtual card's cases once and the others against each
// private server of scripts/test.sh ("pulseaudio.*", "pipewire.*"), and the
// loopback through the server back end also against a PipeWire whose graph
// runs 4096-sample cycles ("pipewire-4096.*").
// What reaches the speakers is judged as a listener would: the tone, one
// buffer late, with no gap, no splice and no click (server_witness.h).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/Form2.h"
#include "app/Module1.h"
#include "app/level_meter.h"
#include "app/startup.h"
#include "app/tick.h"
#include "mixer/control_value.h"
#include "mixer/discovery.h"
#include "platform/backend_registry.h"
#include "platform/pulse/pulse_backend.h"
#include "platform/virtual/builtin_card.h"
#include "platform/virtual/clock.h"
#include "platform/virtual/virtual_backend.h"
#include "platform/virtual/wav_file.h"
#include "platform/wave_timeline.h"
#include "tests/alsa/private_config.h"
#include "tests/pulse/server_witness.h"
#include "tests/support/program_window.h"
#include "tests/support/temp_dir.h"
#include "wave/loopback.h"

namespace soundsystems {
namespace {

using namespace pulse_test;
using std::chrono::milliseconds;
using std::chrono::steady_clock;
using ::testing::IsEmpty;

// The program's sound: 8-bit mono at 22050 Hz, in blocks of 8192 bytes.
constexpr std::size_t kRate = 22050;
constexpr std::size_t kBlock = 8192;
// Every system's microphone plays a 440 Hz sine at half scale.
constexpr int kTonePeak = 64;
// Long enough for a loaded two-core machine under sanitizers; only a hang
// takes that long.
constexpr milliseconds kHangBound{60000};

enum class System { VirtualCard, ServerBackEnd, AlsaPulsePlugins };

// What a test needs of a sound system: the program's back end on it, what
// its speakers played, and the program's ticks over time.
class Rig {
 public:
  virtual ~Rig() = default;
  // Whether the system is there to test; `why` says what is missing.
  virtual bool available(std::string& why) = 0;
  virtual std::unique_ptr<platform::Backend> backend() = 0;
  // What the speakers played, as the program's samples, from a moment
  // before the program started on: sample n was heard n / 22050 s after
  // that moment.
  virtual std::vector<std::uint8_t> heard() = 0;
  // Runs the program's window, its timer ticking, until `condition` holds;
  // false if it did not within the hang bound.
  virtual bool runUntil(const std::function<bool()>& condition) = 0;
  // Time since the rig was made: the card's time or real time.
  virtual milliseconds now() = 0;
  // The cycles a sound server's graph missed while the speakers were heard
  // (a break in the sound then is the server's, not the program's).
  virtual int serverMissedCycles() { return 0; }
};

// The built-in card with its microphone's tone and its speakers recorded.
// Time moves only when the program would wait for the next tick: a tick at
// a time, the tick of the window's timer.
class VirtualRig : public Rig {
 public:
  VirtualRig()
      : cardFile_(folder_.path() / "card.json"),
        clock_(std::make_shared<platform::virtualcard::ManualClock>()) {
    nlohmann::ordered_json card = platform::virtualcard::BuiltInCardJson();
    card["waveIn"]["signal"] = {{"frequency", 440}, {"amplitude", 0.5}};
    card["waveOut"]["record"] = "speakers.wav";
    std::ofstream(cardFile_, std::ios::binary) << card.dump(2) << '\n';
  }

  bool available(std::string&) override { return true; }

  std::unique_ptr<platform::Backend> backend() override {
    return platform::virtualcard::CreateFromFile(cardFile_, clock_);
  }

  std::vector<std::uint8_t> heard() override {
    // The speakers were silent until the card's output first played.
    const std::filesystem::path path = folder_.path() / "speakers.wav";
    const std::vector<std::uint8_t> played = std::filesystem::exists(path)
                                                 ? platform::virtualcard::ReadWav(path).samples
                                                 : std::vector<std::uint8_t>{};
    const std::size_t by = static_cast<std::size_t>(now_.count()) * kRate / 1000;
    std::vector<std::uint8_t> heard(by > played.size() ? by - played.size() : 0, 128);
    heard.insert(heard.end(), played.begin(), played.end());
    return heard;
  }

  bool runUntil(const std::function<bool()>& condition) override {
    const milliseconds until = now_ + kHangBound;
    while (!condition()) {
      if (now_ >= until) return false;
      clock_->advance(platform::timeline::kTick);
      now_ += platform::timeline::kTick;
      Timer1_Timer();
    }
    return true;
  }

  milliseconds now() override { return now_; }

 private:
  testsupport::TempDir folder_;
  std::filesystem::path cardFile_;
  std::shared_ptr<platform::virtualcard::ManualClock> clock_;
  milliseconds now_{0};
};

// The private server of scripts/test.sh, its speakers' monitor recorded
// with parec from the rig's making on.
class ServerRig : public Rig {
 public:
  explicit ServerRig(System system) : system_(system) {}

  bool available(std::string& why) override {
    if (std::getenv("PULSE_SERVER") == nullptr) {
      why = "no private sound server: run `eval \"$(scripts/private-pulse.sh start)\"`";
      return false;
    }
    if (system_ == System::AlsaPulsePlugins) alsa_test::UsePrivateAlsaConfig("alsa");
    RestoreServer();
    monitor_ = std::make_unique<Recorder>(kSpeakersMonitor);
    if (!Eventually([&] { return monitor_->size() > 0; })) {
      why = "the speakers' monitor records nothing";
      return false;
    }
    startedAt_ = steady_clock::now();
    return true;
  }

  std::unique_ptr<platform::Backend> backend() override {
    if (system_ == System::ServerBackEnd) return platform::pulse::Connect();
    std::unique_ptr<platform::Backend> backend = platform::ChooseBackend();
    if (backend->mixerCount() != 1) return nullptr;  // the pulse plugins did not open
    return backend;
  }

  std::vector<std::uint8_t> heard() override { return monitor_->bytes(); }

  bool runUntil(const std::function<bool()>& condition) override {
    return QTest::qWaitFor(condition, static_cast<int>(kHangBound.count()));
  }

  milliseconds now() override {
    return std::chrono::duration_cast<milliseconds>(steady_clock::now() - startedAt_);
  }

  int serverMissedCycles() override { return monitor_->serverMissedCycles(); }

 private:
  System system_;
  std::unique_ptr<Recorder> monitor_;
  steady_clock::time_point startedAt_;
};

class SoundSystemTest : public testsupport::ProgramWindowTest,
                        public ::testing::WithParamInterface<System> {
 protected:
  void SetUp() override {
    if (GetParam() == System::VirtualCard) {
      rig = std::make_unique<VirtualRig>();
    } else {
      rig = std::make_unique<ServerRig>(GetParam());
    }
    std::string why;
    if (!rig->available(why)) GTEST_SKIP() << why;
  }

  // As the program starts: its back end on the system as it is now, and
  // its window.
  void StartProgram() {
    std::unique_ptr<platform::Backend> backend = rig->backend();
    ASSERT_TRUE(backend) << "the sound system did not open";
    showWindow(std::move(backend));
  }

  // The largest step between neighbouring samples of a recording from
  // `from` on: the tone moves by at most 8, a gap or a jump by far more.
  static int LargestStep(const std::vector<std::uint8_t>& sound, std::size_t from) {
    int largest = 0;
    for (std::size_t i = from + 1; i < sound.size(); ++i) {
      largest = std::max(largest, std::abs(int{sound[i]} - int{sound[i - 1]}));
    }
    return largest;
  }

  std::unique_ptr<Rig> rig;
};

TEST_P(SoundSystemTest, TheLoopbackPlaysTheMicrophoneOneBufferLateWithoutABreak) {
  StartProgram();
  ASSERT_EQ(InitializeMixer(), True);
  EXPECT_EQ(Module1.HasInputMeter, True);
  EXPECT_EQ(Module1.HasOutputMeter, True);
  // The wave volume at full, as with its slider: a server may remember a
  // lower one for the program's stream from an earlier test.
  if (Module1.WaveOutVolumeChannels > 0) {  // bound
    ASSERT_EQ(SetVolumeControl(window->MixerId, Module1.WaveOutVolumeControl, 65535,
                               Module1.WaveOutVolumeChannels),
              True);
  }

  const std::size_t startedAt = rig->heard().size();
  cmdTest_Click();
  ASSERT_EQ(Module1.IsLoopbackRunning, True);
  // Fifteen seconds (forty buffers) of sound after the tone began: long
  // enough for a server's long graph cycles to meet the program's ticks at
  // every phase.
  constexpr std::size_t kJudged = 15 * kRate;
  ASSERT_TRUE(rig->runUntil([&] {
    const std::vector<std::uint8_t> heard = rig->heard();
    return FirstLoud(heard, 40, startedAt) + kJudged < heard.size();
  }));
  const std::vector<std::uint8_t> heard = rig->heard();
  EXPECT_LE(PeakOf(heard, 0, startedAt), 3) << "a sound before the test began";
  // Nothing can be played before the first buffer was recorded; then the
  // tone at half scale, going on across the buffers' joins.
  ExpectTheToneAlone(heard, startedAt, kBlock - kRate / 50, kJudged, kTonePeak,
                     [&] { return rig->serverMissedCycles(); });

  // The level bars follow the sound the program records and plays.
  EXPECT_TRUE(rig->runUntil([&] { return window->ProgressBar1->value() > 14000; }));
  EXPECT_TRUE(rig->runUntil([&] { return window->ProgressBar2->value() > 14000; }));

  cmdTest_Click();
  EXPECT_EQ(Module1.IsLoopbackRunning, False);
  EXPECT_THAT(messages.texts(), IsEmpty());
}

TEST_P(SoundSystemTest, HalfDuplexRecordsTheToneAndPlaysItBackWhole) {
  StartProgram();
  Module1.IsHalfDuplex = True;
  ASSERT_EQ(InitializeMixer(), True);
  ShowHalfDuplexControls();

  window->cmdRecord->click();
  ASSERT_EQ(window->cmdRecord->text(), "&Stop");
  // The tick ends the recording with a beep once the block is full.
  ASSERT_TRUE(rig->runUntil([&] { return window->cmdRecord->text() == "&Record"; }));
  EXPECT_EQ(messages.beeps(), 1);
  const WAVEHDR& recorded = Module1.WaveInHeaders[0];
  ASSERT_EQ(recorded.dwBytesRecorded, 65536u);
  const std::vector<std::uint8_t> sound(recorded.lpData, recorded.lpData + 65536);
  EXPECT_NEAR(FrequencyOf(sound, 0, sound.size()), 440.0, 10.0);
  EXPECT_NEAR(PeakOf(sound, 0, sound.size()), kTonePeak, 8);
  EXPECT_LE(LargestStep(sound, 64), 16) << "the recording has a gap or a jump";

  const std::size_t playedFrom = rig->heard().size();
  const milliseconds started = rig->now();
  window->cmdPlayback->click();
  ASSERT_EQ(window->cmdPlayback->text(), "&Stop");
  // The tick ends the playback once the block has been played, about three
  // seconds later: not when it was handed to the device.
  ASSERT_TRUE(rig->runUntil([&] { return window->cmdPlayback->text() == "&Playback"; }));
  EXPECT_GE(rig->now() - started, milliseconds(2700));
  EXPECT_EQ(messages.beeps(), 1) << "no beep after a playback";

  // All of it was played, as it was recorded.
  ASSERT_TRUE(rig->runUntil([&] {
    const std::vector<std::uint8_t> heard = rig->heard();
    return FirstLoud(heard, 40, playedFrom) + 60000 < heard.size();
  }));
  ExpectTheToneAlone(rig->heard(), playedFrom, 0, 60000, kTonePeak,
                     [&] { return rig->serverMissedCycles(); });
  EXPECT_THAT(messages.texts(), IsEmpty());
}

const char* NameOf(System system) {
  switch (system) {
    case System::VirtualCard:
      return "VirtualCard";
    case System::ServerBackEnd:
      return "ServerBackEnd";
    case System::AlsaPulsePlugins:
      return "AlsaPulsePlugins";
  }
  return "Unknown";
}
void PrintTo(System system, std::ostream* out) { *out << NameOf(system); }
std::string SystemName(const ::testing::TestParamInfo<System>& info) { return NameOf(info.param); }

INSTANTIATE_TEST_SUITE_P(VirtualCard, SoundSystemTest, ::testing::Values(System::VirtualCard),
                         SystemName);
INSTANTIATE_TEST_SUITE_P(Server, SoundSystemTest,
                         ::testing::Values(System::ServerBackEnd, System::AlsaPulsePlugins),
                         SystemName);

}  // namespace
}  // namespace soundsystems
