#include "support/program_run.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "support/testutil.h"

namespace testutil {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point Deadline(double seconds) { return Clock::now() + std::chrono::milliseconds(int(seconds * 1000)); }

std::string FirstWindow(const std::string& pattern) {
  std::string out;
  if (Run("xdotool search --onlyvisible --name " + ShellQuote(pattern) + " 2>/dev/null", &out) != 0) return "";
  return out.substr(0, out.find('\n'));
}

}  // namespace

ProgramRun::ProgramRun(const std::vector<std::pair<std::string, std::string>>& env,
                       const std::vector<std::string>& args) {
  pid_ = fork();
  if (pid_ == 0) {
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    setenv("GTK_A11Y", "none", 1);
    std::vector<std::string> all = {BinaryDir() + "/deverovu"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
}

ProgramRun::~ProgramRun() {
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

int ProgramRun::Wait(double seconds) {
  const auto end = Deadline(seconds);
  while (pid_ > 0 && Clock::now() < end) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

std::string WaitWindowNamed(const std::string& pattern, double seconds) {
  const auto end = Deadline(seconds);
  do {
    const std::string w = FirstWindow(pattern);
    if (!w.empty()) return w;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (Clock::now() < end);
  return "";
}

bool WaitWindowGone(const std::string& pattern, double seconds) {
  const auto end = Deadline(seconds);
  do {
    if (FirstWindow(pattern).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (Clock::now() < end);
  return false;
}

bool ClientRect(const std::string& window, ScreenRect& r) {
  std::string out;
  if (Run("xwininfo -id " + ShellQuote(window) + " 2>/dev/null", &out) != 0) return false;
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
  if (Run("import -window root -depth 8 -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) + " " +
          ShellQuote(shot) + " 2>/dev/null") != 0)
    return false;
  NetPbm p;
  if (!ReadNetPbm(shot, p) || p.samples.size() < 3) return false;
  for (int i = 0; i < 3; ++i) rgb[i] = p.samples[i];
  return true;
}

bool WaitScreenPixel(int x, int y, const std::function<bool(const int*)>& test, double seconds, int rgb[3]) {
  const auto end = Deadline(seconds);
  do {
    if (ScreenPixelAt(x, y, rgb) && test(rgb)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  } while (Clock::now() < end);
  return false;
}

void ClickAt(int x, int y) {
  // No --sync: it waits for a motion that never comes when the pointer is
  // already there.
  Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " 2>/dev/null");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Run("xdotool click 1 2>/dev/null");
}

}  // namespace testutil
