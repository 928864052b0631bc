// The wave devices of the real-sound back end against the private server:
// recording the sine source, playing into the null sink with parec on its
// monitor as the witness, reset, a busy output, capabilities, and the wave
// output's own volume, mute and meter.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "platform/pulse/mixer_map.h"
#include "platform/wave_timeline.h"
#include "tests/pulse/own_server.h"
#include "tests/pulse/server_fixture.h"
#include "tests/pulse/server_witness.h"

namespace pulse_test {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr WAVEFORMATEX kFormat{WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};
constexpr DWORD kBuffer = 8192;  // about 0.37 s

std::vector<char> Tone(std::size_t length, double level) {
  std::vector<char> samples(length);
  for (std::size_t i = 0; i < length; ++i) {
    const double value = std::sin(2.0 * std::numbers::pi * 440.0 * double(i) / 22050.0);
    samples[i] = static_cast<char>(static_cast<std::uint8_t>(std::lround(128.0 + level * value)));
  }
  return samples;
}

bool IsDone(const WAVEHDR& header) { return (header.dwFlags & WHDR_DONE) != 0; }

WAVEHDR HeaderFor(std::vector<char>& data) {
  WAVEHDR header{};
  header.lpData = data.data();
  header.dwBufferLength = static_cast<DWORD>(data.size());
  return header;
}

// The largest jump between neighbouring samples from `from` on; 440 Hz at
// half scale moves about 8 steps a sample at most, so a gap or a jump shows
// as a larger one.
int LargestStep(const std::vector<std::uint8_t>& sound, std::size_t from) {
  int largest = 0;
  for (std::size_t i = from; i < sound.size(); ++i) {
    largest = std::max(largest, std::abs(int{sound[i]} - int{sound[i - 1]}));
  }
  return largest;
}

// Fits a 440 Hz sine to the 1000 samples before `at` and answers how far,
// at most, the 200 samples from `at` on stray from its continuation.
double DistanceFromTheSineBefore(const std::vector<std::uint8_t>& sound, std::size_t at) {
  const double w = 2.0 * std::numbers::pi * 440.0 / 22050.0;
  double cc = 0, ss = 0, cs = 0, xc = 0, xs = 0, mean = 0;
  for (std::size_t n = at - 1000; n < at; ++n) mean += sound[n] / 1000.0;
  for (std::size_t n = at - 1000; n < at; ++n) {
    const double c = std::cos(w * double(n)), s = std::sin(w * double(n)), x = sound[n] - mean;
    cc += c * c, ss += s * s, cs += c * s, xc += x * c, xs += x * s;
  }
  const double det = cc * ss - cs * cs;
  const double a = (xc * ss - xs * cs) / det, b = (xs * cc - xc * cs) / det;
  double distance = 0;
  for (std::size_t n = at; n < at + 200; ++n) {
    const double expected = mean + a * std::cos(w * double(n)) + b * std::sin(w * double(n));
    distance = std::max(distance, std::abs(sound[n] - expected));
  }
  return distance;
}

class PulseWaveTest : public ServerTest {
 protected:
  void TearDown() override {
    if (in_ != 0) {
      waveInReset(in_);
      waveInClose(in_);
    }
    if (out_ != 0) {
      waveOutReset(out_);
      waveOutClose(out_);
    }
    ServerTest::TearDown();
  }

