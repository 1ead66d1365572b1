#include "effects/modGDIPlusResize.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/fileio.h"
#include "platform/base/picture_admission.h"
#include "platform/draw/gdiplus_session.h"
#include "platform/pictureio/imageio.h"
#include "support/testutil.h"
#include "support/watchdog.h"

namespace {

using modGDIPlusResize::LoadResizedPicture;
using testutil::TempDir;

// Makes a picture file with ImageMagick.
std::string Make(const TempDir& dir, const std::string& name, const std::string& args) {
  const std::string path = dir.File(name);
  // A format prefix ("PNG32:") goes right before the file name.
  const std::string sep = !args.empty() && args.back() == ':' ? "" : " ";
  EXPECT_EQ(testutil::Run("convert " + args + sep + testutil::ShellQuote(path) + " 2>&1"), 0) << args;
  return path;
}

uint32_t Px(const toolkit::StdPicture& p, int x, int y) {
  const uint8_t* q = p->RowTop(y) + x * 4;
  return uint32_t{q[0]} | (uint32_t{q[1]} << 8) | (uint32_t{q[2]} << 16) | (uint32_t{q[3]} << 24);
}

constexpr uint32_t kWhite = 0xFFFFFFFFu, kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u;

class FittedLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testutil::HaveTool("convert")) GTEST_SKIP() << "convert missing";
  }
  TempDir dir;
};

TEST_F(FittedLoad, OwnSizeAndPercent) {
  const std::string file = Make(dir, "a.png", "-size 400x300 xc:red");
  struct Case {
    int32_t w, h;
    int16_t percent;
    int32_t wantW, wantH;
  };
  // Either size -1 replaces both (the 80 is lost).
  for (Case c : {Case{-1, -1, 100, 400, 300}, Case{-1, -1, 50, 200, 150}, Case{-1, 80, 100, 400, 300},
                 Case{90, -1, 25, 100, 75}, Case{-1, -1, 1, 4, 3}}) {
    int32_t w = c.w, h = c.h;
    modGDIPlusResize::LoadedImageWidth = modGDIPlusResize::LoadedImageHeight = 0;
    const toolkit::StdPicture p = LoadResizedPicture(file, w, h, 0xFFFFFF, 0, -1, c.percent);
    ASSERT_TRUE(p) << c.percent;
    EXPECT_EQ(w, c.wantW);
    EXPECT_EQ(h, c.wantH);
    EXPECT_EQ(p->width, c.wantW);
    EXPECT_EQ(p->height, c.wantH);
    EXPECT_EQ(modGDIPlusResize::LoadedImageWidth, 400);
    EXPECT_EQ(modGDIPlusResize::LoadedImageHeight, 300);
    EXPECT_EQ(Px(p, c.wantW / 2, c.wantH / 2), kRed);
  }
  // Percent ties round half to even: 5 x 50 % = 2.5 gives 2.
  const std::string odd = Make(dir, "odd.png", "-size 5x7 xc:red");
  int32_t w = -1, h = -1;
  ASSERT_TRUE(LoadResizedPicture(odd, w, h, 0, 0, 0, 50));
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 4);  // 3.5 gives 4
}

// The rows (or columns) a fitted picture covers, by its colour.
struct Span {
  int first = -1, last = -1;
};
Span RowsOf(const toolkit::StdPicture& p, int x, uint32_t colour) {
  Span s;
  for (int y = 0; y < p->height; ++y) {
    if (Px(p, x, y) == colour) {
      if (s.first < 0) s.first = y;
      s.last = y;
    }
  }
  return s;
}
Span ColumnsOf(const toolkit::StdPicture& p, int y, uint32_t colour) {
  Span s;
  for (int x = 0; x < p->width; ++x) {
    if (Px(p, x, y) == colour) {
      if (s.first < 0) s.first = x;
      s.last = x;
    }
  }
  return s;
}

