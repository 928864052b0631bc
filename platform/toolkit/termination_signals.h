// Turns SIGINT and SIGTERM into an ordinary event of the window's thread, so
// that the program can shut down as if its window had been closed.
#pragma once

#include <functional>

namespace platform {

// Installs handlers for SIGINT and SIGTERM that run `action` from the event
// loop of the application (which must exist) once a signal has arrived. The
// handler itself only writes a byte to a pipe.
void OnTerminationSignal(std::function<void()> action);

}  // namespace platform
