// A save that fails tells why, in the program as a user starts it: the
// output file's name is taken by a folder, the start's composition (instant
// saving on) cannot write it, and the program's trace names the file and
// the reason the workspace shows after "未保存 [path]".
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
  auto run = Start(source, -1, -1, -1);
  ASSERT_FALSE(window.empty());
  const std::string expected = "write failed [" + out + "]: 是一个目录";
  EXPECT_TRUE(run->WaitLines(expected, 1, 10)) << "no failure line in the trace";
  EXPECT_TRUE(std::filesystem::is_directory(out));
  Close(*run);
}

}  // namespace
