// Sound server faults while the program runs, each on a server of the
// test's own: the server killed, or a device the program uses taken away,
// during the loopback test, a recording, a playback and discovery; and the
// server coming back. Whatever happens, the program neither crashes nor
// hangs: the window's timer keeps ticking, the calls answer with error
// codes, a failing meter shows its box one at a time (no tick runs while a
// box is open), and closing the window and ending the back end finish.
// A server that comes back is taken over, whatever its devices, as often as
// it comes back.
// The time bounds here only catch a hang: they are generous enough for a
// loaded machine running the tests under a sanitizer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTest>
#include <QTimer>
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
#include "mixer/discovery.h"
#include "platform/backend.h"
#include "platform/backend_registry.h"
#include "platform/null_backend.h"
#include "platform/pulse/mixer_map.h"
#include "platform/pulse/pulse_backend.h"
#include "platform/toolkit/toolkit.h"
#include "tests/pulse/hang_guard.h"
#include "tests/pulse/own_server.h"
#include "tests/pulse/server_witness.h"
#include "tests/pulse/test_server.h"
#include "tests/support/program_window.h"
#include "tests/support/sanitized.h"
#include "wave/loopback.h"
#include "wave/record_playback.h"

namespace pulse_test {
namespace {

using std::chrono::milliseconds;
using ::testing::AnyOf;
using ::testing::Each;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

constexpr int kWaitMs = 15000;
// Closing the window, and ending the program after it, never take longer
// (they wait for no server answer longer than the back end's 2 s bound).
constexpr milliseconds kCloseBound{20000};
// No single routine of the program takes longer, whatever the server does:
// the load waits for at most a few server answers of 2 s each.
constexpr milliseconds kRoutineBound{30000};

const char* const kMeterFailed = "GetVolumeControl Failed";
const char* const kOutsideBox = "A box opened from outside the tick";

class ServerFaultTest : public testsupport::ProgramWindowTest {
 protected:
  void SetUp() override {
    if (std::getenv("PULSE_SERVER") == nullptr) {
      GTEST_SKIP() << "no private sound server: run `eval \"$(scripts/private-pulse.sh start)\"`";
    }
    server = std::make_unique<OwnServer>();
    ASSERT_TRUE(server->ok()) << "the test's own server did not start";
    // Message boxes are recorded with how deeply they were nested. The
    // test's own box (kOutsideBox) stays open, as a user reads it, until the
    // window's timer has come due three times.
    platform::SetMessageBoxHandler([this](const std::string& text, const std::string&) {
      boxes.push_back(text);
      deepestBox = std::max(deepestBox, ++openBoxes);
      if (text == kOutsideBox) {
        const int from = due;
        const QDeadlineTimer hang(kWaitMs);
        while (due < from + 3 && !hang.hasExpired()) {
          QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        }
        EXPECT_GE(due, from + 3) << "the timer never came due while the box was open";
      }
      --openBoxes;
    });
  }

  void TearDown() override {
    ProgramWindowTest::TearDown();
    server.reset();
  }

  // As the program starts: the back end connects to the server and the
  // window is made, its timer running.
  void StartProgram(std::unique_ptr<platform::Backend> backend = nullptr) {
    if (!backend) backend = platform::pulse::Connect();
    ASSERT_TRUE(backend) << "the test's own server does not answer";
    ASSERT_NO_FATAL_FAILURE(showWindow(std::move(backend)));
    QObject::connect(window->Timer1, &QTimer::timeout, window.get(), [this] {
      ++due;
      if (!platform::IsMessageBoxOpen()) ++ticks;
    });
  }

  // The window goes on: its timer delivers ticks (each held back while a
  // box is open) and every tick returns.
  void ExpectResponsive() {
    const int from = ticks;
    HangGuard guard("the window's ticks", milliseconds(kWaitMs + 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= from + 10; }, kWaitMs))
        << "the window's timer stopped ticking";
  }

