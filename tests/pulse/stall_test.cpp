// The whole program stopped now and then during its loopback, as a loaded
// desktop stops it (memory reclaim, a CPU quota, a busy host): the built
// program runs its loopback on the private server, through the back end for
// the server or through ALSA's pulse plugins, and is stopped (SIGSTOP) for
// 20, 40 or 100 ms every 2 s. What reaches the speakers' monitor is judged:
// a stop of 40 ms or less costs nothing, no splice in the tone and no quiet
// stretch over 5 ms; a stop of 100 ms costs at most two splices and no
// quiet stretch longer than itself.
//
// On PipeWire the graph itself now and then misses a cycle on this kind of
// machine (graph_witness.h); a gap or splices heard while it did are its
// own, and the case is skipped with both said. In six rounds of the six
// cases on a PipeWire with cycles of 1024 samples, the graph missed cycles
// in seven cases; in two of them the tone had a 21 ms gap (a cycle) and two
// splices, with stops of 20 and 40 ms through ALSA's pulse plugins; every
// other case held.
//
// VELMORA_STALL_PROGRAM names another build of the program to measure (the
// figures are printed either way). bench/stall_table.sh measures other
// stops with the same cases: VELMORA_STALL_STOPS gives their length in
// milliseconds, "min-max" for lengths drawn evenly from that range (the same
// each run), VELMORA_STALL_COUNT how many and VELMORA_STALL_EVERY_MS how far
// apart. A stop that may last over 40 ms is judged as the 100 ms cases are.
#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/pulse/server_witness.h"
#include "tests/pulse/test_server.h"
#include "tests/support/sanitized.h"
#include "tests/support/temp_dir.h"

namespace pulse_test {
namespace {

constexpr std::size_t kRate = 22050;  // the witness's samples a second

enum class Path { Server, AlsaPlugins };

struct StallCase {
  const char* name;
  Path path;
  int stopMs;
};

std::ostream& operator<<(std::ostream& out, const StallCase& c) { return out << c.name; }

// The stops a run makes: `count` of them, `every` apart, each between
// `shortest` and `longest` long.
struct Stops {
  int count = 5;
  std::chrono::milliseconds every{2000};
  int shortest = 0, longest = 0;  // ms
};

int FromEnvironment(const char* name, int otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::atoi(value) : otherwise;
}

Stops StopsFor(const StallCase& c) {
  Stops stops;
  stops.count = FromEnvironment("VELMORA_STALL_COUNT", stops.count);
  stops.every = std::chrono::milliseconds(FromEnvironment("VELMORA_STALL_EVERY_MS", 2000));
  stops.shortest = stops.longest = c.stopMs;
  if (const char* lengths = std::getenv("VELMORA_STALL_STOPS")) {
    const std::string range(lengths);
    const std::size_t dash = range.find('-');
    stops.shortest = std::atoi(range.substr(0, dash).c_str());
    stops.longest =
        dash == std::string::npos ? stops.shortest : std::atoi(range.c_str() + dash + 1);
  }
  return stops;
}

// A sanitizer's build runs the program several times slower, which is a
// load of its own on top of the stops: there the stops still run (memory and
// thread faults of the stop and the catching up are found) and the figures
// are printed, but the tone's splices and gaps are judged only for the
// program as it is built for use.
constexpr bool kTimingAsBuiltForUse = !testsupport::kSanitized;

class StallTest : public ::testing::TestWithParam<StallCase> {
 protected:
  void SetUp() override {
    if (std::getenv("PULSE_SERVER") == nullptr) GTEST_SKIP() << "no private sound server";
    RestoreServer();
  }

  void StartProgram() {
    const char* other = std::getenv("VELMORA_STALL_PROGRAM");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VELMORA_MESSAGEBOX", "stderr");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    if (GetParam().path == Path::Server) {
      environment.insert("VELMORA_AUDIO", "pulse");
    } else {
      const std::filesystem::path config = folder.path() / "asound.conf";
      std::ofstream(config) << "pcm.default { type pulse }\nctl.default { type pulse }\n";
      environment.insert("ALSA_CONFIG_PATH", QString::fromStdString(config.string()));
      environment.insert("VELMORA_AUDIO", "alsa:default");
    }
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(QString::fromStdString(folder.path().string()));
    program.start(other != nullptr ? QString(other) : QString(VELMORA_PROGRAM), QStringList{});
    ASSERT_TRUE(program.waitForStarted());
  }

  void TearDown() override {
    if (program.state() == QProcess::NotRunning) return;
    kill(static_cast<pid_t>(program.processId()), SIGCONT);
    program.terminate();
    if (!program.waitForFinished(10000)) program.kill();
  }

