// The command-line composition tool: what it writes and how it answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/engine_fixture.h"
#include "platform/pictureio/imageio.h"
#include "support/testutil.h"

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

// The tool saves as the program does: never over its source. An output
// name that is a link to the source, or the source itself, is refused
// (status 1, the reason on standard error); so is a workspace preview
// written over the source. The source and the link stay as they were, and
// nothing is left beside them.
TEST(ComposeDump, NeverWritesOverItsSource) {
  testutil::TempDir dir;
  const std::string source = dir.File("photo.jpg");
  ASSERT_TRUE(enginetest::WritePicture(source, 120, 90, false));
  ASSERT_EQ(::symlink("photo.jpg", dir.File("out.png").c_str()), 0);
  std::vector<uint8_t> before;
  ASSERT_TRUE(testutil::ReadFile(source, before));
  const std::string q = testutil::ShellQuote(source);
  struct Case {
    const char* what;
    std::string args;
    const char* told;
  } const cases[] = {
      {"an output that is a link to the source", q + " " + testutil::ShellQuote(dir.File("out.png")),
       "不能覆盖来源图片。"},
      {"the source as the output", q + " " + q, "不能覆盖来源图片。"},
      {"the source as the preview", "--preview " + q + " " + q + " " + testutil::ShellQuote(dir.File("made.png")),
       "could not write the preview"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string printed;
    EXPECT_EQ(testutil::Run(testutil::ShellQuote(Tool()) + " " + c.args + " 2>&1", &printed), 1);
    EXPECT_NE(printed.find(c.told), std::string::npos) << printed;
    std::vector<uint8_t> now;
    ASSERT_TRUE(testutil::ReadFile(source, now));
    EXPECT_TRUE(now == before) << "the source was replaced";
  }
  std::error_code ec;
  EXPECT_EQ(std::filesystem::read_symlink(dir.File("out.png"), ec).string(), "photo.jpg");
  std::vector<std::string> names = testutil::FilesIn(dir.path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"made.png", "out.png", "photo.jpg"}));
}

// A mask of 120 x 100 pixels in the user's data folder, as a user puts it
// there: opaque blue with a see-through disc in the middle. The tool offers
// it as the program does and composes with it: the output takes the mask's
// size and name tag, the source shows through the disc and the mask's blue
// covers the rest.
TEST(ComposeDump, ComposesWithAMaskFromTheUsersDataFolder) {
  testutil::TempDir dir;
  const std::string masks = dir.File("data/deverovu/Mask");
  ASSERT_EQ(testutil::Run("mkdir -p " + testutil::ShellQuote(masks)), 0);
  ASSERT_TRUE(testutil::WriteDiscMask(masks + "/circle.png"));
  const std::string source = dir.File("photo.png");
  ASSERT_EQ(testutil::Run("convert -size 200x150 xc:red " + testutil::ShellQuote(source)), 0);
  std::string out;
  ASSERT_EQ(testutil::Run("XDG_DATA_HOME=" + testutil::ShellQuote(dir.File("data")) + " " +
                              testutil::ShellQuote(Tool()) + " --set ImageMask=circle.png " +
                              testutil::ShellQuote(source) + " 2>/dev/null",
                          &out),
            0);
  const std::string output = dir.File("photo_大头帖效果_dv.png");
  EXPECT_EQ(out, output + "\n");
  // The size, the source through the disc, the mask's blue at two points.
  EXPECT_EQ(testutil::PictureFacts(output, {{60, 50}, {16, 50}, {104, 20}}), "120 100 255,0,0,255 0,0,255,255 0,0,255,255");
}

// A composition makes no file but its output: where the temporary folder
// ($TMPDIR) takes no files, every format composes and writes the same file,
// byte for byte, as where it does (a workspace preview included, with its
// reflection and the size of the file written).
TEST(ComposeDump, NeedsNoTemporaryFolder) {
  testutil::TempDir dir;
  const std::string source = dir.File("photo.png");
  ASSERT_TRUE(enginetest::WritePicture(source, 120, 90, false));
  for (const char* format : {"jpg", "png", "bmp", "tga", "gif", "tif"}) {
    SCOPED_TRACE(format);
    std::vector<uint8_t> files[2], previews[2];
    for (const int nowhere : {0, 1}) {
      const std::string tmp = nowhere != 0 ? std::string("/proc") : dir.path();
      // The same names both times: the workspace shows the output's path.
      const std::string out = dir.File(std::string("out.") + format);
      const std::string preview = dir.File("ws.png");
      std::string printed;
      ASSERT_EQ(testutil::Run("TMPDIR=" + testutil::ShellQuote(tmp) + " " + testutil::ShellQuote(Tool()) +
                                  " --set ImageFormat=" + format + " --set ImageSize=64x48 --preview " +
                                  testutil::ShellQuote(preview) + " " + testutil::ShellQuote(source) + " " +
                                  testutil::ShellQuote(out) + " 2>&1",
                              &printed),
                0)
          << printed;
      ASSERT_TRUE(testutil::ReadFile(out, files[nowhere]));
      ASSERT_TRUE(testutil::ReadFile(preview, previews[nowhere]));
      if (std::string(format) == "tga") {
        ASSERT_EQ(std::rename(out.c_str(), dir.File("out" + std::to_string(nowhere) + ".tga").c_str()), 0);
      }
    }
    EXPECT_FALSE(files[0].empty());
    // A TGA carries the time it was written: its pixels must be the same.
    if (std::string(format) == "tga") {
      c32bppDIB a, b;
      ASSERT_TRUE(a.LoadPicture_File(dir.File("out0.tga"), 0, 0, false, 32));
      ASSERT_TRUE(b.LoadPicture_File(dir.File("out1.tga"), 0, 0, false, 32));
      ASSERT_EQ(a.Width(), 64);
      ASSERT_EQ(b.Width(), 64);
      EXPECT_EQ(std::memcmp(a.BitsPointer(), b.BitsPointer(), size_t{64} * 48 * 4), 0) << "the output differs";
    } else {
      EXPECT_TRUE(files[0] == files[1]) << "the output differs";
    }
    EXPECT_TRUE(previews[0] == previews[1]) << "the workspace differs";
  }
}

}  // namespace