  // A meter that can no longer be read shows its box, one at a time: while
  // a box opened from outside the tick is up and the timer comes due, no
  // tick runs and no other box opens.
  void ExpectMeterBoxes() {
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::count(boxes.begin(), boxes.end(), kMeterFailed) >= 2; }, kWaitMs));
    platform::MsgBox(kOutsideBox);
    boxes.erase(std::remove(boxes.begin(), boxes.end(), kOutsideBox), boxes.end());
    EXPECT_EQ(deepestBox, 1) << "a box was opened while another was open";
  }

  // The meter boxes stop by themselves: twenty ticks in a row without one.
  void ExpectTheBoxesToStop() {
    std::size_t seen = boxes.size();
    int quietFrom = ticks;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          if (boxes.size() != seen) {
            seen = boxes.size();
            quietFrom = ticks;
          }
          return ticks >= quietFrom + 20;
        },
        kWaitMs))
        << "the meter boxes go on";
  }

  // The server's failure in the layer's words, for a wave call.
  static void ExpectServerError(MMRESULT result) {
    EXPECT_NE(result, MMSYSERR_NOERROR);
    char text[200] = {};
    waveOutGetErrorTextA(result, text, sizeof text);
    EXPECT_THAT(std::string(text), HasSubstr("sound server")) << result;
  }

  // Closing the window unloads it; within the bound.
  void CloseWithinBound() {
    HangGuard guard("closing the window", kCloseBound);
    window->close();
  }

  // The back end goes as at the program's end: its streams, its meters, its
  // connection and its thread; within the bound.
  static void EndWithinBound() {
    HangGuard guard("ending the program", kCloseBound);
    platform::InstallBackend(platform::CreateNullBackend());
  }

  std::unique_ptr<OwnServer> server;
  int due = 0;    // the timer's timeouts
  int ticks = 0;  // those that ran the tick (no box open)
  std::vector<std::string> boxes;
  int openBoxes = 0;
  int deepestBox = 0;
};

// --- faults while sound runs ---------------------------------------------

enum class Activity { Loopback, Recording, Playback };
enum class Fault { KillServer, UnloadSpeakers, UnloadMicrophone };

struct FaultCase {
  const char* name;
  Activity activity;
  Fault fault;
};

// ctest lists each case by its name.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class SoundFaultTest : public ServerFaultTest, public ::testing::WithParamInterface<FaultCase> {
 protected:
  void StartActivity(Activity activity) {
    if (activity == Activity::Loopback) {
      ASSERT_EQ(InitializeMixer(), True);
      cmdTest_Click();
      ASSERT_EQ(Module1.IsLoopbackRunning, True);
      // Both buffers have been played once: the pump runs.
      ASSERT_TRUE(QTest::qWaitFor(
          [] { return (Module1.WaveOutHeaders[1].dwFlags & (WHDR_INQUEUE | WHDR_DONE)) != 0; },
          kWaitMs));
      return;
    }
    Module1.IsHalfDuplex = True;
    ASSERT_EQ(InitializeMixer(), True);
    ShowHalfDuplexControls();
    if (activity == Activity::Recording) {
      window->cmdRecord->click();
      ASSERT_EQ(Module1.IsRecording, True);
    } else {
      // A block of silence to play, as a recording leaves one.
      AllocateSoundBuffer();
      Module1.IsBufferAllocated = True;
      window->cmdPlayback->setEnabled(true);
      window->cmdPlayback->click();
      ASSERT_EQ(Module1.IsPlaying, True);
    }
  }

  // After a recording (a playback) that the server's end stopped, the other
  // command fails at its open with the two boxes of a failed open, and one
  // click on "&Stop" brings the window back.
  void ExpectTheOtherCommandToFail(Activity stopped) {
    const bool recorded = stopped == Activity::Recording;
    QPushButton* other = recorded ? window->cmdPlayback : window->cmdRecord;
    const std::size_t before = boxes.size();
    other->click();
    ASSERT_GE(boxes.size(), before + 2);
    EXPECT_THAT(boxes[before],
                StartsWith(recorded ? "waveOutOpen\r\r6\r\r" : "waveInOpen\r\r6\r\r"));
    EXPECT_THAT(boxes[before + 1],
                StartsWith(recorded ? "OpenWaveOutDevice\r\r" : "OpenWaveInDevice\r\r"));
    EXPECT_THAT(boxes[before + 1], HasSubstr("sound server"));
    EXPECT_EQ(other->text(), "&Stop");
    other->click();
    EXPECT_EQ(other->text(), recorded ? "&Playback" : "&Record");
  }

  void Inflict(Fault fault) {
    switch (fault) {
      case Fault::KillServer:
        server->Kill();
        break;
      case Fault::UnloadSpeakers:
        server->RemoveDevice(kSpeakers);
        break;
      case Fault::UnloadMicrophone:
        server->RemoveDevice(kMicrophone);
        break;
    }
  }
};

