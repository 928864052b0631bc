// The Velmora Microphone Setup Utility: one setup window.
#include <QApplication>
#include <cstdlib>

#include "app/Form2.h"
#include "app/startup.h"
#include "app/window_icon.h"
#include "platform/pulse/pulse_backend.h"
#include "platform/toolkit/application.h"
#include "platform/toolkit/program.h"
#include "platform/toolkit/termination_signals.h"
#include "platform/toolkit/toolkit.h"

int main(int argc, char** argv) {
  // The argument text as the program was given it; the toolkit sees the
  // program's name only, so none of its own options act.
  platform::SetCommandLine(argc, argv);
  platform::ToolkitApplication toolkit(argc, argv);
  QApplication::setWindowIcon(VelmoraWindowIcon());
  // Desktops match the window to its installed entry and icon by this name.
  QGuiApplication::setDesktopFileName(QStringLiteral(VELMORA_APP_ID));
  // Many desktops ignore the display's bell: the beep is a short tone
  // through the sound server where one answers.
  platform::SetBeepTonePlayer(&platform::pulse::PlayBeepTone);

  SetupWindow window;
  QObject::connect(&window, &SetupWindow::unloaded, &toolkit.app(), &QCoreApplication::quit,
                   Qt::QueuedConnection);

  // Ctrl+C and a termination request close the window as its close box
  // does. One that comes while the window is still loading (a message box
  // of the load can be waiting) is carried out once the load is over.
  bool loading = true;
  bool closeRequested = false;
  platform::OnTerminationSignal([&] {
    if (loading) {
      closeRequested = true;
    } else {
      window.close();
    }
  });

  Form_Load();
  loading = false;
  if (window.IsUnloaded()) return EXIT_SUCCESS;
  if (closeRequested) {
    window.close();
    return EXIT_SUCCESS;
  }
  window.show();
  return QApplication::exec();
}
