// The real program on a private X server with a window manager, driven by
// xdotool: the first start's notes window, one instance, the composed
// workspace, a quick scheme, closing and starting again with the settings
// and the placement kept, and the reset by F10. Every wait is bounded.
#include <gtest/gtest.h>

#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/program_run.h"
#include "support/testutil.h"
#include "support/xsession.h"

namespace {

constexpr const char* kGroup = "Software\\Tolvane\\Deverovu\\Settings";

int Xdo(const std::string& args, std::string* out = nullptr) {
  return testutil::Run("xdotool " + args + " 2>/dev/null", out);
}

std::string WaitWindow(const std::string& name, double seconds) { return testutil::WaitWindowNamed(name, seconds); }

// The program with its own settings folder and instance lock.
class Program : public testutil::ProgramRun {
 public:
  Program(const std::string& config, const std::string& lock, const std::vector<std::string>& args)
      : ProgramRun({{"DEVEROVU_CONFIG_DIR", config}, {"DEVEROVU_LOCK_FILE", lock}}, args) {}
};

std::string Setting(const std::string& file, const char* name) {
  GKeyFile* kf = g_key_file_new();
  std::string result = "<missing>";
  if (g_key_file_load_from_file(kf, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
    gchar* v = g_key_file_get_string(kf, kGroup, name, nullptr);
    if (v) result = v;
    g_free(v);
  }
  g_key_file_free(kf);
  return result;
}

bool ScreenPixel(int x, int y, int rgb[3]) { return testutil::ScreenPixelAt(x, y, rgb); }

void Geometry(const std::string& window, int& x, int& y, int& w, int& h) {
  std::string out;
  Xdo("getwindowgeometry --shell " + window, &out);
  x = y = w = h = -1;
  sscanf(out.c_str(), "WINDOW=%*d\nX=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &x, &y, &w, &h);
}

class ProgramWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const testutil::XSession& x = testutil::SharedXSession();
    if (!x.ok) GTEST_SKIP() << x.error;
    if (!testutil::HaveTool("xdotool") || !testutil::HaveTool("import") || !testutil::HaveTool("convert"))
      GTEST_SKIP() << "xdotool and ImageMagick are needed";
    ASSERT_TRUE(testutil::WaitForWindowManager(5));
    config = dir.File("config");
    lock = dir.File("deverovu.lock");
    picture = dir.File("red.png");
    ASSERT_EQ(testutil::Run("convert -size 300x200 xc:'#FF0000' " + testutil::ShellQuote(picture)), 0);
    // No outside page: the browser holds only its waiting page.
    testutil::Run("mkdir -p " + testutil::ShellQuote(config));
    ASSERT_EQ(testutil::Run("printf '[Software\\\\Tolvane\\\\Deverovu\\\\Links]\\nMakerPage=\\n' > " +
                            testutil::ShellQuote(SettingsFile())),
              0);
    artefacts = testutil::BinaryDir() + "/artefacts";
    testutil::Run("mkdir -p " + testutil::ShellQuote(artefacts));
  }
  std::string SettingsFile() const { return config + "/settings.ini"; }
  // Activates the window and gives the workspace the focus (a click at its
  // right side, away from the settings panel).
  void FocusWorkspace(const std::string& window) {
    int x, y, w, h;
    Geometry(window, x, y, w, h);
    Xdo("windowactivate --sync " + window);
    Xdo("mousemove " + std::to_string(x + w - 20) + " " + std::to_string(y + 60) + " click 3");  // the right button leaves the panel alone
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // The pixel at the centre of the composed picture.
  bool CentrePixel(const std::string& window, int rgb[3]) {
    int x, y, w, h;
    Geometry(window, x, y, w, h);
    const int workspaceTop = y + 24;  // below the menu bar
    const int workspaceH = h - 24 - 48;
    return ScreenPixel(x + w / 2, workspaceTop + workspaceH / 2 - 10, rgb);
  }
  bool WaitRed(const std::string& window, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    int rgb[3] = {0, 0, 0};
    while (std::chrono::steady_clock::now() < end) {
      if (CentrePixel(window, rgb) && rgb[0] > 200 && rgb[1] < 60 && rgb[2] < 60) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    ADD_FAILURE() << "centre pixel " << rgb[0] << "," << rgb[1] << "," << rgb[2];
    return false;
  }

  testutil::TempDir dir;
  std::string config, lock, picture, artefacts;
};

TEST_F(ProgramWindowTest, FirstStartCloseRestartAndReset) {
  {
    // First start: the notes window opens over the main window; a second
    // start meanwhile ends at once.
    Program first(config, lock, {picture});
    const std::string notes = WaitWindow("新的版本设置被激活", 15);
    ASSERT_FALSE(notes.empty());
    Program second(config, lock, {picture});
    EXPECT_EQ(second.Wait(5), 0);
    Xdo("windowactivate --sync " + notes);
    Xdo("key Return");
    const std::string main = WaitWindow("^Deverovu 2.6$", 10);
    ASSERT_FALSE(main.empty());
    // The settings panel slides away one second after the load; commands
    // wait for the slide's end.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    // On a first start the command-line file is only stored: F5 composes it.
    FocusWorkspace(main);
    Xdo("key F5");
    EXPECT_TRUE(WaitRed(main, 10));
    testutil::Run("import -window root " + testutil::ShellQuote(artefacts + "/main-default.png"));
    Xdo("windowmove --sync " + main + " 100 80");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    FocusWorkspace(main);
    Xdo("key Escape");
    EXPECT_EQ(first.Wait(10), 0);
  }
  EXPECT_EQ(Setting(SettingsFile(), "Version"), "26000");
  EXPECT_EQ(Setting(SettingsFile(), "ImageSize"), "240x240");
  EXPECT_EQ(Setting(SettingsFile(), "WindowState"), "0");
  const std::string posX = Setting(SettingsFile(), "WindowPosX");
  ASSERT_NE(posX, "<missing>");
  const std::string width = Setting(SettingsFile(), "WindowWidth");
  {
    // A normal start composes the file at once, at the stored placement.
    Program again(config, lock, {picture});
    const std::string main = WaitWindow("^Deverovu 2.6$", 15);
    ASSERT_FALSE(main.empty());
    EXPECT_TRUE(WaitWindow("新的版本设置被激活", 1).empty());
    EXPECT_TRUE(WaitRed(main, 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    int x, y, w, h;
    Geometry(main, x, y, w, h);
    EXPECT_NEAR(x * 15, std::atoi(posX.c_str()), 15 * 12);
    EXPECT_EQ(w * 15, std::atoi(width.c_str()));
    // F10: the question (Yes), the notice (OK), then the program closes.
    FocusWorkspace(main);
    Xdo("key F10");
    const std::string question = WaitWindow("^Deverovu$", 5);
    ASSERT_FALSE(question.empty());
    Xdo("windowactivate --sync " + question);
    Xdo("key alt+y");
    // The notice follows once the question is gone.
    std::string notice;
    for (int i = 0; i < 50 && (notice.empty() || notice == question); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      notice = WaitWindow("^Deverovu$", 0.1);
    }
    ASSERT_FALSE(notice.empty());
    Xdo("windowactivate --sync " + notice);
    Xdo("key Return");
    EXPECT_EQ(again.Wait(10), 0);
  }
  // Closing after a reset writes the settings again, without "Version".
  EXPECT_EQ(Setting(SettingsFile(), "Version"), "<missing>");
  EXPECT_EQ(Setting(SettingsFile(), "ImageSize"), "240x240");
}

TEST_F(ProgramWindowTest, BadCommandLineWarnsAndEnds) {
  ASSERT_EQ(testutil::Run("printf '[Software\\\\Tolvane\\\\Deverovu\\\\Settings]\\nVersion=26000\\n' >> " +
                          testutil::ShellQuote(SettingsFile())),
            0);
  Program p(config, lock, {dir.File("missing.jpg")});
  const std::string warning = WaitWindow("^Deverovu$", 10);
  ASSERT_FALSE(warning.empty());
  EXPECT_TRUE(WaitWindow("^Deverovu 2.6$", 0.5).empty());
  Xdo("windowactivate --sync " + warning);
  Xdo("key Return");
  EXPECT_EQ(p.Wait(5), 1);
  EXPECT_EQ(Setting(SettingsFile(), "ImageSize"), "<missing>");  // nothing saved
}

}  // namespace
