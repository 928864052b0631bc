// The private test server (scripts/private-pulse.sh) and its own client
// tools, pactl and parec, as witnesses of what the back end did.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/pulse/graph_witness.h"

namespace pulse_test {

// The devices of the private server.
inline constexpr const char* kSpeakers = "velmora_speakers";
inline constexpr const char* kSpeakersMonitor = "velmora_speakers.monitor";
inline constexpr const char* kMicrophone = "velmora_microphone";  // a 440 Hz sine, half scale
inline constexpr const char* kLineIn = "velmora_line_in";         // silence

// Standard output of `pactl <arguments>`; a failing command fails the test.
std::string Pactl(const std::string& arguments);

// What pactl reports: the volume of the first channel, in server units.
std::uint32_t SinkVolume();
std::uint32_t SinkVolume(const std::string& sink);
std::uint32_t SourceVolume(const std::string& source);
bool SinkMuted();
std::string DefaultSource();
// The block of `pactl list <what>` ("sink-inputs" or "source-outputs") for
// the stream of that media name, its properties included; empty if there is
// none.
std::string StreamReport(const std::string& what, const std::string& name);

// Puts the server back as the start script left it: defaults, full
// volumes, nothing muted.
void RestoreServer();

// Polls `condition` every 20 ms until it holds or `limit` has passed; a
// real server takes its time, so limits are generous.
bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(10));

// Records a source with parec as 8-bit unsigned samples at 22050 Hz, in
// the background, from construction until destruction: the left channel of
// a stereo recording (a mono source gives the same sound on both).
class Recorder {
 public:
  explicit Recorder(const std::string& source);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  std::vector<std::uint8_t> bytes() const;
  std::size_t size() const;
  // The cycles the server's graph missed since the recording began (only
  // PipeWire keeps that record): the gaps and splices a missed cycle makes
  // are the server's. Ends that record.
  int serverMissedCycles() { return graph_.missedCycles(); }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::vector<std::uint8_t> bytes_;
  GraphWitness graph_;
};

// Sound measures on 8-bit unsigned samples.
// The largest distance from the middle (128) in [begin, end).
int PeakOf(const std::vector<std::uint8_t>& samples, std::size_t begin, std::size_t end);
// The index of the first sample at least `level` away from the middle.
std::size_t FirstLoud(const std::vector<std::uint8_t>& samples, int level, std::size_t from = 0);
// The pitch in [begin, end), from the usual distance between upward
// crossings of the middle (so a short gap does not change it).
double FrequencyOf(const std::vector<std::uint8_t>& samples, std::size_t begin, std::size_t end);

// The longest run in [begin, end) of samples within `level` of the middle
// (silence), and of samples at full scale (0 or 255: what a server plays
// when it fills a dry 8-bit stream with zero bytes, a loud click).
std::size_t LongestSilence(const std::vector<std::uint8_t>& samples, std::size_t begin,
                           std::size_t end, int level = 3);
std::size_t LongestFullScaleRun(const std::vector<std::uint8_t>& samples, std::size_t begin,
                                std::size_t end);

// The largest distance from silence of the sound's mean over 100 ms, in
// windows every 10 ms over [begin, end). 100 ms hold 44 whole periods of
// the 440 Hz tone, so their mean is silence unless the sound steps away
// from it (a DC step: a thump, which no splice test hears).
double LargestMeanOffset(const std::vector<std::uint8_t>& samples, std::size_t begin,
                         std::size_t end);

// The places in [begin, end) where the 440 Hz tone does not go on as a
// sine does: each sample of a sine follows from the two before it,
// x[n] = 2cos(w)x[n-1] - x[n-2]. Where sound was left out or played twice,
// or a gap starts or ends, the rule breaks by far more than the 8-bit
// rounding allows (`tolerance`); breaks closer than 5 ms are one place.
std::vector<std::size_t> Splices(const std::vector<std::uint8_t>& samples, std::size_t begin,
                                 std::size_t end, int tolerance = 12);

// Fails the running test with each of `faults`, the breaks heard in the
// sound's continuity (gaps, splices), unless the server's graph missed
// cycles while the sound was recorded (`serverMissedCycles`, asked only
// when something broke): then they are the server's (graph_witness.h), not
// the program's, and the test is skipped with them and the count.
void ExpectUnbroken(const std::vector<std::string>& faults,
                    const std::function<int()>& serverMissedCycles);

// What a listener at the speakers hears, judged from the monitor's
// recording `heard` from `startedAt` (when the test began to play): the
// first sound comes no sooner than `earliest` samples later; from it on,
// for `length` samples, the 440 Hz tone sounds at `peak` (within 8) with no
// silence longer than 5 ms and no splice, unless `serverMissedCycles` says
// the server lost cycles meanwhile, and no step away from silence; and
// nowhere a full-scale sample.
// Records failures in the test; returns where the first sound is.
std::size_t ExpectTheToneAlone(
    const std::vector<std::uint8_t>& heard, std::size_t startedAt, std::size_t earliest,
    std::size_t length, int peak,
    const std::function<int()>& serverMissedCycles = [] { return 0; });

}  // namespace pulse_test
