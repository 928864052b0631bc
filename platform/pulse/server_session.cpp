/*
 * Builds a session in two steps that can each fail, connecting and then starting the cache, and
 * takes it down with the loop locked.
 */
#include "platform/pulse/server_session.h"

namespace platform::pulse {

Session::Session(std::unique_ptr<Connection> c) : connection(std::move(c)), cache(*connection) {}

std::unique_ptr<Session> Session::Open(const std::string& clientName, Deadline deadline) {
  std::unique_ptr<Connection> connection = Connection::Open(clientName, deadline);
  if (!connection) return nullptr;
  std::unique_ptr<Session> session(new Session(std::move(connection)));
  // Both steps share one deadline; on failure the unique_ptr runs the destructor, which
  // disconnects.
  if (!session->cache.start(deadline)) return nullptr;
  return session;
}

Session::~Session() {
  LoopLock lock(*connection);
  speakersMeter.close();
  recordingMeter.close();
  connection->disconnect();  // no callback of the cache runs after this
}

}  // namespace platform::pulse
