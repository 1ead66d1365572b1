// The real program's main window worked as a person works it, by xdotool on
// a private X server with a window manager: a picture opened through the
// open dialog, files dropped from another program, the source cleared, a
// setting picked in the settings list, the window resized in quick steps, a
// quick scheme picked from its menu, and the Save As (never over the
// source) and Save Preview commands of the File menu, whose dialogs are
// titled in the desktop's language. The program's composition trace
// (DEVEROVU_TRACE) counts the compositions; screenshots and the written
// files show their results.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/mainloop.h"
#include "support/program_fixture.h"
#include "support/program_run.h"
#include "support/screen_waits.h"
#include "support/testutil.h"
#include "support/watchdog.h"
#include "support/xsession.h"

namespace {

using testutil::Xdo;

using testutil::FileFacts;
using testutil::FilePixel;
using testutil::Identify;

class ProgramCommandsTest : public testutil::ProgramWindowFixture {
 protected:
  void SetUp() override {
    ProgramWindowFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Plain("red.png", "#FF0000");
    Plain("green.png", "#00FF00");
    Plain("blue.png", "#0000FF");
  }

  // Drags `files` from the drag source to (x, y) of the main window's
  // client area with the left button, in small steps, and drops them. The
  // source stays until the caller lets it go (the drop may still read it).
  std::unique_ptr<testutil::Helper> DragFiles(const std::vector<std::string>& files, int x, int y) {
    std::vector<std::string> argv = {testutil::BinaryDir() + "/tests/drag-source"};
    argv.insert(argv.end(), files.begin(), files.end());
    argv.insert(argv.end(), {"--seconds", "30"});
    auto source = std::make_unique<testutil::Helper>(argv);
    EXPECT_TRUE(source->WaitLine("ready", 10));
    const std::string from = testutil::WaitWindow("^drag-source$", 5);
    EXPECT_FALSE(from.empty());
    if (from.empty()) return source;
    Xdo("windowmove --sync " + from + " 10 10");
    // Pressed in the source and moved on in small steps until the drag has
    // started, then moved over the target until it takes the drop (each
    // move there asks it again), and let go: a drop let go before the
    // target has taken it is no drop.
    Xdo("mousemove --window " + from + " 60 50 mousedown 1");
    int step = 0;
    EXPECT_TRUE(testutil::WaitUntil(
        [&] {
          ++step;
          Xdo("mousemove --window " + from + " " + std::to_string(60 + 4 * (step % 16)) + " " +
              std::to_string(50 + 3 * (step % 16)));
          return source->WaitLine("dragging", 0);
        },
        5))
        << "no drag started";
    EXPECT_TRUE(testutil::WaitUntil(
        [&] {
          ++step;
          Xdo("mousemove --window " + window + " " + std::to_string(x - 2 * (step % 2)) + " " + std::to_string(y));
          return source->WaitLine("accepted", 0);
        },
        5))
        << "the program did not take the drop";
    Xdo("mouseup 1");
    EXPECT_TRUE(source->WaitLine("sent", 5)) << "the target asked for the dragged files";
    return source;
  }
};

TEST_F(ProgramCommandsTest, OpenDialogAndDropBringAPictureIn) {
  auto run = Start(dir.File("blue.png"), 0, 0, 255);
  ASSERT_FALSE(window.empty());
  int composed = run->Compositions();

  // Ctrl+O, the path typed into the dialog's location field.
  testutil::ExpectDialog openDialog(testutil::kFileChooser);
  Xdo("windowactivate --sync " + window);
  Xdo("key ctrl+o");
  ASSERT_TRUE(testutil::AnswerFileDialog(window, dir.File("green.png"), true));
  EXPECT_TRUE(testutil::WaitWorkspaceColour(window, 0, 255, 0, 10));
  EXPECT_EQ(run->Compositions(), composed + 1);
  composed = run->Compositions();

  // A file dragged from another program and dropped on the workspace.
  int w = 0, h = 0, x = 0, y = 0;
  ASSERT_TRUE(testutil::WindowSize(window, w, h));
  testutil::WorkspacePoint(w, h, x, y);
  {
    auto source = DragFiles({dir.File("red.png")}, x, y);
    EXPECT_TRUE(testutil::WaitWorkspaceColour(window, 255, 0, 0, 10));
    EXPECT_EQ(run->Compositions(), composed + 1);
  }
  composed = run->Compositions();

  // Two files dropped on the bottom bar: composed one after the other, the
  // last one stays.
  {
    auto source = DragFiles({dir.File("green.png"), dir.File("blue.png")}, w - 60, h - testutil::kBottomBarHeight / 2);
    EXPECT_TRUE(testutil::WaitWorkspaceColour(window, 0, 0, 255, 10));
    EXPECT_EQ(run->Compositions(), composed + 2);
  }
  composed = run->Compositions();

  // Delete forgets the source and composes without it; crop mode then has
  // nothing to show.
  FocusWorkspace();
  Xdo("key Delete");
  ASSERT_TRUE(run->WaitCompositions(composed + 1, 5));
  EXPECT_TRUE(testutil::WaitUntil([&] { return Picture(0, 0, 255).width() == 0; }, 5)) << "the blue picture is gone";
  EXPECT_TRUE(run->Keys("F3"));
  EXPECT_EQ(run->Compositions(), composed + 1);

  Close(*run);
}

TEST_F(ProgramCommandsTest, SettingSchemeResizeAndSaves) {
  auto run = Start(dir.File("red.png"), 255, 0, 0);
  ASSERT_FALSE(window.empty());

  // The default corners are round: the picture's top-left corner point is
  // not the picture's colour.
  testutil::Extent e = Picture(255, 0, 0);
  ASSERT_GT(e.width(), 200);
  {
    testutil::Shot shot;
    int rgb[3];
    ASSERT_TRUE(testutil::TakeShot(window, shot));
    ASSERT_TRUE(shot.At(e.left + 1, e.top + 1, rgb));
    EXPECT_FALSE(testutil::Near(rgb, 255, 0, 0)) << "a round corner";
  }

  // --- one setting picked in the list: exactly one composition -----------
  const int before = run->Compositions();
  Xdo("mousemove --window " + window + " 3 200 click 1");  // the panel's tab
  ASSERT_TRUE(run->WaitPanel("shown", 1, 5));
  // The top-left corner row (the fifth setting) opens its choices below it;
  // the second choice is the square corner. The list under the row, and the
  // row's value with it, as they are before a choice list opens there.
  const int rowY = testutil::kMenuBarHeight + 5 * 30 + 15;
  const testutil::Area below{95, rowY + 16, 260, rowY + 100}, field{90, rowY - 14, 260, rowY + 100};
  testutil::Shot closed, open;
  ASSERT_TRUE(testutil::SteadyShot(window, closed));
  // Esc under the open choice list folds the list away and leaves the
  // program running with nothing changed.
  Xdo("mousemove --window " + window + " 140 " + std::to_string(rowY) + " click 1");
  ASSERT_TRUE(testutil::WaitAreaChanged(window, closed, below, open)) << "no choice list opened";
  EXPECT_TRUE(run->Keys("Escape")) << "Esc under an open choice list ended the program";
  EXPECT_EQ(run->Wait(0), -1) << "Esc under an open choice list ended the program";
  ASSERT_FALSE(testutil::WaitWindow("^Deverovu 2.6$", 0).empty());
  EXPECT_EQ(run->Compositions(), before);
  // The field stays; a click on the title of the row above closes it: the
  // list shows the row as before.
  Xdo("mousemove --window " + window + " 40 " + std::to_string(rowY - 30) + " click 1");
  EXPECT_TRUE(testutil::WaitAreaBack(window, closed, field)) << "the field stayed open";
  EXPECT_EQ(run->Compositions(), before);
  Xdo("mousemove --window " + window + " 140 " + std::to_string(rowY) + " click 1");
  ASSERT_TRUE(testutil::WaitAreaChanged(window, closed, below, open)) << "no choice list opened";
  const int finished = run->Finished();
  Xdo("mousemove --window " + window + " 150 " + std::to_string(rowY + 59) + " click 1");
  ASSERT_TRUE(run->WaitCompositions(before + 1, 5));
  // Nothing more once that composition is done and the window at rest.
  ASSERT_TRUE(testutil::WaitUntil([&] { return run->Finished() > finished; }, 10));
  ASSERT_TRUE(testutil::SteadyShot(window, open));
  EXPECT_EQ(run->Compositions(), before + 1);
  {
    testutil::Shot shot;
    int rgb[3];
    ASSERT_TRUE(testutil::TakeShot(window, shot));
    e = Picture(255, 0, 0);
    ASSERT_TRUE(shot.At(e.left + 1, e.top + 1, rgb));
    EXPECT_TRUE(testutil::Near(rgb, 255, 0, 0)) << "a square corner: " << rgb[0] << "," << rgb[1] << "," << rgb[2];
  }

  // --- five quick resizes: one composition, from the cached result --------
  {
    const int n = run->Compositions();
    std::string steps;
    for (int i = 1; i <= 5; ++i)
      steps += " windowsize " + window + " " + std::to_string(660 + 12 * i) + " " + std::to_string(520 + 8 * i);
    // The program is held while the window manager carries out the five
    // sizes, so that they reach it together as a quick drag's do: on a busy
    // machine a live burst can arrive slower than the 50-ms pause that
    // gathers it (that pause has its own test on the form's timers).
    run->Signal(SIGSTOP);
    Xdo(steps.substr(1));
    const bool sized = testutil::WaitUntil(
        [&] {
          int w = 0, h = 0;
          return testutil::WindowSize(window, w, h) && w == 720 && h == 560;
        },
        5);
    const int done = run->Finished();
    run->Signal(SIGCONT);
    ASSERT_TRUE(sized);
    ASSERT_TRUE(run->WaitCompositions(n + 1, 5));
    // Nothing more once that composition is done and the window at rest.
    ASSERT_TRUE(testutil::WaitUntil([&] { return run->Finished() > done; }, 10));
    testutil::Shot shot;
    ASSERT_TRUE(testutil::SteadyShot(window, shot));
    EXPECT_EQ(run->Compositions(), n + 1);
    EXPECT_EQ(run->LastLine("compose"), "compose save=0 refresh=0");
  }

  // --- the thumbnail scheme from the scheme menu --------------------------
  {
    const int n = run->Compositions();
    testutil::PickMenuItem(window, testutil::kSchemeMenuX, 10);
    ASSERT_TRUE(run->WaitCompositions(n + 1, 5));
    EXPECT_EQ(testutil::StoredSetting(settings, "UserMode"), "9");
    // 75 pixels wide, less its one-pixel outline.
    EXPECT_TRUE(testutil::WaitUntil(
        [&] {
          const int width = Picture(255, 0, 0).width();
          return width >= 71 && width <= 75;
        },
        5))
        << Picture(255, 0, 0).width();
  }

  // --- Save As: the composed 75 x 75 picture as PNG under the typed name ---
  testutil::ExpectDialog saveDialogs(testutil::kFileChooser);
  testutil::PickMenuItem(window, testutil::kFileMenuX, 3);
  ASSERT_TRUE(testutil::AnswerFileDialog(window, "saved", false));
  const std::string saved = dir.File("saved.png");
  ASSERT_TRUE(testutil::WaitUntil([&] { return Identify(saved).width > 0; }, 5));
  {
    const FileFacts f = Identify(saved);
    EXPECT_EQ(f.format, "PNG");
    EXPECT_EQ(f.width, 75);
    EXPECT_EQ(f.height, 75);
    int rgb[3];
    ASSERT_TRUE(FilePixel(saved, 37, 37, rgb));
    EXPECT_TRUE(testutil::Near(rgb, 255, 0, 0, 10));
  }

  // --- Save As never writes over the source picture: the save is refused
  // and told in the box of a failed save, which names the file and why ---
  {
    std::vector<uint8_t> original, now;
    ASSERT_TRUE(testutil::ReadFile(dir.File("red.png"), original));
    testutil::ExpectDialog refusalBox("^错误$");
    testutil::PickMenuItem(window, testutil::kFileMenuX, 3);
    ASSERT_TRUE(testutil::AnswerFileDialog(window, "red", false));
    const std::string refusal = testutil::WaitWindow("^错误$", 5);
    ASSERT_FALSE(refusal.empty()) << "a message says why nothing was written";
    EXPECT_TRUE(run->WaitLines("message 在保存图片的过程中发生错误: /  / " + dir.File("red.png") +
                                   " / 原因:  不能覆盖来源图片。",
                               1, 5))
        << "the box does not say why";
    Xdo("windowactivate --sync " + refusal);
    Xdo("key Return");
    ASSERT_TRUE(testutil::WaitUntil([&] { return testutil::WaitWindow("^错误$", 0).empty(); }, 5));
    ASSERT_TRUE(testutil::ReadFile(dir.File("red.png"), now));
    EXPECT_EQ(original, now);
  }

  // --- Save Preview: the workspace as shown, as JPEG ----------------------
  testutil::PickMenuItem(window, testutil::kFileMenuX, 5);
  ASSERT_TRUE(testutil::AnswerFileDialog(window, "preview", false));
  const std::string preview = dir.File("preview.jpg");
  ASSERT_TRUE(testutil::WaitUntil([&] { return Identify(preview).width > 0; }, 5));
  {
    int w = 0, h = 0;
    ASSERT_TRUE(testutil::WindowSize(window, w, h));
    const FileFacts f = Identify(preview);
    EXPECT_EQ(f.format, "JPEG");
    EXPECT_EQ(f.width, w);
    // The workspace: the window less the menu bar (about 24 pixels, after
    // the font) and the bottom bar.
    EXPECT_NEAR(f.height, h - testutil::kMenuBarHeight - testutil::kBottomBarHeight, 3);
    int rgb[3];
    // The workspace's middle, where the picture lay on the screen.
    int x = 0, y = 0;
    testutil::WorkspacePoint(w, h, x, y);
    ASSERT_TRUE(FilePixel(preview, x, y - testutil::kMenuBarHeight, rgb));
    EXPECT_TRUE(testutil::Near(rgb, 255, 0, 0, 40)) << rgb[0] << "," << rgb[1] << "," << rgb[2];
  }

  // Closing keeps the picked values.
  Close(*run);
  EXPECT_EQ(testutil::StoredSetting(settings, "ImageRadiusTL"), "直角");
  EXPECT_EQ(testutil::StoredSetting(settings, "ImageSize"), "75x75");
  EXPECT_EQ(testutil::StoredSetting(settings, "ImageFrameWidth"), "0");
  EXPECT_EQ(testutil::StoredSetting(settings, "UserMode"), "9");
}

// On a desktop in Chinese, the Open, Save As and Save Preview dialogs are
// titled with the toolkit's own words for what they do, as the desktop's
// other programs' dialogs are, never with the program's file name.
TEST_F(ProgramCommandsTest, FileDialogsAreTitledInTheDesktopsLanguage) {
  {
    const testutil::ChineseToolkitTexts chinese;
    if (!chinese.ok) GTEST_SKIP() << "no Chinese toolkit texts";
  }
  testutil::ExpectDialog dialogs(testutil::kFileChooser);
  auto run = Start(dir.File("red.png"), 255, 0, 0, {{"LANG", "C.UTF-8"}, {"LANGUAGE", "zh_CN"}});
  ASSERT_FALSE(window.empty());
  struct Case {
    const char* command;
    const char* title;
  } const cases[] = {
      {"ctrl+o", "打开"},
      {"F4", "另存为"},
      {"", "保存"},  // Save Preview, the File menu's fifth item
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Xdo("windowactivate --sync " + window);
    if (*c.command != '\0') {
      Xdo(std::string("key ") + c.command);
    } else {
      testutil::PickMenuItem(window, testutil::kFileMenuX, 5);
    }
    const std::string dialog = testutil::WaitDialogOver(window);
    ASSERT_FALSE(dialog.empty()) << "no dialog";
    std::string name;
    Xdo("getwindowname " + dialog, &name);
    EXPECT_EQ(name.substr(0, name.find('\n')), c.title);
    // Closed as a person would, once it has shown its files: a chooser
    // closed while it still fills its list makes the toolkit warn.
    testutil::FileList list;
    EXPECT_TRUE(testutil::WaitFileList(dialog, -1, -1, list)) << "no files listed";
    Xdo("key Escape");
    ASSERT_TRUE(testutil::WaitActive(window, 5));
  }
  Close(*run);
}

}  // namespace
