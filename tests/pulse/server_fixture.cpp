/*
 * Gives each test a live connection to the sound server and helpers that reach its mixer through
 * the multimedia mixer calls. Set-up installs the connected back end for the process, the helpers
 * go through device 0, and tear-down swaps in the null back end. A test usually gets a
 * MIXERCONTROL from FindControl first and hands it to the read, write and list helpers, which take
 * its id and item count from it.
 */
#include "tests/pulse/server_fixture.h"

#include <cstdlib>
#include <string>

#include "platform/backend_registry.h"
#include "platform/null_backend.h"
#include "platform/pulse/pulse_backend.h"
#include "tests/pulse/server_witness.h"

namespace pulse_test {

void ServerTest::SetUp() {
  // The skip returns from here, so the test body does not run, but GoogleTest still calls
  // TearDown, which therefore must not rely on a connected back end.
  if (std::getenv("PULSE_SERVER") == nullptr) {
    GTEST_SKIP() << "no private sound server: run `eval \"$(scripts/private-pulse.sh start)\"`";
  }
  // Comes before the connection, so that the back end first meets the server after this call.
  RestoreServer();
  std::unique_ptr<platform::Backend> backend = platform::pulse::Connect();
  ASSERT_TRUE(backend) << "the server at PULSE_SERVER does not answer";
  platform::InstallBackend(std::move(backend));
}

void ServerTest::TearDown() { platform::InstallBackend(platform::CreateNullBackend()); }

// Searches destination by destination, each one's own line before its sources, and returns the
// first match. The checks are non-fatal because a fatal one cannot be used in a function that
// returns a value.
MIXERCONTROL ServerTest::FindControl(DWORD componentType, DWORD controlType) {
  MIXERCAPS caps{};
  EXPECT_EQ(mixerGetDevCapsA(0, &caps, SIZEOF_MIXERCAPS), MMSYSERR_NOERROR);
  for (DWORD d = 0; d < caps.cDestinations; ++d) {
    MIXERLINE destination{};
    destination.cbStruct = SIZEOF_MIXERLINE;
    destination.dwDestination = d;
    EXPECT_EQ(mixerGetLineInfoA(0, &destination, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_NOERROR);
    // A destination with 2 connections gives 3 lines to search: itself, then sources 0 and 1.
    std::vector<MIXERLINE> lines{destination};
    for (DWORD s = 0; s < destination.cConnections; ++s) {
      MIXERLINE source{};
      source.cbStruct = SIZEOF_MIXERLINE;
      source.dwDestination = d;
      source.dwSource = s;
      EXPECT_EQ(mixerGetLineInfoA(0, &source, MIXER_GETLINEINFOF_SOURCE), MMSYSERR_NOERROR);
      lines.push_back(source);
    }
    for (const MIXERLINE& line : lines) {
      if (line.dwComponentType != componentType || line.cControls == 0) continue;
      std::vector<MIXERCONTROL> controls(line.cControls);
      MIXERLINECONTROLS request{};
      request.cbStruct = SIZEOF_MIXERLINECONTROLS;
      request.dwLineID = line.dwLineID;
      request.cControls = line.cControls;
      request.cbmxctrl = SIZEOF_MIXERCONTROL;
      request.pamxctrl = controls.data();
      EXPECT_EQ(mixerGetLineControlsA(0, &request, MIXER_GETLINECONTROLSF_ALL), MMSYSERR_NOERROR);
      for (const MIXERCONTROL& control : controls) {
        if (control.dwControlType == controlType) return control;
      }
    }
  }
  ADD_FAILURE() << "no control of type " << controlType << " on a line of type " << componentType;
  // The failure recorded above does not stop the test: the caller goes on with a zeroed control,
  // whose id is 0.
  return MIXERCONTROL{};
}

MMRESULT ServerTest::ReadControl(const MIXERCONTROL& control, LONG& value) {
  MIXERCONTROLDETAILS details{};
  details.cbStruct = SIZEOF_MIXERCONTROLDETAILS;
  details.dwControlID = control.dwControlID;
  details.cChannels = 1;
  details.cbDetails = 4;
  details.paDetails = &value;
  return mixerGetControlDetailsA(0, &details, MIXER_GETCONTROLDETAILSF_VALUE);
}

LONG ServerTest::ReadControl(const MIXERCONTROL& control) {
  // A failed read that leaves the value alone shows as -1 rather than as a plausible 0.
  LONG value = -1;
  EXPECT_EQ(ReadControl(control, value), MMSYSERR_NOERROR);
  return value;
}

MMRESULT ServerTest::WriteControl(const MIXERCONTROL& control, LONG value) {
  MIXERCONTROLDETAILS details{};
  details.cbStruct = SIZEOF_MIXERCONTROLDETAILS;
  details.dwControlID = control.dwControlID;
  details.cChannels = 1;
  details.cbDetails = 4;
  // Points at this function's own parameter, so the caller's variable is out of reach.
  details.paDetails = &value;
  return mixerSetControlDetails(0, &details, MIXER_SETCONTROLDETAILSF_VALUE);
}

// One channel of cMultipleItems values, 4 bytes each: a control with 3 items fills 3 entries, each
// -1 beforehand.
std::vector<LONG> ServerTest::ReadList(const MIXERCONTROL& control) {
  std::vector<LONG> values(control.cMultipleItems, -1);
  MIXERCONTROLDETAILS details{};
  details.cbStruct = SIZEOF_MIXERCONTROLDETAILS;
  details.dwControlID = control.dwControlID;
  details.cChannels = 1;
  details.cMultipleItems = control.cMultipleItems;
  details.cbDetails = 4;
  details.paDetails = values.data();
  EXPECT_EQ(mixerGetControlDetailsA(0, &details, MIXER_GETCONTROLDETAILSF_VALUE), MMSYSERR_NOERROR);
  return values;
}

std::vector<std::string> ServerTest::ListNames(const MIXERCONTROL& control) {
  std::vector<MIXERCONTROLDETAILS_LISTTEXT> texts(control.cMultipleItems);
  MIXERCONTROLDETAILS details{};
  details.cbStruct = SIZEOF_MIXERCONTROLDETAILS;
  details.dwControlID = control.dwControlID;
  details.cChannels = 1;
  details.cMultipleItems = control.cMultipleItems;
  // The size of one item's text structure, not of the whole array; the item count above gives the
  // rest.
  details.cbDetails = SIZEOF_MIXERCONTROLDETAILS_LISTTEXT;
  details.paDetails = texts.data();
  EXPECT_EQ(mixerGetControlDetailsA(0, &details, MIXER_GETCONTROLDETAILSF_LISTTEXT),
            MMSYSERR_NOERROR);
  std::vector<std::string> names;
  for (const MIXERCONTROLDETAILS_LISTTEXT& text : texts) names.emplace_back(text.szName);
  return names;
}

// The number of items comes from the control, not from the vector, so values must hold at least
// cMultipleItems entries.
MMRESULT ServerTest::WriteList(const MIXERCONTROL& control, const std::vector<LONG>& values) {
  // paDetails takes a pointer to non-const data, which the const argument cannot give.
  std::vector<LONG> copy = values;
  MIXERCONTROLDETAILS details{};
  details.cbStruct = SIZEOF_MIXERCONTROLDETAILS;
  details.dwControlID = control.dwControlID;
  details.cChannels = 1;
  details.cMultipleItems = control.cMultipleItems;
  details.cbDetails = 4;
  details.paDetails = copy.data();
  return mixerSetControlDetails(0, &details, MIXER_SETCONTROLDETAILSF_VALUE);
}

}  // namespace pulse_test
