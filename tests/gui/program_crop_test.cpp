// The crop-region mode of the real program, worked with the mouse: F3 shows
// the whole source with the selection rectangle, a drag moves the rectangle
// or places it anew, and F3 again composes the picture cut where the
// rectangle was. With instant saving on, every composition also writes the
// output file beside the source, which ImageMagick reads back. In a window
// that grew, the view fits the new workspace; the view outlives a visit to
// the maker's page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/program_fixture.h"
#include "support/program_run.h"
#include "support/screen_waits.h"
#include "support/testutil.h"

namespace {

using testutil::Xdo;

class ProgramCropTest : public testutil::ProgramWindowFixture {
 protected:
  // The one output file the compositions write beside the source.
  std::string OutputFile() {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("bands_", 0) == 0) return entry.path().string();
    }
    return "";
  }
  // The colour at the middle of the output file.
  bool OutputCentre(int rgb[3]) {
    const std::string file = OutputFile();
    if (file.empty()) return false;
    testutil::TempDir tmp;
    const std::string ppm = tmp.File("c.ppm");
    if (testutil::Run("convert " + testutil::ShellQuote(file) + " -gravity center -crop 1x1+0+0 +repage -depth 8 " +
                      testutil::ShellQuote(ppm) + " 2>/dev/null") != 0)
      return false;
    testutil::NetPbm p;
    if (!testutil::ReadNetPbm(ppm, p) || p.samples.size() < 3) return false;
    for (int i = 0; i < 3; ++i) rgb[i] = p.samples[i];
    return true;
  }
  bool WaitOutputColour(int r, int g, int b) {
    int rgb[3] = {-1, -1, -1};
    const bool ok = testutil::WaitUntil([&] { return OutputCentre(rgb) && testutil::Near(rgb, r, g, b, 10); }, 5);
    if (!ok) ADD_FAILURE() << "output centre " << rgb[0] << "," << rgb[1] << "," << rgb[2];
    return ok;
  }
  // F3, then waits until the crop view shows the source's red band; its
  // top-left corner in the window's client area.
  bool EnterCropMode(int& viewX, int& viewY) {
    Xdo("windowactivate --sync " + window);
    Xdo("key F3");
    int w = 0, h = 0, x = 0, y = 0;
    if (!testutil::WindowSize(window, w, h)) return false;
    testutil::WorkspacePoint(w, h, x, y);
    y += 10;  // the workspace's very middle, where the view is centred
    // The 600 x 200 source fits the workspace unscaled: its red third lies
    // 200 pixels left of the middle.
    return testutil::WaitUntil(
        [&] {
          testutil::Shot shot;
          testutil::Extent e;
          if (!testutil::TakeShot(window, shot) || !testutil::ColourExtent(shot, x - 200, y, 255, 0, 0, e)) return false;
          viewX = e.left;
          viewY = e.top;
          return e.width() == 200 && e.height() == 200;
        },
        5, 100);
  }
  // The pixels of a block of a shot, row by row; empty when it lies partly
  // outside.
  static std::vector<int> Block(const testutil::Shot& shot, int left, int top, int width, int height) {
    std::vector<int> out;
    int rgb[3];
    for (int y = top; y < top + height; ++y)
      for (int x = left; x < left + width; ++x) {
        if (!shot.At(x, y, rgb)) return {};
        out.insert(out.end(), rgb, rgb + 3);
      }
    return out;
  }
  // How many pixels of two blocks of the same size differ.
  static int Differences(const std::vector<int>& a, const std::vector<int>& b) {
    if (a.size() != b.size() || a.empty()) return -1;
    int n = 0;
    for (size_t i = 0; i < a.size(); i += 3) n += !testutil::Near(&a[i], b[i], b[i + 1], b[i + 2], 8);
    return n;
  }
  // The settings panel's tab at the workspace's left edge (8 pixels wide)
  // in a shot: its top 200 rows.
  static std::vector<int> TabBlock(const testutil::Shot& shot) {
    return Block(shot, 0, testutil::kMenuBarHeight, 8, 200);
  }
  // The product label's part of the bottom bar (right of the two buttons,
  // as wide as the designed window) in a shot.
  static std::vector<int> LabelBlock(const testutil::Shot& shot) {
    return Block(shot, 300, shot.picture.height - testutil::kBottomBarHeight + 4, 350, testutil::kBottomBarHeight - 8);
  }
  // The 600 x 200 source of these tests: three bands of 200 x 200, red,
  // green and blue; its path, "" when it could not be made.
  std::string WriteBands() {
    const std::string source = dir.File("bands.png");
    const int made = testutil::Run("convert -size 200x200 xc:'#FF0000' xc:'#00FF00' xc:'#0000FF' +append " +
                                   testutil::ShellQuote(source));
    return made == 0 ? source : "";
  }
  // A left-button drag on the crop view, in view pixels, in small steps.
  // The program takes the press, the moves and the release in their order,
  // and before any key that follows.
  void Drag(int viewX, int viewY, int fromX, int toX, int y) {
    auto at = [&](int x) { return std::to_string(viewX + x) + " " + std::to_string(viewY + y); };
    Xdo("mousemove --window " + window + " " + at(fromX));
    Xdo("mousedown 1");
    const int steps = 8;
    for (int i = 1; i <= steps; ++i) Xdo("mousemove --window " + window + " " + at(fromX + (toX - fromX) * i / steps));
    Xdo("mouseup 1");
  }
};

