// The program's window on the clocked test device (busy_device_plugin.cpp),
// through the ALSA back end, for the tests of what a card goes through and
// of what its meters show. No sound server is needed.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "app/Form2.h"
#include "platform/backend_registry.h"
#include "platform/null_backend.h"
#include "tests/alsa/private_config.h"
#include "tests/alsa/test_device.h"
#include "tests/support/program_test.h"

namespace alsa_test {

class ClockedProgramTest : public testsupport::ProgramTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device.loaded());
    UsePrivateAlsaConfig("alsa:velmora_clocked");
    platform::InstallBackend(platform::ChooseBackend());
    window = std::make_unique<SetupWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  void TearDown() override {
    if (window) window->close();
    window.reset();
    platform::InstallBackend(platform::CreateNullBackend());
  }

  TestDevice device;
  std::unique_ptr<SetupWindow> window;
};

}  // namespace alsa_test
