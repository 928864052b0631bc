/*
 * Asks the sound server questions through pactl, records it through parec, and measures the
 * recorded samples. Each pactl call is a child process whose text is cut down to a number, a name
 * or a block. A Recorder instead keeps one parec running and lets a thread collect its pipe under
 * a mutex. The measures are plain functions on sample vectors, and ExpectTheToneAlone runs them
 * together on one recording. Failures go to the running test rather than to the caller, so
 * execution goes on after them.
 */
#include "tests/pulse/server_witness.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

// Handed to posix_spawnp so that parec runs with the same environment as pactl, which inherits it
// through popen.
extern char** environ;

namespace pulse_test {
namespace {

std::uint32_t FirstVolume(const std::string& report) {
  // "Volume: front-left: 32768 /  50% / -18.06 dB,   front-right: ..."
  const std::size_t slash = report.find(" /");
  // Walks back from the space before the first slash over the digits: in "front-left: 32768 /
  // 50%" it stops at the 3, and the substring is "32768". Without a slash or a digit the test
  // fails and the result is 0, so stoul never gets an empty string.
  std::size_t digits = slash;
  while (digits != std::string::npos && digits > 0 && std::isdigit(report[digits - 1])) --digits;
  EXPECT_TRUE(slash != std::string::npos && digits < slash) << report;
  if (slash == std::string::npos || digits == slash) return 0;
  return static_cast<std::uint32_t>(std::stoul(report.substr(digits, slash - digits)));
}

}  // namespace

std::string Pactl(const std::string& arguments) {
  const std::string command = "pactl " + arguments;
  std::string output;
  // Error text is folded into the output so that the failure message below can show why a command
  // failed.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return output;
  }
  char chunk[512];
  while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
  const int status = pclose(pipe);
  // A pactl that cannot be found also ends up here, as the shell's nonzero status; popen itself
  // still succeeds then.
  EXPECT_EQ(status, 0) << command << ": " << output;
  return output;
}

std::uint32_t SinkVolume() { return SinkVolume(kSpeakers); }

std::uint32_t SinkVolume(const std::string& sink) {
  return FirstVolume(Pactl("get-sink-volume " + sink));
}

std::uint32_t SourceVolume(const std::string& source) {
  return FirstVolume(Pactl("get-source-volume " + source));
}

bool SinkMuted() {
  return Pactl(std::string("get-sink-mute ") + kSpeakers).find("yes") != std::string::npos;
}

std::string DefaultSource() {
  std::string name = Pactl("get-default-source");
  while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
  return name;
}

std::string StreamReport(const std::string& what, const std::string& name) {
  const std::string report = Pactl("list " + what);
  // The property lies inside its stream's block, so the nearest heading before it opens the block
  // and the next heading after it closes it. The last block has no next heading and runs to the
  // end of the report. If two streams share the name, the first is returned.
  const std::size_t at = report.find("media.name = \"" + name + "\"");
  if (at == std::string::npos) return {};
  const std::string head = what == "sink-inputs" ? "Sink Input #" : "Source Output #";
  const std::size_t start = report.rfind(head, at);
  const std::size_t end = report.find(head, at);
  return report.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void RestoreServer() {
  Pactl(std::string("set-default-sink ") + kSpeakers);
  Pactl(std::string("set-default-source ") + kMicrophone);
  Pactl(std::string("set-sink-volume ") + kSpeakers + " 65536");
  Pactl(std::string("set-sink-mute ") + kSpeakers + " 0");
  Pactl(std::string("set-source-volume ") + kMicrophone + " 65536");
}

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Tested before the clock, so the condition runs at least once even with a limit of zero.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

Recorder::Recorder(const std::string& source) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) {
    ADD_FAILURE() << "no pipe for parec";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy to standard output must come before the closes, which drop the child's two original
  // pipe ends.
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  std::vector<std::string> arguments{"parec",
                                     "--raw",
                                     "--format=u8",
                                     "--channels=2",
                                     "--rate=22050",
                                     "--latency-msec=10",
                                     "--device=" + source};
  // These pointers lead into the strings of `arguments`, which must stay unchanged until the spawn
  // has returned.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawnp(&pid_, "parec", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // If the parent kept its write end, the reader would never see the end of the pipe and the
  // destructor's join would hang.
  close(pipeEnds[1]);
  if (spawned != 0) {
    close(pipeEnds[0]);
    // A failed spawn leaves the pid unspecified, and the destructor signals any positive one.
    pid_ = -1;
    ADD_FAILURE() << "cannot start parec";
    return;
  }
  fd_ = pipeEnds[0];
  reader_ = std::thread([this] {
    // Left and right in turn; the left channel is kept. (Mixed down to one
    // channel by the server, a mono sound played on stereo speakers would
    // come out louder on PipeWire than on PulseAudio.)
    std::uint8_t chunk[4096];
    // Kept across reads, since a read may end between a left and a right byte: after 5 bytes, the
    // next chunk starts with a right one.
    bool left = true;
    for (;;) {
      const ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n <= 0) return;
      // Locked only after the read, so bytes() and size() don't wait while the pipe is empty.
      std::lock_guard<std::mutex> lock(mutex_);
      for (ssize_t i = 0; i < n; ++i, left = !left) {
        if (left) bytes_.push_back(chunk[i]);
      }
    }
  });
}

