#include "support/xsession.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "support/testutil.h"
#include "support/watchdog.h"

namespace testutil {

namespace {

// Starts `argv` in a process group of its own (so that nothing else is
// signalled with it), its standard input from /dev/null, its standard
// output and error into the file `log` (none: /dev/null), and the
// descriptor `keepFd` kept open. Everything the child needs is made before
// the fork.
pid_t Spawn(const std::vector<std::string>& argv, int keepFd = -1, const std::string& log = "") {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const char* out = log.empty() ? "/dev/null" : log.c_str();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::setpgid(0, 0);
  const int devnull = ::open("/dev/null", O_RDWR);
  const int logFd = ::open(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (devnull >= 0) ::dup2(devnull, 0);
  if (logFd >= 0) {
    if (keepFd != 1) ::dup2(logFd, 1);
    ::dup2(logFd, 2);
  }
  ::execvp(args[0], args.data());
  ::_exit(127);
}

// The window a property of `window` names; 0 when it names none.
xcb_window_t WindowProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
  xcb_get_property_reply_t* r =
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
  xcb_window_t named = 0;
  if (r != nullptr && r->type == XCB_ATOM_WINDOW && r->format == 32 && xcb_get_property_value_length(r) == 4)
    std::memcpy(&named, xcb_get_property_value(r), 4);
  std::free(r);
  return named;
}

// A window manager runs on `display`: the root window names its check
// window, and that window names itself. (A window manager that ended, or
// was killed, leaves the root's property naming a window that is gone.)
// Asked through XCB, whose errors come back per request: Xlib's error
// handler is the whole process's, and a toolkit under test sets its own.
bool HasWindowManager(const std::string& display) {
  int screen = 0;
  xcb_connection_t* c = xcb_connect(display.c_str(), &screen);
  bool found = false;
  if (!xcb_connection_has_error(c)) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen && it.rem > 0; ++i) xcb_screen_next(&it);
    constexpr const char* kCheck = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(kCheck)), kCheck), nullptr);
    if (it.rem > 0 && atom != nullptr && atom->atom != XCB_NONE) {
      const xcb_window_t check = WindowProperty(c, it.data->root, atom->atom);
      found = check != 0 && WindowProperty(c, check, atom->atom) == check;
    }
    std::free(atom);
  }
  xcb_disconnect(c);
  return found;
}

// The window manager on `display` manages windows: a small window mapped
// there (that takes no keys, so it gets no focus) is put into a frame of the
// window manager's. Openbox announces itself before it manages windows
// (its start goes on: a loaded machine makes that long), and a window
// mapped in between stays unmanaged, unmapped and unpainted for good: a
// probe that is not framed within a second is given up for a new one,
// until one is framed or `seconds` have passed.
bool ManagesWindows(const std::string& display, double seconds) {
  int screen = 0;
  xcb_connection_t* c = xcb_connect(display.c_str(), &screen);
  bool managed = false;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen && it.rem > 0; ++i) xcb_screen_next(&it);
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  while (!managed && !xcb_connection_has_error(c) && it.rem > 0 && std::chrono::steady_clock::now() < deadline) {
    const xcb_window_t root = it.data->root, probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 16, 16, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    // WM_HINTS: the input field set, and false.
    const uint32_t hints[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, probe, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    xcb_map_window(c, probe);
    xcb_flush(c);
    const auto given = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::seconds(1));
    while (!managed && !xcb_connection_has_error(c)) {
      Progress();
      xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, probe), nullptr);
      managed = tree != nullptr && tree->parent != root;
      std::free(tree);
      if (managed || std::chrono::steady_clock::now() >= given) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    xcb_destroy_window(c, probe);
    xcb_flush(c);
  }
  xcb_disconnect(c);
  return managed;
}

std::string CurrentDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr ? display : "";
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
  // Without key repeat: a key the tests press is let go by the next
  // request, and a loaded server that takes that release late would repeat
  // the key meanwhile. Without starting afresh when its last client leaves:
  // the check for a window manager is a client that leaves before the window
  // manager is started, and a server starting afresh turns away whoever
  // connects meanwhile (the window manager, which then ends).
  const pid_t xvfb = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                            std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp", "-ac",
                            "-r", "-noreset"},
                           fds[1]);
  ::close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // Seconds on a loaded machine (it reads its keyboard map with a program
  // of its own first).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWindowManagerSeconds);
  while (std::chrono::steady_clock::now() < deadline && number.find('\n') == std::string::npos) {
    Progress();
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
    error = "Xvfb did not start within " + std::to_string(kWindowManagerSeconds) + " s";
  }
  return xvfb;
}

// The window manager of one display: its process, the file its messages
// go to, and how it ended once it has.
struct WindowManager {
  std::string display;
  pid_t pid = -1;
  int watch = 0;
  std::string log;
  bool ended = false;
  int status = 0;

