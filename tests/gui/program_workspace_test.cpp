// What the real program's main window shows and how its dialogs open, worked
// by xdotool and looked at in screenshots and written files: the Open
// dialog lists camera names in capitals and starts in the source's folder,
// Save As starts at the output with its name, crop mode stands alone on a
// cleared workspace, a maximised start draws the whole workspace, commands
// right after F2 act, the see-through panel follows the workspace after a
// resize, ruler labels keep apart with the desktop's own fonts, long work
// shows its processing text, a maker's page that cannot load shows a
// Chinese page, and the workspace comes back from the page at the size the
// window took meanwhile.
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/program_fixture.h"
#include "support/program_run.h"
#include "support/screen_waits.h"
#include "support/testutil.h"

namespace {

using testutil::Xdo;

// A pixel of text drawn dark on a light ground.
bool Dark(const int rgb[3], int limit = 110) { return rgb[0] < limit && rgb[1] < limit && rgb[2] < limit; }

class ProgramWorkspaceTest : public testutil::ProgramWindowFixture {
 protected:
  // Waits until a window other than the main one is active (a dialog); its
  // id, "" when none came.
  std::string WaitDialog() { return testutil::WaitDialogOver(window); }
  bool WaitDialogGone(const std::string& dialog) { return testutil::WaitNotActive(dialog, 5); }
  // The workspace's rows in a shot of the main window: below the menu bar,
  // above the bottom bar.
  static void WorkspaceRows(const testutil::Shot& shot, int& top, int& bottom) {
    top = testutil::kMenuBarHeight;
    bottom = shot.picture.height - testutil::kBottomBarHeight;
  }
  // The squares of kSquare pixels of the workspace (right of the panel's
  // tab, inside its edges; the last ones end at its edges) that show only
  // colours `bare` accepts: places where nothing of the workspace is drawn.
  static constexpr int kSquare = 48;
  static int BareSquares(const testutil::Shot& shot, const std::function<bool(const int*)>& bare) {
    int top = 0, bottom = 0;
    WorkspaceRows(shot, top, bottom);
    const int left = 8, right = shot.picture.width - 1;
    ++top, --bottom;
    int count = 0;
    for (int y0 = top; y0 < bottom; y0 += kSquare)
      for (int x0 = left; x0 < right; x0 += kSquare) {
        const int sx = std::min(x0, right - kSquare), sy = std::min(y0, bottom - kSquare);
        bool drawn = false;
        int rgb[3];
        for (int y = sy; y < sy + kSquare && !drawn; ++y)
          for (int x = sx; x < sx + kSquare && !drawn; ++x) drawn = shot.At(x, y, rgb) && !bare(rgb);
        count += !drawn;
      }
    return count;
  }
  // A shot of the window once the program has finished `count` compositions
  // (on a loaded machine one takes seconds) and the settings panel has
  // stopped changing on screen: two shots in a row show the same panel.
  bool SettledPanel(testutil::ProgramRun& run, int count, testutil::Shot& shot) {
    if (!testutil::WaitUntil([&] { return run.Finished() >= count; }, 10)) return false;
    testutil::Shot last;
    return testutil::WaitUntil(
        [&] {
          if (!testutil::TakeShot(window, shot)) return false;
          bool same = last.ok() && last.picture.width == shot.picture.width &&
                      last.picture.height == shot.picture.height;
          int top = 0, bottom = 0, a[3], b[3];
          WorkspaceRows(shot, top, bottom);
          for (int y = top; y < bottom && same; ++y)
            for (int x = 0; x < 208 && same; ++x)  // the list and its tab
              same = shot.At(x, y, a) && last.At(x, y, b) && testutil::Near(a, b[0], b[1], b[2], 8);
          last = shot;
          return same;
        },
        10, 300);
  }
};

// Camera files named in capitals are listed by the Open dialog, which starts
// in the folder of the current source: the first and the second file of
// that folder are picked by keys alone.
TEST_F(ProgramWorkspaceTest, OpenDialogListsCapitalNamesAndStartsAtTheSource) {
  testutil::ExpectDialog picker(testutil::kFileChooser);
  ASSERT_EQ(g_mkdir_with_parents(dir.File("photos").c_str(), 0700), 0);
  Plain("photos/IMG_0001.JPG", "#FF0000");
  Plain("photos/Shot.PNG", "#00FF00");
  Plain("photos/tiny.jpg", "#0000FF");
  auto run = Start(dir.File("photos/tiny.jpg"), 0, 0, 255);
  ASSERT_FALSE(window.empty());

  // Each key is pressed once the dialog shows what it acts on: the three
  // files listed, then the row it highlights.
  struct Pick {
    const char* keys;
    int row;  // the row highlighted then
    int r, g, b;
  } picks[] = {{"Home", 0, 255, 0, 0}, {"Home Down", 1, 0, 255, 0}};
  for (const Pick& p : picks) {
    SCOPED_TRACE(p.keys);
    Xdo("windowactivate --sync " + window);
    Xdo("key ctrl+o");
    const std::string dialog = WaitDialog();
    ASSERT_FALSE(dialog.empty());
    testutil::FileList list;
    ASSERT_TRUE(testutil::WaitFileList(dialog, 3, -1, list))
        << "the folder's files are not listed: " << list.rows << " rows";
    Xdo("key " + std::string(p.keys));
    ASSERT_TRUE(testutil::WaitFileList(dialog, 3, p.row, list)) << "row " << list.highlighted << " is highlighted";
    Xdo("key Return");
    ASSERT_TRUE(WaitDialogGone(dialog));
    EXPECT_TRUE(testutil::WaitWorkspaceColour(window, p.r, p.g, p.b, 10));
  }
  Close(*run);
}

// Without a source the Open dialog starts in the desktop's pictures folder
// (the one the user's XDG folder list names), or in the home folder when
// there is none: a name typed alone in the location field (Ctrl+L) is
// found there, and the toolkit complains about nothing.
TEST_F(ProgramWorkspaceTest, OpenWithoutASourceStartsInThePicturesFolder) {
  testutil::ExpectDialog picker(testutil::kFileChooser);
  for (const bool listed : {true, false}) {
    SCOPED_TRACE(listed ? "a pictures folder" : "none");
    const std::string home = dir.File(listed ? "home-listed" : "home-bare");
    const std::string desktop = home + "/.config";
    ASSERT_EQ(g_mkdir_with_parents(desktop.c_str(), 0700), 0);
    std::string start = home;
    if (listed) {
      start = home + "/图片";
      ASSERT_EQ(g_mkdir_with_parents(start.c_str(), 0700), 0);
      const std::string list = "XDG_PICTURES_DIR=\"$HOME/图片\"\n";
      ASSERT_TRUE(testutil::WriteFile(desktop + "/user-dirs.dirs", std::vector<uint8_t>(list.begin(), list.end())));
    }
    const std::string name = listed ? "listed.png" : "bare.png";
    Plain(start.substr(dir.path().size() + 1) + "/" + name, "#00FF00");
    auto run = Start("", -1, 0, 0, {{"HOME", home}, {"XDG_CONFIG_HOME", desktop}});
    ASSERT_FALSE(window.empty());
    Xdo("windowactivate --sync " + window);
    Xdo("key ctrl+o");
    ASSERT_TRUE(testutil::AnswerFileDialog(window, name, true));
    EXPECT_TRUE(testutil::WaitWorkspaceColour(window, 0, 255, 0, 10));
    EXPECT_TRUE(run->Criticals().empty());
    Close(*run);
  }
}

// Save As starts in the output's folder with the output's name filled in:
// Return alone writes the file a composition would write. Save Preview
// starts in the same folder.
TEST_F(ProgramWorkspaceTest, SaveAsStartsAtTheOutputWithItsName) {
  testutil::ExpectDialog picker(testutil::kFileChooser);
  ASSERT_EQ(g_mkdir_with_parents(dir.File("photos").c_str(), 0700), 0);
  const std::string source = Plain("photos/tiny.jpg", "#0000FF");
  auto run = Start(source, 0, 0, 255);
  ASSERT_FALSE(window.empty());
  auto written = [&](const std::string& prefix, const std::string& suffix) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("photos"))) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) == 0 && name.size() >= suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        return entry.path().string();
    }
    return std::string();
  };
  EXPECT_EQ(written("tiny_", "_dv.png"), "") << "instant saving is off";

  Xdo("windowactivate --sync " + window);
  Xdo("key F4");
  const std::string dialog = WaitDialog();
  ASSERT_FALSE(dialog.empty());
  // Answered once it shows its list of the folder, at rest (no rows: it
  // lists PNG files, and the one picture there is a JPEG).
  testutil::FileList list;
  ASSERT_TRUE(testutil::WaitFileList(dialog, 0, -1, list)) << list.rows << " rows";
  Xdo("key Return");
  ASSERT_TRUE(WaitDialogGone(dialog));
  std::string saved;
  ASSERT_TRUE(testutil::WaitUntil([&] { return !(saved = written("tiny_", "_dv.png")).empty(); }, 10));
  std::string format;
  EXPECT_EQ(testutil::Run("identify -format %m " + testutil::ShellQuote(saved) + " 2>/dev/null", &format), 0);
  EXPECT_EQ(format, "PNG");

  testutil::PickMenuItem(window, testutil::kFileMenuX, 5);
  ASSERT_TRUE(testutil::AnswerFileDialog(window, "preview", false));
  EXPECT_TRUE(testutil::WaitUntil([&] { return !written("preview", ".jpg").empty(); }, 10));
  Close(*run);
}

