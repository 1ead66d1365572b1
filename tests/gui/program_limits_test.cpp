// The real program with sizes from a hand-edited settings file: a size over
// the limits, or one that cannot be read, composes at 240 x 240 at the
// start (when there is no size to keep), a message says so, and the file
// written (instant saving on) is named by the size made and holds it. A
// source wider than the drawing library takes in one piece composes its
// picture, and so does one opened that is longer than any 16-bit side; one
// that no memory holds is refused as too large, with its size, and a file
// over 1 GiB given on the command line as too large a file, at once.
#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "image/c32bppDIB.h"
#include "platform/base/fileio.h"
#include "support/declared_pictures.h"
#include "support/picture_fixtures.h"
#include "support/program_fixture.h"

namespace {

using testutil::Xdo;

class ProgramLimits : public testutil::ProgramWindowFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(ProgramLimits, AFirstSizeThatCannotBeMadeComposesTheFallbackNamedByItsSize) {
  const std::string value = GetParam();
  ASSERT_TRUE(testutil::WriteSettings(settings, {{"Version", "26000"},
                                                 {"OutputFolder", dir.path()},
                                                 {"ImageSize", value},
                                                 {"ImageFormat", "png"},
                                                 {"DeverovuSaveNow", "是"}}));
  const std::string picture = Plain("red.png", "#ff0000");
  // The message about the refused size is this test's to answer.
  testutil::ExpectDialog sizeMessage("^Deverovu$");
  testutil::ProgramRun run(dir.File("config"), dir.File("lock"), dir.File("data"), {picture});

  // The first composition tells of the refused size: the setting, the value
  // and the size made instead.
  const std::string message = testutil::WaitWindow("^Deverovu$", 20);
  ASSERT_FALSE(message.empty()) << "no message about the refused size";
  EXPECT_TRUE(run.WaitLines("message ", 1, 10)) << "the message is not in the trace";
  std::string text;
  for (const std::string& line : run.Trace())
    if (line.rfind("message ", 0) == 0) text = line;
  EXPECT_NE(text.find("“图片尺寸”的值 " + value + " "), std::string::npos) << text;
  EXPECT_NE(text.find("240x240"), std::string::npos) << text;
  Xdo("windowactivate --sync " + message);
  Xdo("key Return");
  ASSERT_TRUE(testutil::WaitWindowGone("^Deverovu$", 10));

  window = testutil::WaitWindow("^Deverovu 2.6$", 15);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(run.WaitCompositions(1, 10));
  // The picture shows at the fallback size: 240 pixels, less its outline.
  ASSERT_TRUE(testutil::WaitUntil(
      [&] {
        const int width = Picture(255, 0, 0).width();
        return width >= 225 && width <= 240;
      },
      10))
      << Picture(255, 0, 0).width();

  // The file is named by the size it holds.
  const std::string made = dir.File("red_240x240_dv.png");
  ASSERT_TRUE(testutil::WaitUntil([&] { return testutil::Identify(made).format == "PNG"; }, 10)) << made;
  const testutil::FileFacts facts = testutil::Identify(made);
  EXPECT_EQ(facts.width, 240);
  EXPECT_EQ(facts.height, 240);
  EXPECT_TRUE(testutil::Identify(dir.File("red_" + value + "_dv.png")).format.empty());