TEST_P(SoundFaultTest, TheProgramGoesOnAndClosesCleanly) {
  const FaultCase& c = GetParam();
  StartProgram();
  StartActivity(c.activity);
  ASSERT_THAT(boxes, IsEmpty());
  Inflict(c.fault);

  // A recording or a playback ends as if its block were done (a recording
  // with its beep); the loopback waits for a buffer that may never come.
  if (c.activity == Activity::Recording) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->cmdRecord->text() == "&Record"; }, kWaitMs));
    EXPECT_EQ(Module1.IsRecording, False);
    EXPECT_TRUE(window->cmdPlayback->isEnabled());
  }
  if (c.activity == Activity::Playback) {
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window->cmdPlayback->text() == "&Playback"; }, kWaitMs));
    EXPECT_EQ(Module1.IsPlaying, False);
    EXPECT_TRUE(window->cmdRecord->isEnabled());
  }
  ExpectResponsive();

  if (c.fault == Fault::KillServer) {
    ExpectMeterBoxes();
    EXPECT_THAT(boxes, Each(kMeterFailed));
    boxes.clear();
    HWAVEOUT out = 0;
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};
    ExpectServerError(waveOutOpen(&out, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL));
    if (c.activity == Activity::Loopback) ExpectServerError(waveInStart(Module1.hWaveIn));
    if (c.activity != Activity::Loopback) ExpectTheOtherCommandToFail(c.activity);
  } else {
    // The server moves the program's stream to a device that is left, or
    // ends it; either way no meter fails: a meter whose device went away
    // reads 0 until it follows the new one.
    EXPECT_THAT(boxes, IsEmpty());
  }

  CloseWithinBound();
  EXPECT_EQ(Module1.IsLoopbackRunning, False);
  // The unload closed the devices it had open.
  EXPECT_EQ(waveInClose(Module1.hWaveIn), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutClose(Module1.hWaveOut), MMSYSERR_INVALHANDLE);
  EndWithinBound();
}

