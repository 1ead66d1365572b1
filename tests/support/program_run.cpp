/*
 * Starts the program under test as a child process with its own settings folder, lock file and
 * desktop data folder, reads its standard error through a non-blocking pipe, and drives and
 * inspects it with xdotool, the import and convert tools and xwininfo on the X server. ProgramRun
 * shares its Output with the watchdog's callback through a weak pointer and a timed mutex, so the
 * watchdog can read standard error while the test thread also uses it. Drain splits newly read
 * bytes into trace and critical lines, and every query calls it first. All waits go through
 * WaitUntil, which reports progress on each poll and scales its limit by kPatience.
 */
#include "support/program_run.h"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>

#include "support/screen_waits.h"
#include "support/watchdog.h"

namespace testutil {

// Shared by the ProgramRun and the watchdog's callback. text only grows, and the destructor closes
// fd and sets it to -1 under the mutex, so a later Read does nothing.
struct ProgramRun::Output {
  std::timed_mutex mutex;
  int fd = -1;
  std::string text;
  // Reads what is there (the descriptor does not block); the mutex is held.
  void Read() {
    if (fd < 0) return;
    // Reads until read returns 0 (end of file) or -1 (EAGAIN on an empty non-blocking pipe), so
    // each call takes everything available without waiting.
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, size_t(n));
  }
};

// The shell runs the command, so args must already be quoted wherever they hold spaces; xdotool's
// own error text is discarded.
int Xdo(const std::string& args, std::string* out) { return Run("xdotool " + args + " 2>/dev/null", out); }

bool WaitUntil(const std::function<bool()>& done, double seconds, int stepMs) {
  Progress();
  // Progress is reported on entry, on every poll and, through moved's destructor, on every way
  // out, including an exception thrown by done.
  struct Done {
    ~Done() { Progress(); }
  } moved;
  // Example: seconds 2 with a kPatience of 3 gives 6000 ms; the product is truncated to whole
  // milliseconds.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * kPatience * 1000));
  while (true) {
    Progress();
    // done is checked before the deadline, so it runs at least once even with seconds 0, and a
    // result that turns true on the last poll still counts.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
  }
}

std::string WaitWindow(const std::string& namePattern, double seconds) {
  std::string found;
  WaitUntil(
      [&] {
        std::string out;
        // xdotool search exits non-zero when nothing matches; that or empty output means poll
        // again. Only the first id, up to the first newline, is kept.
        if (Xdo("search --onlyvisible --name " + ShellQuote(namePattern), &out) != 0 || out.empty()) return false;
        found = out.substr(0, out.find('\n'));
        return true;
      },
      seconds);
  // found is set only when the search succeeds, so it stays empty on a timeout.
  return found;
}

bool WaitWindowGone(const std::string& namePattern, double seconds) {
  return WaitUntil(
      [&] {
        std::string out;
        // A failed search counts as gone, so an xdotool error also ends the wait with true.
        return Xdo("search --onlyvisible --name " + ShellQuote(namePattern), &out) != 0 || out.empty();
      },
      seconds);
}

bool WindowSize(const std::string& window, int& width, int& height) {
  std::string out;
  if (Xdo("getwindowgeometry --shell " + window, &out) != 0) return false;
  width = height = -1;
  // The --shell output holds lines such as WIDTH=640 and HEIGHT=480; atoi reads the digits after
  // the 6- and 7-character keys.
  const size_t w = out.find("WIDTH="), h = out.find("HEIGHT=");
  if (w == std::string::npos || h == std::string::npos) return false;
  width = std::atoi(out.c_str() + w + 6);
  height = std::atoi(out.c_str() + h + 7);
  // Both stay -1 when a key is missing; a zero or unparsable size returns false.
  return width > 0 && height > 0;
}

bool Shot::At(int x, int y, int rgb[3]) const {
  if (!ok() || x < 0 || y < 0 || x >= picture.width || y >= picture.height) return false;
  // Samples are packed RGB, three per pixel, row by row. For width 100, pixel (2, 1) starts at
  // (1*100+2)*3 = 306.
  const size_t i = (size_t(y) * picture.width + x) * 3;
  for (int c = 0; c < 3; ++c) rgb[c] = picture.samples[i + c];
  return true;
}

