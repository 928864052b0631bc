// The program on real cards behind the sound servers: each test starts a
// private server of the kind the run is for (scripts/private-pulse.sh or
// scripts/private-pipewire.sh with VELMORA_SAVED_CARD) whose own ALSA card
// code reads a real card's saved state (tests/alsa/cards), makes its ports
// with their availability and priorities, and chooses its profile, ports
// and mutes as on a desktop. The program then starts as a user would start
// it, and the card's row says what a sound engineer expects: the microphone
// the voice preparation ends on (the one that is there), recorded unmuted
// and heard through the card's output, which stays the output it was; or,
// with no microphone there, no recording at all and a message that says so.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTest>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/Module1.h"
#include "app/startup.h"
#include "platform/multimedia.h"
#include "platform/pulse/pulse_backend.h"
#include "tests/pulse/graph_witness.h"
#include "tests/pulse/server_witness.h"
#include "tests/pulse/test_server.h"
#include "tests/support/program_window.h"
#include "tests/support/temp_dir.h"

namespace pulse_test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The card's devices, as both servers name those of card 0.
constexpr const char* kCardSource = "alsa_input.0.analog-stereo";
constexpr const char* kCardSink = "alsa_output.0.analog-stereo";
// What the card plays reaches this sink of its PCM server
// (scripts/saved-card-server.sh).
constexpr const char* kCardSpeakersMonitor = "velmora_card_speakers.monitor";

struct ServerCard {
  const char* file;  // in tests/alsa/cards
  const char* what;  // the case, for the test's name
  // The source port the person chose before the program starts ("": the
  // server's own choice stands).
  const char* chosen;
  // The port recorded once the program has prepared the voice test; ""
  // when no microphone is there: then nothing may record.
  const char* microphone;
};

void PrintTo(const ServerCard& c, std::ostream* os) { *os << c.file << " " << c.what; }

const std::vector<ServerCard>& Cards() {
  static const std::vector<ServerCard> cards = {
      // A combo-jack laptop, the jack plugged: the server cannot tell a
      // headset from headphones, so every port reads unknown. The person's
      // headset stays chosen, and the headphones are never made an input
      // ("Microphone", the headphone jack as a microphone).
      {"hda-laptop-headset-jack.state", "HeadsetChosen", "analog-input-headset-mic",
       "analog-input-headset-mic"},
      {"hda-laptop-headset-jack.state", "Fresh", "", "analog-input-internal-mic"},
      // A headset plugged into a laptop's headset jack reads available: it
      // is the microphone, though PulseAudio starts on the internal one.
      // Its capture was saved off as well.
      {"hda-laptop-medion-headset-plugged.state", "", "", "analog-input-headset-mic"},
      // Capture saved off: PulseAudio starts the source muted.
      {"hda-laptop-medion-headset-capture-off.state", "", "", "analog-input-internal-mic"},
      {"usb-webcam-logitech-0992-capture-off.state", "", "", "analog-input-mic"},
      {"rpi-audioinjector-wm8731.state", "", "", "analog-input-mic"},
      // No jack sensing (Xonar DGX): the front microphone the person chose
      // stays chosen over the rear one.
      {"pci-xonar-dgx.state", "FrontChosen", "analog-input-front-mic", "analog-input-front-mic"},
      {"pci-xonar-dgx.state", "Fresh", "", "analog-input-mic"},
      // Desktops with front and rear jacks, nothing plugged in: no
      // microphone (and on PulseAudio no input at all, only the speakers'
      // monitor).
      {"hda-desktop-front-rear-mic.state", "", "", ""},
      {"hda-desktop-dell-front-rear-unplugged-headphone.state", "", "", ""},
      // A desktop with its microphone plugged in.
      {"hda-desktop-input-source.state", "", "", "analog-input-mic"},
      // Chromebooks and a tablet whose only microphone port is the empty
      // headset jack (their internal microphones need use-case
      // configurations, which the rig does not model).
      {"chromebook-rt5650.state", "", "", ""},
      {"tablet-bytcr-rt5640.state", "", "", ""},
      // USB headsets and microphones, and a USB interface.
      {"usb-headset-gn2000.state", "", "", "analog-input-mic"},
      {"usb-dock-headset.state", "", "", "analog-input-mic"},
      {"usb-microphone.state", "", "", "analog-input-mic"},
      {"usb-interface-scarlett-solo-gen4.state", "", "", "analog-input"},
      // An AC97 codec with two microphone settings.
      {"ac97-intel8x0.state", "", "", "analog-input-mic;input-microphone-1"},
  };
  return cards;
}