INSTANTIATE_TEST_SUITE_P(
    PulseServerFault, SoundFaultTest,
    ::testing::Values(
        FaultCase{"ServerKilledDuringLoopback", Activity::Loopback, Fault::KillServer},
        FaultCase{"ServerKilledDuringRecording", Activity::Recording, Fault::KillServer},
        FaultCase{"ServerKilledDuringPlayback", Activity::Playback, Fault::KillServer},
        FaultCase{"SpeakersRemovedDuringLoopback", Activity::Loopback, Fault::UnloadSpeakers},
        FaultCase{"SpeakersRemovedDuringPlayback", Activity::Playback, Fault::UnloadSpeakers},
        FaultCase{"MicrophoneRemovedDuringLoopback", Activity::Loopback, Fault::UnloadMicrophone},
        FaultCase{"MicrophoneRemovedDuringRecording", Activity::Recording,
                  Fault::UnloadMicrophone}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// --- the server killed during discovery -------------------------------------

// Passes every call to the real back end; at the chosen call, first kills
// the server and waits until the back end has seen it go.
class KillingBackend final : public platform::Backend {
 public:
  enum class Point { MixerCaps, SourceLine, FirstChange, ListText };

  KillingBackend(std::unique_ptr<platform::Backend> inner, Point point, OwnServer& server)
      : inner_(std::move(inner)), point_(point), server_(server) {}

  UINT mixerCount() override { return inner_->mixerCount(); }
  MMRESULT openMixer(UINT device) override { return inner_->openMixer(device); }
  MMRESULT mixerCaps(UINT device, MIXERCAPS& caps) override {
    at(Point::MixerCaps);
    return inner_->mixerCaps(device, caps);
  }
  MMRESULT lineInfo(UINT device, DWORD query, MIXERLINE& line) override {
    if (query == MIXER_GETLINEINFOF_SOURCE) at(Point::SourceLine);
    return inner_->lineInfo(device, query, line);
  }
  MMRESULT lineControls(UINT device, DWORD lineId, std::span<MIXERCONTROL> controls) override {
    return inner_->lineControls(device, lineId, controls);
  }
  MMRESULT getControlValues(UINT device, DWORD controlId, DWORD channels, DWORD items,
                            std::span<LONG> values) override {
    return inner_->getControlValues(device, controlId, channels, items, values);
  }
  MMRESULT getControlListText(UINT device, DWORD controlId, DWORD channels, DWORD items,
                              std::span<MIXERCONTROLDETAILS_LISTTEXT> texts) override {
    at(Point::ListText);
    return inner_->getControlListText(device, controlId, channels, items, texts);
  }
  MMRESULT setControlValues(UINT device, DWORD controlId, DWORD channels, DWORD items,
                            std::span<const LONG> values) override {
    at(Point::FirstChange);
    return inner_->setControlValues(device, controlId, channels, items, values);
  }
  UINT waveInCount() override { return inner_->waveInCount(); }
  UINT waveOutCount() override { return inner_->waveOutCount(); }
  MMRESULT waveInCaps(UINT device, WAVEINCAPS& caps) override {
    return inner_->waveInCaps(device, caps);
  }
  MMRESULT waveOutCaps(UINT device, WAVEOUTCAPS& caps) override {
    return inner_->waveOutCaps(device, caps);
  }
  MMRESULT openWaveIn(UINT device, const WAVEFORMATEX& format,
                      std::unique_ptr<platform::WaveInStream>& stream) override {
    return inner_->openWaveIn(device, format, stream);
  }
  MMRESULT openWaveOut(UINT device, const WAVEFORMATEX& format,
                       std::unique_ptr<platform::WaveOutStream>& stream) override {
    return inner_->openWaveOut(device, format, stream);
  }
  std::string errorText(MMRESULT code) override { return inner_->errorText(code); }

  bool killed() const { return killed_; }

 private:
  void at(Point point) {
    if (killed_ || point != point_) return;
    killed_ = true;
    server_.Kill();
    MIXERCAPS caps{};
    EXPECT_TRUE(Eventually([&] { return inner_->mixerCaps(0, caps) != MMSYSERR_NOERROR; }));
  }

  std::unique_ptr<platform::Backend> inner_;
  Point point_;
  OwnServer& server_;
  bool killed_ = false;
};

struct DiscoveryCase {
  const char* name;
  KillingBackend::Point point;
  const char* failedStep;  // the first line of the box
};

void PrintTo(const DiscoveryCase& c, std::ostream* os) { *os << c.name; }

class DiscoveryFaultTest : public ServerFaultTest,
                           public ::testing::WithParamInterface<DiscoveryCase> {};

TEST_P(DiscoveryFaultTest, TheLoadFailsWithItsMessageAndUnloads) {
  const DiscoveryCase& c = GetParam();
  std::unique_ptr<platform::Backend> real = platform::pulse::Connect();
  ASSERT_TRUE(real);
  auto killing = std::make_unique<KillingBackend>(std::move(real), c.point, *server);
  KillingBackend& backend = *killing;
  StartProgram(std::move(killing));

  {
    HangGuard guard("the load", kRoutineBound);
    Form_Load();
  }
  ASSERT_TRUE(backend.killed()) << "discovery never reached the point of the fault";
  EXPECT_THAT(boxes,
              ::testing::ElementsAre(std::string(c.failedStep) + "\r\rPlease click OK to quit."));
  // The load closed the window itself; it unloaded, and nothing runs.
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(Module1.IsLoopbackRunning, False);
  CloseWithinBound();
  EndWithinBound();
}

INSTANTIATE_TEST_SUITE_P(
    PulseServerFault, DiscoveryFaultTest,
    ::testing::Values(DiscoveryCase{"AtTheMixerDescription", KillingBackend::Point::MixerCaps,
                                    "Could not query mixer device."},
                      DiscoveryCase{"AtTheFirstSourceLine", KillingBackend::Point::SourceLine,
                                    "Could not obtain audio line info."},
                      DiscoveryCase{"AtTheFirstChange", KillingBackend::Point::FirstChange,
                                    "Could not obtain audio line info."},
                      DiscoveryCase{"AtTheRecordingSourceList", KillingBackend::Point::ListText,
                                    "Could not obtain audio controls."}),
    [](const ::testing::TestParamInfo<DiscoveryCase>& info) {
      return std::string(info.param.name);
    });

// --- a server that stops answering -------------------------------------------

// A server that neither answers nor goes away: the meters and the pump never
// wait for it, so the window goes on (the loopback waits for sound that does
// not come). The unload's calls that need the server's answer (the input's
// reset and stop, the output's reset) each wait for it up to the back end's
// bound of 2 s, so closing takes about 6 s: long, but never for ever.
TEST_F(ServerFaultTest, AServerThatStopsAnsweringLeavesTheWindowResponsive) {
  StartProgram();
  ASSERT_EQ(InitializeMixer(), True);
  cmdTest_Click();
  ASSERT_EQ(Module1.IsLoopbackRunning, True);
  server->Pause();

  ExpectResponsive();
  EXPECT_THAT(boxes, IsEmpty());
  {
    HangGuard guard("closing the window while the server does not answer", milliseconds(15000));
    window->close();
  }
  EXPECT_EQ(waveInClose(Module1.hWaveIn), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutClose(Module1.hWaveOut), MMSYSERR_INVALHANDLE);
  server->Resume();
  EndWithinBound();
}

// --- a server that is slow or away ---------------------------------------------

// While the server is away or does not answer, the back end looks for it on
// a thread of its own: the window's timer keeps its pace of a tick every
// 50 ms (each tick's failing meters show their boxes, which the test's
// handler closes at once). Five seconds of a server that never answers
// bring about 100 ticks; a window that waited for the server's 2 s bound
// at every attempt got about 20. Fewer than half counts as waiting. The
// server then comes back and is found.
enum class Silence { UnansweredSocket, StoppedServer };

struct SilenceCase {
  const char* name;
  Silence silence;
};

void PrintTo(const SilenceCase& c, std::ostream* os) { *os << c.name; }

class SilentServerTest : public ServerFaultTest,
                         public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(SilentServerTest, TheWindowTicksOnMeanwhile) {
  const SilenceCase& c = GetParam();
  StartProgram();
  ASSERT_EQ(InitializeMixer(), True);
  cmdTest_Click();
  ASSERT_EQ(Module1.IsLoopbackRunning, True);
  if (c.silence == Silence::UnansweredSocket) {
    server->Kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.empty(); }, kWaitMs));
    server->HoldSocket();
  } else {
    server->Pause();
  }

  const int from = ticks;
  QElapsedTimer measured;
  measured.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return measured.elapsed() >= 5000; }, kWaitMs));
  const int ticked = ticks - from;
  EXPECT_GE(ticked * 50, measured.elapsed() / 2)
      << ticked << " ticks in " << measured.elapsed() << " ms";

  if (c.silence == Silence::UnansweredSocket) {
    server->ReleaseSocket();
    ASSERT_TRUE(server->Restart());
    ExpectTheBoxesToStop();
  } else {
    server->Resume();
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->ProgressBar1->value() > 14000; }, kWaitMs))
      << "the microphone's meter";
  CloseWithinBound();
  EndWithinBound();
}

