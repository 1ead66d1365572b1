// A window test of the real program: a private settings folder that skips
// the first start's notes window and starts the save dialogs in the test's
// folder, the start that waits until the composed picture shows and the
// settings panel has slid away, and a look at the composed picture.
#pragma once

#include <arpa/inet.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/program_run.h"
#include "support/screen_waits.h"
#include "support/testutil.h"
#include "support/watchdog.h"
#include "support/xsession.h"

namespace testutil {

class ProgramWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const XSession& x = SharedXSession();
    if (!x.ok) GTEST_SKIP() << x.error;
    for (const char* tool : {"xdotool", "import", "convert", "identify"})
      if (!HaveTool(tool)) GTEST_SKIP() << tool << " is needed";
    ASSERT_TRUE(WaitForWindowManager());
    settings = dir.File("config/settings.ini");
    ASSERT_TRUE(WriteSettings(settings, {{"Version", "26000"}, {"OutputFolder", dir.path()}}));
  }

  // A picture file of one colour in the test's folder.
  std::string Plain(const std::string& name, const std::string& colour, int width = 300, int height = 200) {
    const std::string path = dir.File(name);
    EXPECT_EQ(testutil::Run("convert -size " + std::to_string(width) + "x" + std::to_string(height) + " xc:'" + colour + "' " +
                  ShellQuote(path)),
              0);
    return path;
  }

  // A desktop settings folder (for the program's XDG_CONFIG_HOME) whose
  // toolkit settings file sets the double-click time; "" when it cannot be
  // written. Two clicks are a double click when the X server stamps them
  // within that time, and a loaded server can stamp the clicks of a quick
  // double click more than the toolkit's default 400 ms apart.
  std::string DesktopWithDoubleClickTime(int ms) {
    const std::string desktop = dir.File("desktop-config");
    std::filesystem::create_directories(desktop + "/gtk-3.0");
    const std::string gtkSettings = "[Settings]\ngtk-double-click-time=" + std::to_string(ms) + "\n";
    if (!WriteFile(desktop + "/gtk-3.0/settings.ini", std::vector<uint8_t>(gtkSettings.begin(), gtkSettings.end())))
      return "";
    return desktop;
  }

  // Starts the program with `picture` (none: "") and waits until it shows the composed
  // picture of about (r, g, b) (any picture when r is -1) and its settings
  // panel has slid away.
  // `env` is added to the program's environment.
  std::unique_ptr<ProgramRun> Start(const std::string& picture, int r, int g, int b,
                                    const std::vector<std::pair<std::string, std::string>>& env = {}) {
    auto run = std::make_unique<ProgramRun>(dir.File("config"), dir.File("lock"), dir.File("data"),
                                            picture.empty() ? std::vector<std::string>{}
                                                            : std::vector<std::string>{picture},
                                            env, program);
    window = WaitWindow("^Deverovu 2.6$", testutil::kStartSeconds);
    EXPECT_FALSE(window.empty());
    if (window.empty()) return run;
    if (r >= 0) {
      EXPECT_TRUE(WaitWorkspaceColour(window, r, g, b, 10));
    } else {
      EXPECT_TRUE(run->WaitCompositions(1, 10));
    }
    EXPECT_TRUE(run->WaitPanel("hidden", 1, 8));
    return run;
  }

  // The composed picture's run of about (r, g, b) through the workspace's
  // middle.
  Extent Picture(int r, int g, int b) {
    Shot shot;
    Extent e;
    int x = 0, y = 0;
    if (!TakeShot(window, shot)) return e;
    WorkspacePoint(shot.picture.width, shot.picture.height, x, y);
    ColourExtent(shot, x, y, r, g, b, e);
    return e;
  }

  // A click on the panel's tab at the window's left edge brings the panel
  // out (the start has slid it away once).
  void ShowPanel(ProgramRun& run) {
    const int shown = run.Lines("panel shown");
    Xdo("windowactivate --sync " + window);
    Xdo("mousemove --window " + window + " 3 200 click 1");
    ASSERT_TRUE(run.WaitPanel("shown", shown + 1, 5));
  }

  // Sends the program's maker's page to a closed port of this machine
  // (nothing listens there, so no network is reached and the page fails at
  // once): written into the settings file before the start. The address;
  // "" when it could not be written.
  std::string UnreachableMakerPage() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return "";
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
    ::close(s);
    if (port <= 0) return "";
    const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/";
    GKeyFile* kf = g_key_file_new();
    g_key_file_load_from_file(kf, settings.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
    g_key_file_set_string(kf, "Software\\Tolvane\\Deverovu\\Links", "MakerPage", address.c_str());
    const bool saved = g_key_file_save_to_file(kf, settings.c_str(), nullptr);
    g_key_file_free(kf);
    return saved ? address : "";
  }

  // The Update button on the bottom bar, in the client area of a window
  // `height` pixels high.
  static std::string UpdateButton(int height) {
    return std::to_string(24 + 65) + " " + std::to_string(height - kBottomBarHeight + 24);
  }

  // Gives the workspace the keyboard focus (a right click leaves the
  // settings panel where it is). The program takes the click before any
  // key that follows it.
  void FocusWorkspace() {
    int w = 0, h = 0;
    WindowSize(window, w, h);
    Xdo("windowactivate --sync " + window);
    Xdo("mousemove --window " + window + " " + std::to_string(w - 20) + " 40 click 3");
  }

  // Waits until the program has taken everything sent to it so far (a key
  // let go after it has reached the main window), finished every
  // composition that asked for and shows the result at rest: a test judges
  // what did not happen only then.
  bool Settled(ProgramRun& run) {
    Shot shot;
    return run.Keys("shift") && WaitUntil([&] { return run.Finished() >= run.Compositions(); }, 10) &&
           SteadyShot(window, shot);
  }

  // Esc on the workspace ends the program, which saves its settings.
  void Close(ProgramRun& run) {
    FocusWorkspace();
    Xdo("key Escape");
    EXPECT_EQ(run.Wait(10), 0);
  }

  TempDir dir;
  std::string settings, window;
  // The program Start runs: build/deverovu when empty.
  std::string program;
};

}  // namespace testutil
