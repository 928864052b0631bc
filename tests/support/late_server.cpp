/*
 * Relays bytes between Unix-socket clients and a real server, with one pair of sockets per client
 * and a single poll loop. The constructor binds and listens, so early clients queue in the kernel,
 * and WaitForClient() takes one into held_ without answering it. Release() starts the thread that
 * runs Serve(), which joins the held client first and alone touches pairs_ while it runs. The
 * destructor ends that thread before it closes the sockets.
 */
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
#include <utility>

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
  // A stream socket may accept only part of the data, so writing resumes at the first unsent byte
  // until the whole read is through.
  for (ssize_t sent = 0; sent < got;) {
    const ssize_t n = ::write(to, buffer + sent, static_cast<size_t>(got - sent));
    if (n <= 0) return false;
    sent += n;
  }
  return true;
}

}  // namespace

// Drops the five characters of "unix:" when present; a bare socket path is taken as it is.
LateServer::LateServer(const std::string& realAddress)
    : realSocket_(realAddress.starts_with("unix:") ? realAddress.substr(5) : realAddress) {
  std::ofstream(clientConfig()) << "enable-shm = no\nautospawn = no\n";
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = UnixAddress((folder_.path() / "native").string());
  if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 8) != 0) {
    ADD_FAILURE() << "the late server cannot listen: " << std::strerror(errno);
  }
}

LateServer::~LateServer() {
  // Serve() checks the flag between polls of at most 100 ms. The join must come before the loop
  // below, which reads the thread's pairs_.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  for (const auto& [client, server] : pairs_) {
    ::close(client);
    ::close(server);
  }
  if (held_ >= 0) ::close(held_);
  ::close(listener_);
}

std::string LateServer::address() const { return "unix:" + (folder_.path() / "native").string(); }

std::string LateServer::clientConfig() const { return (folder_.path() / "client.conf").string(); }

bool LateServer::WaitForClient() {
  // Call this before Release(), since Serve() accepts from the same listener.
  pollfd incoming{listener_, POLLIN, 0};
  if (::poll(&incoming, 1, 60000) <= 0) return false;
  held_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  return held_ >= 0;
}

void LateServer::Release() {
  // A second call does nothing, as the thread is already running.
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { Serve(); });
}

void LateServer::Join(int client) {
  const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = UnixAddress(realSocket_);
  // If the real server refuses, the client is closed too, so it sees a hang-up instead of waiting
  // on.
  if (::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(server);
    ::close(client);
    return;
  }
  pairs_.emplace_back(client, server);
}

void LateServer::Serve() {
  // The exchange leaves held_ at -1, so the destructor does not close a descriptor that now
  // belongs to a pair.
  if (held_ >= 0) Join(std::exchange(held_, -1));
  while (!stop_) {
    std::vector<pollfd> watched{{listener_, POLLIN, 0}};
    for (const auto& [client, server] : pairs_) {
      watched.push_back({client, POLLIN, 0});
      watched.push_back({server, POLLIN, 0});
    }
    if (::poll(watched.data(), watched.size(), 100) <= 0) continue;
    if (watched[0].revents & POLLIN) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) Join(client);
    }
    for (std::size_t i = 0; i < pairs_.size();) {
      const auto [client, server] = pairs_[i];
      const short fromClient = watched[1 + 2 * i].revents;
      const short fromServer = watched[2 + 2 * i].revents;
      // A hang-up is read like data: pending bytes still pass, and the read that finds the end
      // makes Pass() return false.
      const bool open = (!(fromClient & (POLLIN | POLLHUP)) || Pass(client, server)) &&
                        (!(fromServer & (POLLIN | POLLHUP)) || Pass(server, client));
      if (open) {
        ++i;
        continue;
      }
      ::close(client);
      ::close(server);
      pairs_.erase(pairs_.begin() + static_cast<std::ptrdiff_t>(i));
      watched.erase(watched.begin() + 1 + 2 * static_cast<std::ptrdiff_t>(i),
                    watched.begin() + 3 + 2 * static_cast<std::ptrdiff_t>(i));
    }
  }
}

}  // namespace testsupport
