// The real program at the end of a desktop session: a value changed by a
// double click in the settings panel and a window resized by the window
// manager are kept when a log-out (SIGHUP), a shutdown or `kill` (SIGTERM)
// or Ctrl+C (SIGINT) ends the program, also while a dialog is open or a
// composition runs; the program ends promptly, by the signal, and leaves
// its private temporary folder behind. A first start ended while it waits
// in its notes window or its warning keeps what closing there keeps.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/program_fixture.h"
#include "support/program_run.h"
#include "support/screen_waits.h"
#include "support/testutil.h"
#include "support/watchdog.h"

namespace {

using testutil::Xdo;

// The "裁剪定位" row of the settings list (中心|高|低|随机|拉伸): its value's
// middle in the window's client area.
constexpr int kImageCutX = 140, kImageCutY = testutil::kMenuBarHeight + 3 * 30 + 15;
constexpr int kHelpMenuX = 130;

class ProgramSessionTest : public testutil::ProgramWindowFixture {};

TEST_F(ProgramSessionTest, ASessionEndKeepsTheSettingsAndThePlacement) {
  // A loaded X server may stamp the clicks of a double click far apart.
  constexpr int kDoubleClickMs = 1000;
  const std::string desktop = DesktopWithDoubleClickTime(kDoubleClickMs);
  ASSERT_FALSE(desktop.empty());
  enum class During { Nothing, AboutBox, Composition };
  struct Case {
    int signalNumber;
    During during;
    int width, height;  // the size the window is given
  } cases[] = {
      {SIGTERM, During::Nothing, 700, 560},
      {SIGHUP, During::AboutBox, 720, 540},
      {SIGINT, During::Composition, 740, 580},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::strsignal(c.signalNumber));
    const bool big = c.during == During::Composition;
    // A large source at its own size takes long to compose.
    ASSERT_TRUE(testutil::WriteSettings(settings, {{"ImageCut", "中心"}, {"ImageSize", big ? "原始尺寸" : "240x240"}}));
    const std::string temp = dir.File("tmp-" + std::to_string(c.signalNumber));
    std::filesystem::create_directories(temp);
    const std::string picture = big ? Plain("big.jpg", "#FF0000", 4000, 3000) : Plain("red.png", "#FF0000");
    auto run = Start(picture, 255, 0, 0, {{"XDG_CONFIG_HOME", desktop}, {"TMPDIR", temp}});
    ASSERT_FALSE(window.empty());

    // "裁剪定位" one step on by a double click: 高.
    ShowPanel(*run);
    int composed = run->Compositions();
    Xdo("mousemove --window " + window + " " + std::to_string(kImageCutX) + " " + std::to_string(kImageCutY) +
        " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(run->WaitCompositions(composed + 1, 10));
    ASSERT_TRUE(testutil::WaitUntil([&] { return run->Finished() >= run->Compositions(); }, 30));
    // The window manager gives the window a new size; the program lays it
    // out and shows its picture again.
    composed = run->Compositions();
    Xdo("windowsize --sync " + window + " " + std::to_string(c.width) + " " + std::to_string(c.height));
    ASSERT_TRUE(run->WaitCompositions(composed + 1, 10));
    int w = 0, h = 0;
    ASSERT_TRUE(testutil::WindowSize(window, w, h));
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    ASSERT_TRUE(testutil::WaitUntil([&] { return run->Finished() >= run->Compositions(); }, 30));
    EXPECT_TRUE(testutil::WaitWorkspaceColour(window, 255, 0, 0, 10));

    std::unique_ptr<testutil::ExpectDialog> about;
    if (c.during == During::AboutBox) {
      about = std::make_unique<testutil::ExpectDialog>("^关于 Deverovu$");
      testutil::PickMenuItem(window, kHelpMenuX, 2);
      ASSERT_FALSE(testutil::WaitWindow("^关于 Deverovu$", 8).empty());
    }
    if (c.during == During::Composition) {
      composed = run->Compositions();
      FocusWorkspace();
      Xdo("key F5");
      ASSERT_TRUE(run->WaitCompositions(composed + 1, 10));
    }
    run->Signal(c.signalNumber);
    EXPECT_EQ(run->Wait(30), 128);
    EXPECT_EQ(run->EndSignal(), c.signalNumber);
    if (c.during == During::Composition) {
      // The composition under way was finished before the end.
      EXPECT_EQ(run->Finished(), run->Compositions());
    }
    EXPECT_EQ(testutil::StoredSetting(settings, "ImageCut"), "高");
    EXPECT_EQ(testutil::StoredSetting(settings, "WindowState"), "0");
    EXPECT_EQ(testutil::StoredSetting(settings, "WindowWidth"), std::to_string(c.width * 15));
    EXPECT_EQ(testutil::StoredSetting(settings, "WindowHeight"), std::to_string(c.height * 15));
    EXPECT_TRUE(std::filesystem::is_empty(temp)) << "left in " << temp;
    EXPECT_TRUE(testutil::WaitWindowGone("^Deverovu 2.6$", 10));
  }
}

// A first start ended by the desktop while it waits: in its notes window
// (the box "启用即时保存" ticked), or, with a bad command line, in the notes
// window or in the warning "错误的指令。" that follows it. What closing at
// that point keeps is kept: the closed notes' choice and "Version", then the
// settings and the placement of the main window, unless the start ends at
// the warning, which keeps nothing more. The next start does not reset
// what was kept.
TEST_F(ProgramSessionTest, ASessionEndDuringAFirstStartKeepsWhatClosingThereKeeps) {
  enum class During { Notes, Warning };
  struct Case {
    int signalNumber;
    bool badCommand;
    During during;
    const char* saveNow;      // "DeverovuSaveNow" kept
    const char* windowState;  // "WindowState" kept
  } cases[] = {
      {SIGTERM, false, During::Notes, "是", "0"},
      {SIGHUP, true, During::Notes, "<missing>", "<missing>"},
      {SIGINT, true, During::Warning, "<missing>", "<missing>"},
  };
  constexpr const char* kNotes = "^新的版本设置被激活$";
  for (const Case& c : cases) {
    SCOPED_TRACE(::strsignal(c.signalNumber) + std::string(c.during == During::Notes ? ", notes" : ", warning"));
    std::filesystem::remove(settings);  // a first start
    testutil::ExpectDialog notesWindow(kNotes);
    testutil::ExpectDialog warning("^Deverovu$");
    const std::vector<std::string> args = c.badCommand ? std::vector<std::string>{dir.File("missing.png")}
                                                       : std::vector<std::string>{};
    testutil::ProgramRun run(dir.File("config"), dir.File("lock"), dir.File("data"), args);
    const std::string notes = testutil::WaitWindow(kNotes, testutil::kStartSeconds);
    ASSERT_FALSE(notes.empty());
    Xdo("windowactivate --sync " + notes);
    // The box ticked by the mouse, once the window is drawn: the tick shows.
    testutil::Shot unticked, ticked;
    ASSERT_TRUE(testutil::SteadyShot(notes, unticked));
    Xdo("mousemove --window " + notes + " 30 393 click 1");
    ASSERT_TRUE(testutil::WaitAreaChanged(notes, unticked, testutil::Area{22, 384, 41, 401}, ticked))
        << "the box shows no tick";
    if (c.during == During::Warning) {
      Xdo("windowactivate --sync " + notes);
      Xdo("key Return");  // the notes' OK
      ASSERT_FALSE(testutil::WaitWindow("^Deverovu$", 10).empty());
    }
    run.Signal(c.signalNumber);
    EXPECT_EQ(run.Wait(30), 128);
    EXPECT_EQ(run.EndSignal(), c.signalNumber);
    EXPECT_EQ(testutil::StoredSetting(settings, "Version"), "26000");
    EXPECT_EQ(testutil::StoredSetting(settings, "DeverovuSaveNow"), c.saveNow);
    EXPECT_EQ(testutil::StoredSetting(settings, "WindowState"), c.windowState);
  }
}

// A `kill` (SIGTERM) of the program whose settings file cannot be written
// (its folder replaced by a regular file while it runs, told as no folder,
// or settings.ini made a hard link to the photo it works on): no window is
// asked, one line on standard error names the file and the reason, and the
// program ends by the signal as it does with its settings kept.
TEST_F(ProgramSessionTest, ASessionEndThatCannotSaveTheSettingsSaysSoOnStandardError) {
  enum class Fault { FolderIsAFile, LinkToSource };
  struct Case {
    const char* what;
    Fault fault;
    const char* reason;
  } const cases[] = {
      {"the settings folder is a file", Fault::FolderIsAFile, "原因: 不是目录"},
      {"settings.ini is a hard link to the photo", Fault::LinkToSource, "不能覆盖来源图片。"},
  };
  const std::string config = dir.File("config"), moved = dir.File("config-moved");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string photo = Plain("photo.png", "#FF0000");
    std::vector<uint8_t> before;
    ASSERT_TRUE(testutil::ReadFile(photo, before));
    auto run = Start(photo, 255, 0, 0);
    ASSERT_FALSE(window.empty());
    if (c.fault == Fault::FolderIsAFile) {
      std::filesystem::rename(config, moved);
      ASSERT_TRUE(testutil::WriteFile(config, {'x'}));
    } else {
      ASSERT_EQ(::unlink(settings.c_str()), 0);
      ASSERT_EQ(::link(photo.c_str(), settings.c_str()), 0);
    }
    run->Signal(SIGTERM);
    EXPECT_EQ(run->Wait(30), 128);
    EXPECT_EQ(run->EndSignal(), SIGTERM);
    std::vector<std::string> lines;
    const std::string err = run->ErrorText();
    for (size_t at = 0; at < err.size();) {
      const size_t end = std::min(err.find('\n', at), err.size());
      if (err.compare(at, 10, "deverovu: ") == 0) lines.push_back(err.substr(at, end - at));
      at = end + 1;
    }
    ASSERT_EQ(lines.size(), 1u) << err;
    EXPECT_NE(lines[0].find(settings), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    EXPECT_EQ(run->Lines("message "), 0) << "a window was asked";
    std::vector<uint8_t> now;
    ASSERT_TRUE(testutil::ReadFile(photo, now));
    EXPECT_TRUE(now == before) << "the settings were written over the photo";
    // The next case starts from a settings file of its own again.
    if (c.fault == Fault::FolderIsAFile) {
      std::filesystem::remove(config);
      std::filesystem::rename(moved, config);
    } else {
      ASSERT_EQ(::unlink(settings.c_str()), 0);
      ASSERT_TRUE(testutil::WriteSettings(settings, {{"Version", "26000"}, {"OutputFolder", dir.path()}}));
    }
  }
}

}  // namespace