// Crop mode shows the source alone: outside the crop view the workspace is
// one colour, without the composition, its rulers, reflection or status.
TEST_F(ProgramWorkspaceTest, CropModeClearsTheWorkspace) {
  auto run = Start(Plain("red.png", "#FF0000", 300, 200), 255, 0, 0);
  ASSERT_FALSE(window.empty());
  Xdo("windowactivate --sync " + window);
  Xdo("key F3");
  int outside = -1;
  const bool clear = testutil::WaitUntil(
      [&] {
        testutil::Shot shot;
        if (!testutil::TakeShot(window, shot)) return false;
        int top = 0, bottom = 0, rgb[3];
        WorkspaceRows(shot, top, bottom);
        top += 2;  // below the menu bar's edge
        // The crop view: every red pixel of the workspace (its selection
        // frame lies inside it).
        int left = shot.picture.width, right = -1, viewTop = bottom, viewBottom = -1;
        for (int y = top; y < bottom; ++y)
          for (int x = 0; x < shot.picture.width; ++x)
            if (shot.At(x, y, rgb) && testutil::Near(rgb, 255, 0, 0)) {
              left = std::min(left, x), right = std::max(right, x);
              viewTop = std::min(viewTop, y), viewBottom = std::max(viewBottom, y);
            }
        if (right - left + 1 != 300 || viewBottom - viewTop + 1 != 200) return false;  // not yet
        int ground[3];
        if (!shot.At(shot.picture.width - 3, top + 3, ground)) return false;
        outside = 0;
        for (int y = top; y < bottom; ++y)
          for (int x = 0; x < shot.picture.width; ++x) {
            if (x >= left - 1 && x <= right + 1 && y >= viewTop - 1 && y <= viewBottom + 1) continue;
            if (shot.At(x, y, rgb) && !testutil::Near(rgb, ground[0], ground[1], ground[2], 12)) ++outside;
          }
        return outside == 0;
      },
      8, 200);
  EXPECT_TRUE(clear) << outside << " pixels around the crop view are not the workspace's ground";
  Xdo("key F3");  // back to the workspace
  ASSERT_TRUE(testutil::WaitWorkspaceColour(window, 255, 0, 0, 10));
  Close(*run);
}

