// The modal message box of the program's routines.
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/toolkit/toolkit.h"

namespace platform {
namespace {

MessageBoxHandler& InstalledHandler() {
  static MessageBoxHandler handler;
  return handler;
}

int open_boxes = 0;

QPointer<QWidget>& Owner() {
  static QPointer<QWidget> owner;
  return owner;
}

// Counts a box as open for as long as it is being shown.
class OpenBoxScope {
 public:
  OpenBoxScope() { ++open_boxes; }
  ~OpenBoxScope() { --open_boxes; }
  OpenBoxScope(const OpenBoxScope&) = delete;
  OpenBoxScope& operator=(const OpenBoxScope&) = delete;
};

bool BoxesGoToStandardError() {
  const char* mode = std::getenv("VELMORA_MESSAGEBOX");
  return mode != nullptr && std::strcmp(mode, "stderr") == 0;
}

// The text exactly as given (carriage returns included), then a line feed.
void WriteToStandardError(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

// The routines break lines with a lone carriage return; the toolkit breaks
// them with a line feed.
QString DisplayText(const std::string& text) {
  QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

void ShowModalBox(const std::string& text, const std::string& caption) {
  // Owned by the program's window once it is on screen, so the box stays
  // above it; before that (messages during loading) the box stands alone.
  QWidget* owner = (Owner() != nullptr && Owner()->isVisible()) ? Owner().data() : nullptr;
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(caption.c_str()), DisplayText(text),
                  QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace

void MsgBox(const std::string& text, const std::string& caption) {
  OpenBoxScope open;
  if (InstalledHandler()) {
    InstalledHandler()(text, caption);
    return;
  }
  if (BoxesGoToStandardError() ||
      qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    WriteToStandardError(text);
    return;
  }
  ShowModalBox(text, caption);
}

bool IsMessageBoxOpen() { return open_boxes > 0; }

void SetMessageBoxOwner(QWidget* owner) { Owner() = owner; }

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  return std::exchange(InstalledHandler(), std::move(handler));
}

}  // namespace platform
