// The toolkit's application object for the program. Qt acts on options of
// its own in the arguments it is given (-style, -stylesheet, -reverse,
// -qwindowtitle, -platform, ...), but nothing on the program's command line
// other than its two switches may have any effect: of the command line, the
// toolkit is given the program's name alone. The display platform is still
// chosen through QT_QPA_PLATFORM.
#pragma once

#include <QApplication>

namespace platform {

class ToolkitApplication {
 public:
  // The program's argc and argv, as main receives them; argv must outlive
  // the object.
  ToolkitApplication(int argc, char** argv);
  ToolkitApplication(const ToolkitApplication&) = delete;
  ToolkitApplication& operator=(const ToolkitApplication&) = delete;

  QApplication& app() { return app_; }

 private:
  // Settings of the toolkit that must be made before the application
  // object exists; true.
  static bool Prepare();

  // Qt keeps references to both for the application's lifetime.
  int argc_ = 1;
  char* argv_[2];
  bool prepared_ = Prepare();
  QApplication app_;
};

}  // namespace platform
