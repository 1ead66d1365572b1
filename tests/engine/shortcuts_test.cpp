// The shortcuts a large composition takes give the same pixels as the long
// way they replace: the reflection made only where it shows, against the
// whole cached picture read back, faded and drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "image/c32bppDIB.h"
#include "platform/draw/picturebox.h"

namespace {

// A box of w x h holding a pattern that every pixel of a reflection changes.
void PatternBox(toolkit::PictureBox& box, int w, int h) {
  box.SetScaleMode(toolkit::vbPixels);
  box.SetAutoRedraw(true);
  ASSERT_TRUE(box.SetSize(w, h));
  for (int y = 0; y < h; ++y) {
    uint8_t* row = box.Image()->RowTop(y);
    for (int x = 0; x < w; ++x) {
      row[x * 4] = static_cast<uint8_t>(x * 3 + y);
      row[x * 4 + 1] = static_cast<uint8_t>(x ^ y);
      row[x * 4 + 2] = static_cast<uint8_t>(200 - y);
      row[x * 4 + 3] = 255;
    }
  }
}

// The long way: the whole cached picture read back, faded and drawn upside
// down.
void ReflectTheLongWay(toolkit::PictureBox& box, const std::vector<uint8_t>& cached, int x, int top) {
  c32bppDIB reflection;
  ASSERT_TRUE(reflection.LoadPicture_Stream(cached, 0, 0, 0, 0, false, 32));
  const int height = reflection.Height();
  engine::FadeReflection(reflection);
  reflection.Render(box.hDC(), {.destX = x, .destY = top, .destWidth = reflection.Width(), .destHeight = -height});
}

// ClearFrame: opaque inside, see-through in its outer rows and columns and
// half see-through in the ring between, as a PNG with a frame and rounded
// corners is. Its alpha is decided by the whole picture: its bottom rows
// alone would read as a picture without alpha.
enum class Kind { Premultiplied, Opaque, AllClear, ColourAboveAlpha, ClearFrame };

// The alpha of a ClearFrame pixel.
uint8_t FrameAlpha(int x, int y, int w, int h) {
  const int edge = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y));
  return edge < 2 ? 0 : edge == 2 ? 128 : 255;
}

// A picture of w x h of the kind, as a composition leaves it (or as a
// damaged cache would hold it).
void MakePicture(c32bppDIB& p, int w, int h, Kind kind, unsigned seed) {
  ASSERT_TRUE(p.InitializeDIB(w, h));
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = p.RowTop(y);
    for (int x = 0; x < w; ++x) {
      uint8_t* px = row + x * 4;
      const uint8_t a = kind == Kind::Opaque       ? 255
                        : kind == Kind::AllClear   ? 0
                        : kind == Kind::ClearFrame ? FrameAlpha(x, y, w, h)
                                                   : static_cast<uint8_t>(rng());
      for (int c = 0; c < 3; ++c) {
        const uint8_t v = static_cast<uint8_t>(rng());
        px[c] = kind == Kind::ColourAboveAlpha || kind == Kind::AllClear ? v : static_cast<uint8_t>(v * a / 255);
      }
      px[3] = a;
    }
  }
  p.SetAlpha(true);
}

TEST(DrawReflection, TheVisiblePartIsTheWholeReflectionReadBackFadedAndDrawn) {
  struct Place {
    const char* what;
    int boxW, boxH, x, top;
  };
  // The picture is 37 x 29.
  const Place places[] = {
      {"all of it on the box", 80, 80, 20, 10},
      {"its lower rows below the box", 80, 40, 20, 25},
      {"only its first two rows", 80, 40, 20, 38},
      {"only its first row", 80, 40, 20, 39},
      {"below the box", 80, 40, 20, 40},
      {"wider than the box both ways", 20, 60, -9, 5},
      {"its right part beyond the box", 50, 60, 30, 5},
      {"above the box's top", 60, 60, 10, -12},
  };
  const Kind kinds[] = {Kind::Premultiplied, Kind::Opaque, Kind::AllClear, Kind::ColourAboveAlpha,
                       Kind::ClearFrame};
  unsigned seed = 1;
  for (const Kind kind : kinds) {
    for (const Place& at : places) {
      SCOPED_TRACE(std::string(at.what) + ", kind " + std::to_string(static_cast<int>(kind)));
      c32bppDIB picture;
      MakePicture(picture, 37, 29, kind, seed++);
      std::vector<uint8_t> cached;
      ASSERT_TRUE(picture.SaveToStream(cached));
      toolkit::PictureBox shortWay, longWay;
      PatternBox(shortWay, at.boxW, at.boxH);
      PatternBox(longWay, at.boxW, at.boxH);
      engine::DrawReflection(shortWay, picture, cached, at.x, at.top);
      ReflectTheLongWay(longWay, cached, at.x, at.top);
      int differ = 0;
      for (int y = 0; y < at.boxH; ++y) {
        differ += std::memcmp(shortWay.Image()->RowTop(y), longWay.Image()->RowTop(y),
                              static_cast<size_t>(at.boxW) * 4) != 0;
      }
      EXPECT_EQ(differ, 0) << "rows that differ";

      // A redisplay reads the picture back from the cache first.
      c32bppDIB reread;
      ASSERT_TRUE(reread.LoadPicture_Stream(cached, 0, 0, 0, 0, false, 32));
      reread.SetAlpha(true);
      PatternBox(shortWay, at.boxW, at.boxH);
      engine::DrawReflection(shortWay, reread, cached, at.x, at.top);
      differ = 0;
      for (int y = 0; y < at.boxH; ++y) {
        differ += std::memcmp(shortWay.Image()->RowTop(y), longWay.Image()->RowTop(y),
                              static_cast<size_t>(at.boxW) * 4) != 0;
      }
      EXPECT_EQ(differ, 0) << "rows that differ after reading the cache back";
    }
  }
}

}  // namespace
