// The program's window on the clocked test device (busy_device_plugin.cpp),
// through the ALSA back end, for the tests of what a card goes through and
// of what its meters show. No sound server is needed.
#pragma once

#include <gtest/gtest.h>

#include "platform/backend_registry.h"
#include "tests/alsa/private_config.h"
#include "tests/alsa/test_device.h"
#include "tests/support/program_window.h"

namespace alsa_test {

class ClockedProgramTest : public testsupport::ProgramWindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device.loaded());
    UsePrivateAlsaConfig("alsa:velmora_clocked");
    showWindow(platform::ChooseBackend());
  }

  TestDevice device;
};

}  // namespace alsa_test
