// Desktop shell services: the desktop window and handing a web address to
// the user's browser.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/multimedia.h"

constexpr int SW_SHOW = 5;

HWND GetDesktopWindow();

// Opens `lpFile` with the desktop's handler for it when `lpOperation` is
// "open". Returns a value above 32 on success, as the classic shell did.
std::intptr_t ShellExecuteA(HWND hwnd, const char* lpOperation, const char* lpFile,
                            const char* lpParameters, const char* lpDirectory, int nShowCmd);

namespace platform {
// Tests replace the browser with a recorder; an empty function restores it.
using OpenUrlHandler = std::function<bool(const std::string& url)>;
void SetOpenUrlHandler(OpenUrlHandler handler);
}  // namespace platform