// The order matters: ending parec closes the pipe's last write end, that ends the reader's loop,
// and only after the join is the descriptor closed. After a failed construction each step is
// skipped.
Recorder::~Recorder() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (reader_.joinable()) reader_.join();
  if (fd_ >= 0) close(fd_);
}

std::vector<std::uint8_t> Recorder::bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

std::size_t Recorder::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_.size();
}

int PeakOf(const std::vector<std::uint8_t>& samples, std::size_t begin, std::size_t end) {
  int peak = 0;
  for (std::size_t i = begin; i < end && i < samples.size(); ++i) {
    peak = std::max(peak, std::abs(int{samples[i]} - 128));
  }
  return peak;
}

std::size_t FirstLoud(const std::vector<std::uint8_t>& samples, int level, std::size_t from) {
  for (std::size_t i = from; i < samples.size(); ++i) {
    if (std::abs(int{samples[i]} - 128) >= level) return i;
  }
  // The size means nothing was loud enough.
  return samples.size();
}

double FrequencyOf(const std::vector<std::uint8_t>& samples, std::size_t begin, std::size_t end) {
  end = std::min(end, samples.size());
  std::vector<std::size_t> periods;
  std::size_t last = 0;
  for (std::size_t i = begin + 1; i < end; ++i) {
    if (samples[i - 1] < 128 && samples[i] >= 128) {
      // Zero means no crossing yet; a real one has an index of at least 1.
      if (last != 0) periods.push_back(i - last);
      last = i;
    }
  }
  if (periods.empty()) return 0.0;
  // The median ignores the one long period a gap makes. At 440 Hz the periods are 50 or 51
  // samples, and 50 gives 441 Hz.
  std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
  return 22050.0 / double(periods[periods.size() / 2]);
}