  HWAVEIN OpenIn() {
    EXPECT_EQ(waveInOpen(&in_, WAVE_MAPPER, &kFormat, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    return in_;
  }
  HWAVEOUT OpenOut() {
    EXPECT_EQ(waveOutOpen(&out_, WAVE_MAPPER, &kFormat, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    return out_;
  }
  void Play(WAVEHDR& header) {
    ASSERT_EQ(waveOutPrepareHeader(out_, &header, SIZEOF_WAVEHDR), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out_, &header, SIZEOF_WAVEHDR), MMSYSERR_NOERROR);
  }
  void Record(WAVEHDR& header) {
    ASSERT_EQ(waveInPrepareHeader(in_, &header, SIZEOF_WAVEHDR), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(in_, &header, SIZEOF_WAVEHDR), MMSYSERR_NOERROR);
  }

  // A header over `sound`, both kept by the fixture: a header still queued
  // when the test body returns (or stops at a failed assertion) is handed
  // back by TearDown, so it must outlive the body.
  WAVEHDR& NewHeader(std::vector<char> sound) {
    sounds_.push_back(std::move(sound));
    headers_.push_back(HeaderFor(sounds_.back()));
    return headers_.back();
  }
  WAVEHDR& NewHeader(std::size_t length) { return NewHeader(std::vector<char>(length)); }

  // The recording meter, and whether it reads the microphone's sine (at
  // half of full scale).
  static MIXERCONTROL RecordingMeter() {
    return FindControl(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, MIXERCONTROL_CONTROLTYPE_PEAKMETER);
  }
  static bool ReadsTheSine(const MIXERCONTROL& meter) {
    const LONG value = ReadControl(meter);
    return value > 14000 && value < 19000;
  }
  // The meter reads the microphone through a stream of its own.
  static bool MeterHasItsOwnStream() {
    return Pactl("list source-outputs").find("Level meter: microphone") != std::string::npos;
  }

  HWAVEIN in_ = 0;
  HWAVEOUT out_ = 0;
  std::deque<std::vector<char>> sounds_;
  std::deque<WAVEHDR> headers_;
};

// What two recorded headers hold, one after the other.
std::vector<std::uint8_t> Joined(const WAVEHDR& a, const WAVEHDR& b) {
  std::vector<std::uint8_t> sound(a.lpData, a.lpData + a.dwBufferLength);
  sound.insert(sound.end(), b.lpData, b.lpData + b.dwBufferLength);
  return sound;
}

TEST_F(PulseWaveTest, QueuedHeadersFillWithTheContinuousSine) {
  OpenIn();
  WAVEHDR &a = NewHeader(kBuffer), &b = NewHeader(kBuffer);
  Record(a);
  Record(b);
  ASSERT_EQ(waveInStart(in_), MMSYSERR_NOERROR);
  ASSERT_TRUE(Eventually([&] { return IsDone(a) && IsDone(b); }));
  EXPECT_EQ(a.dwBytesRecorded, kBuffer);
  EXPECT_EQ(b.dwFlags & WHDR_INQUEUE, 0u);

  const std::vector<std::uint8_t> sound = Joined(a, b);
  EXPECT_NEAR(PeakOf(sound, 0, sound.size()), 64, 8) << "the sine plays at half scale";
  EXPECT_NEAR(FrequencyOf(sound, 0, sound.size()), 440.0, 15.0);
  // A gap or a jump, within a header or between the two, would show as a
  // large step. The server's resampler settles during the first few samples.
  EXPECT_LE(LargestStep(sound, 64), 16);
}

// A header queued a tick after the one before it was full starts with the
// sound that arrived meanwhile: the two hold one unbroken stretch of the
// sine.
TEST_F(PulseWaveTest, AHeaderQueuedATickLaterStartsWhereTheOneBeforeEnded) {
  OpenIn();
  WAVEHDR &a = NewHeader(kBuffer), &b = NewHeader(kBuffer);
  Record(a);
  ASSERT_EQ(waveInStart(in_), MMSYSERR_NOERROR);
  ASSERT_TRUE(Eventually([&] { return IsDone(a); }));
  std::this_thread::sleep_for(milliseconds(40));  // the program queues it on its next tick
  Record(b);
  ASSERT_TRUE(Eventually([&] { return IsDone(b); }));

  const std::vector<std::uint8_t> sound = Joined(a, b);
  EXPECT_NEAR(FrequencyOf(sound, 0, sound.size()), 440.0, 15.0);
  EXPECT_LE(LargestStep(sound, 64), 16) << "no gap between the headers";
  // The sine fitted to the end of the first header runs on into the second:
  // a gap would shift its phase (a whole number of periods is 1 in 50).
  EXPECT_LE(DistanceFromTheSineBefore(sound, kBuffer), 5.0) << "no gap between the headers";
}

// What is kept while no header is queued is at most the timeline's keep
// (115 ms), so a header queued after a long pause still takes most of its
// own length of real time to fill; and a device started again keeps
// nothing from before its start.
TEST_F(PulseWaveTest, SoundKeptBetweenHeadersIsBoundedAndComesFromTheRunningDevice) {
  OpenIn();
  WAVEHDR &a = NewHeader(kBuffer), &b = NewHeader(kBuffer), &c = NewHeader(kBuffer);
  Record(a);
  ASSERT_EQ(waveInStart(in_), MMSYSERR_NOERROR);
  ASSERT_TRUE(Eventually([&] { return IsDone(a); }));
  std::this_thread::sleep_for(milliseconds(600));  // more than a header holds

  auto queued = steady_clock::now();
  Record(b);
  ASSERT_TRUE(Eventually([&] { return IsDone(b); }));
  // 8192 bytes are 371 ms of sound; the server hands it over in 20 ms pieces.
  EXPECT_GE(steady_clock::now() - queued,
            milliseconds(371) - platform::timeline::kKeep - platform::timeline::kPiece);
  EXPECT_EQ(b.dwBytesRecorded, kBuffer);

  // Stopped with no header queued, the device holds up to 115 ms from before
  // the stop; kept on, they would make the next header full 115 ms sooner
  // than its own length. Started again, it fills from the start on: the bound lies
  // between the two, so that a server that hands over a larger first piece
  // after the start (PipeWire's graph may use pieces of 40 ms and more on a
  // busy machine) does not count as sound kept.
  std::this_thread::sleep_for(milliseconds(200));  // the device keeps what arrives
  ASSERT_EQ(waveInStop(in_), MMSYSERR_NOERROR);
  std::this_thread::sleep_for(milliseconds(100));
  queued = steady_clock::now();
  ASSERT_EQ(waveInStart(in_), MMSYSERR_NOERROR);
  Record(c);
  ASSERT_TRUE(Eventually([&] { return IsDone(c); }));
  EXPECT_GE(steady_clock::now() - queued, milliseconds(371 - 45)) << "sound from before the start";
}

TEST_F(PulseWaveTest, ResetHandsBackEveryQueuedHeader) {
  OpenIn();
  WAVEHDR &a = NewHeader(kBuffer), &b = NewHeader(kBuffer);
  Record(a);
  Record(b);
  ASSERT_EQ(waveInStart(in_), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInReset(in_), MMSYSERR_NOERROR);
  EXPECT_TRUE(IsDone(a));
  EXPECT_TRUE(IsDone(b));
  EXPECT_EQ(waveInUnprepareHeader(in_, &a, SIZEOF_WAVEHDR), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(in_), MMSYSERR_NOERROR) << "nothing is left queued";
  in_ = 0;
}

TEST_F(PulseWaveTest, AnOutputHeaderIsDoneWhenPlayedNotWhenHandedOver) {
  Recorder monitor(kSpeakersMonitor);
  ASSERT_TRUE(Eventually([&] { return monitor.size() > 0; }));
  OpenOut();
  WAVEHDR& header = NewHeader(Tone(kBuffer, 100.0));
  Play(header);
  ASSERT_TRUE(Eventually([&] { return IsDone(header); }));
  // By the time the header is done, the speakers have played most of it
  // (all but what is still on its way to the monitor's recorder).
  const std::vector<std::uint8_t> heardWhenDone = monitor.bytes();
  EXPECT_GE(heardWhenDone.size(), FirstLoud(heardWhenDone, 50) + kBuffer - 2205)
      << "done before it was played";

  ASSERT_TRUE(
      Eventually([&] { return FirstLoud(monitor.bytes(), 50) + kBuffer < monitor.size(); }));
  const std::vector<std::uint8_t> heard = monitor.bytes();
  const std::size_t onset = FirstLoud(heard, 50);
  // The server's resampler rings for a moment where the tone starts at full
  // level; the level is judged after that.
  EXPECT_NEAR(PeakOf(heard, onset + 441, onset + kBuffer), 100, 8);
  EXPECT_NEAR(FrequencyOf(heard, onset, onset + kBuffer - 200), 440.0, 15.0);
}

TEST_F(PulseWaveTest, ResetHandsBackEveryWrittenHeaderAndPlaybackGoesOnAfterIt) {
  OpenOut();
  WAVEHDR &a = NewHeader(Tone(kBuffer, 50.0)), &b = NewHeader(Tone(kBuffer, 50.0));
  Play(a);
  Play(b);
  ASSERT_EQ(waveOutReset(out_), MMSYSERR_NOERROR);
  EXPECT_TRUE(IsDone(a));
  EXPECT_TRUE(IsDone(b));
  EXPECT_EQ(a.dwFlags & WHDR_INQUEUE, 0u);

  // The stream's positions start over after the flush: a later header must
  // still be seen to play to its end.
  WAVEHDR& c = NewHeader(Tone(2205, 50.0));
  Play(c);
  EXPECT_TRUE(Eventually([&] { return IsDone(c); }, std::chrono::seconds(5)));
}

TEST_F(PulseWaveTest, ASecondOutputAnswersAllocated) {
  OpenOut();
  HWAVEOUT second = 0;
  const MMRESULT result = waveOutOpen(&second, WAVE_MAPPER, &kFormat, 0, 0, CALLBACK_NULL);
  EXPECT_EQ(result, MMSYSERR_ALLOCATED);
  char text[200];
  ASSERT_EQ(waveOutGetErrorTextA(result, text, sizeof text), MMSYSERR_NOERROR);
  EXPECT_NE(std::string(text).find("already playing"), std::string::npos) << text;

  ASSERT_EQ(waveOutClose(out_), MMSYSERR_NOERROR);
  out_ = 0;
  EXPECT_EQ(waveOutOpen(&out_, WAVE_MAPPER, &kFormat, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
}

TEST_F(PulseWaveTest, CapabilitiesComeFromTheServersDevices) {
  ASSERT_EQ(waveInGetNumDevs(), 1u);
  ASSERT_EQ(waveOutGetNumDevs(), 1u);
  WAVEINCAPS in{};
  ASSERT_EQ(waveInGetDevCapsA(0, &in, SIZEOF_WAVEINCAPS), MMSYSERR_NOERROR);
  EXPECT_STREQ(in.szPname, "Microphone");
  EXPECT_EQ(in.wChannels, 1);
  EXPECT_TRUE(in.dwFormats & WAVE_FORMAT_2M08);
  EXPECT_FALSE(in.dwFormats & WAVE_FORMAT_2S08) << "a mono source";

  WAVEOUTCAPS out{};
  ASSERT_EQ(waveOutGetDevCapsA(0, &out, SIZEOF_WAVEOUTCAPS), MMSYSERR_NOERROR);
  EXPECT_STREQ(out.szPname, "Speakers");
  EXPECT_EQ(out.wChannels, 2);
  EXPECT_TRUE(out.dwFormats & WAVE_FORMAT_2S16);

  // Through an open handle: the device the stream is on.
  OpenIn();
  WAVEINCAPS open{};
  ASSERT_EQ(waveInGetDevCapsA(in_, &open, SIZEOF_WAVEINCAPS), MMSYSERR_NOERROR);
  EXPECT_STREQ(open.szPname, "Microphone");
}

// What `pactl list sink-inputs` says of the program's stream.
std::string PlaybackStreamReport() {
  return StreamReport("sink-inputs", "Microphone test playback");
}

// Desktops show a stream under the program's name and icon by the id of its
// desktop entry (com.velmora.MicSetup.desktop).
TEST_F(PulseWaveTest, TheStreamCarriesTheDesktopEntrysId) {
  OpenOut();
  const std::string stream = PlaybackStreamReport();
  EXPECT_NE(stream.find("application.id = \"com.velmora.MicSetup\""), std::string::npos) << stream;
}

TEST_F(PulseWaveTest, WaveVolumeAndMuteAreKeptAndGivenToTheStreamWhenItOpens) {
  const MIXERCONTROL volume =
      FindControl(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, MIXERCONTROL_CONTROLTYPE_VOLUME);
  const MIXERCONTROL mute =
      FindControl(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, MIXERCONTROL_CONTROLTYPE_MUTE);
  ASSERT_EQ(WriteControl(volume, 32768), MMSYSERR_NOERROR);
  ASSERT_EQ(WriteControl(mute, 1), MMSYSERR_NOERROR);
  EXPECT_EQ(ReadControl(volume), 32768);

  OpenOut();
  std::string stream = PlaybackStreamReport();
  EXPECT_NE(stream.find("Mute: yes"), std::string::npos) << stream;
  EXPECT_NE(stream.find(std::to_string(platform::pulse::ToServerVolume(32768)) + " /"),
            std::string::npos)
      << stream;

  ASSERT_EQ(WriteControl(mute, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(WriteControl(volume, 65535), MMSYSERR_NOERROR);
  stream = PlaybackStreamReport();
  EXPECT_NE(stream.find("Mute: no"), std::string::npos) << stream;
  EXPECT_NE(stream.find("65536 /"), std::string::npos) << stream;

  // A change made elsewhere is what the control reads.
  const std::size_t hash = stream.find('#');
  const std::string index = stream.substr(hash + 1, stream.find('\n') - hash - 1);
  Pactl("set-sink-input-volume " + index + " 20000");
  EXPECT_TRUE(
      Eventually([&] { return ReadControl(volume) == platform::pulse::FromServerVolume(20000); }));
  // The server remembers the stream's last volume for the next one (as a
  // desktop's does): leave it at full.
  Pactl("set-sink-input-volume " + index + " 65536");
}

TEST_F(PulseWaveTest, TheWaveMeterHearsOnlyThisProgramsStream) {
  const MIXERCONTROL waveMeter =
      FindControl(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, MIXERCONTROL_CONTROLTYPE_PEAKMETER);
  const MIXERCONTROL speakersMeter =
      FindControl(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERCONTROL_CONTROLTYPE_PEAKMETER);
  EXPECT_EQ(ReadControl(waveMeter), 0) << "no stream, no level";
  // Whatever volume the server remembers for the stream, this program's
  // playback is at full volume, as the voice preparation leaves it.
  ASSERT_EQ(
      WriteControl(
          FindControl(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, MIXERCONTROL_CONTROLTYPE_VOLUME), 65535),
      MMSYSERR_NOERROR);
  ASSERT_EQ(WriteControl(
                FindControl(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, MIXERCONTROL_CONTROLTYPE_MUTE), 0),
            MMSYSERR_NOERROR);

  // Another program plays a loud tone while this one plays silence.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / "velmora-pulse-tone.raw";
  {
    const std::vector<char> tone = Tone(22050 * 4, 120.0);
    std::ofstream(file, std::ios::binary).write(tone.data(), std::streamsize(tone.size()));
  }
  FILE* other =
      popen(("pacat --raw --format=u8 --channels=1 --rate=22050 " + file.string()).c_str(), "r");
  ASSERT_NE(other, nullptr);
  OpenOut();
  for (int i = 0; i < 6; ++i) Play(NewHeader(std::vector<char>(kBuffer, char(128))));

  EXPECT_TRUE(Eventually([&] { return ReadControl(speakersMeter) > 20000; }));
  EXPECT_LT(ReadControl(waveMeter), 300);
  ASSERT_EQ(waveOutReset(out_), MMSYSERR_NOERROR);
  pclose(other);
  std::filesystem::remove(file);

  // Now this program plays the tone; the meter reads it at the stream's
  // volume and mute.
  Play(NewHeader(Tone(kBuffer * 12, 100.0)));
  EXPECT_TRUE(Eventually([&] { return ReadControl(waveMeter) > 20000; }))
      << "last read " << ReadControl(waveMeter);
  const MIXERCONTROL mute =
      FindControl(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, MIXERCONTROL_CONTROLTYPE_MUTE);
  ASSERT_EQ(WriteControl(mute, 1), MMSYSERR_NOERROR);
  EXPECT_EQ(ReadControl(waveMeter), 0);
  ASSERT_EQ(WriteControl(mute, 0), MMSYSERR_NOERROR);
  EXPECT_GT(ReadControl(waveMeter), 20000);
}

// While this program records the source its recording meter measures, the
// meter reads the recording itself; before and after, a stream of its own.
TEST_F(PulseWaveTest, TheRecordingMeterReadsThisProgramsRecordingWhileItRuns) {
  const MIXERCONTROL meter = RecordingMeter();
  const auto ownStream = MeterHasItsOwnStream;
  const auto readsTheSine = [&] { return ReadsTheSine(meter); };
  ASSERT_TRUE(Eventually(readsTheSine)) << "last read " << ReadControl(meter);
  EXPECT_TRUE(Eventually(ownStream));

  OpenIn();
  Record(NewHeader(22050 * 4));
  Record(NewHeader(22050 * 4));
  ASSERT_EQ(waveInStart(in_), MMSYSERR_NOERROR);
  EXPECT_TRUE(Eventually([&] { return readsTheSine() && !ownStream(); }))
      << "last read " << ReadControl(meter);

  ASSERT_EQ(waveInStop(in_), MMSYSERR_NOERROR);
  EXPECT_TRUE(Eventually([&] { return readsTheSine() && ownStream(); }))
      << "last read " << ReadControl(meter);
}

// On a server of the test's own: the server remembers where a stream of
// the program's name was moved to, and would record the other tests from
// there.
class MovedRecordingTest : public PulseWaveTest {
 protected:
  void SetUp() override {
    if (std::getenv("PULSE_SERVER") == nullptr) GTEST_SKIP() << "no private sound server";
    server_ = std::make_unique<OwnServer>();
    ASSERT_TRUE(server_->ok()) << "the test's own server did not start";
    PulseWaveTest::SetUp();
    // On PipeWire the session manager makes the microphone the default a
    // moment after it is asked to.
    ASSERT_TRUE(Eventually([] { return DefaultSource() == kMicrophone; }));
  }
  void TearDown() override {
    PulseWaveTest::TearDown();
    server_.reset();
  }

 private:
  std::unique_ptr<OwnServer> server_;
};

// Moved by the user (in a volume control) to the silent line input, the
// recording no longer measures the microphone: the meter reads the
// microphone on its own again.
TEST_F(MovedRecordingTest, TheRecordingMeterLeavesARecordingMovedToAnotherSource) {
  const MIXERCONTROL meter = RecordingMeter();
  const auto ownStream = MeterHasItsOwnStream;
  const auto readsTheSine = [&] { return ReadsTheSine(meter); };
  OpenIn();
  Record(NewHeader(22050 * 8));
  ASSERT_EQ(waveInStart(in_), MMSYSERR_NOERROR);
  ASSERT_TRUE(Eventually([&] { return readsTheSine() && !ownStream(); }))
      << "last read " << ReadControl(meter);

  const auto recording = [] { return StreamReport("source-outputs", "Microphone test recording"); };
  const std::string block = recording();
  ASSERT_FALSE(block.empty());
  const std::string index = block.substr(15, block.find('\n') - 15);
  const std::string sources = Pactl("list short sources");
  const std::size_t line = sources.rfind('\n', sources.find(kLineIn)) + 1;
  const std::string lineIn = sources.substr(line, sources.find('\t', line) - line);
  // PipeWire's session manager takes a moment to follow a move, and now and
  // then does not take the first one.
  ASSERT_TRUE(Eventually([&] {
    if (recording().find("Source: " + lineIn + "\n") != std::string::npos) return true;
    Pactl("move-source-output " + index + " " + kLineIn);
    return false;
  })) << recording();

  EXPECT_TRUE(Eventually([&] { return readsTheSine() && ownStream(); }))
      << "last read " << ReadControl(meter) << "\n"
      << recording();
  ASSERT_EQ(waveInReset(in_), MMSYSERR_NOERROR);
}

}  // namespace
}  // namespace pulse_test
