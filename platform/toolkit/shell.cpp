// Desktop shell services: the desktop window handle and handing a web address
// to the user's browser.
#include "platform/toolkit/shell.h"

#include <strings.h>

#include <QDesktopServices>
#include <QGuiApplication>
#include <QString>
#include <QUrl>
#include <cstring>

namespace platform {
namespace {

OpenUrlHandler& InstalledHandler() {
  static OpenUrlHandler handler;
  return handler;
}

bool OpenInBrowser(const std::string& url) {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
  return QDesktopServices::openUrl(QUrl(QString::fromUtf8(url.c_str()), QUrl::StrictMode));
}

}  // namespace

void SetOpenUrlHandler(OpenUrlHandler handler) { InstalledHandler() = std::move(handler); }

}  // namespace platform

namespace {

// There is no desktop window to own anything here; the handle only has to be
// a stable, non-zero value for the owner argument of ShellExecuteA.
constexpr HWND kDesktopWindow = 0x00010001;

// Results as the classic shell gave them: above 32 means success.
constexpr std::intptr_t kOpened = 33;
constexpr std::intptr_t kFileNotFound = 2;
constexpr std::intptr_t kNoAssociation = 31;

}  // namespace

HWND GetDesktopWindow() { return kDesktopWindow; }

std::intptr_t ShellExecuteA(HWND /*hwnd*/, const char* lpOperation, const char* lpFile,
                            const char* /*lpParameters*/, const char* /*lpDirectory*/,
                            int /*nShowCmd*/) {
  if (lpFile == nullptr || *lpFile == '\0') return kFileNotFound;
  // A null operation is the default one, which for an address is "open".
  if (lpOperation != nullptr && strcasecmp(lpOperation, "open") != 0) return kNoAssociation;
  const std::string url(lpFile);
  const auto& handler = platform::InstalledHandler();
  const bool opened = handler ? handler(url) : platform::OpenInBrowser(url);
  return opened ? kOpened : kNoAssociation;
}