  // No second message follows while the value stays, once the program has
  // settled.
  EXPECT_TRUE(Settled(run));
  EXPECT_TRUE(testutil::WaitWindow("^Deverovu$", 0).empty()) << "the same message came again";
  EXPECT_EQ(run.Lines("message "), 1);
  Close(run);
}

// Over the limits (268 megapixels), and no size at all.
INSTANTIATE_TEST_SUITE_P(Values, ProgramLimits, ::testing::Values("16384x16384", "abc"));

class ProgramBigSource : public testutil::ProgramWindowFixture {
 protected:
  // Settings that make the output the stretched source itself: 330 x 80
  // PNG, no frame, corners or outline, saved at once.
  bool StretchedWithoutFrame() {
    return testutil::WriteSettings(settings, {{"Version", "26000"},
                                              {"OutputFolder", dir.path()},
                                              {"ImageSize", "330x80"},
                                              {"ImageCut", "拉伸"},
                                              {"ImageFrameWidth", "0"},
                                              {"ImageRadiusSize", "0"},
                                              {"ImageBackShapeFrameWidth", "无"},
                                              {"ImageFormat", "png"},
                                              {"DeverovuSaveNow", "是"}});
  }
  // The file written from strip.png holds its red and blue halves (read by
  // ImageMagick), and the workspace shows them either side of its middle.
  void ExpectHalvesComposed() {
    const std::string made = dir.File("strip_330x80_dv.png");
    ASSERT_TRUE(testutil::WaitUntil([&] { return testutil::Identify(made).format == "PNG"; }, 10)) << made;
    const std::string facts = testutil::PictureFacts(made, {{40, 10}, {150, 70}, {180, 10}, {290, 70}});
    EXPECT_EQ(facts, "330 80 255,0,0,255 255,0,0,255 0,0,255,255 0,0,255,255");
    ASSERT_TRUE(testutil::WaitUntil(
        [&] {
          testutil::Shot shot;
          int x = 0, y = 0, left[3], right[3];
          if (!testutil::TakeShot(window, shot)) return false;
          testutil::WorkspacePoint(shot.picture.width, shot.picture.height, x, y);
          return shot.At(x - 80, y, left) && shot.At(x + 80, y, right) && testutil::Near(left, 255, 0, 0) &&
                 testutil::Near(right, 0, 0, 255);
        },
        10));
  }
};

// A source 33000 pixels wide (more than the drawing library takes in one
// piece), red on its left half and blue on its right, given on the command
// line with instant saving and stretched to 330 x 80 without frame or
// corners: the file written holds the two halves (read by ImageMagick), the
// workspace shows them, and nothing is said.
TEST_F(ProgramBigSource, AStripWiderThanTheDrawingLibraryTakesComposesItsPicture) {
  ASSERT_TRUE(StretchedWithoutFrame());
  const std::string strip = dir.File("strip.png");
  {
    // ImageMagick's own limits refuse a picture this wide: it is made here.
    c32bppDIB s;
    ASSERT_TRUE(imgtest::RedBlueHalves(s, 33000, 8));
    ASSERT_TRUE(s.SaveToFile_PNG(strip, false).ok());
  }
  testutil::ProgramRun run(dir.File("config"), dir.File("lock"), dir.File("data"), {strip});
  window = testutil::WaitWindow("^Deverovu 2.6$", testutil::kStartSeconds);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(run.WaitCompositions(1, 10));

  ExpectHalvesComposed();
  EXPECT_EQ(run.Lines("message "), 0);
  Close(run);
}

// A PNG of w x h written here with zlib alone: 8-bit RGB, red on its left
// half and blue on its right.
std::vector<uint8_t> HalvesPng(uint32_t w, uint32_t h) {
  std::vector<uint8_t> png = testutil::kPngSignature, header;
  testutil::PutBe32(header, w);
  testutil::PutBe32(header, h);
  header.insert(header.end(), {8, 2, 0, 0, 0});
  testutil::PutPngChunk(png, "IHDR", header);
  std::vector<uint8_t> rows;
  for (uint32_t y = 0; y < h; ++y) {
    rows.push_back(0);  // no filter
    for (uint32_t x = 0; x < w; ++x) {
      const bool red = x < w / 2;
      rows.insert(rows.end(), {red ? uint8_t{255} : uint8_t{0}, 0, red ? uint8_t{0} : uint8_t{255}});
    }
  }
  std::vector<uint8_t> z(compressBound(static_cast<uLong>(rows.size())));
  uLongf zSize = z.size();
  if (compress(z.data(), &zSize, rows.data(), static_cast<uLong>(rows.size())) != Z_OK) return {};
  z.resize(zSize);
  testutil::PutPngChunk(png, "IDAT", z);
  testutil::PutPngChunk(png, "IEND", {});
  return png;
}

// A PNG of 65537 x 2 (longer than any 16-bit side; 0.5 MB of pixels), red
// on its left half and blue on its right, opened through the open dialog
// with instant saving and stretched to 330 x 80 without frame or corners:
// the file written holds the two halves (read by ImageMagick), the
// workspace shows them, and nothing is said. A PNG declaring 65537 x 65537
// opened next is refused with a message that names it too large with that
// size and the file; the source stays, nothing is composed or written.
TEST_F(ProgramBigSource, AStripLongerThanSixteenBitsOpensAndComposesAndOneNoMemoryHoldsIsToldTooLarge) {
  ASSERT_TRUE(StretchedWithoutFrame());
  const std::string strip = dir.File("strip.png"), huge = dir.File("huge.png");
  ASSERT_TRUE(testutil::WriteFile(strip, HalvesPng(65537, 2)));
  ASSERT_TRUE(testutil::WriteFile(huge, testutil::PngDeclaring(65537, 65537)));
  const std::string green = Plain("green.png", "#00ff00");
  auto run = Start(green, 0, 255, 0);
  ASSERT_FALSE(window.empty());
  int composed = run->Compositions();

  testutil::ExpectDialog openDialog(testutil::kFileChooser);
  Xdo("windowactivate --sync " + window);
  Xdo("key ctrl+o");
  ASSERT_TRUE(testutil::AnswerFileDialog(window, strip, true));
  ASSERT_TRUE(run->WaitCompositions(composed + 1, 10));
  ExpectHalvesComposed();
  EXPECT_EQ(run->Lines("message "), 0);
  composed = run->Compositions();

  testutil::ExpectDialog refusal("^Deverovu$");
  Xdo("windowactivate --sync " + window);
  Xdo("key ctrl+o");
  ASSERT_TRUE(testutil::AnswerFileDialog(window, huge, true));
  const std::string message = testutil::WaitWindow("^Deverovu$", 20);
  ASSERT_FALSE(message.empty()) << "no message about the picture too large";
  ASSERT_TRUE(run->WaitLines("message ", 1, 10)) << "the message is not in the trace";
  std::string text;
  for (const std::string& line : run->Trace())
    if (line.rfind("message ", 0) == 0) text = line;
  EXPECT_NE(text.find("图片（65537x65537）太大"), std::string::npos) << text;
  EXPECT_NE(text.find(huge), std::string::npos) << text;
  Xdo("windowactivate --sync " + message);
  Xdo("key Return");
  ASSERT_TRUE(testutil::WaitWindowGone("^Deverovu$", 10));
  ASSERT_TRUE(testutil::WaitActive(window, 5));
  EXPECT_TRUE(Settled(*run));
  EXPECT_EQ(run->Compositions(), composed);
  EXPECT_TRUE(testutil::Identify(dir.File("huge_330x80_dv.png")).format.empty());
  Close(*run);
}

// A file one byte over 1 GiB that starts as a JPEG does (its first three
// bytes, then a hole: no frame header anywhere) given on the command line
// is refused at once as too large a file: the message names the file and
// "文件过大" before the window shows; then the window shows, and nothing
// is made of that file.
TEST_F(ProgramBigSource, AFileOverOneGibOnTheCommandLineIsRefusedAtOnce) {
  ASSERT_TRUE(StretchedWithoutFrame());
  const std::string start = dir.File("start.jpg");
  ASSERT_TRUE(testutil::WriteWithHole(start, {0xFF, 0xD8, 0xFF}, fileio::kMaxReadBytes + 1));
  testutil::ExpectDialog refusal("^Deverovu$");
  testutil::ProgramRun run(dir.File("config"), dir.File("lock"), dir.File("data"), {start});
  const std::string message = testutil::WaitWindow("^Deverovu$", 20);
  ASSERT_FALSE(message.empty()) << "no message about the file too large";
  ASSERT_TRUE(run.WaitLines("message ", 1, 10)) << "the message is not in the trace";
  std::string text;
  for (const std::string& line : run.Trace())
    if (line.rfind("message ", 0) == 0) text = line;
  EXPECT_NE(text.find("文件过大"), std::string::npos) << text;
  EXPECT_NE(text.find(start), std::string::npos) << text;
  Xdo("windowactivate --sync " + message);
  Xdo("key Return");
  ASSERT_TRUE(testutil::WaitWindowGone("^Deverovu$", 10));
  window = testutil::WaitWindow("^Deverovu 2.6$", testutil::kStartSeconds);
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(run.Lines("message "), 1);
  EXPECT_TRUE(testutil::Identify(dir.File("start_330x80_dv.png")).format.empty());
  Close(run);
}

}  // namespace