INSTANTIATE_TEST_SUITE_P(
    PulseServerFault, SilentServerTest,
    ::testing::Values(SilenceCase{"ASocketThatNeverAnswers", Silence::UnansweredSocket},
                      SilenceCase{"AStoppedServer", Silence::StoppedServer}),
    [](const ::testing::TestParamInfo<SilenceCase>& info) { return std::string(info.param.name); });

// --- the server comes back ----------------------------------------------------

// The server goes under the running loopback and comes back, as a user's
// service manager restarts it: pipewire-pulse alone (the PulseAudio daemon
// killed), the whole server stopped and started (on PipeWire the daemon,
// WirePlumber and pipewire-pulse), or the whole server back with other
// devices, as when the default headset was unplugged meanwhile. While it is
// gone, the meters fail with their boxes; once it is back, the back end
// takes it over by itself, whatever its devices: the boxes stop, the same
// control ids read and change the server's default devices of now, and the
// meters show the microphone again. The loopback's streams, opened on the
// lost connection, stay ended.
enum class Loss { Killed, StoppedWhole };

struct ReturnCase {
  const char* name;
  Loss loss;
  const char* prefix;  // of the devices' names once it is back
};

void PrintTo(const ReturnCase& c, std::ostream* os) { *os << c.name; }

class ServerReturnTest : public ServerFaultTest, public ::testing::WithParamInterface<ReturnCase> {
 protected:
  static MMRESULT Write(const MIXERCONTROL& control, LONG value) {
    MIXERCONTROLDETAILS details{};
    details.cbStruct = SIZEOF_MIXERCONTROLDETAILS;
    details.dwControlID = control.dwControlID;
    details.cChannels = 1;
    details.cbDetails = 4;
    details.paDetails = &value;
    return mixerSetControlDetails(0, &details, MIXER_SETCONTROLDETAILSF_VALUE);
  }
};

