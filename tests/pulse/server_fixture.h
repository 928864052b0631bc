// Tests against the private sound server: skipped when PULSE_SERVER is not
// set (start one with scripts/private-pulse.sh); each test starts from the
// server as the start script left it, with a fresh back end installed.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/multimedia.h"

namespace pulse_test {

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The control of that type on a line, read through the layer.
  static MIXERCONTROL FindControl(DWORD componentType, DWORD controlType);
  static MMRESULT ReadControl(const MIXERCONTROL& control, LONG& value);
  static LONG ReadControl(const MIXERCONTROL& control);
  static MMRESULT WriteControl(const MIXERCONTROL& control, LONG value);
  static std::vector<LONG> ReadList(const MIXERCONTROL& control);
  static std::vector<std::string> ListNames(const MIXERCONTROL& control);
  static MMRESULT WriteList(const MIXERCONTROL& control, const std::vector<LONG>& values);
};

}  // namespace pulse_test