// A start with the window maximised (as it was closed): the workspace is
// drawn for the maximised size, its checkerboard and picture reaching every
// part of it, not only the corner of the window's designed size. Every
// square of 48 pixels of the workspace holds more than the window's plain
// grey (the checkerboard's squares are smaller, and its light squares are
// white).
TEST_F(ProgramWorkspaceTest, AMaximisedStartDrawsTheWholeWorkspace) {
  ASSERT_TRUE(testutil::WriteSettings(settings, {{"WindowState", "2"}}));
  auto run = Start(Plain("red.png", "#FF0000"), -1, 0, 0);
  ASSERT_FALSE(window.empty());
  std::string display;
  ASSERT_EQ(Xdo("getdisplaygeometry", &display), 0);
  const int screenWidth = std::atoi(display.c_str());
  int w = 0, h = 0;
  ASSERT_TRUE(testutil::WaitUntil([&] { return testutil::WindowSize(window, w, h) && w >= screenWidth; }, 10))
      << w << " wide";
  int plain = -1;
  testutil::Shot shot;
  const bool whole = testutil::WaitUntil(
      [&] {
        if (!testutil::TakeShot(window, shot) || shot.picture.width < screenWidth) return false;
        plain = BareSquares(shot, [](const int* rgb) { return testutil::Near(rgb, 192, 192, 192, 8); });
        return plain == 0;
      },
      10, 300);
  if (!whole) {
    const std::string artefacts = testutil::BinaryDir() + "/artefacts";
    std::filesystem::create_directories(artefacts);
    testutil::TakeShot(window, shot, artefacts + "/maximised-start.png");
  }
  EXPECT_TRUE(whole) << plain << " squares of the workspace show only the window's grey";
  Close(*run);
}