TEST_F(FittedLoad, KeepAspectAndShrinkOnly) {
  const std::string wide = Make(dir, "wide.png", "-size 400x200 xc:red");
  const std::string small = Make(dir, "small.png", "-size 40x30 xc:red");
  struct Case {
    const std::string* file;
    int16_t keep, shrink;
    int x0, x1, y0, y1;  // the picture's rectangle, inclusive
  };
  const Case cases[] = {
      {&wide, -1, -1, 0, 99, 25, 74},   // 100 x 50 at (0, 25)
      {&wide, 7, 0, 0, 99, 25, 74},     // any non-zero value keeps the aspect
      {&small, -1, -1, 30, 69, 35, 64}, // smaller both ways: its own 40 x 30 at (30, 35)
      {&small, -1, 0, 0, 99, 12, 86},   // enlarged to 100 x 75 at (0, 12): 12.5 gives 12
      {&small, -1, 1, 0, 99, 12, 86},   // only -1 means shrink only
      {&small, 0, -1, 0, 99, 0, 99},    // without keep-aspect: stretched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.keep) + "/" + std::to_string(c.shrink));
    int32_t w = 100, h = 100;
    const toolkit::StdPicture p = LoadResizedPicture(*c.file, w, h, 0x00FF00, c.keep, c.shrink, 100);
    ASSERT_TRUE(p);
    const Span rows = RowsOf(p, 50, kRed), cols = ColumnsOf(p, 50, kRed);
    EXPECT_EQ(rows.first, c.y0);
    EXPECT_EQ(rows.last, c.y1);
    EXPECT_EQ(cols.first, c.x0);
    EXPECT_EQ(cols.last, c.x1);
    // The rest shows the back colour.
    if (c.y0 > 0) {
      EXPECT_EQ(Px(p, 50, c.y0 - 1), kGreen);
    }
    if (c.x0 > 0) {
      EXPECT_EQ(Px(p, c.x0 - 1, 50), kGreen);
    }
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 100);
  }
  // A tall picture in a wide target: fitted by height.
  const std::string tall = Make(dir, "tall.png", "-size 100x400 xc:red");
  int32_t w = 200, h = 100;
  const toolkit::StdPicture p = LoadResizedPicture(tall, w, h, 0x00FF00, -1, -1, 100);
  ASSERT_TRUE(p);
  const Span cols = ColumnsOf(p, 50, kRed);
  EXPECT_EQ(cols.first, 88);  // 25 wide at (200 - 25) / 2 = 87.5 -> 88
  EXPECT_EQ(cols.last, 112);
}

TEST_F(FittedLoad, TransparencyBecomesTheBackColourAndStretchIsSmooth) {
  const std::string clear = Make(dir, "clear.png", "-size 10x10 xc:none -fill red -draw 'rectangle 0,0 4,9' PNG32:");
  int32_t w = -1, h = -1;
  toolkit::StdPicture p = LoadResizedPicture(clear, w, h, 0xFFFFFF, 0, -1, 100);
  ASSERT_TRUE(p);
  EXPECT_EQ(Px(p, 2, 5), kRed);
  EXPECT_EQ(Px(p, 7, 5), kWhite);  // opaque white, no alpha left
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) ASSERT_EQ(Px(p, x, y) >> 24, 255u);
  }
  // A black and a white pixel stretched to 16 x 1: a smooth ramp between them.
  const std::string pair = Make(dir, "pair.png", "-size 1x1 xc:black -size 1x1 xc:white +append");
  w = 16, h = 1;
  p = LoadResizedPicture(pair, w, h, 0xFFFFFF, 0, 0, 100);
  ASSERT_TRUE(p);
  EXPECT_LT(Px(p, 0, 0) & 0xFF, 40u);
  EXPECT_GT(Px(p, 15, 0) & 0xFF, 215u);
  int between = 0;
  for (int x = 1; x < 16; ++x) {
    EXPECT_GE((Px(p, x, 0) & 0xFF) + 2, Px(p, x - 1, 0) & 0xFF);
    const uint32_t v = Px(p, x, 0) & 0xFF;
    between += v > 40 && v < 215;
  }
  EXPECT_GE(between, 2);
}

TEST_F(FittedLoad, FailuresLeaveEverythingAsItWas) {
  const std::string good = Make(dir, "good.png", "-size 12x34 xc:red");
  int32_t w = -1, h = -1;
  ASSERT_TRUE(LoadResizedPicture(good, w, h, 0, 0, 0, 100));
  ASSERT_TRUE(testutil::WriteFile(dir.File("junk.png"), std::vector<uint8_t>(64, 0x11)));
  for (const std::string& bad : {dir.File("missing.png"), dir.File("junk.png"), dir.path(), std::string()}) {
    int32_t bw = -1, bh = -1;
    EXPECT_FALSE(LoadResizedPicture(bad, bw, bh, 0, 0, 0, 100)) << bad;
    EXPECT_EQ(bw, -1);
    EXPECT_EQ(bh, -1);
    EXPECT_EQ(modGDIPlusResize::LoadedImageWidth, 12);
    EXPECT_EQ(modGDIPlusResize::LoadedImageHeight, 34);
  }
  // No imaging service: no picture, and the start-ups stay paired.
  const int sessions = gdiplus::ActiveSessions();
  gdiplus::SetAvailable(false);
  w = h = -1;
  EXPECT_FALSE(LoadResizedPicture(good, w, h, 0, 0, 0, 100));
  gdiplus::SetAvailable(true);
  EXPECT_EQ(gdiplus::ActiveSessions(), sessions);
}