TEST_F(ProgramCropTest, DraggedRegionIsWhereTheOutputIsCut) {
  // Three bands of 200 x 200: red, green, blue. The default square output
  // is cut from the middle: green.
  const std::string source = WriteBands();
  ASSERT_FALSE(source.empty());
  ASSERT_TRUE(testutil::WriteSettings(settings, {{"DeverovuSaveNow", "是"}}));
  auto run = Start(source, 0, 255, 0);
  ASSERT_FALSE(window.empty());
  WaitOutputColour(0, 255, 0);

  // The rectangle (full height, 200 wide, centred on the green band) is
  // dragged to the right as far as it goes: the output is the blue band.
  int viewX = 0, viewY = 0;
  ASSERT_TRUE(EnterCropMode(viewX, viewY));
  int composed = run->Compositions();
  Drag(viewX, viewY, 300, 640, 100);
  Xdo("key F3");
  ASSERT_TRUE(run->WaitCompositions(composed + 1, 5));
  EXPECT_TRUE(testutil::WaitWorkspaceColour(window, 0, 0, 255, 5));
  WaitOutputColour(0, 0, 255);

  // Entering again puts the rectangle at the chosen offset; a press left of
  // it and a drag places it anew at the pointer: the red band.
  ASSERT_TRUE(EnterCropMode(viewX, viewY));
  composed = run->Compositions();
  // Meanwhile the open, clear and exit keys do nothing, once taken.
  EXPECT_TRUE(run->Keys("ctrl+o Delete Escape"));
  {
    EXPECT_EQ(testutil::ActiveWindow(), window) << "no open dialog";
    EXPECT_EQ(run->Wait(0), -1) << "still running";
    EXPECT_EQ(run->Compositions(), composed);
  }
  Drag(viewX, viewY, 60, 20, 100);
  Xdo("key F3");
  ASSERT_TRUE(run->WaitCompositions(composed + 1, 5));
  EXPECT_TRUE(testutil::WaitWorkspaceColour(window, 255, 0, 0, 5));
  WaitOutputColour(255, 0, 0);

  Close(*run);
}