  // True once the process has ended (it is then reaped, and no longer
  // watched: its number may be another process's soon).
  bool Ended() {
    if (!ended && pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      UnwatchProcess(watch);
    }
    return ended;
  }
  void Stop() {
    if (pid > 0 && !Ended()) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
      UnwatchProcess(watch);
      ended = true;
    }
  }
  // What is known of it, for a failure.
  std::string Account() {
    if (pid <= 0) return "no window manager was started";
    std::string text = "openbox (pid " + std::to_string(pid) + ") ";
    if (!Ended()) {
      text += "runs";
    } else if (WIFSIGNALED(status)) {
      text += "was ended by signal " + std::to_string(WTERMSIG(status)) + " (" + ::strsignal(WTERMSIG(status)) + ")";
    } else {
      text += "exited with status " + std::to_string(WEXITSTATUS(status));
    }
    std::vector<uint8_t> said;
    ReadFile(log, said);
    return text + "; it said: \"" + std::string(said.begin(), said.end()) + "\"";
  }
};

// The window managers this process started, by display.
std::map<std::string, std::shared_ptr<WindowManager>>& Managers() {
  static auto* managers = new std::map<std::string, std::shared_ptr<WindowManager>>();
  return *managers;
}

// Starts the window manager on `display` unless one runs there already.
// A loaded machine may take seconds to bring it up; one that ends is
// started once more. Its messages go to build/artefacts.
std::shared_ptr<WindowManager> StartWindowManager(const std::string& display) {
  auto wm = std::make_shared<WindowManager>();
  wm->display = display;
  Managers()[display] = wm;
  if (HasWindowManager(display) || !HaveTool("openbox")) return wm;
  const std::string folder = BinaryDir() + "/artefacts";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  wm->log = folder + "/window-manager-" + display.substr(1) + ".log";
  for (int attempt = 0; attempt < 2 && !HasWindowManager(display); ++attempt) {
    wm->ended = false;
    wm->pid = Spawn({"openbox", "--sm-disable"}, -1, wm->log);
    wm->watch = WatchProcess(wm->pid, "openbox");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWindowManagerSeconds);
    while (std::chrono::steady_clock::now() < deadline && !HasWindowManager(display) && !wm->Ended()) {
      Progress();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // Up once it manages windows (the tests' wait says why when it does not).
  if (HasWindowManager(display)) ManagesWindows(display, kWindowManagerSeconds);
  return wm;
}

struct Session {
  XSession info;
  pid_t xvfb = -1;
  std::shared_ptr<WindowManager> wm;
  ~Session() {
    if (wm) wm->Stop();
    if (xvfb > 0) {
      ::kill(xvfb, SIGTERM);
      ::waitpid(xvfb, nullptr, 0);
    }
  }
};

Session* Start() {
  auto* s = new Session();
  s->xvfb = StartServer(1024, 768, s->info.display, s->info.error);
  if (!s->info.display.empty()) ::setenv("DISPLAY", s->info.display.c_str(), 1);
  if (s->info.display.empty() && s->xvfb > 0) {
    // A private server that did not come up: no display of another size
    // and another session's windows in its place.
    ::kill(s->xvfb, SIGKILL);
    ::waitpid(s->xvfb, nullptr, 0);
    s->xvfb = -1;
    return s;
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
  s->wm = StartWindowManager(s->info.display);
  s->info.ok = true;
  return s;
}

}  // namespace

const XSession& SharedXSession() {
  ArmWatchdog();
  static std::unique_ptr<Session> session(Start());
  return session->info;
}

::testing::AssertionResult WaitForWindowManager(double seconds) {
  const std::string display = CurrentDisplay();
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::duration<double>(seconds);
  bool announced = false;
  while (true) {
    Progress();
    announced = HasWindowManager(display);
    if (announced) break;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (announced) {
    const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    if (ManagesWindows(display, std::max(left, 1.0))) return ::testing::AssertionSuccess();
  }
  const auto wm = Managers().find(display);
  return ::testing::AssertionFailure() << (announced ? "the window manager on " + display + " manages no window after "
                                                     : "no window manager on " + display + " after ")
                                       << seconds << " s: "
                                       << (wm != Managers().end() ? wm->second->Account()
                                                                  : std::string("none was started there"));
}

PrivateScreen::PrivateScreen(int width, int height) {
  SharedXSession();  // the watchdog, armed
  previous_ = CurrentDisplay();
  xvfb_ = StartServer(width, height, display_, error_);
  if (display_.empty()) {
    if (error_.empty()) error_ = "no Xvfb";
    return;
  }
  watches_.push_back(WatchProcess(xvfb_, "Xvfb " + display_));
  ::setenv("DISPLAY", display_.c_str(), 1);
  WatchDisplay(display_);
  StartWindowManager(display_);
  if (const ::testing::AssertionResult wm = WaitForWindowManager(0); !wm) error_ = wm.message();
}

PrivateScreen::~PrivateScreen() {
  if (!previous_.empty()) {
    ::setenv("DISPLAY", previous_.c_str(), 1);
    WatchDisplay(previous_);
  }
  if (const auto wm = Managers().find(display_); wm != Managers().end()) {
    wm->second->Stop();
    Managers().erase(wm);
  }
  if (xvfb_ > 0) {
    ::kill(xvfb_, SIGTERM);
    ::waitpid(xvfb_, nullptr, 0);
  }
  for (int id : watches_) UnwatchProcess(id);
}

}  // namespace testutil
