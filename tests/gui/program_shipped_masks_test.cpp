// The masks that ship with the program, as a user meets them: the program
// as the build makes it (build/deverovu) and as `cmake --install` puts it
// under a prefix that no XDG data folder names, each started with a data
// folder of the user's own that is empty and system data folders that hold
// nothing, lists the three masks of data/Mask under "大头帖效果", and the
// mask picked is the one drawn in the written output.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_fixture.h"
#include "support/program_run.h"
#include "support/testutil.h"

namespace {

using testutil::Xdo;

// The settings list: "大头帖效果" is row 19 (the second group's first
// setting), 30-pixel rows from the top of the workspace, its value at x = 140;
// x = 180 lies inside its open choice list.
constexpr int kMaskRow = 19;
constexpr int kValueX = 140;
constexpr int kListX = 180;
// The choices, in the list's order: "无", then the files of data/Mask.
const std::vector<std::string> kChoices = {"无", "film.png", "heart.png", "round.png"};

// How many rows under the list's highlighted first row show a name. Its
// rows are as tall as the highlight. A row shows a name when the pixels that
// the open list turned dark (light before it opened, dark in the list) fill
// many columns and many lines inside the row, away from its ends: a name's
// letters cover dozens of columns and most of the row's height, while the
// list's border, its anti-aliased corner over the settings list's scroll bar
// or a line of the settings under the list's edge cover one column or one
// line, and a pixel that was dark before and only changed shade is no
// letter.
int RowsOfText(const testutil::Shot& closed, const testutil::Shot& open, const testutil::Extent& first) {
  constexpr int kEnds = 4;      // columns at each end of a row that decide nothing
  constexpr int kColumns = 16;  // more than one letter of the list's font covers
  constexpr int kLines = 6;     // about half the height of a line of text
  const int h = first.height();
  int rows = 0;
  for (int row = 1; row < 10; ++row) {
    std::set<int> columns, lines;
    for (int y = first.top + row * h + 2; y < first.top + (row + 1) * h - 2; ++y) {
      for (int x = first.left + kEnds; x <= first.right - kEnds; ++x) {
        int p[3], q[3];
        if (!open.At(x, y, p) || !closed.At(x, y, q)) continue;
        const bool dark = p[0] < 110 && p[1] < 110 && p[2] < 110;
        if (dark && (q[0] + q[1] + q[2]) - (p[0] + p[1] + p[2]) > 90) {
          columns.insert(x);
          lines.insert(y);
        }
      }
    }
    if (static_cast<int>(columns.size()) < kColumns || static_cast<int>(lines.size()) < kLines) break;
    ++rows;
  }
  return rows;
}

// True when two shots of the same size show the same pixels on the lines
// `top` to `bottom`.
bool SameLines(const testutil::Shot& a, const testutil::Shot& b, int top, int bottom) {
  if (!a.ok() || !b.ok() || a.picture.width != b.picture.width || a.picture.height != b.picture.height) return false;
  top = std::max(top, 0);
  bottom = std::min(bottom, a.picture.height - 1);
  if (top > bottom) return true;
  const size_t row = static_cast<size_t>(a.picture.width) * 3;
  return std::equal(a.picture.samples.begin() + static_cast<std::ptrdiff_t>(top * row),
                    a.picture.samples.begin() + static_cast<std::ptrdiff_t>((bottom + 1) * row),
                    b.picture.samples.begin() + static_cast<std::ptrdiff_t>(top * row));
}

// The colours of PictureFacts' answer ("W H r,g,b,a ..."): the size, then
// red, green and blue of each point.
struct Facts {
  int width = 0, height = 0;
  std::vector<std::array<int, 3>> colours;
};
Facts Parse(const std::string& text) {
  Facts f;
  std::istringstream in(text);
  in >> f.width >> f.height;
  std::string point;
  while (in >> point) {
    std::array<int, 3> c{};
    int a = 0;
    if (std::sscanf(point.c_str(), "%d,%d,%d,%d", &c[0], &c[1], &c[2], &a) == 4) f.colours.push_back(c);
  }
  return f;
}

class ProgramShippedMasksTest : public testutil::ProgramWindowFixture {
 protected:
  // A shot of the window once it shows what `ready` looks for and has
  // stopped changing on its lines `top` to `bottom`: two shots in a row show
  // them the same. With `keepAs` set, the shot is also written there as PNG.
  bool SteadyShot(testutil::Shot& shot, int top, int bottom, const std::function<bool(const testutil::Shot&)>& ready,
                  const std::string& keepAs = "") {
    testutil::Shot last;
    return testutil::WaitUntil(
        [&] {
          if (!testutil::TakeShot(window, shot, keepAs) || !ready(shot)) return false;
          const bool same = SameLines(last, shot, top, bottom);
          last = shot;
          return same;
        },
        10, 200);
  }

