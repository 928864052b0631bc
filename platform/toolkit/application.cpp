#include "platform/toolkit/application.h"

namespace platform {
namespace {

// A program started with no arguments at all (argc 0) has no name in argv.
char* ProgramName(int argc, char** argv) {
  static char fallback[] = "velmora-mic-setup";
  return argc > 0 && argv[0] != nullptr ? argv[0] : fallback;
}

}  // namespace

ToolkitApplication::ToolkitApplication(int argc, char** argv)
    : argv_{ProgramName(argc, argv), nullptr}, app_(argc_, argv_) {}

}  // namespace platform