// The crop view after the window has grown: F3 in the designed size, F3
// back, then the window manager gives the window 900 x 700. F3 shows the
// whole 1200 x 800 source fitted to the new workspace (900 x 628): 900 x 600
// pixels, centred, not at the size and place of the first view.
TEST_F(ProgramCropTest, TheCropViewInAWindowThatGrewFitsTheNewWorkspace) {
  auto run = Start(Plain("green.png", "#00FF00", 1200, 800), 0, 255, 0);
  ASSERT_FALSE(window.empty());
  // The view: every green pixel of the workspace (the selection frame lies
  // inside it).
  const auto view = [&](testutil::Extent& e) {
    testutil::Shot shot;
    if (!testutil::TakeShot(window, shot)) return false;
    e = testutil::Extent{shot.picture.width, -1, shot.picture.height, -1};
    int rgb[3];
    for (int y = testutil::kMenuBarHeight; y < shot.picture.height - testutil::kBottomBarHeight; ++y)
      for (int x = 0; x < shot.picture.width; ++x)
        if (shot.At(x, y, rgb) && testutil::Near(rgb, 0, 255, 0)) {
          e.left = std::min(e.left, x), e.right = std::max(e.right, x);
          e.top = std::min(e.top, y), e.bottom = std::max(e.bottom, y);
        }
    return e.right >= 0;
  };
  testutil::Extent e;
  Xdo("windowactivate --sync " + window);
  Xdo("key F3");
  ASSERT_TRUE(testutil::WaitUntil([&] { return view(e) && e.width() == 659; }, 5, 100)) << e.left << ".." << e.right;
  int composed = run->Compositions();
  Xdo("key F3");
  ASSERT_TRUE(run->WaitCompositions(composed + 1, 5));
  ASSERT_TRUE(testutil::WaitUntil([&] { return run->Finished() >= run->Compositions(); }, 10));
  composed = run->Compositions();
  Xdo("windowsize --sync " + window + " 900 700");
  int w = 0, h = 0;
  ASSERT_TRUE(testutil::WaitUntil([&] { return testutil::WindowSize(window, w, h) && w == 900 && h == 700; }, 10))
      << w << " x " << h;
  ASSERT_TRUE(run->WaitCompositions(composed + 1, 10));  // the redraw after the resize
  ASSERT_TRUE(testutil::WaitUntil([&] { return run->Finished() >= run->Compositions(); }, 10));
  Xdo("windowactivate --sync " + window);
  Xdo("key F3");
  // 800 rows at 900 / 1200, centred in the 628 rows of the workspace.
  const int top = testutil::kMenuBarHeight + (628 - 600) / 2;
  const bool fitted = testutil::WaitUntil(
      [&] {
        return view(e) && e.left == 0 && e.width() == 900 && std::abs(e.top - top) <= 1 &&
               std::abs(e.height() - 600) <= 1;
      },
      5, 100);
  EXPECT_TRUE(fitted) << "the view spans " << e.left << ".." << e.right << ", " << e.top << ".." << e.bottom;
  Xdo("key F3");
  ASSERT_TRUE(testutil::WaitWorkspaceColour(window, 0, 255, 0, 10));
  Close(*run);
}

