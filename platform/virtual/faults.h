// Injected faults: a card file can make a named multimedia call return a
// result of its choosing, optionally only for one device, destination,
// source, control or query.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/multimedia.h"

namespace platform::virtualcard {

// What a call is about. A fault's limit matches only a call that is about
// the same thing; a limit the fault does not give matches anything.
struct CallScope {
  std::optional<DWORD> device = std::nullopt;
  std::optional<DWORD> destination = std::nullopt;
  std::optional<DWORD> source = std::nullopt;
  std::optional<DWORD> controlId = std::nullopt;
  std::optional<DWORD> flags = std::nullopt;
};

struct Fault {
  std::string call;
  MMRESULT result = MMSYSERR_ERROR;
  CallScope limits;
};

// The calls a fault can name, and which limits make sense for each.
struct FaultableCall {
  std::string_view name;
  bool device, destination, source, controlId, flags;
};
const FaultableCall* FindFaultableCall(std::string_view name);
// Every name, for messages about a name that is not there.
std::string FaultableCallNames();

// The result of the first fault for `call` whose limits all match `scope`.
std::optional<MMRESULT> FindFault(const std::vector<Fault>& faults, std::string_view call,
                                  const CallScope& scope);

}  // namespace platform::virtualcard
