#include "support/watchdog.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/testutil.h"

namespace testutil {

namespace {

using Clock = std::chrono::steady_clock;

// How long a dialog may show unexpected before it fails the test.
constexpr int kDialogGraceMs = 1000;

struct Process {
  pid_t pid;
  std::string name;
  std::function<std::string()> errorText;
};

// Everything the two threads share; made once and never destroyed, so the
// watchdog's thread may outlive the statics at the process's end.
struct State {
  std::atomic<int64_t> progress{0};  // the last progress, in Clock's ticks
  std::mutex mutex;
  bool armed = false;
  bool running = false;  // a test runs now
  std::string test;      // "Suite.Name"
  Clock::time_point start;
  std::string display;
  uint64_t looks = 0;  // how many times the watched display was looked at
  int nextId = 1;
  std::map<int, Process> processes;
  std::map<int, std::string> expected;
};

State& Shared() {
  static State* state = new State();
  return *state;
}

void Say(const std::string& text) {
  // Straight to the descriptor: the test's own streams may be mid-write.
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(2, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

// ---- the dialogs on the screen ---------------------------------------------

class Screen {
 public:
  ~Screen() { Close(); }

  // The titles of the managed windows that are dialogs; false when the
  // display cannot be asked (no window manager yet, or no server).
  bool Dialogs(const std::string& display, std::vector<std::string>& titles) {
    titles.clear();
    if (display != display_) {
      Close();
      display_ = display;
    }
    if (c_ == nullptr && !Open()) return false;
    if (xcb_connection_has_error(c_)) {
      Close();
      return false;
    }
    std::vector<uint8_t> list;
    if (!Property(root_, clientList_, XCB_ATOM_WINDOW, list)) return false;
    for (size_t i = 0; i + 4 <= list.size(); i += 4) {
      xcb_window_t w;
      std::memcpy(&w, list.data() + i, 4);
      std::vector<uint8_t> transient, types, name;
      bool dialog = Property(w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, transient) && transient.size() >= 4;
      if (!dialog && Property(w, windowType_, XCB_ATOM_ATOM, types)) {
        for (size_t t = 0; t + 4 <= types.size(); t += 4) {
          xcb_atom_t a;
          std::memcpy(&a, types.data() + t, 4);
          dialog = dialog || a == typeDialog_;
        }
      }
      if (!dialog) continue;
      if (!Property(w, netName_, utf8_, name) || name.empty()) Property(w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, name);
      std::string title(name.begin(), name.end());
      // The toolkit names the kind of some dialogs in the window's role
      // (its file chooser: "GtkFileChooserDialog").
      std::vector<uint8_t> role;
      if (Property(w, role_, XCB_ATOM_STRING, role) && !role.empty()) {
        while (!role.empty() && role.back() == 0) role.pop_back();
        title += " [" + std::string(role.begin(), role.end()) + "]";
      }
      titles.push_back(title);
    }
    return true;
  }

 private:
  bool Open() {
    int screen = 0;
    c_ = xcb_connect(display_.c_str(), &screen);
    if (c_ == nullptr || xcb_connection_has_error(c_)) {
      Close();
      return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
    for (int i = 0; i < screen && it.rem > 0; ++i) xcb_screen_next(&it);
    if (it.rem == 0) {
      Close();
      return false;
    }
    root_ = it.data->root;
    clientList_ = Atom("_NET_CLIENT_LIST");
    windowType_ = Atom("_NET_WM_WINDOW_TYPE");
    typeDialog_ = Atom("_NET_WM_WINDOW_TYPE_DIALOG");
    netName_ = Atom("_NET_WM_NAME");
    utf8_ = Atom("UTF8_STRING");
    role_ = Atom("WM_WINDOW_ROLE");
    return clientList_ != XCB_NONE;
  }
  void Close() {
    if (c_ != nullptr) xcb_disconnect(c_);
    c_ = nullptr;
  }
  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r != nullptr ? r->atom : XCB_NONE;
    std::free(r);
    return a;
  }
  // A property's bytes (up to 64 KiB); false when the window or the
  // property is missing.
  bool Property(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, std::vector<uint8_t>& out) {
    out.clear();
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, property, type, 0, 16384), &error);
    std::free(error);
    if (r == nullptr) return false;
    const bool found = r->type != XCB_NONE;
    const int length = xcb_get_property_value_length(r);
    if (found && length > 0) {
      const auto* bytes = static_cast<const uint8_t*>(xcb_get_property_value(r));
      out.assign(bytes, bytes + length);
    }
    std::free(r);
    return found;
  }

  std::string display_;
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_atom_t clientList_ = XCB_NONE, windowType_ = XCB_NONE, typeDialog_ = XCB_NONE, netName_ = XCB_NONE,
             utf8_ = XCB_NONE, role_ = XCB_NONE;
};

// ---- ending the test ---------------------------------------------------------

// Runs a command with a time limit, its output dropped.
void RunBriefly(const std::string& command, const std::string& display) {
  Run("DISPLAY=" + ShellQuote(display) + " timeout -s KILL 10 " + command + " >/dev/null 2>&1");
}

// Ends the test process, unless the test that `since` started has ended
// meanwhile (the check ran as it ended).
void EndTest(const std::string& why, Clock::time_point since) {
  State& s = Shared();
  std::string test, display;
  std::vector<Process> processes;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.running || s.start != since) return;
    test = s.test;
    display = s.display;
    for (const auto& [id, p] : s.processes) processes.push_back(p);
  }
  Say("\n[  WATCHDOG ] " + test + ": " + why + "\n");
  if (!display.empty()) {
    const std::string folder = BinaryDir() + "/artefacts";
    // A parameterised test's name holds slashes: none in the file's name.
    std::string name = test;
    std::replace(name.begin(), name.end(), '/', '-');
    const std::string shot = folder + "/watchdog-" + name + ".png";
    Run("mkdir -p " + ShellQuote(folder));
    RunBriefly("import -window root " + ShellQuote(shot), display);
    Say("[  WATCHDOG ] the screen at that moment: " + shot + "\n");
  }
  for (const Process& p : processes) {
    if (!p.errorText) continue;
    std::string text = p.errorText();
    constexpr size_t kKeep = 16384;
    if (text.size() > kKeep) text = "...\n" + text.substr(text.size() - kKeep);
    Say("[  WATCHDOG ] standard error of " + p.name + " (pid " + std::to_string(p.pid) + "):\n" + text +
        (text.empty() || text.back() == '\n' ? "" : "\n") + "[  WATCHDOG ] end of " + p.name + "'s standard error\n");
  }
  // The programs first, then the window manager and the X server (they were
  // registered before the programs, so go last).
  for (auto p = processes.rbegin(); p != processes.rend(); ++p) {
    ::kill(p->pid, SIGKILL);
    ::waitpid(p->pid, nullptr, 0);
  }
  Say("[  FAILED  ] " + test + " (ended by the watchdog)\n");
  ::_exit(1);
}

