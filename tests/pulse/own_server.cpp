#include "tests/pulse/own_server.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/pulse/server_witness.h"
#include "tests/pulse/test_server.h"

namespace pulse_test {
namespace {

// The state letter of a /proc stat file ('R', 'S', 'T', 'Z', ...); ' ' when
// it cannot be read.
char StateIn(const std::filesystem::path& stat) {
  std::ifstream in(stat);
  std::string line;
  std::getline(in, line);
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : ' ';
}

// True once `pid` has ended (gone, or a zombie left to its new parent).
bool Ended(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  const char state = StateIn("/proc/" + std::to_string(pid) + "/stat");
  return state == ' ' || state == 'Z';
}

// True once every thread of `pid` is stopped.
bool Stopped(pid_t pid) {
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    if (StateIn(task.path() / "stat") != 'T') return false;
  }
  return !error;
}

}  // namespace

void PauseProcess(pid_t pid) {
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  ASSERT_TRUE(Eventually([pid] { return Stopped(pid); })) << "process " << pid << " did not stop";
}

OwnServer::OwnServer()
    : folder_(std::filesystem::temp_directory_path() /
              ("velmora-" + std::string(TestServerName()) + "-own-" + std::to_string(getpid()))),
      script_(StartScript()) {
  if (const char* shared = std::getenv("PULSE_SERVER")) {
    hadSharedServer_ = true;
    sharedServer_ = shared;
  }
  std::filesystem::remove_all(folder_);
  ok_ = Start("velmora");
  if (ok_) setenv("PULSE_SERVER", address().c_str(), 1);
}

OwnServer::~OwnServer() {
  ReleaseSocket();
  Stop();
  if (hadSharedServer_) {
    setenv("PULSE_SERVER", sharedServer_.c_str(), 1);
  } else {
    unsetenv("PULSE_SERVER");
  }
}

std::string OwnServer::address() const { return "unix:" + socketPath(); }

std::string OwnServer::socketPath() const { return (folder_ / "runtime" / "native").string(); }

pid_t OwnServer::pid() const {
  std::ifstream in(folder_ / "pid");
  pid_t value = -1;
  in >> value;
  return value;
}

// A PipeWire of a test's own runs its graph in cycles of 512 samples at
// least, not the 1024 of the shared one: with 1024 the program's level meter
// on the microphone of a fresh server now and then got no peak at all from
// its stream (MovedRecordingTest failed in 5 runs of 8). A bare libpulse
// client with the same two peak streams on one connection, the speakers'
// monitor and the microphone, has it too: open (docs/reliability.md). These
// tests judge what the controls and meters do around a fault, not the
// sound's continuity, which the longer cycle is there for.
bool OwnServer::Start(const std::string& prefix) {
  const std::string command =
      "VELMORA_PIPEWIRE_CYCLE=512 VELMORA_DEVICE_PREFIX=" + (prefix.empty() ? "velmora" : prefix) +
      " " + std::string(FolderVariable()) + "=" + folder_.string() + " " + script_ +
      (prefix.empty() ? " start-bare" : " start");
  return std::system((command + " >/dev/null").c_str()) == 0;
}

void OwnServer::Kill() {
  const pid_t server = pid();
  ASSERT_GT(server, 0);
  ASSERT_EQ(kill(server, SIGKILL), 0);
  ASSERT_TRUE(Eventually([server] { return Ended(server); }));
}

void OwnServer::Pause() { PauseProcess(pid()); }

void OwnServer::Resume() { ASSERT_EQ(kill(pid(), SIGCONT), 0); }

bool OwnServer::Restart(const std::string& prefix) {
  ok_ = Start(prefix);
  return ok_;
}

void OwnServer::HoldSocket() {
  const std::string path = socketPath();
  std::filesystem::remove(path);  // the killed server's
  held_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(held_, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(held_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(held_, 64), 0);
}

void OwnServer::ReleaseSocket() {
  if (held_ < 0) return;
  close(held_);
  held_ = -1;
  std::filesystem::remove(socketPath());
}

void OwnServer::Stop() {
  const std::string command =
      std::string(FolderVariable()) + "=" + folder_.string() + " " + script_ + " stop";
  if (std::filesystem::exists(folder_)) std::system(command.c_str());
  ok_ = false;
}

void OwnServer::RemoveDevice(const std::string& device) {
  if (TestServerKind() == ServerKind::PipeWire) {
    // The node's id is among the device's properties on pipewire-pulse.
    const std::string report = Pactl("list sinks") + Pactl("list sources");
    const std::size_t name = report.find("Name: " + device + "\n");
    const std::size_t id = report.find("object.id = \"", name);
    ASSERT_NE(name, std::string::npos) << "no device " << device;
    ASSERT_NE(id, std::string::npos) << report.substr(name, 2000);
    const std::size_t digits = id + std::strlen("object.id = \"");
    const std::string node = report.substr(digits, report.find('"', digits) - digits);
    const std::string command = "PIPEWIRE_RUNTIME_DIR=" + (folder_ / "runtime").string() +
                                " pw-cli destroy " + node + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    return;
  }
  // "<index>\t<module>\t<arguments>", one line per module.
  std::istringstream modules(Pactl("list short modules"));
  std::string line;
  while (std::getline(modules, line)) {
    if (line.find("sink_name=" + device + " ") == std::string::npos &&
        line.find("source_name=" + device + " ") == std::string::npos &&
        !line.ends_with("_name=" + device)) {
      continue;
    }
    Pactl("unload-module " + line.substr(0, line.find('\t')));
    return;
  }
  ADD_FAILURE() << "no module provides " << device;
}

}  // namespace pulse_test