bool TakeShot(const std::string& window, Shot& shot, const std::string& keepAs) {
  // The temporary folder, and the PPM in it, go when the function returns; only the copy at keepAs
  // stays.
  TempDir dir;
  const std::string ppm = dir.File("shot.ppm");
  // shot is reset first, so any failure leaves it not ok rather than holding an older picture.
  shot = Shot{};
  if (Run("import -window " + window + " -depth 8 " + ShellQuote(ppm) + " 2>/dev/null") != 0) return false;
  if (!ReadNetPbm(ppm, shot.picture) || !shot.ok()) return false;
  // convert picks the format from keepAs's name. A failed copy fails the whole call even though
  // the picture was read.
  if (!keepAs.empty() && Run("convert " + ShellQuote(ppm) + " " + ShellQuote(keepAs) + " 2>/dev/null") != 0) return false;
  return true;
}

bool Near(const int rgb[3], int r, int g, int b, int tolerance) {
  return std::abs(rgb[0] - r) <= tolerance && std::abs(rgb[1] - g) <= tolerance && std::abs(rgb[2] - b) <= tolerance;
}

// The extent grows only along the row and column through (x, y), so a shape that is not a
// rectangle is measured on those two lines alone. At returns false past the edges, which ends each
// walk; Near uses its default tolerance of 40.
bool ColourExtent(const Shot& shot, int x, int y, int r, int g, int b, Extent& out) {
  int rgb[3];
  auto is = [&](int px, int py) { return shot.At(px, py, rgb) && Near(rgb, r, g, b); };
  if (!is(x, y)) return false;
  out.left = out.right = x;
  out.top = out.bottom = y;
  while (is(out.left - 1, y)) --out.left;
  while (is(out.right + 1, y)) ++out.right;
  while (is(x, out.top - 1)) --out.top;
  while (is(x, out.bottom + 1)) ++out.bottom;
  return true;
}

