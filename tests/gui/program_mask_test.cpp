// A mask picture the user put in the data folder, picked in the real
// program's settings list under "大头帖效果": the written output has the
// mask's size, the source shows through the mask's see-through part and the
// mask covers the rest. The program runs as a copy with no Mask folder
// beside it and none where an installation keeps its data, so that the
// user's mask is the one choice after "无" (build/deverovu lists the masks
// beside it, build/Mask, before the user's).
#include <gtest/gtest.h>

#include <string>

#include "support/mask_choices.h"
#include "support/program_fixture.h"
#include "support/program_run.h"
#include "support/testutil.h"

namespace {

using testutil::Xdo;

using ProgramMaskTest = testutil::ProgramWindowFixture;

TEST_F(ProgramMaskTest, AMaskFromTheDataFolderIsPickedAndApplied) {
  // The program's data folder is data/ in the test's folder: its
  // deverovu/Mask holds a 120 x 100 mask of opaque blue with a see-through
  // disc in the middle.
  const std::string masks = dir.File("data/deverovu/Mask");
  program = dir.File("bin/deverovu");
  ASSERT_EQ(testutil::Run("mkdir -p " + testutil::ShellQuote(dir.File("bin")) + " && cp " +
                          testutil::ShellQuote(testutil::BinaryDir() + "/deverovu") + " " + testutil::ShellQuote(program)),
            0);
  ASSERT_EQ(testutil::Run("mkdir -p " + testutil::ShellQuote(masks)), 0);
  ASSERT_TRUE(testutil::WriteDiscMask(masks + "/circle.png"));
  // Saving on; a window tall enough to show the mask row without scrolling
  // (placement in twips, 15 to the pixel).
  ASSERT_TRUE(testutil::WriteSettings(settings, {{"DeverovuSaveNow", "是"},
                                                 {"WindowWidth", std::to_string(760 * 15)},
                                                 {"WindowHeight", std::to_string(900 * 15)},
                                                 {"WindowPosX", "0"},
                                                 {"WindowPosY", "0"}}));
  const std::string source = Plain("red.png", "#FF0000", 200, 150);
  auto run = Start(source, 255, 0, 0);
  ASSERT_FALSE(window.empty());

  const int before = run->Compositions();
  Xdo("mousemove --window " + window + " 3 200 click 1");  // the panel's tab
  ASSERT_TRUE(run->WaitPanel("shown", 1, 5));
  // A click on the value of "大头帖效果" opens its choice list, "无" (the
  // current one, highlighted) over "circle.png"; a click on the row under
  // the highlight picks the mask.
  testutil::MaskChoices list;
  ASSERT_TRUE(testutil::OpenMaskChoices(window, 0, "", list)) << "the choice list with its current choice highlighted";
  testutil::PickMaskChoice(window, list, 1);
  ASSERT_TRUE(run->WaitCompositions(before + 1, 5));

  const std::string output = dir.File("red_大头帖效果_dv.png");
  std::string facts;
  ASSERT_TRUE(testutil::WaitDiscMaskFacts(output, facts)) << "no output " << output;
  EXPECT_EQ(facts, testutil::kDiscMaskOverRed);
  // The choice is kept.
  Close(*run);
  EXPECT_EQ(testutil::StoredSetting(settings, "ImageMask"), "circle.png");
}

}  // namespace