// The crop view outlives the maker's page. F3 shows the 600 x 200 source
// with its rectangle, dragged onto the blue band; the Update button shows
// the page (which cannot load), the window grows under it or not, and the
// return button, a second later, brings the crop view back as it was:
// centred in the workspace the window has now, the same pixels (the source
// and its rectangle), the same text on the bottom bar, and no settings
// panel's tab at the left edge (a click there brings no panel out over the
// view). F3 then composes the picture cut where the rectangle was.
TEST_F(ProgramCropTest, TheCropViewComesBackFromTheMakersPage) {
  const std::string source = WriteBands();
  ASSERT_FALSE(source.empty());
  ASSERT_TRUE(testutil::WriteSettings(settings, {{"DeverovuSaveNow", "是"}}));
  ASSERT_FALSE(UnreachableMakerPage().empty());
  // Each run starts from these settings (a close keeps the window's size).
  std::vector<uint8_t> first;
  ASSERT_TRUE(testutil::ReadFile(settings, first));
  for (const bool resized : {false, true}) {
    SCOPED_TRACE(resized ? "900 x 700 under the page" : "no resize");
    ASSERT_TRUE(testutil::WriteFile(settings, first));
    auto run = Start(source, 0, 255, 0);
    ASSERT_FALSE(window.empty());
    WaitOutputColour(0, 255, 0);
    int viewX = 0, viewY = 0;
    ASSERT_TRUE(EnterCropMode(viewX, viewY));
    Drag(viewX, viewY, 300, 640, 100);
    // The view with its rectangle on the blue band, and the bar's text.
    testutil::Shot before;
    std::vector<int> view, label, edge;
    ASSERT_TRUE(testutil::WaitUntil(
        [&] {
          if (!testutil::TakeShot(window, before)) return false;
          view = Block(before, viewX, viewY, 600, 200);
          label = LabelBlock(before);
          edge = TabBlock(before);
          int rgb[3];
          // The rectangle's dotted left edge inverts the blue band there.
          return !view.empty() && before.At(viewX + 400, viewY + 100, rgb) && !testutil::Near(rgb, 0, 0, 255, 8);
        },
        5));
    int ink = 0;
    for (size_t i = 0; i < label.size(); i += 3) ink += label[i] < 110 && label[i + 1] < 110 && label[i + 2] < 110;
    ASSERT_GT(ink, 30) << "the bar tells how to leave the crop view";

    int w = 0, h = 0;
    ASSERT_TRUE(testutil::WindowSize(window, w, h));
    ASSERT_TRUE(testutil::WaitUntil([&] { return run->Finished() >= run->Compositions(); }, 10));
    const int finished = run->Finished();
    Xdo("mousemove --window " + window + " " + UpdateButton(h) + " click 1");
    ASSERT_TRUE(run->WaitLines("view browser", 1, 30));
    // The return click comes as a person's would, after the time in which
    // the button takes a second press as a double click.
    const auto clicked = std::chrono::steady_clock::now();
    ASSERT_TRUE(run->WaitLines("page failed", 1, 30));
    if (resized) {
      Xdo("windowsize --sync " + window + " 900 700");
      ASSERT_TRUE(testutil::WaitUntil([&] { return testutil::WindowSize(window, w, h) && w == 900 && h == 700; }, 10))
          << w << " x " << h;
    }
    testutil::AfterDoubleClickTime(clicked);
    Xdo("mousemove --window " + window + " " + UpdateButton(h) + " click 1");
    ASSERT_TRUE(run->WaitLines("view workspace", 1, 10));

    // The view lies in the middle of the workspace the window has now.
    const int workspaceHeight = h - testutil::kMenuBarHeight - testutil::kBottomBarHeight;
    const int wantX = (w - 600) / 2, wantY = testutil::kMenuBarHeight + (workspaceHeight - 200) / 2;
    testutil::Shot after;
    int viewDiff = -1, labelDiff = -1, edgeDiff = -1;
    testutil::Extent red;
    const bool back = testutil::WaitUntil(
        [&] {
          if (!testutil::TakeShot(window, after)) return false;
          if (!testutil::ColourExtent(after, wantX + 100, wantY + 100, 255, 0, 0, red)) return false;
          viewDiff = Differences(view, Block(after, red.left, red.top, 600, 200));
          labelDiff = Differences(label, LabelBlock(after));
          edgeDiff = Differences(edge, TabBlock(after));
          return std::abs(red.left - wantX) <= 1 && std::abs(red.top - wantY) <= 1 && viewDiff == 0 &&
                 labelDiff == 0 && edgeDiff == 0;
        },
        10, 200);
    if (!back) {
      const std::string artefacts = testutil::BinaryDir() + "/artefacts";
      std::filesystem::create_directories(artefacts);
      testutil::TakeShot(window, after, artefacts + (resized ? "/crop-page-resized.png" : "/crop-page.png"));
    }
    EXPECT_TRUE(back) << "the view's red band at " << red.left << "," << red.top << " (wanted " << wantX << ","
                      << wantY << "), " << viewDiff << " pixels of the view, " << labelDiff
                      << " of the bar's text and " << edgeDiff << " of the left edge (the panel's tab) differ";
    // Nothing was composed under the page or on the return.
    EXPECT_EQ(run->Finished(), finished);
    // A click at the left edge, where the tab would be, brings no settings
    // panel out over the crop view.
    const int panels = run->Lines("panel shown");
    Xdo("mousemove --window " + window + " 3 200 click 1");
    EXPECT_TRUE(run->Keys("shift"));  // the click has been taken
    EXPECT_EQ(run->Lines("panel shown"), panels) << "the settings panel came out in the crop view";

    Xdo("windowactivate --sync " + window);
    Xdo("key F3");
    ASSERT_TRUE(testutil::WaitUntil([&] { return run->Finished() > finished; }, 10));
    EXPECT_TRUE(testutil::WaitWorkspaceColour(window, 0, 0, 255, 5));
    WaitOutputColour(0, 0, 255);
    Close(*run);
  }
}