namespace {

// A settings file that names no maker's page gets an empty one.
void NoOutsidePage(const std::string& configDir) {
  constexpr const char* kLinks = "Software\\Tolvane\\Deverovu\\Links";
  const std::string file = configDir + "/settings.ini";
  GKeyFile* kf = g_key_file_new();
  // A missing or unreadable file loads as empty, so the save then creates a file holding only this
  // key; comments in an existing file survive the rewrite.
  g_key_file_load_from_file(kf, file.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
  // Only a missing MakerPage key is written; an existing value, empty or not, is kept.
  if (!g_key_file_has_key(kf, kLinks, "MakerPage", nullptr)) {
    g_key_file_set_string(kf, kLinks, "MakerPage", "");
    // The folder is made, mode 0700, before saving because the settings file may be the first
    // thing in it.
    g_mkdir_with_parents(configDir.c_str(), 0700);
    g_key_file_save_to_file(kf, file.c_str(), nullptr);
  }
  g_key_file_free(kf);
}

// Starts `argv` with its standard stream `stream` (1 or 2) on a pipe whose
// non-blocking reading end comes back in `readFd`; `env` is set in the
// child first. The child's pid, -1 when nothing started.
pid_t Spawn(std::vector<std::string> argv, int stream, const std::vector<std::pair<std::string, std::string>>& env,
            int& readFd) {
  // Set first so that every failure path leaves the caller without a descriptor.
  readFd = -1;
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  // In the child, the pipe's writing end replaces the stream, and then both original ends are
  // closed, so the stream is the only writer the child holds.
  if (pid == 0) {
    ::dup2(fds[1], stream);
    ::close(fds[0]);
    ::close(fds[1]);
    // Variables are set only in the child after fork, leaving the test's environment unchanged.
    // Pairs apply in order, so a later pair with the same name replaces an earlier one.
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    // argv is taken by value so that data() yields mutable char pointers that live until exec.
    for (std::string& a : argv) args.push_back(a.data());
    // execv takes args[0] as a path and does not search PATH. Exit status 127 marks a failed exec
    // for whoever waits on the child.
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  // The parent's copy of the writing end is closed above whether or not fork worked, so reads
  // reach end of file once the child's copies close. A failed fork also closes the reading end.
  if (pid < 0) {
    ::close(fds[0]);
    return -1;
  }
  // Made non-blocking so that Output::Read and Helper::WaitLine drain the pipe without ever
  // waiting on it.
  readFd = fds[0];
  ::fcntl(readFd, F_SETFL, ::fcntl(readFd, F_GETFL) | O_NONBLOCK);
  return pid;
}

}  // namespace

ProgramRun::ProgramRun(const std::string& configDir, const std::string& lockFile, const std::string& privateDir,
                       const std::vector<std::string>& args,
                       const std::vector<std::pair<std::string, std::string>>& env, const std::string& program) {
  // Runs before the child starts, so the program already finds MakerPage when it reads its
  // settings.
  NoOutsidePage(configDir);
  // The file dialogs keep their state in the desktop's settings store and
  // the recent-files list: both stay private to the test; without a folder
  // of its own the desktop data goes beside the settings.
  std::vector<std::pair<std::string, std::string>> all = {
      {"DEVEROVU_CONFIG_DIR", configDir},
      {"DEVEROVU_LOCK_FILE", lockFile},
      {"DEVEROVU_TRACE", "1"},
      {"GTK_A11Y", "none"},
      {"GSETTINGS_BACKEND", "memory"},
      {"XDG_DATA_HOME", privateDir.empty() ? configDir + "-data" : privateDir}};
  // The caller's env goes after the defaults, and Spawn applies pairs in order, so a caller's
  // variable replaces a default of the same name.
  all.insert(all.end(), env.begin(), env.end());
  std::vector<std::string> argv = {program.empty() ? BinaryDir() + "/deverovu" : program};
  argv.insert(argv.end(), args.begin(), args.end());
  // err_ exists even when the start fails, so Drain, ErrorText and the destructor can always lock
  // it.
  err_ = std::make_shared<Output>();
  pid_ = Spawn(std::move(argv), 2, all, err_->fd);
  if (pid_ > 0) {
    // The callback holds only a weak pointer and returns empty text once the ProgramRun is gone.
    // It waits at most 2 seconds for the mutex, so a test thread that holds it cannot stall the
    // watchdog's report.
    std::weak_ptr<Output> err = err_;
    watch_ = WatchProcess(pid_, "deverovu", [err] {
      const std::shared_ptr<Output> out = err.lock();
      if (!out) return std::string();
      if (!out->mutex.try_lock_for(std::chrono::seconds(2))) return std::string("<standard error busy>");
      out->Read();
      std::string text = out->text;
      out->mutex.unlock();
      return text;
    });
  }
}

ProgramRun::~ProgramRun() {
  // The watch ends first, so the watchdog stops reading err_ and watching this pid before the
  // kill.
  if (watch_ != 0) UnwatchProcess(watch_);
  // A failed test whose program still runs shows where the program is: a
  // wait for it that failed may be a program that hangs.
  if (pid_ > 0 && !exited_ && ::testing::Test::HasFailure() && ::kill(pid_, 0) == 0 &&
      HaveTool("gdb")) {
    std::string stacks;
    Run("timeout -s KILL 60 gdb -p " + std::to_string(pid_) +
            " -batch -nx -ex 'set pagination off' -ex 'thread apply all bt' 2>/dev/null",
        &stacks);
    std::fprintf(stderr, "---- where the program (pid %d) was ----\n%s---- end ----\n", int(pid_), stacks.c_str());
  }
  // A program that Wait did not see end is killed and reaped here, so no zombie is left and its
  // last output is already in the pipe for Drain.
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  // Normal use prints no critical warning: any fails the test.
  Drain();
  // Draining after the kill collects output up to the program's end, so late critical lines count
  // too; each one adds its own failure.
  for (const std::string& line : criticals_) ADD_FAILURE() << "the program warned: " << line;
  // A failed test shows what the program said.
  if (::testing::Test::HasFailure()) {
    std::string text = ErrorText();
    constexpr size_t kKeep = 16384;
    // Only the last 16384 bytes are printed, with a leading ellipsis marking the cut.
    if (text.size() > kKeep) text = "...\n" + text.substr(text.size() - kKeep);
    std::fprintf(stderr, "---- standard error of the program (pid %d) ----\n%s%s---- end ----\n", int(pid_),
                 text.c_str(), text.empty() || text.back() == '\n' ? "" : "\n");
  }
  // The close happens under the mutex and fd becomes -1, so any Read afterwards does nothing.
  std::lock_guard<std::timed_mutex> lock(err_->mutex);
  if (err_->fd >= 0) ::close(err_->fd);
  err_->fd = -1;
}

void ProgramRun::Drain() {
  std::lock_guard<std::timed_mutex> lock(err_->mutex);
  err_->Read();
  size_t nl;
  // parsed_ marks the end of the last complete line. A trailing partial line stays in text until
  // its newline arrives. Example: text "a\nbc" yields line "a" and parsed_ 2, and "bc" waits.
  while ((nl = err_->text.find('\n', parsed_)) != std::string::npos) {
    const std::string line = err_->text.substr(parsed_, nl - parsed_);
    parsed_ = nl + 1;
    // 16 is the length of the "deverovu-trace: " prefix, which is stripped. A trace line
    // containing CRITICAL lands in both lists.
    if (line.rfind("deverovu-trace: ", 0) == 0) trace_.push_back(line.substr(16));
    if (line.find("CRITICAL") != std::string::npos) criticals_.push_back(line);
  }
}

const std::vector<std::string>& ProgramRun::Criticals() {
  Drain();
  return criticals_;
}

std::string ProgramRun::ErrorText() {
  Drain();
  std::lock_guard<std::timed_mutex> lock(err_->mutex);
  return err_->text;
}

int ProgramRun::Wait(double seconds) {
  // Stays -1 when time runs out before the child is reaped.
  int result = -1;
  WaitUntil(
      [&] {
        Drain();
        int status = 0;
        // waitpid with WNOHANG returns 0 while the child runs. Once it returns the pid, the child
        // is reaped, and exited_ keeps Signal and the destructor away from that pid.
        if (pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) != pid_) return false;
        exited_ = true;
        // Example: exit(3) gives 3; death by SIGTERM gives 128 with endSignal_ 15.
        result = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        endSignal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return true;
      },
      seconds, 50);
  // A final Drain picks up output written just before the end or after the timeout.
  Drain();
  return result;
}

void ProgramRun::Signal(int signalNumber) {
  // Nothing is sent after the child was reaped, because its pid could belong to another process by
  // then.
  if (pid_ > 0 && !exited_) ::kill(pid_, signalNumber);
}

const std::vector<std::string>& ProgramRun::Trace() {
  Drain();
  return trace_;
}

int ProgramRun::Lines(const std::string& prefix) {
  int n = 0;
  // Trace() drains first, so the count covers everything read so far; rfind at position 0 tests
  // for a prefix.
  for (const std::string& line : Trace()) n += line.rfind(prefix, 0) == 0;
  return n;
}

int ProgramRun::Finished() {
  const std::string text = ErrorText();
  // Counts every occurrence of the timing text anywhere in standard error, not only in trace
  // lines, searching again one byte past each hit.
  int n = 0;
  for (size_t at = text.find("deverovu-time: compose "); at != std::string::npos;
       at = text.find("deverovu-time: compose ", at + 1))
    ++n;
  return n;
}

bool ProgramRun::WaitLines(const std::string& prefix, int count, double seconds) {
  return WaitUntil([&] { return Lines(prefix) >= count; }, seconds, 50);
}

bool ProgramRun::Keys(const std::string& keys, double seconds) {
  // Each key of each combination is let go once.
  int released = 0;
  // Example: "ctrl+s Return" is two combinations with one plus, so 2 + 1 = 3 releases are
  // expected.
  std::istringstream words(keys);
  for (std::string combination; words >> combination;)
    released += 1 + static_cast<int>(std::count(combination.begin(), combination.end(), '+'));
  // The count is taken before typing, so releases from earlier keys are not counted again.
  const int before = Lines("key ");
  Xdo("key " + keys);
  return WaitLines("key ", before + released, seconds);
}

std::string ProgramRun::LastLine(const std::string& prefix) {
  const std::vector<std::string>& lines = Trace();
  // Searches from the end, so the newest matching line wins.
  for (auto line = lines.rbegin(); line != lines.rend(); ++line)
    if (line->rfind(prefix, 0) == 0) return *line;
  return "";
}

Helper::Helper(const std::vector<std::string>& argv) {
  // Standard output goes to the pipe. No variables are added, so the helper inherits the test's
  // environment.
  pid_ = Spawn(argv, 1, {}, outFd_);
  if (pid_ > 0) watch_ = WatchProcess(pid_, argv.empty() ? "helper" : argv[0]);
}

Helper::~Helper() {
  if (watch_ != 0) UnwatchProcess(watch_);
  // Nothing else reaps the helper, so it is killed and waited for here whether or not it has
  // already ended.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (outFd_ >= 0) ::close(outFd_);
}

bool Helper::WaitLine(const std::string& line, double seconds) {
  return WaitUntil(
      [&] {
        char buf[1024];
        ssize_t n;
        while (outFd_ >= 0 && (n = ::read(outFd_, buf, sizeof buf)) > 0) out_.append(buf, size_t(n));
        // The added leading newline lets the first line match. The trailing newline must be
        // present, so a partial last line never matches. Example: out_ "ready\n" matches line
        // "ready".
        return ("\n" + out_).find("\n" + line + "\n") != std::string::npos;
      },
      seconds, 50);
}

bool ClientRect(const std::string& window, ScreenRect& r) {
  std::string out;
  if (Run("xwininfo -id " + ShellQuote(window) + " 2>/dev/null", &out) != 0) return false;
  // Each field is located by its label in xwininfo's text, and the number after it is scanned. Any
  // missing label makes the result false, though earlier fields may already have been written.
  auto field = [&out](const char* name, int& v) {
    const size_t at = out.find(name);
    return at != std::string::npos && std::sscanf(out.c_str() + at + std::string(name).size(), "%d", &v) == 1;
  };
  return field("Absolute upper-left X:", r.x) && field("Absolute upper-left Y:", r.y) && field("Width:", r.width) &&
         field("Height:", r.height);
}

bool ScreenPixelAt(int x, int y, int rgb[3]) {
  TempDir dir;
  const std::string shot = dir.File("p.ppm");
  // Crops 1x1 at (x, y) from the root window, so only that pixel's three samples come back.
  if (Run("import -window root -depth 8 -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) + " " +
          ShellQuote(shot) + " 2>/dev/null") != 0)
    return false;
  NetPbm p;
  if (!ReadNetPbm(shot, p) || p.samples.size() < 3) return false;
  for (int i = 0; i < 3; ++i) rgb[i] = p.samples[i];
  return true;
}

bool WaitScreenPixel(int x, int y, const std::function<bool(const int*)>& test, double seconds, int rgb[3]) {
  // rgb is rewritten on every successful read, so after a timeout it holds the last colour seen.
  return WaitUntil([&] { return ScreenPixelAt(x, y, rgb) && test(rgb); }, seconds, 150);
}

void ClickAt(int x, int y) {
  // No --sync: it waits for a motion that never comes when the pointer is
  // already there. The server takes the motion before the click.
  Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

void WorkspacePoint(int windowWidth, int windowHeight, int& x, int& y) {
  x = windowWidth / 2;
  // Example: an 800x600 window gives x 400 and y = 24 + (600-24-48)/2 - 10 = 278.
  y = kMenuBarHeight + (windowHeight - kMenuBarHeight - kBottomBarHeight) / 2 - 10;
}

bool WaitWorkspaceColour(const std::string& window, int r, int g, int b, double seconds) {
  return WaitUntil(
      [&] {
        Shot shot;
        // A new shot is taken on each poll; a failed shot just means trying again.
        if (!TakeShot(window, shot)) return false;
        int x, y, rgb[3];
        WorkspacePoint(shot.picture.width, shot.picture.height, x, y);
        return shot.At(x, y, rgb) && Near(rgb, r, g, b);
      },
      seconds, 150);
}

bool PickMenuItem(const std::string& window, int titleX, int item) {
  if (!OpenMenu(window, titleX)) {
    ADD_FAILURE() << "the menu at x = " << titleX << " did not open";
    return false;
  }
  std::string keys;
  // Example: item 3 sends Down three times followed by Return.
  for (int i = 0; i < item; ++i) keys += "Down ";
  Xdo("key " + keys + "Return");
  return true;
}

std::string ActiveWindow() {
  std::string out;
  if (Xdo("getactivewindow", &out) != 0) return "";
  return out.substr(0, out.find('\n'));
}

std::string WaitDialogOver(const std::string& main, double seconds) {
  std::string dialog;
  WaitUntil(
      [&] {
        const std::string active = ActiveWindow();
        // Any active window other than main is taken as the dialog.
        if (active.empty() || active == main) return false;
        dialog = active;
        return true;
      },
      seconds);
  return dialog;
}

bool WaitActive(const std::string& window, double seconds) {
  return WaitUntil([&] { return ActiveWindow() == window; }, seconds);
}

bool WaitNotActive(const std::string& window, double seconds) {
  return WaitUntil(
      [&] {
        std::string out;
        // Unlike WaitActive, which goes through ActiveWindow, a failed xdotool call here never
        // counts as not active, so an error does not end the wait early.
        return Xdo("getactivewindow", &out) == 0 && out.substr(0, out.find('\n')) != window;
      },
      seconds);
}

bool AnswerFileDialog(const std::string& main, const std::string& text, bool locationFirst) {
  ExpectDialog fileDialog(kFileChooser);
  const std::string dialog = WaitDialogOver(main);
  if (dialog.empty()) return false;
  // Typed once the dialog is drawn and at rest, and answered once it shows
  // the typed text (and whatever its field completed) at rest.
  Shot before, typed;
  if (!SteadyShot(dialog, before)) return false;
  // ctrl+a selects the field's existing text so the typing replaces it; with locationFirst, ctrl+l
  // is sent first.
  Xdo(std::string("key ") + (locationFirst ? "ctrl+l " : "") + "ctrl+a");
  Xdo("type --delay 10 " + ShellQuote(text));
  // Enter is pressed only after the dialog's pixels have changed from before and then settled.
  if (!WaitAreaChanged(dialog, before, Area{}, typed)) return false;
  Xdo("key Return");
  // If the first Enter leaves the dialog up for 1.5 seconds, a second one is sent and up to 5 more
  // seconds are allowed.
  if (WaitNotActive(dialog, 1.5)) return true;
  Xdo("key Return");
  return WaitNotActive(dialog, 5);
}

bool WriteSettings(const std::string& file, const std::map<std::string, std::string>& values) {
  GKeyFile* kf = g_key_file_new();
  g_key_file_load_from_file(kf, file.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
  // Existing keys and comments are kept; only the given keys are set in kSettingsGroup, which is
  // created if absent.
  for (const auto& [key, value] : values) g_key_file_set_string(kf, kSettingsGroup, key.c_str(), value.c_str());
  const size_t slash = file.rfind('/');
  // A file name without a slash gets no folder made.
  if (slash != std::string::npos) g_mkdir_with_parents(file.substr(0, slash).c_str(), 0700);
  const bool ok = g_key_file_save_to_file(kf, file.c_str(), nullptr);
  g_key_file_free(kf);
  return ok;
}

std::string StoredSetting(const std::string& file, const std::string& name) {
  GKeyFile* kf = g_key_file_new();
  std::string result = "<missing>";
  // A file that fails to load and a missing key both give "<missing>"; an empty stored value gives
  // "".
  if (g_key_file_load_from_file(kf, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
    gchar* v = g_key_file_get_string(kf, kSettingsGroup, name.c_str(), nullptr);
    if (v) result = v;
    g_free(v);
  }
  g_key_file_free(kf);
  return result;
}

}  // namespace testutil
