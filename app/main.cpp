// The Velmora Microphone Setup Utility: one setup window.
#include <QApplication>

#include "app/Form2.h"
#include "app/window_icon.h"
#include "platform/toolkit/program.h"
#include "platform/toolkit/termination_signals.h"

int main(int argc, char** argv) {
  // The argument text as the program was given it, before the toolkit takes
  // out the options it understands.
  platform::SetCommandLine(argc, argv);
  QApplication app(argc, argv);
  QApplication::setWindowIcon(VelmoraWindowIcon());

  SetupWindow window;
  QObject::connect(&window, &SetupWindow::unloaded, &app, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  // Ctrl+C and a termination request close the window as its close box does.
  platform::OnTerminationSignal([&window] { window.close(); });

  window.show();
  return QApplication::exec();
}
