#include "tests/support/late_server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

namespace testsupport {
namespace {

sockaddr_un UnixAddress(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

// Copies what one side has to the other; false once either is closed.
bool Pass(int from, int to) {
  char buffer[65536];
  const ssize_t got = ::read(from, buffer, sizeof buffer);
  if (got <= 0) return false;
  for (ssize_t sent = 0; sent < got;) {
    const ssize_t n = ::write(to, buffer + sent, static_cast<size_t>(got - sent));
    if (n <= 0) return false;
    sent += n;
  }
  return true;
}

}  // namespace

LateServer::LateServer(const std::string& realAddress)
    : realSocket_(realAddress.starts_with("unix:") ? realAddress.substr(5) : realAddress) {
  std::ofstream(clientConfig()) << "enable-shm = no\nautospawn = no\n";
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = UnixAddress((folder_.path() / "native").string());
  if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 8) != 0) {
    ADD_FAILURE() << "the late server cannot listen: " << std::strerror(errno);
  }
  server_ = std::thread([this] { Serve(); });
}

LateServer::~LateServer() {
  stop_ = true;
  Release();
  server_.join();
  for (std::thread& relay : relays_) relay.join();
  ::close(listener_);
}

std::string LateServer::address() const { return "unix:" + (folder_.path() / "native").string(); }

std::string LateServer::clientConfig() const { return (folder_.path() / "client.conf").string(); }

bool LateServer::WaitForClient() {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(60), [this] { return clientWaiting_; });
}

void LateServer::Release() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  changed_.notify_all();
}

void LateServer::Serve() {
  while (!stop_) {
    pollfd incoming{listener_, POLLIN, 0};
    if (::poll(&incoming, 1, 100) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    {
      std::lock_guard lock(mutex_);
      clientWaiting_ = true;
    }
    changed_.notify_all();
    relays_.emplace_back([this, client] { Relay(client); });
  }
}

void LateServer::Relay(int client) {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return released_; });
  }
  const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = UnixAddress(realSocket_);
  if (!stop_ &&
      ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    while (!stop_) {
      if (::poll(ends, 2, 100) < 0) break;
      if ((ends[0].revents & (POLLIN | POLLHUP)) && !Pass(client, server)) break;
      if ((ends[1].revents & (POLLIN | POLLHUP)) && !Pass(server, client)) break;
    }
  }
  ::close(server);
  ::close(client);
}

}  // namespace testsupport
