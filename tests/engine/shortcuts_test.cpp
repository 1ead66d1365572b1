// The shortcuts a large composition takes give the same pixels as the long
// way they replace: the reflection made only where it shows, against the
// whole cached picture read back, faded and drawn; the composed picture
// kept once, against its BMP file; a redisplay of the kept picture, against
// its file read back and drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/composed_image.h"
#include "engine/engine.h"
#include "engine/reflection.h"
#include "engine/engine_fixture.h"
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

// The kept picture is the surface itself, given up by the composition, and
// stands for the BMP file the surface saves: the same bytes, made on
// demand. Whether reading that file back changes the pixels is told right
// for every kind of picture. A surface that is no 32-bit picture with alpha
// is refused and stays as it was.
TEST(ComposedImage, KeepsThePixelsOnceAndGivesTheirBmpFile) {
  const Kind kinds[] = {Kind::Premultiplied, Kind::Opaque, Kind::AllClear, Kind::ColourAboveAlpha,
                       Kind::ClearFrame};
  unsigned seed = 100;
  for (const Kind kind : kinds) {
    SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)));
    c32bppDIB picture, same;
    MakePicture(picture, 37, 29, kind, seed);
    MakePicture(same, 37, 29, kind, seed++);
    std::vector<uint8_t> file;
    ASSERT_TRUE(same.SaveToStream(file));
    engine::ComposedImage cached;
    EXPECT_TRUE(cached.empty());
    EXPECT_EQ(cached.size(), 0u);
    EXPECT_TRUE(cached.Bytes().empty());
    const uint8_t* bits = picture.BitsPointer();
    ASSERT_TRUE(cached.Take(picture));
    EXPECT_EQ(picture.Handle(), nullptr) << "the surface kept its picture";
    EXPECT_EQ(cached.Picture().BitsPointer(), bits) << "the pixels were copied";
    EXPECT_EQ(cached.size(), file.size());
    EXPECT_EQ(cached.Bytes(), file);

    c32bppDIB reread;
    ASSERT_TRUE(reread.LoadPicture_Stream(file, 0, 0, 0, 0, false, 32));
    const bool same_pixels = std::memcmp(reread.BitsPointer(), same.BitsPointer(), 37 * 29 * 4) == 0;
    EXPECT_EQ(cached.ReadsBackUnchanged(), same_pixels);
    c32bppDIB changed;
    MakePicture(changed, 37, 29, kind, seed - 1);
    modParsers::ApplyAlphaChange(changed.BitsPointer(), 37 * 29, cached.ReadBackChange());
    EXPECT_EQ(std::memcmp(reread.BitsPointer(), changed.BitsPointer(), 37 * 29 * 4), 0)
        << "the change of alpha is not the reader's";

    cached.clear();
    EXPECT_TRUE(cached.empty());
    EXPECT_TRUE(cached.Bytes().empty());
  }
  c32bppDIB opaqueFlag;
  MakePicture(opaqueFlag, 8, 8, Kind::Opaque, 7);
  opaqueFlag.SetAlpha(false);
  engine::ComposedImage cached;
  EXPECT_FALSE(cached.Take(opaqueFlag));
  EXPECT_TRUE(cached.empty());
  EXPECT_NE(opaqueFlag.Handle(), nullptr);
}

class Redisplay : public enginetest::EngineTest {};

// A redisplay shows the kept picture as its BMP file reads back, drawn and
// reflected the long way, for every kind of picture: when reading back
// changes nothing it may show the picture itself; when it changes the alpha
// (a picture clear all over reads back opaque) it must show the change.
TEST_F(Redisplay, ShowsTheKeptPictureAsItsFileReadsBack) {
  settings.Value("ImageSize", "37x29").Value("OutputInfo", "否");
  const Kind kinds[] = {Kind::Premultiplied, Kind::Opaque, Kind::AllClear, Kind::ColourAboveAlpha,
                       Kind::ClearFrame};
  unsigned seed = 200;
  for (const Kind kind : kinds) {
    SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)));
    c32bppDIB picture;
    MakePicture(picture, 37, 29, kind, seed++);
    std::vector<uint8_t> file;
    ASSERT_TRUE(picture.SaveToStream(file));
    ASSERT_TRUE(state.ComposedPicture.Take(picture));
    const engine::CompositionResult shown = engine.CreateImage("", false, false);
    ASSERT_TRUE(shown.Ran);
    ASSERT_EQ(state.OutputWidth, 37);

    // The long way, on a workspace painted alike.
    engine::MainWindowState otherState;
    engine::Engine other(settings, otherState);
    other.picBack.SetSize(engine.picBack.PixelWidth(), engine.picBack.PixelHeight());
    other.PaintWorkspace(37, 29);
    c32bppDIB reread;
    ASSERT_TRUE(reread.LoadPicture_Stream(file, 0, 0, 0, 0, false, 32));
    reread.SetAlpha(true);
    const int x = (800 - 37 + 1) / 2, y = (600 - 29 + 1) / 2;  // 381.5 and 285.5 round to even
    reread.Render(other.picBack.hDC(), {.destX = x, .destY = y});
    ReflectTheLongWay(other.picBack, file, x, y + 29 + 1);

    int differ = 0;
    for (int row = 0; row < 600; ++row) {
      differ += std::memcmp(engine.picBack.Image()->RowTop(row), other.picBack.Image()->RowTop(row), 800 * 4) != 0;
    }
    EXPECT_EQ(differ, 0) << "rows that differ";
    // The picture stays kept as it was.
    EXPECT_EQ(state.ComposedPicture.Bytes(), file);
  }
}

}  // namespace
