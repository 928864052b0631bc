/*
 * Builds the window only once its back end is installed, and destroys it before the null back end
 * takes over.
 */
#include "tests/support/program_window.h"

#include <QTest>
#include <utility>

#include "platform/backend_registry.h"
#include "platform/null_backend.h"

namespace testsupport {

void ProgramWindowTest::TearDown() {
  // Null when the test never called showWindow().
  if (window) window->close();
  window.reset();
  platform::InstallBackend(platform::CreateNullBackend());
}

void ProgramWindowTest::showWindow(std::unique_ptr<platform::Backend> backend) {
  platform::InstallBackend(std::move(backend));
  window = std::make_unique<SetupWindow>();
  window->show();
  // A failure returns from this function only; the calling test body runs on.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
}

}  // namespace testsupport
