// The mixer of the real-sound back end against the private server, with
// pactl as the witness of what changed on the server.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/pulse/mixer_map.h"
#include "platform/pulse/pulse_backend.h"
#include "tests/pulse/own_server.h"
#include "tests/pulse/server_fixture.h"
#include "tests/pulse/server_witness.h"

namespace pulse_test {
namespace {

using platform::pulse::FromServerVolume;
using platform::pulse::ToServerVolume;

using PulseMixerTest = ServerTest;

TEST_F(PulseMixerTest, ShowsTheDefaultSinkAndSourceAsSpeakersAndRecording) {
  ASSERT_EQ(mixerGetNumDevs(), 1u);
  MIXERCAPS caps{};
  ASSERT_EQ(mixerGetDevCapsA(0, &caps, SIZEOF_MIXERCAPS), MMSYSERR_NOERROR);
  // "pulseaudio", or "PulseAudio (on PipeWire 0.3.65)": the server's own
  // name, cut to the field.
  const std::string info = Pactl("info");
  // "Server Name: " is 13 characters long, so this is the index where the name itself begins.
  const std::size_t name = info.find("Server Name: ") + 13;
  // The expected text ends at the line's end or one byte short of the field, whichever comes
  // first; that byte is for the terminating zero.
  EXPECT_EQ(caps.szPname, info.substr(name, std::min<std::size_t>(info.find('\n', name) - name,
                                                                  sizeof caps.szPname - 1)));
  ASSERT_EQ(caps.cDestinations, 2u);

  MIXERLINE speakers{};
  // The mixer calls read cbStruct to learn which layout the caller passed, so it is set before
  // each call.
  speakers.cbStruct = SIZEOF_MIXERLINE;
  ASSERT_EQ(mixerGetLineInfoA(0, &speakers, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_NOERROR);
  EXPECT_EQ(speakers.dwComponentType, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
  EXPECT_STREQ(speakers.szName, "Speakers");
  EXPECT_EQ(speakers.cChannels, 2u);

  MIXERLINE recording{};
  recording.cbStruct = SIZEOF_MIXERLINE;
  // Destinations are picked by index. The zeroed structure above asked for 0, the speakers;
  // recording is 1.
  recording.dwDestination = 1;
  ASSERT_EQ(mixerGetLineInfoA(0, &recording, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_NOERROR);
  EXPECT_EQ(recording.dwComponentType, MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
  EXPECT_STREQ(recording.szName, "Microphone");

  const MIXERCONTROL list =
      FindControl(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, MIXERCONTROL_CONTROLTYPE_MUX);
  EXPECT_EQ(ListNames(list), (std::vector<std::string>{"Microphone", "Line In"}))
      << "the server's inputs, monitors left out";
  // The values follow the order of the names: 1 for Microphone, the default source, and 0 for Line
  // In.
  EXPECT_EQ(ReadList(list), (std::vector<LONG>{1, 0}));
}

TEST_F(PulseMixerTest, VolumeWritesReachTheServer) {
  const MIXERCONTROL master =
      FindControl(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERCONTROL_CONTROLTYPE_VOLUME);
  ASSERT_EQ(WriteControl(master, 20000), MMSYSERR_NOERROR);
  // Read once, without Eventually: a write that returned before the server had applied it would
  // fail here. The control and the server use different scales, hence the conversion.
  EXPECT_EQ(SinkVolume(), ToServerVolume(20000)) << "the answer came before the call returned";
  EXPECT_EQ(ReadControl(master), 20000);

  const MIXERCONTROL microphone =
      FindControl(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, MIXERCONTROL_CONTROLTYPE_VOLUME);
  ASSERT_EQ(WriteControl(microphone, 40000), MMSYSERR_NOERROR);
  EXPECT_EQ(SourceVolume(kMicrophone), ToServerVolume(40000));
  EXPECT_EQ(ReadControl(microphone), 40000);

  // 70000 lies above 65535, the control's full volume. The write must be refused, not clamped, so
  // the sink still has the 20000 written earlier.
  EXPECT_EQ(WriteControl(master, 70000), MIXERR_INVALVALUE);
  EXPECT_EQ(SinkVolume(), ToServerVolume(20000));
}

TEST_F(PulseMixerTest, ChangesMadeElsewhereAreWhatTheControlsRead) {
  const MIXERCONTROL master =
      FindControl(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERCONTROL_CONTROLTYPE_VOLUME);
  const MIXERCONTROL mute =
      FindControl(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERCONTROL_CONTROLTYPE_MUTE);
  const MIXERCONTROL microphone =
      FindControl(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, MIXERCONTROL_CONTROLTYPE_VOLUME);

  // These values are on the server's scale, so the checks below convert them with
  // FromServerVolume.
  Pactl(std::string("set-sink-volume ") + kSpeakers + " 30000");
  Pactl(std::string("set-sink-mute ") + kSpeakers + " 1");
  Pactl(std::string("set-source-volume ") + kMicrophone + " 12345");
  // pactl is another process and the back end learns of its changes a little later, so the reads
  // are polled.
  EXPECT_TRUE(Eventually([&] { return ReadControl(master) == FromServerVolume(30000); }));
  EXPECT_TRUE(Eventually([&] { return ReadControl(mute) == 1; }));
  EXPECT_TRUE(Eventually([&] { return ReadControl(microphone) == FromServerVolume(12345); }));
}

TEST_F(PulseMixerTest, MuteWritesReachTheServer) {
  Pactl(std::string("set-sink-mute ") + kSpeakers + " 1");
  const MIXERCONTROL mute =
      FindControl(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERCONTROL_CONTROLTYPE_MUTE);
  // Waiting for the 1 makes sure the back end knows of the mute, so that the write of 0 is a real
  // change.
  ASSERT_TRUE(Eventually([&] { return ReadControl(mute) == 1; }));
  ASSERT_EQ(WriteControl(mute, 0), MMSYSERR_NOERROR);
  EXPECT_FALSE(SinkMuted());
}

TEST_F(PulseMixerTest, TheRecordingListSelectsTheItemSwitchedOn) {
  Pactl(std::string("set-default-source ") + kLineIn);
  const MIXERCONTROL list =
      FindControl(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, MIXERCONTROL_CONTROLTYPE_MUX);
  // The list starts with Line In selected, the opposite of what the write should leave.
  ASSERT_TRUE(Eventually([&] { return ReadList(list) == std::vector<LONG>{0, 1}; }));

  // As discovery writes it: every value read, with Microphone switched on.
  ASSERT_EQ(WriteList(list, {1, 1}), MMSYSERR_NOERROR);
  // Against the {0, 1} read before, {1, 1} changes only the first item, so Microphone wins
  // although Line In is also on. Only one item can stay selected, which is why the list then reads
  // {1, 0}.
  EXPECT_EQ(DefaultSource(), kMicrophone);
  EXPECT_EQ(ReadList(list), (std::vector<LONG>{1, 0}));
}

TEST_F(PulseMixerTest, MetersShowTheSineAtHalfScaleAndSilenceNearZero) {
  const MIXERCONTROL meter =
      FindControl(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, MIXERCONTROL_CONTROLTYPE_PEAKMETER);
  EXPECT_EQ(meter.Bounds.lMinimum, -32768);
  EXPECT_EQ(meter.Bounds.lMaximum, 32767);
  // The sine source plays at half of full scale.
  EXPECT_TRUE(Eventually([&] {
    const LONG value = ReadControl(meter);
    // Half of 32768 is 16384; the window leaves room on both sides for the meter's inexact peaks.
    return value > 14000 && value < 19000;
  })) << "last read "
      << ReadControl(meter);

  // The meter follows the default source to the silent line input.
  Pactl(std::string("set-default-source ") + kLineIn);
  EXPECT_TRUE(Eventually([&] { return ReadControl(meter) < 100; }));
  Pactl(std::string("set-default-source ") + kMicrophone);
  EXPECT_TRUE(Eventually([&] { return ReadControl(meter) > 14000; }));
}

TEST_F(PulseMixerTest, LevelMetersAreNamedSoOtherToolsShowWhatTheyAre) {
  const MIXERCONTROL meter =
      FindControl(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERCONTROL_CONTROLTYPE_PEAKMETER);
  ReadControl(meter);
  EXPECT_TRUE(Eventually([] {
    // To the server a level meter is a stream that records, so even the speakers' meter is listed
    // among the source outputs.
    return Pactl("list source-outputs").find("Level meter: speakers") != std::string::npos;
  }));
}

// The server stops answering (as if hung): a write gives an error within
// the short bound instead of freezing the window, and reads still answer
// from what the back end knows.
TEST_F(PulseMixerTest, AServerThatStopsAnsweringGivesErrorsNotAFrozenWindow) {
  const char* server = std::getenv("PULSE_SERVER");
  // unix:<folder>/runtime/native, with the server's pid in <folder>/pid.
  const std::filesystem::path socket = std::string(server).substr(5);
  // Two parents up drops "native" and then "runtime": /tmp/x/runtime/native leads to /tmp/x/pid.
  std::ifstream pidFile(socket.parent_path().parent_path() / "pid");
  pid_t pid = 0;
  // The pid must be positive, because kill() takes zero or a negative number as a whole group of
  // processes.
  if (!(pidFile >> pid) || pid <= 0) GTEST_SKIP() << "the server was not started by our script";

  // The control is looked up while the server still answers, so that only the write and the read
  // meet the paused one.
  const MIXERCONTROL master =
      FindControl(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERCONTROL_CONTROLTYPE_VOLUME);
  PauseProcess(pid);
  const auto start = std::chrono::steady_clock::now();
  const MMRESULT result = WriteControl(master, 1000);
  const auto waited = std::chrono::steady_clock::now() - start;
  // -1 is no volume, so the last check also shows that the read filled the value in.
  LONG value = -1;
  const MMRESULT read = ReadControl(master, value);
  // The server is resumed before the first check: a failed ASSERT leaves the test body at once and
  // would leave the server paused.
  kill(pid, SIGCONT);

  EXPECT_NE(result, MMSYSERR_NOERROR);
  EXPECT_LT(waited, std::chrono::seconds(4));
  char text[200];
  ASSERT_EQ(waveOutGetErrorTextA(result, text, sizeof text), MMSYSERR_NOERROR);
  EXPECT_NE(std::string(text).find("did not answer in time"), std::string::npos) << text;
  EXPECT_EQ(read, MMSYSERR_NOERROR);
  // The read gives the volume known before the pause, not the 1000 whose write failed.
  EXPECT_EQ(value, 65535);
}

TEST_F(PulseMixerTest, TheBeepIsAShortToneThroughTheServer) {
  Recorder monitor(kSpeakersMonitor);
  // Sound must be arriving before the beep starts, or its beginning could be missed.
  ASSERT_TRUE(Eventually([&] { return monitor.size() > 0; }));
  // The search for the tone starts here, so nothing recorded before the beep can be taken for it.
  const std::size_t before = monitor.size();
  ASSERT_TRUE(platform::pulse::PlayBeepTone());
  ASSERT_TRUE(Eventually([&] {
    const std::vector<std::uint8_t> heard = monitor.bytes();
    // 2205 samples are 100 ms at 22050 a second: enough of the tone must be recorded past its
    // onset for the frequency to be measured.
    return FirstLoud(heard, 20, before) + 2205 < heard.size();
  }));
  const std::vector<std::uint8_t> heard = monitor.bytes();
  const std::size_t onset = FirstLoud(heard, 20, before);
  EXPECT_NEAR(FrequencyOf(heard, onset, onset + 2205), 880.0, 40.0);
}

}  // namespace
}  // namespace pulse_test
