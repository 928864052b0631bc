#include "tests/pulse/graph_witness.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace pulse_test {
namespace {

// The runtime folder of a private PipeWire whose pulse socket PULSE_SERVER
// names ("unix:<folder>/native"), or an empty path for any other server.
std::filesystem::path PipeWireFolder() {
  const char* server = std::getenv("PULSE_SERVER");
  if (server == nullptr) return {};
  std::string address = server;
  if (address.rfind("unix:", 0) != 0) return {};
  const std::filesystem::path folder = std::filesystem::path(address.substr(5)).parent_path();
  std::error_code error;
  return std::filesystem::exists(folder / "pipewire-0", error) ? folder : std::filesystem::path();
}

// pw-profiler writes a line a cycle: four columns for the driver, then
// eight for each node it follows, the seventh of which is the node's state
// at the cycle's end: 1 started, 2 running, 3 finished, 4 inactive; blank
// for a node not in the graph then.
bool MissedCycle(const std::string& line) {
  std::vector<std::string> columns;
  std::stringstream stream(line);
  for (std::string column; std::getline(stream, column, '\t');) columns.push_back(column);
  for (std::size_t state = 4 + 6; state < columns.size(); state += 8) {
    if (columns[state] == "1" || columns[state] == "2") return true;
  }
  return false;
}

}  // namespace

int MissedCyclesIn(std::istream& log) {
  int missed = 0;
  for (std::string line; std::getline(log, line);) missed += MissedCycle(line) ? 1 : 0;
  return missed;
}

GraphWitness::GraphWitness() {
  const std::filesystem::path runtime = PipeWireFolder();
  if (runtime.empty()) return;
  char pattern[] = "/tmp/velmora-graph.XXXXXX";
  if (mkdtemp(pattern) == nullptr) return;
  folder_ = pattern;
  // Its environment, with the server's runtime folder.
  std::vector<std::string> settings;
  for (char** setting = environ; *setting != nullptr; ++setting) {
    if (std::string(*setting).rfind("PIPEWIRE_RUNTIME_DIR=", 0) != 0) settings.push_back(*setting);
  }
  settings.push_back("PIPEWIRE_RUNTIME_DIR=" + runtime.string());
  std::vector<char*> environment;
  for (std::string& setting : settings) environment.push_back(setting.data());
  environment.push_back(nullptr);
  std::string log = (folder_ / "cycles.log").string();
  std::vector<std::string> arguments{"pw-profiler", "-o", log};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Its plot scripts go into the folder too; its chatter nowhere.
  posix_spawn_file_actions_addchdir_np(&actions, folder_.c_str());
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  if (posix_spawnp(&pid_, "pw-profiler", &actions, nullptr, argv.data(), environment.data()) != 0) {
    pid_ = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
}

GraphWitness::~GraphWitness() {
  stop();
  std::error_code error;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, error);
}

void GraphWitness::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGINT);  // it writes out what it has and ends
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

int GraphWitness::missedCycles() {
  stop();
  if (folder_.empty()) return 0;
  std::ifstream log(folder_ / "cycles.log");
  return MissedCyclesIn(log);
}

}  // namespace pulse_test