// The settings panel comes and goes at once: a command given right after
// F2 is carried out, not refused while the panel moves.
TEST_F(ProgramWorkspaceTest, CommandsRightAfterF2AreCarriedOut) {
  auto run = Start(Plain("red.png", "#FF0000"), 255, 0, 0);
  ASSERT_FALSE(window.empty());
  FocusWorkspace();
  const int composed = run->Compositions();
  Xdo("key F2 F5");
  EXPECT_TRUE(run->WaitPanel("shown", 1, 5));
  EXPECT_TRUE(run->WaitCompositions(composed + 1, 5)) << "F5 right after F2 was lost: " << testing::PrintToString(run->Trace());
  FocusWorkspace();
  Xdo("key F2 Escape");
  EXPECT_EQ(run->Wait(10), 0) << "Esc right after F2 was lost";
}

// After the window grows, the see-through panel shows the workspace as it
// is now: the same as after a fresh composition (F5).
TEST_F(ProgramWorkspaceTest, PanelShowsTheCurrentWorkspaceAfterAResize) {
  auto run = Start(Plain("red.png", "#FF0000"), 255, 0, 0);
  ASSERT_FALSE(window.empty());
  FocusWorkspace();
  Xdo("key F2");
  ASSERT_TRUE(run->WaitPanel("shown", 1, 5));
  const int composed = run->Compositions(), finished = run->Finished();
  Xdo("windowsize " + window + " 900 700");
  ASSERT_TRUE(testutil::WaitUntil(
      [&] {
        int w = 0, h = 0;
        return testutil::WindowSize(window, w, h) && w == 900 && h == 700;
      },
      5));
  ASSERT_TRUE(run->WaitCompositions(composed + 1, 5));
  testutil::Shot resized, recomposed;
  ASSERT_TRUE(SettledPanel(*run, finished + 1, resized)) << "the panel did not settle after the resize";
  Xdo("key F5");
  ASSERT_TRUE(run->WaitCompositions(composed + 2, 5));
  ASSERT_TRUE(SettledPanel(*run, finished + 2, recomposed)) << "the panel did not settle after F5";
  ASSERT_EQ(resized.picture.width, recomposed.picture.width);
  ASSERT_EQ(resized.picture.height, recomposed.picture.height);
  int top = 0, bottom = 0, differ = 0, a[3], b[3];
  WorkspaceRows(resized, top, bottom);
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < 208; ++x)  // the list and its tab
      if (resized.At(x, y, a) && recomposed.At(x, y, b) && !testutil::Near(a, b[0], b[1], b[2], 24)) ++differ;
  EXPECT_LT(differ, 20) << "the panel showed an older workspace";
  FocusWorkspace();
  Xdo("key F2");
  Close(*run);
}

// Columns (or rows) of a band that hold dark pixels, gathered into runs.
struct InkRun {
  int first, last;
};
std::vector<InkRun> DarkRuns(const testutil::Shot& shot, bool alongX, int from, int to, int across0, int across1) {
  std::vector<InkRun> runs;
  for (int i = from; i <= to; ++i) {
    bool any = false;
    for (int j = across0; j <= across1 && !any; ++j) {
      int rgb[3];
      any = (alongX ? shot.At(i, j, rgb) : shot.At(j, i, rgb)) && Dark(rgb);
    }
    if (!any) continue;
    if (!runs.empty() && runs.back().last == i - 1) {
      runs.back().last = i;
    } else {
      runs.push_back({i, i});
    }
  }
  return runs;
}

// Every run of label ink holds at most one tick's label, and the labels of
// two ticks lie at least `gap` pixels apart.
void ExpectApart(const std::vector<InkRun>& ink, const std::vector<InkRun>& ticks, int gap, const char* ruler) {
  ASSERT_GE(ticks.size(), 3u) << ruler;
  auto owner = [&](const InkRun& r) {
    const double middle = (r.first + r.last) / 2.0;
    size_t best = 0;
    for (size_t t = 1; t < ticks.size(); ++t)
      if (std::abs(ticks[t].first - middle) < std::abs(ticks[best].first - middle)) best = t;
    return best;
  };
  for (size_t i = 0; i < ink.size(); ++i) {
    int inside = 0;
    for (const InkRun& t : ticks) inside += t.first >= ink[i].first - 1 && t.first <= ink[i].last + 1;
    EXPECT_LE(inside, 1) << ruler << ": labels run together over " << ink[i].first << ".." << ink[i].last;
    if (i > 0 && owner(ink[i]) != owner(ink[i - 1])) {
      EXPECT_GE(ink[i].first - ink[i - 1].last - 1, gap) << ruler << ": labels touch at " << ink[i].first;
    }
  }
}

