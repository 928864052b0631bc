// Starts a program and reports how long it took until its window was on the
// X display: the milliseconds from just before the program was started to
// the MapNotify of a top-level window whose title holds the given text.
// The program is then asked to end (SIGTERM) and reaped.
//
//   bench_window_watch "<title text>" <program> [arguments...]
//
// Prints the milliseconds on standard output; exits 1 when the window did
// not appear within 30 seconds or the program ended first.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string TitleOf(Display* display, Window window) {
  const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  if (title.empty()) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name != nullptr) {
      title = name;
      XFree(name);
    }
  }
  return title;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <title text> <program> [arguments...]\n", argv[0]);
    return 2;
  }
  const std::string wanted = argv[1];
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "bench_window_watch: no X display\n");
    return 2;
  }
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  const auto started = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[2], argv + 2);
    std::perror(argv[2]);
    _exit(127);
  }

  const auto deadline = started + std::chrono::seconds(30);
  int result = 1;
  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(child, nullptr, WNOHANG) == child) {
      std::fprintf(stderr, "bench_window_watch: %s ended before its window appeared\n", argv[2]);
      XCloseDisplay(display);
      return 1;
    }
    if (XPending(display) == 0) {
      poll(&connection, 1, 10);
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    Window window = None;
    if (event.type == MapNotify) {
      window = event.xmap.window;
      // A window without a title yet is watched until it gets one.
      XSelectInput(display, window, PropertyChangeMask);
    } else if (event.type == PropertyNotify) {
      window = event.xproperty.window;
    }
    if (window != None && TitleOf(display, window).find(wanted) != std::string::npos) {
      const auto elapsed = std::chrono::steady_clock::now() - started;
      std::printf("%.1f\n", std::chrono::duration<double, std::milli>(elapsed).count());
      result = 0;
      break;
    }
  }
  if (result != 0) std::fprintf(stderr, "bench_window_watch: no window \"%s\"\n", wanted.c_str());
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  XCloseDisplay(display);
  return result;
}
