/*
 * Decides whether a call on the virtual card should return a configured result in place of its
 * normal one. A fixed table lists the calls that can be named and which limits each accepts; the
 * card reader checks a card's faults against it. FindFault then compares a call and its scope with
 * those faults, without consulting the table again.
 */
#include "platform/virtual/faults.h"

#include <array>

namespace platform::virtualcard {

namespace {

// The device counts are faultable too: their "result" is the count returned.
constexpr std::array kCalls = {
    //             name                     device dest   source control flags
    FaultableCall{"mixerGetNumDevs", false, false, false, false, false},
    FaultableCall{"mixerOpen", true, false, false, false, false},
    FaultableCall{"mixerGetDevCapsA", true, false, false, false, false},
    FaultableCall{"mixerGetLineInfoA", true, true, true, false, true},
    FaultableCall{"mixerGetLineControlsA", true, true, true, false, false},
    FaultableCall{"mixerGetControlDetailsA", true, true, true, true, true},
    FaultableCall{"mixerSetControlDetails", true, true, true, true, false},
    FaultableCall{"waveInGetNumDevs", false, false, false, false, false},
    FaultableCall{"waveInGetDevCapsA", true, false, false, false, false},
    FaultableCall{"waveInOpen", true, false, false, false, false},
    FaultableCall{"waveInPrepareHeader", true, false, false, false, false},
    FaultableCall{"waveInUnprepareHeader", true, false, false, false, false},
    FaultableCall{"waveInAddBuffer", true, false, false, false, false},
    FaultableCall{"waveInStart", true, false, false, false, false},
    FaultableCall{"waveInStop", true, false, false, false, false},
    FaultableCall{"waveInReset", true, false, false, false, false},
    FaultableCall{"waveOutGetNumDevs", false, false, false, false, false},
    FaultableCall{"waveOutGetDevCapsA", true, false, false, false, false},
    FaultableCall{"waveOutOpen", true, false, false, false, false},
    FaultableCall{"waveOutPrepareHeader", true, false, false, false, false},
    FaultableCall{"waveOutUnprepareHeader", true, false, false, false, false},
    FaultableCall{"waveOutWrite", true, false, false, false, false},
    FaultableCall{"waveOutReset", true, false, false, false, false},
};

// An unset limit matches everything. A set limit does not match a scope that lacks the value: a
// fault limited to source 2 passes over a call that gives no source.
bool Matches(const std::optional<DWORD>& limit, const std::optional<DWORD>& actual) {
  return !limit || limit == actual;
}

}  // namespace

// The result points into the constant table, so it stays valid for the whole run; null means the
// name is not listed. Names must match exactly, including case.
const FaultableCall* FindFaultableCall(std::string_view name) {
  for (const FaultableCall& call : kCalls)
    if (call.name == name) return &call;
  return nullptr;
}

std::string FaultableCallNames() {
  std::string names;
  for (const FaultableCall& call : kCalls) {
    if (!names.empty()) names += ", ";
    names += call.name;
  }
  return names;
}

std::optional<MMRESULT> FindFault(const std::vector<Fault>& faults, std::string_view call,
                                  const CallScope& scope) {
  // The first match in list order wins, so a fault for device 1 has to stand before one for the
  // same call without limits, or it is never reached. All five limits must match together.
  for (const Fault& fault : faults) {
    if (fault.call != call) continue;
    const CallScope& l = fault.limits;
    if (Matches(l.device, scope.device) && Matches(l.destination, scope.destination) &&
        Matches(l.source, scope.source) && Matches(l.controlId, scope.controlId) &&
        Matches(l.flags, scope.flags))
      return fault.result;
  }
  return std::nullopt;
}

}  // namespace platform::virtualcard