// F3 that cannot show the crop view says why, in the message box F5 shows.
// A source removed after it was composed: F3 tells what F5 tells in its
// place (the same text, naming the file and the reason), and enters no crop
// view. A source of 4000 x 1 pixels, one row of which would be less than a
// pixel high in the view: F3 names its size and the file.
TEST_F(ProgramCropTest, F3ThatCannotShowTheCropViewSaysWhy) {
  testutil::ExpectDialog box("^Deverovu$");
  // The message the key brings up; "" when none came.
  const auto told = [&](testutil::ProgramRun& run, const std::string& key) {
    const int before = run.Lines("message ");
    Xdo("windowactivate --sync " + window);
    Xdo("key " + key);
    const std::string message = testutil::WaitWindow("^Deverovu$", 10);
    if (message.empty() || !run.WaitLines("message ", before + 1, 10)) return std::string();
    std::string text;
    for (const std::string& line : run.Trace())
      if (line.rfind("message ", 0) == 0) text = line;
    Xdo("windowactivate --sync " + message);
    Xdo("key Return");
    EXPECT_TRUE(testutil::WaitWindowGone("^Deverovu$", 10));
    return text;
  };
  const std::string source = WriteBands();
  ASSERT_FALSE(source.empty());
  std::vector<uint8_t> bands;
  ASSERT_TRUE(testutil::ReadFile(source, bands));
  std::map<std::string, std::string> said;
  for (const char* key : {"F5", "F3"}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(testutil::WriteFile(source, bands));
    auto run = Start(source, 0, 255, 0);
    ASSERT_FALSE(window.empty());
    ASSERT_EQ(::unlink(source.c_str()), 0);
    said[key] = told(*run, key);
    EXPECT_NE(said[key].find(source), std::string::npos) << said[key];
    EXPECT_NE(said[key].find("没有那个文件或目录"), std::string::npos) << said[key];
    // No crop view: the workspace shows no picture, and the bar no text.
    testutil::Shot shot;
    ASSERT_TRUE(testutil::TakeShot(window, shot));
    int ink = 0;
    const std::vector<int> label = LabelBlock(shot);
    for (size_t i = 0; i < label.size(); i += 3) ink += label[i] < 110 && label[i + 1] < 110 && label[i + 2] < 110;
    EXPECT_LT(ink, 30) << "the bar tells how to leave a crop view";
    EXPECT_FALSE(testutil::WaitWorkspaceColour(window, 0, 255, 0, 1)) << "the picture of the removed source shows";
    Close(*run);
  }
  EXPECT_EQ(said["F3"], said["F5"]);

  const std::string thin = Plain("thin.png", "#00FF00", 4000, 1);
  auto run = Start(thin, -1, 0, 0);
  ASSERT_FALSE(window.empty());
  const std::string text = told(*run, "F3");
  EXPECT_NE(text.find("来源图片（4000x1）"), std::string::npos) << text;
  EXPECT_NE(text.find(thin), std::string::npos) << text;
  Close(*run);
}

}  // namespace
