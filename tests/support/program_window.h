// testsupport::ProgramWindowTest: a ProgramTest that runs the program's
// window on a sound back end, as the program itself starts and ends.
// showWindow() installs the back end and shows the window, its timer
// ticking; TearDown closes the window, which unloads it and stops whatever
// still plays or records, and then ends the back end.
#pragma once

#include <memory>

#include "app/Form2.h"
#include "platform/backend.h"
#include "tests/support/program_test.h"

namespace testsupport {

class ProgramWindowTest : public ProgramTest {
 protected:
  void TearDown() override;

  // A fatal failure of the test when the window is not shown.
  void showWindow(std::unique_ptr<platform::Backend> backend);

  std::unique_ptr<SetupWindow> window;
};

}  // namespace testsupport
