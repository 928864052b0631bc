// The system beep. Many Linux desktops ignore the display's bell, so a short
// tone through the sound system is tried first when one has been installed.
#include <QApplication>

#include "platform/toolkit/toolkit.h"

namespace platform {
namespace {

BeepHandler& InstalledHandler() {
  static BeepHandler handler;
  return handler;
}

BeepTonePlayer& InstalledTonePlayer() {
  static BeepTonePlayer player;
  return player;
}

}  // namespace

void Beep() {
  if (InstalledHandler()) {
    InstalledHandler()();
    return;
  }
  if (InstalledTonePlayer() && InstalledTonePlayer()()) return;
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) QApplication::beep();
}

void SetBeepHandler(BeepHandler handler) { InstalledHandler() = std::move(handler); }

void SetBeepTonePlayer(BeepTonePlayer player) { InstalledTonePlayer() = std::move(player); }

}  // namespace platform