void Watch() {
  State& s = Shared();
  Screen screen;
  std::vector<std::string> titles;
  std::map<std::string, Clock::time_point> unexpectedSince;
  while (true) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::string display;
    std::vector<std::regex> expected;
    double elapsed = 0, idle = 0;
    Clock::time_point start;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      if (!s.running) continue;
      start = s.start;
      const Clock::time_point now = Clock::now();
      elapsed = std::chrono::duration<double>(now - s.start).count();
      const Clock::time_point last{Clock::duration(s.progress.load())};
      idle = std::chrono::duration<double>(now - std::max(last, s.start)).count();
      display = s.display;
      for (const auto& [id, pattern] : s.expected) expected.emplace_back(pattern);
    }
    if (idle > kWindowTestIdle) {
      EndTest("no progress for " + std::to_string(int(kWindowTestIdle)) + " seconds (a step hangs)", start);
    }
    if (elapsed > kWindowTestBudget) {
      EndTest("still running after " + std::to_string(int(kWindowTestBudget)) + " seconds", start);
    }
    // A look at a display closes the connection to the one looked at before.
    const bool looked = !display.empty() && screen.Dialogs(display, titles);
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      ++s.looks;
    }
    if (!looked) {
      unexpectedSince.clear();
      continue;
    }
    // A dialog counts once it stays unexpected for a moment: one that closes
    // as the test's expectation ends, or that opens as it begins, does not.
    std::map<std::string, Clock::time_point> now;
    for (const std::string& title : titles) {
      bool known = false;
      for (const std::regex& e : expected) known = known || std::regex_search(title, e);
      if (known) continue;
      const auto seen = unexpectedSince.find(title);
      now[title] = seen != unexpectedSince.end() ? seen->second : Clock::now();
      if (Clock::now() - now[title] > std::chrono::milliseconds(kDialogGraceMs))
        EndTest("a dialog the test did not expect: \"" + title +
                "\" (a test that opens it declares it first with testutil::ExpectDialog)",
                start);
    }
    unexpectedSince.swap(now);
  }
}

