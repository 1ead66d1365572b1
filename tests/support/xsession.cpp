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

Session* Start() {
  auto* s = new Session();
  if (HaveTool("Xvfb")) {
    int fds[2];
    if (::pipe(fds) == 0) {
      s->xvfb = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten",
                       "tcp", "-ac"},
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
        s->info.display = ":" + number;
        ::setenv("DISPLAY", s->info.display.c_str(), 1);
      } else {
        s->info.error = "Xvfb did not start";
      }
    }
  }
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
  // The window manager: a loaded machine may take many seconds to bring it
  // up (the watchdog bounds the wait); one that ended is started once more.
  if (!HasWindowManager() && HaveTool("openbox")) {
    for (int attempt = 0; attempt < 2 && !HasWindowManager(); ++attempt) {
      if (s->wm > 0) ::waitpid(s->wm, nullptr, WNOHANG);
      s->wm = Spawn({"openbox", "--sm-disable"});
      WatchProcess(s->wm, "openbox");
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWindowManagerSeconds);
      while (std::chrono::steady_clock::now() < deadline && !HasWindowManager() &&
             ::waitpid(s->wm, nullptr, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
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

}  // namespace testutil