std::size_t LongestSilence(const std::vector<std::uint8_t>& samples, std::size_t begin,
                           std::size_t end, int level) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (std::size_t i = begin; i < end && i < samples.size(); ++i) {
    run = std::abs(int{samples[i]} - 128) <= level ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

std::size_t LongestFullScaleRun(const std::vector<std::uint8_t>& samples, std::size_t begin,
                                std::size_t end) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (std::size_t i = begin; i < end && i < samples.size(); ++i) {
    run = samples[i] == 0 || samples[i] == 255 ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

double LargestMeanOffset(const std::vector<std::uint8_t>& samples, std::size_t begin,
                         std::size_t end) {
  constexpr std::size_t kWindow = 2205, kEvery = 220;
  end = std::min(end, samples.size());
  double largest = 0;
  // Only whole windows count, so a range shorter than 2205 samples gives 0.
  for (std::size_t at = begin; at + kWindow <= end; at += kEvery) {
    double sum = 0;
    for (std::size_t i = at; i < at + kWindow; ++i) sum += samples[i];
    largest = std::max(largest, std::abs(sum / kWindow - 128.0));
  }
  return largest;
}

std::vector<std::size_t> Splices(const std::vector<std::uint8_t>& samples, std::size_t begin,
                                 std::size_t end, int tolerance) {
  constexpr std::size_t kFiveMs = 22050 * 5 / 1000;
  const double twoCos = 2.0 * std::cos(2.0 * std::numbers::pi * 440.0 / 22050.0);
  std::vector<std::size_t> places;
  std::size_t lastBreak = 0;
  end = std::min(end, samples.size());
  for (std::size_t n = begin + 2; n < end; ++n) {
    const double x0 = int{samples[n]} - 128;
    const double x1 = int{samples[n - 1]} - 128;
    const double x2 = int{samples[n - 2]} - 128;
    // Rounding alone moves this sum by less than 2. A constant offset nearly cancels too (6 leaves
    // about 0.1), which is why LargestMeanOffset exists.
    if (std::abs(x0 - twoCos * x1 + x2) <= tolerance) continue;
    if (places.empty() || n - lastBreak > kFiveMs) places.push_back(n);
    // Moved on by merged breaks too, so the distance is taken from the latest break. Breaks at
    // 5000 and 5060 are one place, at 5000 and 5441 two.
    lastBreak = n;
  }
  return places;
}

void ExpectUnbroken(const std::vector<std::string>& faults,
                    const std::function<int()>& serverMissedCycles) {
  if (faults.empty()) return;
  if (const int missed = serverMissedCycles(); missed > 0) {
    std::string heard;
    for (const std::string& fault : faults) heard += (heard.empty() ? "" : ", ") + fault;
    // Returns from this function only: the caller carries on, and failures it recorded earlier
    // still stand.
    GTEST_SKIP() << heard << ", while the server's graph missed " << missed
                 << " cycles (pw-profiler): the server's, not judged";
  }
  for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

std::size_t ExpectTheToneAlone(const std::vector<std::uint8_t>& heard, std::size_t startedAt,
                               std::size_t earliest, std::size_t length, int peak,
                               const std::function<int()>& serverMissedCycles) {
  constexpr std::size_t kFiveMs = 22050 * 5 / 1000;
  // One above the default level of LongestSilence, so a sample counts either as silence or as
  // sound.
  const std::size_t first = FirstLoud(heard, 4, startedAt);
  EXPECT_LE(first + length, heard.size()) << "the recording is shorter than the judged sound";
  EXPECT_GE(first - startedAt, earliest) << "something was played before there was sound to play";
  EXPECT_NEAR(FrequencyOf(heard, first, first + length), 440.0, 15.0);
  EXPECT_NEAR(PeakOf(heard, first, first + length), peak, 8);
  // Starts at `startedAt` rather than `first`, so a click before the tone is caught as well.
  EXPECT_EQ(LongestFullScaleRun(heard, startedAt, first + length), 0u)
      << "full-scale samples: a click";
  EXPECT_LT(LargestMeanOffset(heard, first, first + length), 3.0) << "a step away from silence";
  const std::size_t silence = LongestSilence(heard, first, first + length);
  // Starting two samples in keeps the onset, where silence turns into the sine, from counting as a
  // splice.
  const std::vector<std::size_t> splices = Splices(heard, first + 2, first + length);
  std::vector<std::string> faults;
  if (silence > kFiveMs) {
    faults.push_back("a gap of " + std::to_string(double(silence) * 1000.0 / 22050) + " ms");
  }
  if (!splices.empty()) {
    faults.push_back(std::to_string(splices.size()) + " splices, the first at sample " +
                     std::to_string(splices.front() - first) + " of the sound");
  }
  // Only gaps and splices can be put down to the server; the checks above fail the test whatever
  // it missed.
  ExpectUnbroken(faults, serverMissedCycles);
  return first;
}

}  // namespace pulse_test
