// A mask of the user's own beside the masks that ship with the program, as
// a user meets it: circle.png in the user's data folder
// (XDG_DATA_HOME/deverovu/Mask), system data folders that hold nothing, and
// the program as `cmake --install` puts it under a prefix of the test's
// own, or as the build makes it (build/deverovu). The choice list of
// "大头帖效果" shows "无" and four masks, the user's and the three of
// data/Mask, in the order of the search: the user's before those installed
// with the program, those beside build/deverovu before the user's. The
// user's mask picked is the one drawn in the written output, and the choice
// is kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/mask_choices.h"
#include "support/program_fixture.h"
#include "support/program_run.h"
#include "support/testutil.h"

namespace {

// The masks under "无": data/Mask's three and the user's one.
constexpr int kMasks = 4;

class ProgramUserMasksTest : public testutil::MaskChoicesFixture {
 protected:
  // Starts `program` with the user's mask, checks that the choice list
  // holds "无" and four masks, picks the user's mask, `userRow` rows under
  // "无", and checks the written output.
  void ListAndDrawTheUsersMask(int userRow, const std::string& shotName) {
    ASSERT_TRUE(std::filesystem::create_directories(dir.File("data/deverovu/Mask")));
    ASSERT_TRUE(testutil::WriteDiscMask(dir.File("data/deverovu/Mask/circle.png")));
    testutil::MaskChoices list;
    int before = 0;
    auto run = StartAndOpenMaskChoices(shotName, list, before);
    ASSERT_TRUE(run);
    ASSERT_EQ(testutil::RowsOfTextUnder(list), kMasks)
        << "under \"无\" (" << list.current.top << ".." << list.current.bottom << ", " << list.current.left
        << ".." << list.current.right << "): the user's mask and the three shipped ones";

    testutil::PickMaskChoice(window, list, userRow);
    ASSERT_TRUE(run->WaitCompositions(before + 1, 5));
    const std::string output = dir.File("red_大头帖效果_dv.png");
    std::string facts;
    ASSERT_TRUE(testutil::WaitDiscMaskFacts(output, facts)) << "no output " << output;
    EXPECT_EQ(facts, testutil::kDiscMaskOverRed) << "the user's mask drawn over the source";
    Close(*run);
    EXPECT_EQ(testutil::StoredSetting(settings, "ImageMask"), "circle.png");
  }
};

// build/deverovu lists the masks beside it (build/Mask) first, then the
// user's: circle.png is the fourth row under "无".
TEST_F(ProgramUserMasksTest, TheBuiltProgramListsTheUsersMaskAfterTheShippedOnesAndDrawsIt) {
  ListAndDrawTheUsersMask(4, "user-masks-built.png");
}

// The program installed under a prefix no XDG data folder names lists the
// user's masks first, then those installed with it
// (<prefix>/share/deverovu/Mask): circle.png is the first row under "无".
TEST_F(ProgramUserMasksTest, TheInstalledProgramListsTheUsersMaskBeforeTheShippedOnesAndDrawsIt) {
  if (!testutil::HaveTool("cmake")) GTEST_SKIP() << "cmake is needed";
  const std::string prefix = dir.File("prefix");
  std::string out;
  ASSERT_TRUE(testutil::InstallUnder(prefix, out)) << out;
  program = prefix + "/bin/deverovu";
  ListAndDrawTheUsersMask(1, "user-masks-installed.png");
}

}  // namespace