TEST_P(ServerReturnTest, TheBackEndTakesItOver) {
  const ReturnCase& c = GetParam();
  StartProgram();
  ASSERT_EQ(InitializeMixer(), True);
  cmdTest_Click();
  ASSERT_EQ(Module1.IsLoopbackRunning, True);
  if (c.loss == Loss::Killed) {
    server->Kill();
  } else {
    server->Stop();
  }
  ExpectMeterBoxes();
  ASSERT_TRUE(server->Restart(c.prefix));

  ExpectTheBoxesToStop();
  EXPECT_THAT(boxes, Each(kMeterFailed));
  MIXERCAPS caps{};
  EXPECT_EQ(mixerGetDevCapsA(0, &caps, SIZEOF_MIXERCAPS), MMSYSERR_NOERROR);
  const std::string prefix = c.prefix;
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->ProgressBar1->value() > 14000; }, kWaitMs))
      << "the microphone's meter on the server of now";
  EXPECT_EQ(Write(Module1.MasterVolumeControl, 20000), MMSYSERR_NOERROR);
  EXPECT_EQ(SinkVolume(prefix + "_speakers"), platform::pulse::ToServerVolume(20000))
      << "the speakers of now";
  EXPECT_EQ(Write(Module1.MicVolumeControl, 30000), MMSYSERR_NOERROR);
  EXPECT_EQ(SourceVolume(prefix + "_microphone"), platform::pulse::ToServerVolume(30000))
      << "the microphone of now";

  ExpectServerError(waveInStart(Module1.hWaveIn));  // still the lost stream
  CloseWithinBound();
  EndWithinBound();
}

INSTANTIATE_TEST_SUITE_P(
    PulseServerFault, ServerReturnTest,
    ::testing::Values(ReturnCase{"WithTheSameDevices", Loss::Killed, "velmora"},
                      ReturnCase{"WholeWithTheSameDevices", Loss::StoppedWhole, "velmora"},
                      ReturnCase{"WholeWithOtherDevices", Loss::StoppedWhole, "velmora_usb"}),
    [](const ::testing::TestParamInfo<ReturnCase>& info) { return std::string(info.param.name); });