class Listener : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo& info) override {
    Begin(std::string(info.test_suite_name()) + "." + info.name());
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.running = false;
    s.expected.clear();
  }
  static void Begin(const std::string& test) {
    State& s = Shared();
    const char* display = std::getenv("DISPLAY");
    std::lock_guard<std::mutex> lock(s.mutex);
    s.test = test;
    s.start = Clock::now();
    s.running = true;
    if (s.display.empty() && display != nullptr) s.display = display;
  }
};

}  // namespace

void ArmWatchdog() {
  State& s = Shared();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.armed) return;
    s.armed = true;
  }
  ::testing::UnitTest::GetInstance()->listeners().Append(new Listener());
  if (const ::testing::TestInfo* now = ::testing::UnitTest::GetInstance()->current_test_info())
    Listener::Begin(std::string(now->test_suite_name()) + "." + now->name());
  std::thread(Watch).detach();
}

void Progress() { Shared().progress.store(Clock::now().time_since_epoch().count()); }

void WithinTime(double seconds, const std::string& what, const std::function<void()>& step) {
  std::mutex mutex;
  std::condition_variable over;
  bool done = false;
  std::thread timer([&] {
    std::unique_lock<std::mutex> lock(mutex);
    const auto limit = std::chrono::duration<double>(seconds * kPatience);
    if (over.wait_for(lock, limit, [&] { return done; })) return;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "";
    Say("\n[  WATCHDOG ] " + name + ": " + what + " did not end within " + std::to_string(int(seconds * kPatience)) +
        " seconds (its threads hang)\n[  FAILED  ] " + name + " (ended by the watchdog)\n");
    ::_exit(1);
  });
  struct Join {
    std::mutex& mutex;
    std::condition_variable& over;
    bool& done;
    std::thread& timer;
    ~Join() {
      {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
      }
      over.notify_one();
      timer.join();
    }
  } join{mutex, over, done, timer};
  step();
}

void WatchDisplay(const std::string& display) {
  State& s = Shared();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.display = display;
}

void WaitForWatchdogLook() {
  State& s = Shared();
  const auto looks = [&s] {
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.looks;
  };
  // The look under way may have taken the display before it changed.
  const uint64_t until = looks() + 2;
  while (looks() < until) {
    Progress();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int WatchProcess(pid_t pid, const std::string& name, std::function<std::string()> errorText) {
  State& s = Shared();
  std::lock_guard<std::mutex> lock(s.mutex);
  const int id = s.nextId++;
  s.processes[id] = Process{pid, name, std::move(errorText)};
  return id;
}

void UnwatchProcess(int id) {
  State& s = Shared();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.processes.erase(id);
}

ExpectDialog::ExpectDialog(const std::string& pattern) {
  State& s = Shared();
  std::lock_guard<std::mutex> lock(s.mutex);
  id_ = s.nextId++;
  s.expected[id_] = pattern;
}

ExpectDialog::~ExpectDialog() {
  State& s = Shared();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.expected.erase(id_);
}

}  // namespace testutil