TEST_F(FittedLoad, PixelCapAndImpossibleSizes) {
  const std::string file = Make(dir, "f.png", "-size 30x20 xc:red");
  const uint64_t cap = modGDIPlusResize::MaxDecodePixels();
  modGDIPlusResize::LoadedImageWidth = 0;
  modGDIPlusResize::SetMaxDecodePixels(599);
  int32_t w = -1, h = -1;
  EXPECT_FALSE(LoadResizedPicture(file, w, h, 0, 0, 0, 100));
  EXPECT_EQ(modGDIPlusResize::LoadedImageWidth, 0);  // not decoded at all
  modGDIPlusResize::SetMaxDecodePixels(600);
  EXPECT_TRUE(LoadResizedPicture(file, w, h, 0, 0, 0, 100));
  modGDIPlusResize::SetMaxDecodePixels(cap);

  // The file decodes, but no bitmap of the asked size can be made (70000 x
  // 4000 needs more than a bitmap's 1 GiB).
  struct Case {
    int32_t w, h;
    int16_t percent;
  };
  for (Case c : {Case{0, 10, 100}, Case{10, -5, 100}, Case{70000, 4000, 100}, Case{-1, -1, 0}, Case{-1, -1, -50}}) {
    int32_t cw = c.w, ch = c.h;
    modGDIPlusResize::LoadedImageWidth = 0;
    EXPECT_FALSE(LoadResizedPicture(file, cw, ch, 0, 0, 0, c.percent)) << c.w << "x" << c.h << " " << c.percent;
    EXPECT_EQ(modGDIPlusResize::LoadedImageWidth, 30);
  }
}

// The loader's own limit binds its own decode alone. While a fitted load
// reads its file (held there by the read hook), the process-wide limit reads
// as it was, and another thread decodes a picture of more pixels than the
// loader's limit; the loader's limit still refuses its own file beyond it.
TEST_F(FittedLoad, ItsPixelLimitBindsItsOwnDecodeAlone) {
  const std::string file = Make(dir, "own.png", "-size 30x20 xc:red");     // 600 pixels
  const std::string other = Make(dir, "other.png", "-size 40x30 xc:red");  // 1200 pixels
  const uint64_t cap = modGDIPlusResize::MaxDecodePixels();
  const uint64_t processWide = admission::MaxPixels();
  modGDIPlusResize::SetMaxDecodePixels(700);
  std::mutex m;
  std::condition_variable changed;
  bool reading = false, checked = false;
  fileio::SetReadFailureHook([&](const std::string& path) {
    if (path != file) return true;
    std::unique_lock<std::mutex> lock(m);
    reading = true;
    changed.notify_all();
    changed.wait(lock, [&] { return checked; });
    return true;
  });
  uint64_t duringLoad = 0;
  imageio::Picture beside;
  bool fitted = false;
  testutil::WithinTime(20, "a fitted load beside a decode", [&] {
    std::thread load([&] {
      int32_t w = -1, h = -1;
      fitted = static_cast<bool>(LoadResizedPicture(file, w, h, 0, 0, 0, 100));
    });
    {
      std::unique_lock<std::mutex> lock(m);
      changed.wait(lock, [&] { return reading; });
    }
    duringLoad = admission::MaxPixels();
    imageio::DecodeFile(other, beside);
    {
      std::lock_guard<std::mutex> lock(m);
      checked = true;
    }
    changed.notify_all();
    load.join();
  });
  fileio::SetReadFailureHook(nullptr);
  EXPECT_TRUE(fitted);
  EXPECT_EQ(duringLoad, processWide) << "the fitted load changed the process-wide limit";
  EXPECT_EQ(beside.width, 40) << "a decode beside the fitted load met its limit: " << beside.Failure().Text();
  EXPECT_EQ(admission::MaxPixels(), processWide);
  // Its own file beyond its limit is still refused, without a decode.
  modGDIPlusResize::SetMaxDecodePixels(599);
  modGDIPlusResize::LoadedImageWidth = 0;
  int32_t w = -1, h = -1;
  EXPECT_FALSE(LoadResizedPicture(file, w, h, 0, 0, 0, 100));
  EXPECT_EQ(modGDIPlusResize::LoadedImageWidth, 0);
  modGDIPlusResize::SetMaxDecodePixels(cap);
}

}  // namespace
