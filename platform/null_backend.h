// The back end of a machine with no sound system: no mixer, no wave devices.
#pragma once

#include <memory>

#include "platform/backend.h"

namespace platform {
std::unique_ptr<Backend> CreateNullBackend();
}