// What pactl says of a sink or source of the card.
struct DeviceState {
  std::string activePort;
  bool mute = false;
};

std::optional<DeviceState> StateOf(const std::string& kind, const std::string& name) {
  const nlohmann::json devices =
      nlohmann::json::parse(Pactl("--format=json list " + kind), nullptr, false);
  if (!devices.is_array()) return std::nullopt;
  for (const nlohmann::json& device : devices) {
    if (device.value("name", "") != name) continue;
    DeviceState state;
    if (device.contains("active_port") && device["active_port"].is_string()) {
      state.activePort = device["active_port"].get<std::string>();
    }
    state.mute = device.value("mute", false);
    return state;
  }
  return std::nullopt;
}

// A private server of the run's kind on one saved card, in a folder of its
// own; PULSE_SERVER names it while it lives.
class CardServer {
 public:
  explicit CardServer(const std::string& card) {
    const std::string command = std::string("VELMORA_BUILD_DIR=") + VELMORA_BINARY_DIR +
                                " VELMORA_SAVED_CARD=" + card + " " + FolderVariable() + "=" +
                                folder_.path().string() + " " + StartScript() + " start";
    ok_ = std::system((command + " >/dev/null").c_str()) == 0;
    if (const char* shared = std::getenv("PULSE_SERVER")) shared_ = shared;
    setenv("PULSE_SERVER", ("unix:" + (folder_.path() / "runtime" / "native").string()).c_str(), 1);
  }
  ~CardServer() {
    const std::string command = std::string(FolderVariable()) + "=" + folder_.path().string() +
                                " " + StartScript() + " stop >/dev/null";
    [[maybe_unused]] const int status = std::system(command.c_str());
    if (shared_) {
      setenv("PULSE_SERVER", shared_->c_str(), 1);
    } else {
      unsetenv("PULSE_SERVER");
    }
  }
  CardServer(const CardServer&) = delete;
  CardServer& operator=(const CardServer&) = delete;

  bool ok() const { return ok_; }
  // The address of the card's PCM server.
  std::string pcmServer() const {
    return "unix:" + (folder_.path() / "pcm" / "runtime" / "native").string();
  }

 private:
  testsupport::TempDir folder_;
  std::optional<std::string> shared_;
  bool ok_ = false;
};

class ServerCardTest : public testsupport::ProgramWindowTest,
                       public ::testing::WithParamInterface<ServerCard> {};

