#include "platform/toolkit/application.h"

namespace platform {
namespace {

// A program started with no arguments at all (argc 0) has no name in argv.
char* ProgramName(int argc, char** argv) {
  static char fallback[] = "velmora-mic-setup";
  return argc > 0 && argv[0] != nullptr ? argv[0] : fallback;
}

}  // namespace

bool ToolkitApplication::Prepare() {
  // On X11, the window's pixels go to the display through the connection
  // instead of shared memory. The window is small, and each shared-memory
  // flush is answered by the display server with an event that wakes the
  // program once more: every time a level bar moves, up to forty times a
  // second while someone talks. A setting of the user's own is kept.
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
  return true;
}

ToolkitApplication::ToolkitApplication(int argc, char** argv)
    : argv_{ProgramName(argc, argv), nullptr}, app_(argc_, argv_) {}

}  // namespace platform
