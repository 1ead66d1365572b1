// A save that fails tells why, in the program as a user starts it: the
// output file's name is taken by a folder, the start's composition (instant
// saving on) cannot write it, and one message box names the file and the
// reason in Chinese (the trace lists the failure and the message).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/program_fixture.h"

namespace {

class ProgramSaveTest : public testutil::ProgramWindowFixture {};

TEST_F(ProgramSaveTest, AFailedSaveNamesItsReason) {
  const std::string source = Plain("plain.png", "#3060C0");
  const std::string out = dir.File("plain_240x240_dv.png");
  ASSERT_TRUE(std::filesystem::create_directory(out));
  ASSERT_TRUE(testutil::WriteSettings(settings, {{"DeverovuSaveNow", "是"}, {"ImageFormat", "png"}}));
  // The error box is this test's to answer.
  testutil::ExpectDialog errorBox("^错误$");
  testutil::ProgramRun run(dir.File("config"), dir.File("lock"), dir.File("data"), {source});
  const std::string box = testutil::WaitWindow("^错误$", testutil::kStartSeconds);
  ASSERT_FALSE(box.empty()) << "no message about the failed save";
  const std::string expected = "write failed [" + out + "]: 是一个目录";
  EXPECT_TRUE(run.WaitLines(expected, 1, 10)) << "no failure line in the trace";
  EXPECT_TRUE(run.WaitLines("message 在保存图片的过程中发生错误: /  / " + out + " / 原因:  是一个目录", 1, 10))
      << "the box does not name the file and the reason";
  testutil::Xdo("windowactivate --sync " + box);
  testutil::Xdo("key Return");
  ASSERT_TRUE(testutil::WaitWindowGone("^错误$", 10));
  window = testutil::WaitWindow("^Deverovu 2.6$", 15);
  ASSERT_FALSE(window.empty());
  EXPECT_TRUE(run.WaitPanel("hidden", 1, 8));
  // Told once: no other message follows.
  EXPECT_TRUE(testutil::WaitWindow("^错误$", 1).empty()) << "the failure was told again";
  EXPECT_EQ(run.Lines("message "), 1);
  EXPECT_TRUE(std::filesystem::is_directory(out));
  Close(run);
}

}  // namespace