TEST_P(ServerCardTest, TheVoiceTestRecordsTheMicrophoneThatIsThere) {
  const ServerCard& c = GetParam();
  CardServer server(std::string(VELMORA_ALSA_CARDS_DIR) + "/" + c.file);
  // Now and then PipeWire's session manager leaves a saved card without
  // profiles, so that its devices never come: the server's set-up failing
  // before the program starts, its cause not yet found (docs/reliability.md,
  // "The test rig under load"). Said and skipped there, as a cycle the
  // server's graph missed is; on the PulseAudio daemon it fails.
  if (!server.ok() && TestServerKind() == ServerKind::PipeWire) {
    GTEST_SKIP() << "the pipewire server on " << c.file
                 << " did not bring up the saved card (see its logs above)";
  }
  ASSERT_TRUE(server.ok()) << "the " << TestServerName() << " server on " << c.file
                           << " did not start";
  if (*c.chosen != '\0') {
    Pactl(std::string("set-source-port ") + kCardSource + " " + c.chosen);
    ASSERT_TRUE(Eventually([&] {
      const std::optional<DeviceState> source = StateOf("sources", kCardSource);
      return source && source->activePort == c.chosen;
    }));
  }
  const std::optional<DeviceState> sinkBefore = StateOf("sinks", kCardSink);
  ASSERT_TRUE(sinkBefore) << "the card has no output";

  // What the card plays, heard at its PCM server's speakers.
  std::optional<Recorder> heard;
  if (*c.microphone != '\0') {
    const std::string cardServer = std::getenv("PULSE_SERVER");
    setenv("PULSE_SERVER", server.pcmServer().c_str(), 1);
    heard.emplace(kCardSpeakersMonitor);
    setenv("PULSE_SERVER", cardServer.c_str(), 1);
    ASSERT_TRUE(Eventually([&] { return heard->size() > 0; }));
  }
  const std::size_t startedAt = heard ? heard->size() : 0;

  GraphWitness graph;  // the card's server's record of its cycles, on PipeWire
  std::unique_ptr<platform::Backend> backend = platform::pulse::Connect();
  ASSERT_TRUE(backend) << "the card's server does not answer";
  showWindow(std::move(backend));
  Form_Load();  // discovery with the voice preparation, then the loopback test

  // The output stays the one the person hears: a combo jack's headphones
  // are never turned into an input.
  const std::optional<DeviceState> sink = StateOf("sinks", kCardSink);
  ASSERT_TRUE(sink);
  EXPECT_EQ(sink->activePort, sinkBefore->activePort);
  EXPECT_FALSE(sink->mute);

  if (*c.microphone == '\0') {
    // Nothing to record: no wave input, and the program says so through
    // the message of a failed open, instead of recording the speakers.
    EXPECT_EQ(waveInGetNumDevs(), 0u);
    EXPECT_EQ(Module1.IsLoopbackRunning, False);
    ASSERT_THAT(messages.texts(), ::testing::SizeIs(1));
    EXPECT_THAT(messages.texts()[0], HasSubstr("waveInOpen"));
    EXPECT_THAT(messages.texts()[0], HasSubstr("No sound device is available."));
    EXPECT_EQ(StreamReport("source-outputs", "Microphone test recording"), "");
    return;
  }

  EXPECT_THAT(messages.texts(), IsEmpty());
  ASSERT_EQ(Module1.IsLoopbackRunning, True);
  const std::optional<DeviceState> source = StateOf("sources", kCardSource);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->activePort, c.microphone);
  EXPECT_FALSE(source->mute) << "the microphone is left muted";
  EXPECT_EQ(DefaultSource(), kCardSource);

  // The card's converters hear a 440 Hz tone: the loopback plays it
  // through the card's output.
  const bool played = QTest::qWaitFor(
      [&] {
        const std::vector<std::uint8_t> now = heard->bytes();
        return FirstLoud(now, 4, startedAt) + 22050 / 2 < now.size();
      },
      15000);
  if (!played) {
    std::string buffers;
    for (int i = 0; i < 2; ++i) {
      buffers += " in " + std::to_string(Module1.WaveInHeaders[i].dwFlags) + "/" +
                 std::to_string(Module1.WaveInHeaders[i].dwBytesRecorded) + " out " +
                 std::to_string(Module1.WaveOutHeaders[i].dwFlags);
    }
    ADD_FAILURE() << "missed cycles " << graph.missedCycles()
                  << "; the program's buffers (flags/bytes):" << buffers << ", index "
                  << Module1.LoopbackIndex << "\n"
                  << Pactl("list sink-inputs") << Pactl("list source-outputs");
    const std::string cardStreams = Pactl("list short sink-inputs") +
                                    Pactl("list short source-outputs") + Pactl("list short sinks") +
                                    Pactl("list short sources");
    // Where the sound stops: the card's recording, its output's monitor.
    auto peakAt = [](const std::string& device) {
      Recorder recorder(device);
      QTest::qWait(500);
      return PeakOf(recorder.bytes(), 0, recorder.size());
    };
    const int cardSource = peakAt(kCardSource);
    const int cardMonitor = peakAt(std::string(kCardSink) + ".monitor");
    setenv("PULSE_SERVER", server.pcmServer().c_str(), 1);
    const int pcmMicrophone = peakAt("velmora_card_microphone");
    const std::string pcmStreams =
        Pactl("list short sink-inputs") + Pactl("list short source-outputs");
    FAIL() << "the card's output played nothing loud (peak "
           << PeakOf(heard->bytes(), startedAt, heard->size()) << " of 127 in "
           << heard->size() - startedAt << " samples); peaks: the card's source " << cardSource
           << ", its output's monitor " << cardMonitor << ", the tone of its converters "
           << pcmMicrophone << "; the card's server:\n"
           << cardStreams << "its PCM server:\n"
           << pcmStreams;
  }
  const std::vector<std::uint8_t> sound = heard->bytes();
  const std::size_t first = FirstLoud(sound, 4, startedAt);
  EXPECT_NEAR(FrequencyOf(sound, first, first + 22050 / 2), 440.0, 5.0);
}

INSTANTIATE_TEST_SUITE_P(Corpus, ServerCardTest, ::testing::ValuesIn(Cards()),
                         [](const ::testing::TestParamInfo<ServerCard>& info) {
                           std::string name = info.param.file;
                           name = name.substr(0, name.find('.')) + info.param.what;
                           std::erase_if(name, [](char ch) {
                             return !std::isalnum(static_cast<unsigned char>(ch));
                           });
                           return name;
                         });

}  // namespace
}  // namespace pulse_test
