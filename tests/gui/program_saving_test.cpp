// What the real program writes, and when, as a person meets it: a start
// with saving on composes and writes its picture once and asks nothing,
// however often its window changes size; a picture opened while instant
// processing is off is never written under its own name with the previous
// picture's content when the window is resized. The composition trace
// (DEVEROVU_TRACE) counts the compositions and their saves; the written
// files and screenshots show their results. Screenshots of the end states
// go to the build tree's folder "artefacts".
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/pictureio/imageio.h"
#include "support/program_fixture.h"
#include "support/program_run.h"
#include "support/testutil.h"

namespace {

using testutil::Xdo;

// A file's change time in nanoseconds (-1 when it is missing).
int64_t ChangeTime(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  return int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
}

// The colour in the middle of a picture file, as ImageMagick reads it.
bool MiddleOf(const std::string& path, int rgb[3]) {
  const testutil::FileFacts f = testutil::Identify(path);
  return f.width > 0 && testutil::FilePixel(path, f.width / 2, f.height / 2, rgb);
}

class ProgramSavingTest : public testutil::ProgramWindowFixture {
 protected:
  // The trace lines so far that begin with `prefix`.
  int Count(testutil::ProgramRun& run, const std::string& prefix) { return run.Lines(prefix); }

  // Resizes the main window and waits until it has the size.
  void ResizeTo(int w, int h) {
    Xdo("windowsize " + window + " " + std::to_string(w) + " " + std::to_string(h));
    ASSERT_TRUE(testutil::WaitUntil(
        [&] {
          int cw = 0, ch = 0;
          return testutil::WindowSize(window, cw, ch) && cw == w && ch == h;
        },
        5));
  }

  // True when a window titled only "Deverovu" (a question or a message)
  // is open.
  static bool QuestionOpen() { return !testutil::WaitWindow("^Deverovu$", 0).empty(); }

