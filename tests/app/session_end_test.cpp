// The end of a desktop session, in a process of its own (the test tool
// session-end-holder, which watches the signals as the program does): a
// log-out (SIGHUP), a shutdown or `kill` (SIGTERM) and Ctrl+C (SIGINT) run
// the saving in the main loop, also while a modal loop runs and after work
// that held the loop; the private temporary folder goes; the exit status
// still names the signal; an ignored SIGHUP (nohup) stays ignored.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/testutil.h"

namespace {

// One value of the tool's settings file, "" when missing.
std::string Stored(const std::string& file, const char* name) {
  GKeyFile* kf = g_key_file_new();
  std::string value;
  if (g_key_file_load_from_file(kf, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
    gchar* v = g_key_file_get_string(kf, "Session", name, nullptr);
    if (v != nullptr) value = v;
    g_free(v);
  }
  g_key_file_free(kf);
  return value;
}

// Reads lines of the tool's standard output until `count` lines came (20
// seconds at most).
std::vector<std::string> ReadLines(int fd, size_t count) {
  std::string text;
  std::vector<std::string> lines;
  for (int i = 0; i < 200 && lines.size() < count; ++i) {
    char buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n > 0) text.append(buffer, static_cast<size_t>(n));
    if (n < 0) ::usleep(100 * 1000);
    size_t nl;
    while ((nl = text.find('\n')) != std::string::npos) {
      lines.push_back(text.substr(0, nl));
      text.erase(0, nl + 1);
    }
  }
  return lines;
}

TEST(SessionEnd, EachEndingSignalSavesInTheLoopAndEndsByTheSignal) {
  const std::string tool = testutil::BinaryDir() + "/tests/session-end-holder";
  ASSERT_EQ(::access(tool.c_str(), X_OK), 0) << tool;
  struct Case {
    int signalNumber;
    const char* mode;
    bool ignoreHangUp;  // the caller ignores SIGHUP (nohup)
  } cases[] = {
      {SIGTERM, "idle", false}, {SIGHUP, "idle", false},  {SIGINT, "idle", false},
      {SIGTERM, "busy", false}, {SIGTERM, "nested", false}, {SIGHUP, "nested", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(::strsignal(c.signalNumber)) + ", " + c.mode + (c.ignoreHangUp ? ", SIGHUP ignored" : ""));
    testutil::TempDir dir;
    int out = -1;
    const pid_t pid = testutil::StartWithPipe(tool, {dir.path(), c.mode}, dir.path(), c.ignoreHangUp, out);
    ASSERT_GE(pid, 0);
    const std::vector<std::string> lines = ReadLines(out, 2);
    ::close(out);
    ASSERT_EQ(lines.size(), 2u);
    const std::string folder = lines[0];
    EXPECT_EQ(lines[1], c.mode == std::string("idle") ? "ready" : c.mode);
    EXPECT_TRUE(g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) << folder;

    if (c.ignoreHangUp) {
      ::kill(pid, SIGHUP);
      ::usleep(300 * 1000);
      EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "an ignored hang-up ended the program";
      EXPECT_EQ(Stored(dir.File("settings.ini"), "Signal"), "");
    }
    const int sent = c.ignoreHangUp ? SIGTERM : c.signalNumber;
    ::kill(pid, sent);
    int status = 0;
    if (!testutil::WaitForExit(pid, 15, status)) {
      ADD_FAILURE() << "the tool did not end";
      continue;
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sent) << "status " << status;
    EXPECT_EQ(Stored(dir.File("settings.ini"), "Signal"), std::to_string(sent));
    // The work that held the loop when the signal came was finished first.
    if (c.mode == std::string("busy")) {
      EXPECT_EQ(Stored(dir.File("settings.ini"), "Work"), "done");
    }
    EXPECT_FALSE(g_file_test(folder.c_str(), G_FILE_TEST_EXISTS)) << "left behind: " << folder;
  }
}

}  // namespace