  testsupport::TempDir folder;
  QProcess program;
};

TEST_P(StallTest, TheLoopbackRidesOutStopsOfTheWholeProgram) {
  const StallCase& c = GetParam();
  Recorder monitor(kSpeakersMonitor);
  ASSERT_TRUE(Eventually([&] { return monitor.size() > 0; }));
  const std::size_t startedAt = monitor.size();
  StartProgram();
  // The program starts its loopback by itself; a second of it first.
  std::size_t first = 0;
  ASSERT_TRUE(Eventually(
      [&] {
        first = FirstLoud(monitor.bytes(), 40, startedAt);
        return first + kRate < monitor.size();
      },
      std::chrono::seconds(20)))
      << "the loopback never reached the speakers";
  const std::size_t judgedFrom = first + kRate;
  std::size_t mark = judgedFrom;
  const auto pid = static_cast<pid_t>(program.processId());
  const Stops stops = StopsFor(c);
  ASSERT_TRUE(stops.count >= 0 && stops.every.count() > 0 && stops.shortest >= 0 &&
              stops.shortest <= stops.longest)
      << "VELMORA_STALL_STOPS, _COUNT or _EVERY_MS out of range";
  const std::size_t apart = kRate * static_cast<std::size_t>(stops.every.count()) / 1000;
  std::mt19937 lengths(1);
  std::uniform_int_distribution<int> length(stops.shortest, stops.longest);
  // A loaded machine wakes this thread late now and then, so a stop lasts
  // at least its length: the longest, as it was, bounds a gap.
  double longestStopMs = 0;
  for (int stop = 0; stop < stops.count; ++stop) {
    ASSERT_TRUE(Eventually([&] { return monitor.size() >= mark + apart; }));
    mark = monitor.size();
    const auto stopped = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    // The stop itself is the stimulus: its length is the point.
    std::this_thread::sleep_for(std::chrono::milliseconds(length(lengths)));
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    const std::chrono::duration<double, std::milli> lasted =
        std::chrono::steady_clock::now() - stopped;
    longestStopMs = std::max(longestStopMs, lasted.count());
  }
  ASSERT_TRUE(Eventually([&] { return monitor.size() >= mark + 3 * kRate / 2; }));
  const std::vector<std::uint8_t> heard = monitor.bytes();
  const std::size_t judgedTo = mark + 3 * kRate / 2;

  const std::vector<std::size_t> splices = Splices(heard, judgedFrom, judgedTo);
  const std::size_t quiet = LongestSilence(heard, judgedFrom, judgedTo);
  const double quietMs = double(quiet) * 1000.0 / kRate;
  const int missed = monitor.serverMissedCycles();
  std::cout << "[ FIGURES  ] " << TestServerName() << " " << c.name << ": " << splices.size()
            << " splices in " << stops.count << " stops of " << stops.shortest;
  if (stops.longest != stops.shortest) std::cout << "-" << stops.longest;
  std::cout << " ms, longest quiet " << quietMs << " ms (the longest stop lasted " << longestStopMs
            << " ms)";
  if (missed > 0) std::cout << "; the server's graph missed " << missed << " cycles";
  std::cout << "\n";
  // Figures only in a sanitizer's build (kTimingAsBuiltForUse).
  std::vector<std::string> faults;
  const std::string splicesHeard = std::to_string(splices.size()) + " splices";
  const std::string quietHeard = std::to_string(quietMs) + " ms quiet";
  const bool absorbed = stops.longest <= 40;
  if (kTimingAsBuiltForUse && absorbed) {
    if (!splices.empty()) faults.push_back("splices in the tone: " + splicesHeard);
    if (quietMs > 5.0) faults.push_back("a gap: " + quietHeard);
  }
  if (kTimingAsBuiltForUse && !absorbed) {
    if (splices.size() > 2 * static_cast<std::size_t>(stops.count)) {
      faults.push_back("more than two splices a stop: " + splicesHeard);
    }
    if (quietMs > longestStopMs) {
      faults.push_back("a gap longer than the stop: " + quietHeard);
    }
  }
  ExpectUnbroken(faults, [missed] { return missed; });
  EXPECT_EQ(LongestFullScaleRun(heard, startedAt, judgedTo), 0u) << "full-scale samples: a click";
  // Still running: it answers a termination as its close box.
  program.terminate();
  EXPECT_TRUE(program.waitForFinished(10000));
}

INSTANTIATE_TEST_SUITE_P(Stops, StallTest,
                         ::testing::Values(StallCase{"Server20ms", Path::Server, 20},
                                           StallCase{"Server40ms", Path::Server, 40},
                                           StallCase{"Server100ms", Path::Server, 100},
                                           StallCase{"AlsaPlugins20ms", Path::AlsaPlugins, 20},
                                           StallCase{"AlsaPlugins40ms", Path::AlsaPlugins, 40},
                                           StallCase{"AlsaPlugins100ms", Path::AlsaPlugins, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pulse_test