// The rulers around the composed picture, drawn with the desktop's own font
// configuration (not the tests' fixed one): no two labels touch.
TEST_F(ProgramWorkspaceTest, RulerLabelsKeepApartWithTheDesktopFonts) {
  const char* system = "/etc/fonts/fonts.conf";
  if (!g_file_test(system, G_FILE_TEST_EXISTS)) GTEST_SKIP() << "no system font configuration";
  auto run = Start(Plain("blue.png", "#0000FF", 300, 300), 0, 0, 255, {{"FONTCONFIG_FILE", system}});
  ASSERT_FALSE(window.empty());
  // Judged once the composition is done and the window at rest.
  ASSERT_TRUE(testutil::WaitUntil([&] { return run->Finished() >= 1; }, 10));
  testutil::Shot shot;
  ASSERT_TRUE(testutil::SteadyShot(window, shot));
  const std::string artefacts = testutil::BinaryDir() + "/artefacts";
  g_mkdir_with_parents(artefacts.c_str(), 0755);
  ASSERT_TRUE(testutil::TakeShot(window, shot, artefacts + "/rulers-desktop-fonts.png"));
  // The picture's blue run through the workspace's middle.
  int x = 0, y = 0;
  testutil::WorkspacePoint(shot.picture.width, shot.picture.height, x, y);
  testutil::Extent e;
  ASSERT_TRUE(testutil::ColourExtent(shot, x, y, 0, 0, 255, e));
  // A ruler's ticks: the line nearest the picture, on its outer side, that
  // at least three thin dark marks cross (the picture's frame and outline
  // are long runs).
  auto ticksAt = [&](bool top, int at) {
    std::vector<InkRun> marks = top ? DarkRuns(shot, true, e.left - 10, e.right + 10, at, at)
                                    : DarkRuns(shot, false, e.top - 8, e.bottom + 8, at, at);
    for (const InkRun& m : marks)
      if (m.last - m.first > 1) return std::vector<InkRun>();
    return marks.size() >= 3 ? marks : std::vector<InkRun>();
  };
  int tickRow = -1, tickColumn = -1;
  std::vector<InkRun> topTicks, leftTicks;
  for (int row = e.top - 1; row > e.top - 40 && topTicks.empty(); --row)
    if (!(topTicks = ticksAt(true, row)).empty()) tickRow = row;
  for (int column = e.left - 1; column > e.left - 40 && leftTicks.empty(); --column)
    if (!(leftTicks = ticksAt(false, column)).empty()) tickColumn = column;
  ASSERT_GT(tickRow, 0) << "no ticks above the picture";
  ASSERT_GT(tickColumn, 0) << "no ticks left of the picture";
  // The labels lie beyond the ticks (which are 8 to 12 pixels long).
  ExpectApart(DarkRuns(shot, true, e.left - 40, e.right + 40, tickRow - 55, tickRow - 9), topTicks, 3, "top ruler");
  ExpectApart(DarkRuns(shot, false, e.top - 30, e.bottom + 30, tickColumn - 90, tickColumn - 9), leftTicks, 1,
              "left ruler");
  Close(*run);
}