  void Keep(const std::string& name) {
    const std::string artefacts = testutil::BinaryDir() + "/artefacts";
    std::filesystem::create_directories(artefacts);
    testutil::Shot shot;
    testutil::TakeShot(window, shot, artefacts + "/" + name);
  }
};

// Saving on, overwriting off, a stored window size other than the
// design's: the start writes photo_240x240_dv.png once, asks no question,
// and later resizes only show the picture again.
TEST_F(ProgramSavingTest, StartComposesAndWritesOnceAndAsksNothing) {
  ASSERT_TRUE(testutil::WriteSettings(settings, {{"DeverovuSaveNow", "是"},
                                                 {"ImageOverwrite", "否"},
                                                 {"WindowWidth", "13500"},
                                                 {"WindowHeight", "10500"}}));
  const std::string photo = Plain("photo.jpg", "#FF0000");
  const std::string out = dir.File("photo_240x240_dv.png");
  auto run = Start(photo, 255, 0, 0);
  ASSERT_FALSE(window.empty());
  // Judged once the window has its stored size and the program has settled
  // (the redraw after it took that size done).
  ASSERT_TRUE(testutil::WaitUntil(
      [&] {
        int w = 0, h = 0;
        return testutil::WindowSize(window, w, h) && w == 900 && h == 700;
      },
      10));
  ASSERT_TRUE(Settled(*run));
  EXPECT_FALSE(QuestionOpen()) << "the start asked to overwrite the file it had just written";
  EXPECT_EQ(Count(*run, "compose save=1"), 1);
  EXPECT_EQ(Count(*run, "compose save=1 refresh=1"), 1);
  EXPECT_EQ(Count(*run, "compose save=0 refresh=1"), 0);
  int rgb[3];
  ASSERT_TRUE(MiddleOf(out, rgb));
  EXPECT_TRUE(testutil::Near(rgb, 255, 0, 0, 8)) << rgb[0] << "," << rgb[1] << "," << rgb[2];
  const int64_t written = ChangeTime(out);

  // The user resizes the window: the picture is shown again, nothing is
  // written and nothing asked.
  const int before = run->Compositions(), finished = run->Finished();
  ResizeTo(760, 580);
  ASSERT_TRUE(run->WaitCompositions(before + 1, 5));
  ASSERT_TRUE(testutil::WaitUntil([&] { return run->Finished() > finished; }, 10));
  ASSERT_TRUE(Settled(*run));
  EXPECT_EQ(run->Compositions(), before + 1);
  EXPECT_EQ(run->LastLine("compose"), "compose save=0 refresh=0");
  EXPECT_FALSE(QuestionOpen());
  EXPECT_EQ(ChangeTime(out), written);
  EXPECT_TRUE(testutil::WaitWorkspaceColour(window, 255, 0, 0, 5));
  Keep("start-writes-once.png");
  Close(*run);
}

// Instant processing off, saving on: the start composes and writes A; B
// opened through the Open dialog is only shown; a resize then composes B
// and writes it as b_240x240_dv.png, never A's picture under B's name.
TEST_F(ProgramSavingTest, ResizeAfterOpeningWritesTheOpenedPictureNotThePrevious) {
  ASSERT_TRUE(testutil::WriteSettings(settings, {{"DeverovuNow", "否"}, {"DeverovuSaveNow", "是"}}));
  const std::string a = Plain("a.png", "#FF0000");
  const std::string b = Plain("b.png", "#0000FF");
  auto run = Start(a, 255, 0, 0);
  ASSERT_FALSE(window.empty());
  int rgb[3];
  ASSERT_TRUE(testutil::WaitUntil([&] { return MiddleOf(dir.File("a_240x240_dv.png"), rgb); }, 5));
  EXPECT_TRUE(testutil::Near(rgb, 255, 0, 0, 8));

  const int composed = run->Compositions();
  Xdo("windowactivate --sync " + window);
  testutil::ExpectDialog openDialog(testutil::kFileChooser);
  Xdo("key ctrl+o");
  ASSERT_TRUE(testutil::AnswerFileDialog(window, b, true));
  // B shows: a composition that showed it would have been asked for first.
  ASSERT_TRUE(testutil::WaitWorkspaceColour(window, 0, 0, 255, 10)) << "B is shown";
  EXPECT_EQ(run->Compositions(), composed) << "shown, not composed";
  EXPECT_FALSE(std::filesystem::exists(dir.File("b_240x240_dv.png")));

  ResizeTo(720, 560);
  ASSERT_TRUE(run->WaitCompositions(composed + 1, 5));
  const std::string out = dir.File("b_240x240_dv.png");
  ASSERT_TRUE(testutil::WaitUntil([&] { return MiddleOf(out, rgb); }, 5));
  EXPECT_TRUE(testutil::Near(rgb, 0, 0, 255, 8))
      << "b_240x240_dv.png holds " << rgb[0] << "," << rgb[1] << "," << rgb[2];
  EXPECT_TRUE(testutil::WaitWorkspaceColour(window, 0, 0, 255, 5)) << "the workspace shows B's composition";
  // The composed picture is 240 pixels wide (less its outline), not the
  // source fitted to the workspace.
  EXPECT_TRUE(testutil::WaitUntil(
      [&] {
        const int width = Picture(0, 0, 255).width();
        return width >= 225 && width <= 240;
      },
      5))
      << Picture(0, 0, 255).width();
  Keep("resize-after-open.png");
  Close(*run);
}

// At the picture's own size, without frame, corners or outline, the file
// written and the picture shown are the source itself, their outermost
// pixels included: nothing is blurred, shifted or mixed with what lies
// under the picture. The source is random noise written by ImageMagick, odd
// in both sizes.
TEST_F(ProgramSavingTest, AtItsOwnSizeTheWrittenAndShownPictureIsTheSource) {
  ASSERT_TRUE(testutil::WriteSettings(settings, {{"DeverovuSaveNow", "是"},
                                                 {"ImageSize", "原始尺寸"},
                                                 {"ImageFrameWidth", "0"},
                                                 {"ImageRadiusSize", "0"},
                                                 {"ImageBackShapeFrameWidth", "无"},
                                                 {"ImageFormat", "png"}}));
  const int W = 301, H = 201;
  const std::string noise = dir.File("noise.png");
  ASSERT_EQ(testutil::Run("convert -size " + std::to_string(W) + "x" + std::to_string(H) +
                          " xc:gray +noise Random -alpha off " + testutil::ShellQuote(noise)),
            0);
  imageio::Picture source, written;
  ASSERT_TRUE(imageio::DecodeFile(noise, source));
  ASSERT_EQ(source.width, W);
  auto run = Start(noise, -1, -1, -1);
  ASSERT_FALSE(window.empty());
  const std::string out = dir.File("noise_原始尺寸_dv.png");
  ASSERT_TRUE(testutil::WaitUntil([&] { return imageio::DecodeFile(out, written) && written.width == W; }, 10));
  ASSERT_EQ(written.height, H);
  const auto px = [](const imageio::Picture& p, int x, int y) {
    return p.bgra.data() + (static_cast<size_t>(y) * p.width + x) * 4;
  };
  int differ = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) differ += std::memcmp(px(written, x, y), px(source, x, y), 4) != 0;
  EXPECT_EQ(differ, 0) << "pixels of the written file that are not the source's";

  // The workspace shows the same pixels: find the picture's second row in
  // the screenshot (noise matches nowhere else) and compare them all.
  testutil::Shot shot;
  ASSERT_TRUE(testutil::TakeShot(window, shot));
  const auto same = [&](int sx, int sy, int x, int y) {
    int rgb[3];
    const uint8_t* p = px(source, x, y);
    return shot.At(sx, sy, rgb) && rgb[0] == p[2] && rgb[1] == p[1] && rgb[2] == p[0];
  };
  int left = -1, top = -1;
  for (int sy = 0; sy < shot.picture.height && left < 0; ++sy) {
    for (int sx = 0; sx < shot.picture.width; ++sx) {
      int run1 = 0;
      while (run1 < 24 && same(sx + run1, sy, 1 + run1, 1)) ++run1;
      if (run1 == 24) {
        left = sx - 1;
        top = sy - 1;
        break;
      }
    }
  }
  ASSERT_GE(left, 0) << "the picture's pixels are nowhere on the workspace";
  int shownDiffer = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) shownDiffer += !same(left + x, top + y, x, y);
  EXPECT_EQ(shownDiffer, 0) << "pixels shown that are not the source's";
  Keep("own-size-is-the-source.png");
  Close(*run);
}

}  // namespace
