// One connection to the sound server with what the back end follows over
// it: the server cache and the level meters that need a stream of their
// own. A session whose server went away stays as it is (its last snapshot,
// its failed streams) for as long as streams opened on it live, and goes
// with the last of them; the back end then serves new calls from a new
// session once the server is back.
#pragma once

#include <memory>
#include <string>

#include "platform/pulse/connection.h"
#include "platform/pulse/peak_meter.h"
#include "platform/pulse/server_cache.h"

namespace platform::pulse {

struct Session {
  // Connects and waits for the first reading of the server, all by
  // `deadline`; nullptr when the server does not answer in time.
  static std::unique_ptr<Session> Open(const std::string& clientName, Deadline deadline);
  ~Session();  // closes the meters and disconnects
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  std::unique_ptr<Connection> connection;  // first in, last out
  ServerCache cache;
  PeakMeter speakersMeter{*connection, "speakers"};
  PeakMeter recordingMeter{*connection, "microphone"};
  // The server has had a default sink (source) since the session began; the
  // program's thread only.
  bool hadSink = false;
  bool hadSource = false;

 private:
  explicit Session(std::unique_ptr<Connection> connection);
};

}  // namespace platform::pulse