// Long work shows its sign first: the processing text on the bottom bar is
// on screen while a huge picture (within the output size limit) is composed
// at its own size. The Open dialog that picked it lay over the window: its
// place is painted again before the work starts, not left showing the
// dialog's file list until the work ends.
TEST_F(ProgramWorkspaceTest, ProcessingTextShowsWhileLongWorkRuns) {
  testutil::ExpectDialog picker(testutil::kFileChooser);
  ASSERT_TRUE(testutil::WriteSettings(settings, {{"ImageSize", "原始尺寸"}}));
  const std::string huge = Plain("huge.jpg", "#FFA500", 6400, 5000);
  auto run = Start(Plain("blue.png", "#0000FF"), 0, 0, 255);
  ASSERT_FALSE(window.empty());
  int w = 0, h = 0;
  ASSERT_TRUE(testutil::WindowSize(window, w, h));
  // The product label's part of the bottom bar, right of the two buttons.
  auto labelInk = [&] {
    testutil::Shot shot;
    if (!testutil::TakeShot(window, shot)) return -1;
    int n = 0, rgb[3];
    for (int y = shot.picture.height - testutil::kBottomBarHeight + 6; y < shot.picture.height - 6; ++y)
      for (int x = 300; x < shot.picture.width; ++x) n += shot.At(x, y, rgb) && Dark(rgb);
    return n;
  };
  ASSERT_EQ(labelInk(), 0) << "the label is empty at rest";
  const int composed = run->Compositions();
  Xdo("windowactivate --sync " + window);
  Xdo("key ctrl+o");
  ASSERT_TRUE(testutil::AnswerFileDialog(window, huge, true));
  ASSERT_TRUE(run->WaitCompositions(composed + 1, 10));
  // While the picture is composed (the workspace is not orange yet), the
  // text is on screen.
  bool shown = false, done = false;
  testutil::WaitUntil(
      [&] {
        shown = shown || labelInk() > 30;
        done = testutil::WaitWorkspaceColour(window, 255, 165, 0, 0);
        return shown || done;
      },
      60, 50);
  EXPECT_TRUE(shown) << "no processing text before the work ended";
  EXPECT_TRUE(testutil::WaitWorkspaceColour(window, 255, 165, 0, 180));
  EXPECT_TRUE(testutil::WaitUntil([&] { return labelInk() == 0; }, 10)) << "the text goes when the work ends";
  Close(*run);
}

// The maker's page is on a closed local port: no network reaches it.
class ProgramPageTest : public ProgramWorkspaceTest {
 protected:
  void SetUp() override {
    ProgramWorkspaceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    address = UnreachableMakerPage();
    ASSERT_FALSE(address.empty());
  }
  // Waits until the program's own page for the failed load is painted: its
  // red notice with the lines under it, the address, the network's own
  // message and the hint to reload (the waiting page, also red, has the
  // address alone). The red pixels and lines seen come back.
  bool WaitFailurePage(int& red, int& lines) {
    return testutil::WaitUntil(
        [&] {
          testutil::Shot shot;
          if (!testutil::TakeShot(window, shot)) return false;
          red = lines = 0;
          int rgb[3], redBottom = -1;
          const int bottom = shot.picture.height - testutil::kBottomBarHeight;
          for (int y = testutil::kMenuBarHeight; y < bottom; ++y)
            for (int x = 0; x < shot.picture.width; ++x)
              if (shot.At(x, y, rgb) && testutil::Near(rgb, 255, 0, 0, 40)) ++red, redBottom = y;
          bool inkBefore = false;
          for (int y = redBottom + 1; redBottom > 0 && y < bottom - 30; ++y) {  // above the status field
            bool ink = false;
            for (int x = 0; x < shot.picture.width && !ink; ++x)
              ink = shot.At(x, y, rgb) && rgb[0] < 200 && rgb[1] < 200 && rgb[2] < 200;
            lines += ink && !inkBefore;
            inkBefore = ink;
          }
          return red > 200 && lines >= 2;
        },
        10);
  }
  std::string TraceText(testutil::ProgramRun& run) {
    std::string all;
    for (const std::string& line : run.Trace()) all += line + "\n";
    return all;
  }

  std::string address;
};

// The maker's page on a closed local port: the browser view shows the
// program's own page, in the manner of the waiting page (its red notice),
// not the web view's English one, and says which address failed. The
// button is double-clicked: its second press is the double click, not a
// second click, so the view switches once. A click after the double-click
// time returns to the workspace (the pointer stands still between the
// clicks while the view switches under it).
TEST_F(ProgramPageTest, UnreachableMakerPageShowsTheProgramsOwnPage) {
  // A desktop with a generous double-click time, so that a loaded X server
  // still stamps the two presses of the double click within it.
  constexpr int kDoubleClickMs = 1000;
  const std::string desktop = DesktopWithDoubleClickTime(kDoubleClickMs);
  ASSERT_FALSE(desktop.empty());
  auto run = Start(Plain("blue.png", "#0000FF"), 0, 0, 255,
                   {{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}, {"XDG_CONFIG_HOME", desktop}});
  ASSERT_FALSE(window.empty());
  int w = 0, h = 0;
  ASSERT_TRUE(testutil::WindowSize(window, w, h));
  const std::string update = UpdateButton(h);
  Xdo("mousemove --window " + window + " " + update + " click --repeat 2 --delay 80 1");
  ASSERT_TRUE(run->WaitLines("view browser", 1, 30)) << TraceText(*run);
  ASSERT_TRUE(run->WaitLines("page failed", 1, 30));
  bool named = false;
  for (const std::string& line : run->Trace()) named = named || line.find("page failed " + address) == 0;
  EXPECT_TRUE(named);
  int red = 0, lines = 0;
  EXPECT_TRUE(WaitFailurePage(red, lines)) << red << " red pixels, " << lines << " lines under them";
  // The double click switched once: the page stays. Judged once the program
  // has taken a key pressed after the double click (and with it the
  // double click).
  EXPECT_TRUE(run->Keys("shift"));
  EXPECT_EQ(run->Lines("view browser"), 1) << TraceText(*run);
  EXPECT_EQ(run->Lines("view workspace"), 0) << TraceText(*run);
  // Back to the workspace by the same button, after the double-click time.
  testutil::AfterDoubleClickTime(std::chrono::steady_clock::now(), kDoubleClickMs);
  Xdo("mousemove --window " + window + " " + update + " click 1");
  EXPECT_TRUE(run->WaitLines("view workspace", 1, 10)) << TraceText(*run);
  EXPECT_TRUE(testutil::WaitWorkspaceColour(window, 0, 0, 255, 10));
  Close(*run);
}