// The whole server back with no devices at all, as on a machine whose only
// card went away meanwhile, and the back end takes over what it offers. The
// PulseAudio daemon (without module-always-sink) offers no line: the meters,
// with no device to measure, go on failing with their boxes, one at a time.
// pipewire-pulse offers a dummy output ("auto_null") with its monitor as the
// default input: the program follows the output, but a monitor is never the
// microphone, so there is no recording line and the recording meter's boxes
// go on, as on PulseAudio.
class BareReturnTest : public ServerFaultTest {};

TEST_F(BareReturnTest, TheBackEndTakesOverWhatIsLeft) {
  StartProgram();
  ASSERT_EQ(InitializeMixer(), True);
  cmdTest_Click();
  ASSERT_EQ(Module1.IsLoopbackRunning, True);
  server->Stop();
  ExpectMeterBoxes();
  ASSERT_TRUE(server->Restart(""));

  MIXERCAPS caps{};
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return mixerGetDevCapsA(0, &caps, SIZEOF_MIXERCAPS) == MMSYSERR_NOERROR; }, kWaitMs))
      << "not taken over";
  if (TestServerKind() == ServerKind::PipeWire) {
    EXPECT_EQ(DefaultSource(), "auto_null.monitor");
    EXPECT_EQ(caps.cDestinations, 1u) << "the dummy output alone";
  } else {
    EXPECT_EQ(caps.cDestinations, 0u);
  }
  boxes.clear();
  ExpectMeterBoxes();
  EXPECT_THAT(boxes, Each(kMeterFailed));
  CloseWithinBound();
  EndWithinBound();
}

// --- many returns ------------------------------------------------------------

// The threads of the sound server back end (named "velmora-..."; the
// toolkit's own come and go with its thread pool), and the resident memory
// of the process in bytes.
int BackEndThreads() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.starts_with("velmora-")) ++count;
  }
  return count;
}

// AddressSanitizer holds freed memory back for a while, and ThreadSanitizer's
// allocator and shadow memory grow with what was touched: there the resident
// memory says nothing of what the program keeps (the threads still count).
constexpr bool kMemoryComparable = !testsupport::kSanitized;

long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// Fifty restarts of the server under the running loopback, the back end
// taking each new one over: a lost session goes once no stream uses it (the
// first one stays with the loopback's streams), with its server thread, its
// connection and its meters. The back end's threads are as many at the end
// as after the first restart, and the program's memory as large, within what
// the allocator keeps for reuse (the memory not under AddressSanitizer).
TEST_F(ServerFaultTest, FiftyRestartsLeaveNothingBehind) {
  StartProgram();
  ASSERT_EQ(InitializeMixer(), True);
  cmdTest_Click();
  ASSERT_EQ(Module1.IsLoopbackRunning, True);
  // The meters are seen reading the new server after the first restart and
  // the last: on the PulseAudio daemon a new server's test microphone hands
  // over its first sound only after about 1.7 s (its null sink starts with
  // long blocks), which fifty times over would be most of the test.
  const auto restart = [&](bool readTheMeters) {
    server->Kill();
    MIXERCAPS caps{};
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return mixerGetDevCapsA(0, &caps, SIZEOF_MIXERCAPS) != MMSYSERR_NOERROR; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->ProgressBar1->value() == 0; }, kWaitMs))
        << "the meter's failure";
    boxes.clear();
    ASSERT_TRUE(server->Restart());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return mixerGetDevCapsA(0, &caps, SIZEOF_MIXERCAPS) == MMSYSERR_NOERROR; }, kWaitMs))
        << "not taken over";
    if (readTheMeters) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return window->ProgressBar1->value() > 14000; }, kWaitMs));
    }
  };
  restart(true);
  const int threads = BackEndThreads();
  const long resident = ResidentBytes();
  for (int i = 1; i < 50; ++i) {
    SCOPED_TRACE(i);
    restart(i == 49);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(BackEndThreads(), threads);
  if (kMemoryComparable) {
    EXPECT_LT(ResidentBytes(), resident + 8L * 1024 * 1024)
        << "from " << resident << " bytes after the first restart";
  }
  CloseWithinBound();
  EndWithinBound();
}

}  // namespace
}  // namespace pulse_test
