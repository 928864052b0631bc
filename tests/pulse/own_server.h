// A private sound server of one test's own, started with
// scripts/private-pulse.sh in a folder of its own, so that the test may kill
// it, take devices away from it and start it again on the same socket while
// the server the other tests share stays as it is. While it lives, the
// test's PULSE_SERVER names it (for the back end and for pactl and parec).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace pulse_test {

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
  // answers.
  bool Restart();
  // SIGSTOP and SIGCONT: a server that stops answering without going away.
  void Pause();
  void Resume();
  // Stops the server the ordinary way.
  void Stop();
  // Unloads the module that provides the sink or source `device`.
  void UnloadModuleOf(const std::string& device);

 private:
  bool Start();

  std::filesystem::path folder_;
  std::string script_;
  std::string sharedServer_;
  bool hadSharedServer_ = false;
  bool ok_ = false;
};

}  // namespace pulse_test