// Without a source, in the designed size: the page shows (the program's own,
// for the address that cannot be reached), the window grows under it (the
// window manager gives it 900 x 700, or maximises it), and the return
// button brings the workspace back: laid out and drawn at the window's new
// size, its checkerboard reaching every part of it, none of it left as the
// window's bare ground.
TEST_F(ProgramPageTest, TheWorkspaceComesBackAtTheSizeTheWindowTookUnderThePage) {
  const std::string artefacts = testutil::BinaryDir() + "/artefacts";
  std::filesystem::create_directories(artefacts);
  std::string display;
  ASSERT_EQ(Xdo("getdisplaygeometry", &display), 0);
  const int screenWidth = std::atoi(display.c_str());
  // Each run starts from these settings (a close keeps the window's size).
  std::vector<uint8_t> first;
  ASSERT_TRUE(testutil::ReadFile(settings, first));
  for (const bool maximised : {false, true}) {
    SCOPED_TRACE(maximised ? "maximised" : "900 x 700");
    ASSERT_TRUE(testutil::WriteFile(settings, first));
    auto run = Start("", -1, 0, 0);
    ASSERT_FALSE(window.empty());
    int w = 0, h = 0;
    ASSERT_TRUE(testutil::WindowSize(window, w, h));
    ASSERT_EQ(w, 659);
    Xdo("mousemove --window " + window + " " + UpdateButton(h) + " click 1");
    ASSERT_TRUE(run->WaitLines("view browser", 1, 30)) << TraceText(*run);
    // The return click comes as a person's would, after the time in which
    // the button takes a second press as a double click.
    const auto clicked = std::chrono::steady_clock::now();
    int red = 0, lines = 0;
    ASSERT_TRUE(WaitFailurePage(red, lines)) << red << " red pixels, " << lines << " lines under them";
    if (maximised) {
      // A double click on the title bar, as a person maximises a window.
      testutil::ScreenRect frame;
      ASSERT_TRUE(testutil::ClientRect(window, frame));
      Xdo("mousemove " + std::to_string(frame.x + 300) + " " + std::to_string(frame.y - 8) +
          " click --repeat 2 --delay 80 1");
      ASSERT_TRUE(testutil::WaitUntil([&] { return testutil::WindowSize(window, w, h) && w >= screenWidth; }, 10))
          << w << " wide";
    } else {
      Xdo("windowsize --sync " + window + " 900 700");
      ASSERT_TRUE(testutil::WaitUntil([&] { return testutil::WindowSize(window, w, h) && w == 900 && h == 700; }, 10))
          << w << " x " << h;
    }
    // The page's status field has followed: its frame's right edge (a
    // greyish blue line) lies at the window's new right edge.
    int edge[3] = {0, 0, 0};
    ASSERT_TRUE(testutil::WaitUntil(
        [&] {
          testutil::Shot shot;
          return testutil::TakeShot(window, shot) && shot.At(w - 1, h - testutil::kBottomBarHeight - 11, edge) &&
                 testutil::Near(edge, 160, 158, 186, 30);
        },
        10))
        << edge[0] << "," << edge[1] << "," << edge[2];
    testutil::AfterDoubleClickTime(clicked);
    Xdo("mousemove --window " + window + " " + UpdateButton(h) + " click 1");
    ASSERT_TRUE(run->WaitLines("view workspace", 1, 10)) << TraceText(*run);
    // What the window shows where nothing is drawn: its bottom bar's ground.
    testutil::Shot shot;
    int bare = -1, ground[3] = {0, 0, 0};
    const bool whole = testutil::WaitUntil(
        [&] {
          if (!testutil::TakeShot(window, shot) || shot.picture.width != w || !shot.At(w - 3, h - 3, ground))
            return false;
          bare = BareSquares(shot, [&](const int* c) { return testutil::Near(c, ground[0], ground[1], ground[2], 4); });
          return bare == 0;
        },
        10, 300);
    if (!whole)
      testutil::TakeShot(window, shot, artefacts + (maximised ? "/page-return-maximised.png" : "/page-return.png"));
    EXPECT_TRUE(whole) << bare << " squares of the workspace are bare";
    Close(*run);
  }
}

