// A private sound server of one test's own, of the kind the suite runs
// against (scripts/private-pulse.sh or scripts/private-pipewire.sh), in a
// folder of its own, so that the test may kill it, take devices away from it
// and start it again on the same socket while the server the other tests
// share stays as it is. While it lives, the test's PULSE_SERVER names it (for
// the back end and for pactl and parec). On PipeWire "the server" is
// pipewire-pulse: killing, pausing and restarting act on it alone, while
// the PipeWire daemon and its session manager, which own the devices, go
// on, as on a desktop whose service manager restarts pipewire-pulse.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace pulse_test {

// SIGSTOP to `pid`, and waits until every thread of the process has
// stopped: kill() returns once the signal is sent, and a thread running at
// that moment goes on until it next enters the kernel, which on a loaded
// machine can be long enough to answer a request sent right after.
void PauseProcess(pid_t pid);

class OwnServer {
 public:
  OwnServer();   // starts it; ok() says whether it answers
  ~OwnServer();  // stops it and gives PULSE_SERVER back
  OwnServer(const OwnServer&) = delete;
  OwnServer& operator=(const OwnServer&) = delete;

  bool ok() const { return ok_; }
  // "unix:<socket>", the same before and after Restart().
  std::string address() const;
  pid_t pid() const;

  // SIGKILL to the server, and waits until the process is gone.
  void Kill();
  // A new server on the same socket (after Kill or Stop); true when it
  // answers. After Stop, its devices' names begin with `prefix` (the start
  // script's VELMORA_DEVICE_PREFIX): "velmora_usb" brings other devices,
  // and an empty prefix none at all (the script's start-bare).
  bool Restart(const std::string& prefix = "velmora");
  // SIGSTOP and SIGCONT: a server that stops answering without going away.
  void Pause();
  void Resume();
  // Stops the whole server the ordinary way: on PipeWire the daemon,
  // WirePlumber and pipewire-pulse, as `systemctl --user stop` does on a
  // desktop.
  void Stop();
  // After Kill: a socket listens at the server's address, takes connections
  // and never answers them, as a server that is slow to start or hung does,
  // until ReleaseSocket().
  void HoldSocket();
  void ReleaseSocket();
  // Takes the sink or source `device` away: unloads the module that
  // provides it (PulseAudio) or destroys its node (PipeWire).
  void RemoveDevice(const std::string& device);

 private:
  bool Start(const std::string& prefix);
  std::string socketPath() const;

  std::filesystem::path folder_;
  std::string script_;
  std::string sharedServer_;
  bool hadSharedServer_ = false;
  bool ok_ = false;
  int held_ = -1;  // the socket of HoldSocket
};

}  // namespace pulse_test
