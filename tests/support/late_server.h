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
// memory (PULSE_CLIENTCONFIG naming a file with "enable-shm = no").
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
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
  // True once a client has connected (false after the hang bound).
  bool WaitForClient();
  void Release();

 private:
  void Serve();
  void Relay(int client);

  TempDir folder_;
  std::string realSocket_;
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool clientWaiting_ = false;
  bool released_ = false;
  std::vector<std::thread> relays_;
  std::thread server_;
};

}  // namespace testsupport
