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
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/program_run.h"
#include "support/testutil.h"
#include "support/watchdog.h"
#include "support/xsession.h"

namespace {

constexpr const char* kGroup = testutil::kSettingsGroup;

using testutil::Xdo;
using testutil::WaitWindow;

// The program with its own settings folder and instance lock.
class Program : public testutil::ProgramRun {
 public:
  Program(const std::string& config, const std::string& lock, const std::vector<std::string>& args)
      : ProgramRun(config, lock, "", args) {}
};

std::string Setting(const std::string& file, const char* name) { return testutil::StoredSetting(file, name); }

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
    ASSERT_TRUE(testutil::WaitForWindowManager());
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
  // right side, away from the settings panel); the program takes the click
  // before any key that follows it.
  void FocusWorkspace(const std::string& window) {
    int x, y, w, h;
    Geometry(window, x, y, w, h);
    Xdo("windowactivate --sync " + window);
    Xdo("mousemove " + std::to_string(x + w - 20) + " " + std::to_string(y + 60) + " click 3");  // the right button leaves the panel alone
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
    int rgb[3] = {0, 0, 0};
    if (testutil::WaitUntil([&] { return CentrePixel(window, rgb) && rgb[0] > 200 && rgb[1] < 60 && rgb[2] < 60; },
                            seconds, 150))
      return true;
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
    testutil::ExpectDialog notesWindow("^新的版本设置被激活$");
    Program first(config, lock, {picture});
    const std::string notes = WaitWindow("新的版本设置被激活", testutil::kStartSeconds);
    ASSERT_FALSE(notes.empty());
    Program second(config, lock, {picture});
    EXPECT_EQ(second.Wait(5), 0);
    Xdo("windowactivate --sync " + notes);
    Xdo("key Return");
    const std::string main = WaitWindow("^Deverovu 2.6$", testutil::kStartSeconds);
    ASSERT_FALSE(main.empty());
    // The settings panel slides away one second after the load; commands
    // wait for the slide's end.
    ASSERT_TRUE(first.WaitPanel("hidden", 1, 10));
    // On a first start the command-line file is only stored: F5 composes it.
    FocusWorkspace(main);
    Xdo("key F5");
    EXPECT_TRUE(WaitRed(main, 10));
    testutil::Run("import -window root " + testutil::ShellQuote(artefacts + "/main-default.png"));
    // Moved by the window manager (--sync waits until the window is there);
    // the program has its new place before the keys that follow.
    Xdo("windowmove --sync " + main + " 100 80");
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
    const std::string main = WaitWindow("^Deverovu 2.6$", testutil::kStartSeconds);
    ASSERT_FALSE(main.empty());
    EXPECT_TRUE(WaitWindow("新的版本设置被激活", 1).empty());
    EXPECT_TRUE(WaitRed(main, 10));
    ASSERT_TRUE(again.WaitPanel("hidden", 1, 10));
    // At the stored place once the window manager has placed it: a person
    // sees where the window comes to rest, not where it is a moment before.
    int x, y, w, h;
    Geometry(main, x, y, w, h);
    const int firstX = x;
    testutil::WaitUntil(
        [&] {
          Geometry(main, x, y, w, h);
          return std::abs(x * 15 - std::atoi(posX.c_str())) <= 15 * 12;
        },
        5);
    EXPECT_NEAR(x * 15, std::atoi(posX.c_str()), 15 * 12) << "first seen at x = " << firstX;
    EXPECT_EQ(w * 15, std::atoi(width.c_str()));
    // F10: the question (Yes), the notice (OK), then the program closes.
    testutil::ExpectDialog questionAndNotice("^Deverovu$");
    FocusWorkspace(main);
    Xdo("key F10");
    const std::string question = WaitWindow("^Deverovu$", 5);
    ASSERT_FALSE(question.empty());
    Xdo("windowactivate --sync " + question);
    Xdo("key alt+y");
    // The notice follows once the question is gone.
    std::string notice;
    ASSERT_TRUE(testutil::WaitUntil(
        [&] {
          notice = WaitWindow("^Deverovu$", 0);
          return !notice.empty() && notice != question;
        },
        5));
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
  testutil::ExpectDialog warningBox("^Deverovu$");
  Program p(config, lock, {dir.File("missing.jpg")});
  const std::string warning = WaitWindow("^Deverovu$", testutil::kStartSeconds);
  ASSERT_FALSE(warning.empty());
  EXPECT_TRUE(WaitWindow("^Deverovu 2.6$", 0.5).empty());
  Xdo("windowactivate --sync " + warning);
  Xdo("key Return");
  EXPECT_EQ(p.Wait(5), 1);
  EXPECT_EQ(Setting(SettingsFile(), "ImageSize"), "<missing>");  // nothing saved
}

// The client area of a window as the screen shows it.
bool WindowShot(const std::string& window, testutil::NetPbm& shot, const std::string& keep = "") {
  testutil::TempDir tmp;
  const std::string file = tmp.File("w.ppm");
  if (testutil::Run("import -window " + window + " -depth 8 " + testutil::ShellQuote(file) + " 2>/dev/null") != 0)
    return false;
  if (!keep.empty()) testutil::Run("convert " + testutil::ShellQuote(file) + " " + testutil::ShellQuote(keep));
  return testutil::ReadNetPbm(file, shot) && shot.depth == 3;
}

const uint8_t* At(const testutil::NetPbm& shot, int x, int y) {
  return &shot.samples[(static_cast<size_t>(y) * shot.width + x) * 3];
}

// Pixels darker than mid grey (text, borders) in a rectangle.
int DarkPixels(const testutil::NetPbm& shot, int left, int top, int width, int height) {
  int n = 0;
  for (int y = top; y < top + height; ++y)
    for (int x = left; x < left + width; ++x) {
      const uint8_t* p = At(shot, x, y);
      if (p[0] + p[1] + p[2] < 3 * 128) ++n;
    }
  return n;
}

bool SameRect(const testutil::NetPbm& a, const testutil::NetPbm& b, int left, int top, int width, int height) {
  for (int y = top; y < top + height; ++y)
    for (int x = left; x < left + width; ++x)
      for (int c = 0; c < 3; ++c)
        if (At(a, x, y)[c] != At(b, x, y)[c]) return false;
  return true;
}

// The notes window and the panel tab on the program.
class ProgramNotesAndTabTest : public ProgramWindowTest {
 protected:
  // Stored settings before the start ("key=value" lines).
  void StoreSettings(const std::string& lines) {
    testutil::Run("mkdir -p " + testutil::ShellQuote(config));
    std::ofstream(SettingsFile(), std::ios::app) << "[" << kGroup << "]\n" << lines;
  }
  // Esc on the workspace of the main window, once that is in front: the
  // program ends and writes its settings. A key that comes while the
  // program works (the composition after the notes, a slide of the panel)
  // waits for the work: no pause before it.
  void CloseMain(Program& program) {
    const std::string main = WaitWindow("^Deverovu 2.6$", testutil::kStartSeconds);
    ASSERT_FALSE(main.empty());
    FocusWorkspace(main);
    Xdo("key Escape");
    EXPECT_EQ(program.Wait(10), 0);
  }
};

// The notes window as designed (client pixels): the list at 8,8 with its
// header band and four notes, the three link buttons inside it below the
// rows, the check box and OK. Clicks on the rows change nothing; the box is
// ticked by the mouse, OK closes, and the choice reaches the settings file
// when the main window closes.
TEST_F(ProgramNotesAndTabTest, NotesWindowShowsItsControlsAndKeepsTheChoice) {
  {
    testutil::ExpectDialog notesWindow("^新的版本设置被激活$");
    Program first(config, lock, {});
    const std::string notes = WaitWindow("新的版本设置被激活", testutil::kStartSeconds);
    ASSERT_FALSE(notes.empty());
    int x, y, w, h;
    Geometry(notes, x, y, w, h);
    EXPECT_EQ(w, 583);
    EXPECT_EQ(h, 416);
    // Judged once painted: the list's header band shows and two shots in a
    // row are the same.
    testutil::NetPbm shot, last;
    ASSERT_TRUE(testutil::WaitUntil(
        [&] {
          if (!WindowShot(notes, shot, artefacts + "/notes-window.png") || shot.width != 583) return false;
          const uint8_t* p = At(shot, 8 + 20, 8 + 25);
          const bool steady = p[0] > 225 && std::abs(p[1] - 192) < 30 && std::abs(p[2] - 128) < 30 &&
                              last.width == shot.width && last.height == shot.height && last.samples == shot.samples;
          last = shot;
          return steady;
        },
        10))
        << "the notes window painted";
    // The header row: a light orange band across the list's top.
    const uint8_t* band = At(shot, 8 + 20, 8 + 25);
    EXPECT_NEAR(band[0], 255, 2);
    EXPECT_NEAR(band[1], 192, 2);
    EXPECT_NEAR(band[2], 128, 2);
    // Each note: its title and text in the row; white between the rows and
    // the buttons.
    for (int row = 1; row < 5; ++row) EXPECT_GT(DarkPixels(shot, 8, 8 + 50 * row, 567, 50), 200) << "row " << row;
    EXPECT_EQ(DarkPixels(shot, 8, 8 + 251, 567, 8), 0);
    // The link buttons and OK: a caption in the middle and a border.
    struct Box {
      int left, top, width, height;
    } buttons[] = {{16, 268, 551, 26}, {16, 300, 551, 26}, {16, 332, 551, 26}, {438, 379, 115, 26}};
    for (const Box& b : buttons) {
      EXPECT_GT(DarkPixels(shot, b.left + b.width / 4, b.top + 6, b.width / 2, b.height - 12), 20) << b.top;
      const uint8_t* edge = At(shot, b.left + b.width / 2, b.top);
      EXPECT_LT(edge[0] + edge[1] + edge[2], 3 * 250) << "no border at " << b.top;
    }
    EXPECT_GT(DarkPixels(shot, 22, 384, 385, 18), 50);  // the check box and its caption

    // Clicks on the notes change nothing on screen, and a link button
    // leaves the window open (no page is set here). Judged once the tick of
    // the box, clicked after them, shows: the window has taken them all.
    Xdo("mousemove --window " + notes + " 200 140 click 1");
    Xdo("mousemove --window " + notes + " 300 90 click --repeat 2 --delay 60 1");
    Xdo("mousemove --window " + notes + " 291 313 click 1");
    Xdo("mousemove --window " + notes + " 30 393 click 1");
    Xdo("mousemove --window " + notes + " 560 250");
    testutil::NetPbm after;
    EXPECT_TRUE(testutil::WaitUntil([&] { return WindowShot(notes, after) && !SameRect(shot, after, 22, 384, 20, 18); },
                                    5))
        << "the box shows no tick";
    EXPECT_TRUE(SameRect(shot, after, 8, 8, 567, 250));
    EXPECT_EQ(WaitWindow("新的版本设置被激活", 0), notes);

    // OK, by mouse.
    Xdo("mousemove --window " + notes + " 495 392 click 1");
    ASSERT_TRUE(testutil::WaitWindowGone("新的版本设置被激活", 10)) << "OK left the notes open";
    CloseMain(first);
  }
  EXPECT_EQ(Setting(SettingsFile(), "DeverovuSaveNow"), "是");
  EXPECT_EQ(Setting(SettingsFile(), "Version"), "26000");
}

// Closing the notes window by its close box writes the box's state too.
TEST_F(ProgramNotesAndTabTest, NotesWindowCloseBoxWritesTheChoice) {
  // A stored choice that the window's unticked box replaces.
  StoreSettings("Version=1\nDeverovuSaveNow=是\n");
  {
    testutil::ExpectDialog notesWindow("^新的版本设置被激活$");
    Program first(config, lock, {});
    const std::string notes = WaitWindow("新的版本设置被激活", testutil::kStartSeconds);
    ASSERT_FALSE(notes.empty());
    Xdo("windowactivate --sync " + notes);
    Xdo("key alt+F4");  // the window manager's close
    ASSERT_TRUE(testutil::WaitWindowGone("新的版本设置被激活", 10));
    CloseMain(first);
  }
  EXPECT_EQ(Setting(SettingsFile(), "DeverovuSaveNow"), "否");
}

// The settings panel's tab: the pointer over it keeps the panel from
// sliding away after the start; a click hides the panel, a click on the
// tab's strip at the left edge shows it again.
TEST_F(ProgramNotesAndTabTest, PanelTabTogglesThePanel) {
  // The window at a stored place (in twips), and the pointer already where
  // the tab will show: it is over the tab from the moment the window maps,
  // however long the start takes on a loaded machine (the panel slides away
  // one second after the start unless the pointer is over the tab).
  constexpr int kLeft = 100, kTop = 60;
  StoreSettings("Version=26000\nWindowPosX=" + std::to_string(kLeft * 15) + "\nWindowPosY=" +
                std::to_string(kTop * 15) + "\nWindowWidth=12000\nWindowHeight=9000\n");
  const int tabX = 203, tabY = 24 + 150;  // in the client area
  // The window manager's frame: a 1-pixel border and a 19-pixel title bar.
  Xdo("mousemove " + std::to_string(kLeft + 1 + tabX) + " " + std::to_string(kTop + 20 + tabY));
  Program program(config, lock, {});
  const std::string main = WaitWindow("^Deverovu 2.6$", testutil::kStartSeconds);
  ASSERT_FALSE(main.empty());
  // Moves over the tab too, should the frame differ.
  Xdo("mousemove --window " + main + " " + std::to_string(tabX) + " " + std::to_string(tabY));
  for (int i = 0; i < 4; ++i) Xdo("mousemove_relative --sync 0 2");
  // The panel's first row is a group row in orange; hidden, the workspace's
  // checkerboard is grey and white there.
  auto panelShown = [](const testutil::NetPbm& shot) {
    const uint8_t* p = At(shot, 20, 24 + 16);
    return p[0] > 200 && p[0] - p[2] > 80;
  };
  auto shows = [&](bool shown) {
    testutil::NetPbm now;
    return testutil::WaitUntil([&] { return WindowShot(main, now) && panelShown(now) == shown; }, 5);
  };
  // The pointer over the tab has stopped the slide-away after the start
  // (or it slid away before, and says so): the panel is still out.
  ASSERT_TRUE(program.WaitCompositions(1, 20));
  ASSERT_TRUE(program.WaitLines("panel kept", 1, 10)) << "the pointer over the tab was not seen";
  EXPECT_EQ(program.Lines("panel hidden"), 0) << "the panel slid away under the pointer";
  EXPECT_TRUE(shows(true));
  // A click on the tab: the panel slides away and comes to rest.
  Xdo("windowactivate --sync " + main);  // the button acts on the pointer in an active window
  Xdo("click 1");
  EXPECT_TRUE(program.WaitPanel("hidden", 1, 15));
  EXPECT_TRUE(shows(false));
  // A click on the tab's strip at the left edge brings it back.
  Xdo("mousemove --window " + main + " 3 " + std::to_string(tabY) + " click 1");
  EXPECT_TRUE(program.WaitPanel("shown", 1, 15));
  EXPECT_TRUE(shows(true));
  CloseMain(program);
}

}  // namespace
