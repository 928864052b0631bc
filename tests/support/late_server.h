// testsupport::LateServer: a sound server that answers late. It listens on a
// socket of its own in front of a real server (a PulseAudio "unix:" address)
// and holds every client that connects until Release(); from then on the
// bytes pass through both ways. A test learns that a client is waiting for
// its first answer (WaitForClient) and can act at that moment.
//
//   testsupport::LateServer late(std::getenv("PULSE_SERVER"));
//   start the program with PULSE_SERVER=late.address() ...
//   ASSERT_TRUE(late.WaitForClient());   // the program is inside its connect
//   ... do what must happen meanwhile ...
//   late.Release();
//
// Only bytes pass, no file descriptors: its clients must not use shared
// memory (PULSE_CLIENTCONFIG naming a file with "enable-shm = no"). Its
// thread starts only at Release(), so a program can be started before
// (ThreadSanitizer does not let a process with threads fork).
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace testsupport {

class LateServer {
 public:
  explicit LateServer(const std::string& realAddress);
  ~LateServer();
  LateServer(const LateServer&) = delete;
  LateServer& operator=(const LateServer&) = delete;

  // "unix:<socket>" for the clients.
  std::string address() const;
  // A client configuration file that turns shared memory off.
  std::string clientConfig() const;
  // Takes the first client's connection; false when none came within the
  // hang bound.
  bool WaitForClient();
  // From now on the held client and every later one are passed through.
  void Release();

 private:
  void Serve();
  // A client joined to a new connection to the real server.
  void Join(int client);

  TempDir folder_;
  std::string realSocket_;
  int listener_ = -1;
  int held_ = -1;
  std::vector<std::pair<int, int>> pairs_;  // client, server; the thread's own
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace testsupport
