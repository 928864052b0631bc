// The fuzzer installs each card itself; before the first card, and for
// anything that asks the environment, there are no devices. This keeps the
// real-sound back ends (and libpulse) out of the fuzzer.
#include "platform/backend_registry.h"
#include "platform/null_backend.h"

namespace platform {

std::unique_ptr<Backend> ChooseBackend() { return CreateNullBackend(); }

}  // namespace platform
