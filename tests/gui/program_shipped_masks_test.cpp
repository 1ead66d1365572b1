// The masks that ship with the program, as a user meets them: the program
// as the build makes it (build/deverovu) and as `cmake --install` puts it
// under a prefix that no XDG data folder names, each started with a data
// folder of the user's own that is empty and system data folders that hold
// nothing, lists the three masks of data/Mask under "大头帖效果", and the
// mask picked is the one drawn in the written output.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/mask_choices.h"
#include "support/program_fixture.h"
#include "support/program_run.h"
#include "support/testutil.h"

namespace {

// The choices, in the list's order: "无", then the files of data/Mask.
const std::vector<std::string> kChoices = {"无", "film.png", "heart.png", "round.png"};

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

class ProgramShippedMasksTest : public testutil::MaskChoicesFixture {
 protected:
  // Starts `program`, opens the choice list of "大头帖效果", checks that it
  // lists "无" and the three masks, picks round.png and checks the output.
  void ListAndDraw(const std::string& shotName) {
    // Nothing but what the program finds from its own place: the user's
    // data folder (the run's private one) and the system's data folders
    // hold no masks. The choice list drops down under the row, its current
    // choice "无" highlighted, the masks' names under it.
    ASSERT_FALSE(std::filesystem::exists(dir.File("data/deverovu")));
    testutil::MaskChoices list;
    int before = 0;
    auto run = StartAndOpenMaskChoices(shotName, list, before);
    ASSERT_TRUE(run);
    ASSERT_EQ(testutil::RowsOfTextUnder(list), static_cast<int>(kChoices.size()) - 1)
        << "under \"无\" (" << list.current.top << ".." << list.current.bottom << ", " << list.current.left << ".."
        << list.current.right << "): film.png, heart.png and round.png";

    // round.png, the fourth row, is picked and composed, and the output is
    // written with the mask's size and name tag.
    testutil::PickMaskChoice(window, list, 3);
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
  ASSERT_TRUE(testutil::InstallUnder(prefix, out)) << out;
  // Nothing beside the installed program: it finds its masks by the
  // installation's layout.
  ASSERT_FALSE(std::filesystem::exists(prefix + "/bin/Mask"));
  program = prefix + "/bin/deverovu";
  ListAndDraw("shipped-masks-installed.png");
}

}  // namespace