// The "浏览" menu opened over the page and closed again without a choice
// leaves the page as it was: the place the menu covered shows the page
// again, never the workspace hidden under it. With the desktop's own way
// of drawing the page (no setting of the tests' switches it), in the
// designed size and maximised.
TEST_F(ProgramPageTest, AMenuClosedOverThePageLeavesThePageWhole) {
  const std::string artefacts = testutil::BinaryDir() + "/artefacts";
  std::filesystem::create_directories(artefacts);
  std::string display;
  ASSERT_EQ(Xdo("getdisplaygeometry", &display), 0);
  const int screenWidth = std::atoi(display.c_str());
  for (const bool maximised : {false, true}) {
    SCOPED_TRACE(maximised ? "maximised" : "designed size");
    auto run = Start(Plain("blue.png", "#0000FF"), 0, 0, 255);
    ASSERT_FALSE(window.empty());
    int w = 0, h = 0;
    if (maximised) {
      // A double click on the title bar, as a person maximises a window.
      testutil::ScreenRect frame;
      ASSERT_TRUE(testutil::ClientRect(window, frame));
      const int composed = run->Compositions();
      Xdo("mousemove " + std::to_string(frame.x + 300) + " " + std::to_string(frame.y - 8) +
          " click --repeat 2 --delay 80 1");
      ASSERT_TRUE(testutil::WaitUntil([&] { return testutil::WindowSize(window, w, h) && w >= screenWidth; }, 10))
          << w << " wide";
      EXPECT_TRUE(run->WaitCompositions(composed + 1, 10));
      EXPECT_TRUE(testutil::WaitWorkspaceColour(window, 0, 0, 255, 10));
    }
    ASSERT_TRUE(testutil::WindowSize(window, w, h));
    Xdo("mousemove --window " + window + " " + UpdateButton(h) + " click 1");
    ASSERT_TRUE(run->WaitLines("view browser", 1, 30)) << TraceText(*run);
    int red = 0, lines = 0;
    ASSERT_TRUE(WaitFailurePage(red, lines)) << red << " red pixels, " << lines << " lines under them";
    // The page above its status field, at rest, before and after the menu.
    const int top = testutil::kMenuBarHeight, bottom = h - testutil::kBottomBarHeight - 22;
    testutil::Shot before;
    ASSERT_TRUE(testutil::SteadyShot(window, before, testutil::AreaOfLines(top, bottom),
                                     [](const testutil::Shot&) { return true; }));
    ASSERT_TRUE(testutil::OpenMenu(window, 20)) << "the menu did not open";
    // The second click comes after the toolkit's double-click time: the
    // open menu takes no press that ends a double click.
    testutil::AfterDoubleClickTime(std::chrono::steady_clock::now());
    Xdo("mousemove --window " + window + " 20 12 click 1");
    testutil::Shot after;
    int changed = 0;
    testutil::WaitUntil(
        [&] {
          changed = 0;
          if (!testutil::TakeShot(window, after)) return false;
          int a[3], b[3];
          for (int y = top; y < bottom; ++y)
            for (int x = 0; x < w; ++x)
              changed += before.At(x, y, a) && after.At(x, y, b) && !testutil::Near(a, b[0], b[1], b[2], 8);
          return changed == 0;
        },
        5);
    if (changed != 0)
      testutil::TakeShot(window, after, artefacts + (maximised ? "/menu-closed-maximised.png" : "/menu-closed.png"));
    EXPECT_EQ(changed, 0) << "pixels of the page changed where the menu was";
    run->Signal(SIGTERM);
    EXPECT_EQ(run->Wait(10), 128);
    EXPECT_TRUE(testutil::WaitWindowGone("^Deverovu 2.6$", 10));
  }
}

}  // namespace
