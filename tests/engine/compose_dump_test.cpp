// The command-line composition tool: what it writes and how it answers.
#include <gtest/gtest.h>

#include "engine/engine_fixture.h"
#include "platform/pictureio/imageio.h"

namespace {

std::string Tool() { return testutil::BinaryDir() + "/tests/compose-dump"; }

int RunTool(const std::string& args, std::string* out) {
  return testutil::Run(testutil::ShellQuote(Tool()) + " " + args + " 2>/dev/null", out);
}

TEST(ComposeDump, WritesTheOutputAndThePreviewAndReportsFailures) {
  testutil::TempDir dir;
  const std::string source = dir.File("photo.png");
  ASSERT_TRUE(enginetest::WritePicture(source, 120, 90, false));
  std::string out;
  ASSERT_EQ(RunTool("--set ImageFormat=bmp --set ImageSize=64x48 --workspace 300x200 --preview " +
                        testutil::ShellQuote(dir.File("ws.png")) + " " + testutil::ShellQuote(source),
                    &out),
            0);
  EXPECT_EQ(out, dir.File("photo_64x48_dv.bmp") + "\n");
  imageio::Picture picture;
  ASSERT_TRUE(imageio::DecodeFile(dir.File("photo_64x48_dv.bmp"), picture));
  EXPECT_EQ(picture.width, 64);
  EXPECT_EQ(picture.height, 48);
  ASSERT_TRUE(imageio::DecodeFile(dir.File("ws.png"), picture));
  EXPECT_EQ(picture.width, 300);
  EXPECT_EQ(picture.height, 200);
  // An output name given, and an existing file replaced without asking.
  ASSERT_EQ(RunTool(testutil::ShellQuote(source) + " " + testutil::ShellQuote(dir.File("ws.png")), &out), 0);
  EXPECT_EQ(out, dir.File("ws.png") + "\n");

  const std::pair<std::string, int> failures[] = {
      {testutil::ShellQuote(dir.File("missing.png")), 1},
      {testutil::ShellQuote(source) + " " + testutil::ShellQuote(dir.File("no/folder/x.png")), 1},
      {"--set NoSuchKey=1 " + testutil::ShellQuote(source), 2},
      {"--set ImageFormat " + testutil::ShellQuote(source), 2},
      {"--workspace 0x10 " + testutil::ShellQuote(source), 2},
      {"--bogus " + testutil::ShellQuote(source), 2},
      {"", 2},
  };
  for (const auto& [args, status] : failures) {
    EXPECT_EQ(RunTool(args, &out), status) << args;
    EXPECT_EQ(out, "") << args;
  }
}

}  // namespace
