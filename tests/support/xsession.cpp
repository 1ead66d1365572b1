#include "support/xsession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

#include <memory>
#include <thread>
#include <vector>

#include "support/testutil.h"
#include "support/watchdog.h"

namespace testutil {

namespace {

struct Session {
  XSession info;
  pid_t xvfb = -1;
  pid_t wm = -1;
  ~Session() {
    for (pid_t pid : {wm, xvfb}) {
      if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
      }
    }
  }
};

pid_t Spawn(const std::vector<std::string>& argv, int keepFd = -1) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // Child: quiet, own process group so nothing else is signalled.
  ::setpgid(0, 0);
  const int devnull = ::open("/dev/null", O_RDWR);
  if (devnull >= 0) {
    ::dup2(devnull, 0);
    if (keepFd != 1) ::dup2(devnull, 1);
    ::dup2(devnull, 2);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

bool HasWindowManager() {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return false;
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &n,
                                        &after, &data) == Success &&
                     type == XA_WINDOW && n == 1;
  if (data != nullptr) XFree(data);
  XCloseDisplay(d);
  return found;
}

int DisplayDepth() {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return 0;
  const int depth = DefaultDepth(d, DefaultScreen(d));
  XCloseDisplay(d);
  return depth;
}

// Starts a 24-bit Xvfb of `width` x `height` on a free display: its
// process (-1 when there was none to start), and its display (":N") in
// `display`, or why not in `error`.
pid_t StartServer(int width, int height, std::string& display, std::string& error) {
  if (!HaveTool("Xvfb")) return -1;
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t xvfb = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                            std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp", "-ac"},
                           fds[1]);
  ::close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline && number.find('\n') == std::string::npos) {
    if (::poll(&p, 1, 100) > 0) {
      char buf[32];
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<size_t>(n));
    }
  }
  ::close(fds[0]);
  if (number.find('\n') != std::string::npos) {
    number.erase(number.find('\n'));
    display = ":" + number;
  } else {
    error = "Xvfb did not start";
  }
  return xvfb;
}

// The window manager on DISPLAY: a loaded machine may take many seconds to
// bring it up (the watchdog bounds the wait); one that ended is started
// once more. `wm` is its process; the ids of its watches go to `watches`.
void StartWindowManager(pid_t& wm, std::vector<int>& watches) {
  if (HasWindowManager() || !HaveTool("openbox")) return;
  for (int attempt = 0; attempt < 2 && !HasWindowManager(); ++attempt) {
    if (wm > 0) ::waitpid(wm, nullptr, WNOHANG);
    wm = Spawn({"openbox", "--sm-disable"});
    watches.push_back(WatchProcess(wm, "openbox"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWindowManagerSeconds);
    while (std::chrono::steady_clock::now() < deadline && !HasWindowManager() &&
           ::waitpid(wm, nullptr, WNOHANG) == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

Session* Start() {
  auto* s = new Session();
  s->xvfb = StartServer(1024, 768, s->info.display, s->info.error);
  if (!s->info.display.empty()) ::setenv("DISPLAY", s->info.display.c_str(), 1);
  if (s->info.display.empty()) {
    const char* existing = std::getenv("DISPLAY");
    if (existing == nullptr || *existing == '\0') {
      s->info.error += s->info.error.empty() ? "no Xvfb and no DISPLAY" : "; no DISPLAY";
      return s;
    }
    if (DisplayDepth() < 24) {
      s->info.error = "the display is not 24-bit";
      return s;
    }
    s->info.display = existing;
  }
  if (s->xvfb > 0) WatchProcess(s->xvfb, "Xvfb");
  WatchDisplay(s->info.display);
  std::vector<int> watches;
  StartWindowManager(s->wm, watches);
  s->info.ok = true;
  return s;
}

}  // namespace

const XSession& SharedXSession() {
  ArmWatchdog();
  static std::unique_ptr<Session> session(Start());
  return session->info;
}

bool WaitForWindowManager(double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (HasWindowManager()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

PrivateScreen::PrivateScreen(int width, int height) {
  SharedXSession();  // the watchdog, armed
  if (const char* display = std::getenv("DISPLAY")) previous_ = display;
  xvfb_ = StartServer(width, height, display_, error_);
  if (display_.empty()) {
    if (error_.empty()) error_ = "no Xvfb";
    return;
  }
  watches_.push_back(WatchProcess(xvfb_, "Xvfb " + display_));
  ::setenv("DISPLAY", display_.c_str(), 1);
  WatchDisplay(display_);
  StartWindowManager(wm_, watches_);
  if (!HasWindowManager()) error_ = "no window manager on " + display_;
}

PrivateScreen::~PrivateScreen() {
  if (!previous_.empty()) {
    ::setenv("DISPLAY", previous_.c_str(), 1);
    WatchDisplay(previous_);
  }
  for (pid_t pid : {wm_, xvfb_}) {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
  for (int id : watches_) UnwatchProcess(id);
}

}  // namespace testutil
