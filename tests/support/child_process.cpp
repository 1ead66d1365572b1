/*
 * Runs a test body in a forked child and gathers the key=value lines it returns through a pipe; it
 * also reads or bounds this process's memory through /proc/self files and RLIMIT_AS. The parent
 * reads the pipe while it waits for the child, so a long report cannot block the child, and it
 * kills the child once the deadline passes. The memory helpers act on whichever process calls
 * them, so a body in the child that calls them measures or limits only itself.
 */
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "support/proc_figures.h"
#include "support/watchdog.h"

namespace testutil {

namespace {

// A field of /proc/self/status in bytes ("VmRSS:", "VmHWM:", "VmSize:").
int64_t StatusBytes(const char* field) {
  // A negative figure means the field could not be read and becomes -1. Any other figure is in kB,
  // so 2048 gives 2097152 bytes.
  const long long kb = procfig::Figure("/proc/self/status", field);
  return kb < 0 ? -1 : kb * 1024;
}

}  // namespace

ChildReport RunInChild(const std::function<std::string()>& body, double seconds) {
  ChildReport seen;
  int fds[2];
  if (::pipe(fds) != 0) {
    ADD_FAILURE() << "no pipe";
    return seen;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    ADD_FAILURE() << "no child";
    return seen;
  }
  // In the child, an exception becomes the report "thrown=yes" with exit code 1, and a failed
  // write exits with code 2. _exit skips the exit handlers the child inherited.
  if (child == 0) {
    ::close(fds[0]);
    int code = 0;
    std::string report;
    try {
      report = body();
    } catch (...) {
      report = "thrown=yes\n";
      code = 1;
    }
    size_t done = 0;
    while (done < report.size()) {
      const ssize_t n = ::write(fds[1], report.data() + done, report.size() - done);
      if (n <= 0) ::_exit(2);
      done += static_cast<size_t>(n);
    }
    ::_exit(code);
  }
  ::close(fds[1]);
  // What the child writes is read while it runs (a long report would fill
  // the pipe and stop it); it ends in time, or it is killed.
  std::string report;
  char chunk[4096];
  int status = 0;
  bool ended = false;
  // The allowance is `seconds` scaled by kPatience.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds * kPatience);
  while (!ended) {
    pollfd p{fds[0], POLLIN, 0};
    // Waits at most 50 ms for data, so the exit check and the deadline below are reached that
    // often even when the child writes nothing.
    if (::poll(&p, 1, 50) > 0) {
      const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
      if (n > 0) report.append(chunk, static_cast<size_t>(n));
    }
    ended = ::waitpid(child, &status, WNOHANG) == child;
    if (!ended && std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      break;
    }
  }
  // Runs only after a normal end. The write end is closed, so read returns 0 once the rest of the
  // report is drained. After a kill, nothing more is read.
  for (ssize_t n; ended && (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) {
    report.append(chunk, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  EXPECT_TRUE(ended) << "the child did not end in time";
  EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended badly: " << report;
  std::istringstream lines(report);
  // Lines without '=' are skipped, and a later duplicate key replaces an earlier one.
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) seen[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return seen;
}

// Writing 5 to clear_refs resets VmHWM to the current resident size. The buffered "5" reaches the
// file only at fclose, so fclose must succeed as well.
bool ResetPeak() {
  FILE* reset = std::fopen("/proc/self/clear_refs", "w");
  if (reset == nullptr) return false;
  const bool written = std::fputs("5", reset) >= 0;
  return std::fclose(reset) == 0 && written;
}

int64_t ResidentBytes() { return StatusBytes("VmRSS:"); }
int64_t PeakBytes() { return StatusBytes("VmHWM:"); }

// The soft limit becomes the current virtual size plus `extra`, and the hard limit is kept. If the
// sum exceeds the hard limit, setrlimit fails and false is returned.
bool LimitAddressSpace(uint64_t extra) {
  const int64_t now = StatusBytes("VmSize:");
  if (now < 0) return false;
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0) return false;
  limit.rlim_cur = static_cast<rlim_t>(now) + extra;
  return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

}  // namespace testutil