  // Starts `program`, opens the choice list of "大头帖效果", checks that it
  // lists "无" and the three masks, picks round.png and checks the output.
  void ListAndDraw(const std::string& shotName) {
    // Nothing but what the program finds from its own place: the user's
    // data folder (the run's private one) and the system's data folders
    // hold no masks.
    const std::string noSystemData = dir.File("no-system-data");
    std::filesystem::create_directories(noSystemData);
    ASSERT_FALSE(std::filesystem::exists(dir.File("data/deverovu")));
    // Saving on; a window tall enough to show the mask row and the list
    // under it without scrolling (placement in twips, 15 to the pixel).
    ASSERT_TRUE(testutil::WriteSettings(settings, {{"DeverovuSaveNow", "是"},
                                                   {"WindowWidth", std::to_string(760 * 15)},
                                                   {"WindowHeight", std::to_string(960 * 15)},
                                                   {"WindowPosX", "0"},
                                                   {"WindowPosY", "0"}}));
    const std::string source = Plain("red.png", "#FF0000", 200, 150);
    auto run = Start(source, 255, 0, 0, {{"XDG_DATA_DIRS", noSystemData}});
    ASSERT_FALSE(window.empty());
    ShowPanel(*run);

    // The list scrolled by three rows a notch so that the choice list has
    // room below the row: the group row "图片效果设置" comes to rest right
    // above the mask row. The pointer then rests on the bottom bar for the
    // shots, away from the list and its tooltips.
    Xdo("mousemove --window " + window + " 40 200 click --repeat 3 --delay 60 5");
    const int rowY = testutil::kMenuBarHeight + (kMaskRow - 9) * 30 + 15;
    int width = 0, height = 0;
    ASSERT_TRUE(testutil::WindowSize(window, width, height));
    const std::string away = std::to_string(width - 30) + " " + std::to_string(height - 6);
    Xdo("mousemove --window " + window + " " + away);
    const int listBottom = height - testutil::kBottomBarHeight - 1;
    testutil::Shot closed, open;
    ASSERT_TRUE(SteadyShot(closed, testutil::kMenuBarHeight, listBottom,
                           [&](const testutil::Shot& shot) {
                             int rgb[3];
                             return shot.At(20, rowY - 30, rgb) && rgb[0] > 200 && rgb[0] - rgb[2] > 80;
                           }))
        << "the settings list scrolled to the mask row";

    // The list drops down under the row, its current choice "无"
    // highlighted, the masks' names under it; it is judged once it has
    // stopped changing on screen (the toolkit slides it into place).
    std::filesystem::create_directories(testutil::BinaryDir() + "/artefacts");
    const int before = run->Compositions();
    Xdo("mousemove --window " + window + " " + std::to_string(kValueX) + " " + std::to_string(rowY) + " click 1");
    Xdo("mousemove --window " + window + " " + away);
    testutil::Extent current;
    ASSERT_TRUE(SteadyShot(open, rowY, listBottom,
                           [&](const testutil::Shot& shot) {
                             for (int y = rowY + 15; y < shot.picture.height; ++y) {
                               int rgb[3];
                               if (shot.At(kListX, y, rgb) && testutil::Near(rgb, 53, 132, 228, 30))
                                 return testutil::ColourExtent(shot, kListX, y, 53, 132, 228, current) &&
                                        current.height() > 8;
                             }
                             return false;
                           },
                           testutil::BinaryDir() + "/artefacts/" + shotName))
        << "the choice list with its current choice highlighted";
    const int rowHeight = current.height();
    ASSERT_EQ(RowsOfText(closed, open, current), static_cast<int>(kChoices.size()) - 1)
        << "under \"无\" (" << current.top << ".." << current.bottom << ", " << current.left << ".."
        << current.right << "): film.png, heart.png and round.png";

    // round.png, the fourth row, is picked and composed, and the output is
    // written with the mask's size and name tag.
    const int pick = current.top + 3 * rowHeight + rowHeight / 2;
    Xdo("mousemove --window " + window + " " + std::to_string(kListX) + " " + std::to_string(pick) + " click 1");
    ASSERT_TRUE(run->WaitCompositions(before + 1, 5));
    const std::string output = dir.File("red_大头帖效果_dv.png");
    // Outside the mask's round window (its night blue, away from its stars)
    // and inside it.
    const std::vector<std::pair<int, int>> outside = {{30, 200}, {200, 30}, {60, 60}, {340, 340}};
    std::vector<std::pair<int, int>> points = outside;
    points.push_back({200, 200});
    std::string facts;
    ASSERT_TRUE(testutil::WaitUntil([&] { return !(facts = testutil::PictureFacts(output, points)).empty(); }, 5))
        << "no output " << output;
    const Facts written = Parse(facts);
    // The mask as the source tree holds it: what the output must show.
    const Facts mask = Parse(testutil::PictureFacts(testutil::SourceDir() + "/data/Mask/round.png", outside));
    ASSERT_EQ(written.colours.size(), points.size()) << facts;
    ASSERT_EQ(mask.colours.size(), outside.size());
    EXPECT_EQ(written.width, mask.width) << facts;
    EXPECT_EQ(written.height, mask.height) << facts;
    for (size_t i = 0; i < outside.size(); ++i) {
      const int* c = written.colours[i].data();
      EXPECT_TRUE(testutil::Near(c, mask.colours[i][0], mask.colours[i][1], mask.colours[i][2], 12))
          << "the mask at " << outside[i].first << "," << outside[i].second << ": " << facts;
    }
    // The source shows through the round window.
    EXPECT_TRUE(testutil::Near(written.colours.back().data(), 255, 0, 0, 12)) << facts;
    Close(*run);
    EXPECT_EQ(testutil::StoredSetting(settings, "ImageMask"), "round.png");
  }
};

// build/deverovu as the README's commands build it: its masks come from
// build/Mask, beside it.
TEST_F(ProgramShippedMasksTest, TheBuiltProgramListsAndDrawsTheShippedMasks) {
  ListAndDraw("shipped-masks-built.png");
}

// The program installed under a prefix of the test's own, which no XDG data
// folder names: its masks come from <prefix>/share/deverovu/Mask.
TEST_F(ProgramShippedMasksTest, TheProgramInstalledUnderAnyPrefixListsAndDrawsThem) {
  if (!testutil::HaveTool("cmake")) GTEST_SKIP() << "cmake is needed";
  const std::string prefix = dir.File("prefix");
  std::string out;
  ASSERT_EQ(testutil::Run("env -u DESTDIR cmake --install " + testutil::ShellQuote(testutil::BinaryDir()) +
                              " --prefix " + testutil::ShellQuote(prefix) + " 2>&1",
                          &out),
            0)
      << out;
  // Nothing beside the installed program: it finds its masks by the
  // installation's layout.
  ASSERT_FALSE(std::filesystem::exists(prefix + "/bin/Mask"));
  program = prefix + "/bin/deverovu";
  ListAndDraw("shipped-masks-installed.png");
}

}  // namespace
