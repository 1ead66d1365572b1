#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/c32bppDIB.h"
#include "support/testutil.h"

namespace {

uint32_t PixelAt(const c32bppDIB& s, int x, int y) {
  uint32_t v;
  std::memcpy(&v, s.RowTop(y) + x * 4, 4);
  return v;
}

// An opaque picture whose every pixel is different: blue = x, green = y, red 77.
void MakePicture(c32bppDIB& s, int w, int h) {
  ASSERT_TRUE(s.InitializeDIB(w, h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = s.RowTop(y) + x * 4;
      p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = 77, p[3] = 255;
    }
  }
  s.SetAlpha(false);
  s.SetImageType(ImageTypes::OpaqueBitmap);
}

// A transparent target picture in its own device context.
struct Target {
  c32bppDIB s;
  gdi::HDC dc = nullptr;
  Target(int w, int h) {
    EXPECT_TRUE(s.InitializeDIB(w, h));
    dc = s.LoadDIBinDC(true);
  }
};

// The expected tile pixel at (x, y): the picture pixel it shows, or 0 (transparent).
using Expect = std::function<uint32_t(int x, int y)>;

void ExpectPixels(const c32bppDIB& got, const Expect& want, const std::string& what) {
  int bad = 0;
  for (int y = 0; y < got.Height(); ++y) {
    for (int x = 0; x < got.Width(); ++x) {
      if (PixelAt(got, x, y) != want(x, y) && ++bad <= 5) {
        ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << std::hex << PixelAt(got, x, y)
                      << " not " << want(x, y);
      }
    }
  }
}

TEST(Tiles, LayoutsAreExact) {
  c32bppDIB pic;
  MakePicture(pic, 10, 10);
  const auto tilePixel = [&](int u, int v) { return PixelAt(pic, u, v); };
  struct Case {
    const char* what;
    int w, h, colGap, rowGap;
    bool stagger, flipX, flipY;
    Expect want;
  };
  const Case cases[] = {
      {"gaps 5, 5 over 35 x 12: tiles at 0, 15 and 30, the last cut", 35, 12, 5, 5, false, false, false,
       [&](int x, int y) { return (x % 15 < 10 && y < 10) ? tilePixel(x % 15, y) : 0u; }},
      {"one row with no room for the row gap", 35, 10, 5, 5, false, false, false,
       [&](int x, int y) { return x % 15 < 10 ? tilePixel(x % 15, y) : 0u; }},
      {"gaps over several rows", 47, 53, 3, 7, false, false, false,
       [&](int x, int y) { return (x % 13 < 10 && y % 17 < 10) ? tilePixel(x % 13, y % 17) : 0u; }},
      {"flip alternate tiles along x", 40, 10, 0, 0, false, true, false,
       [&](int x, int y) { return (x / 10) % 2 ? tilePixel(9 - x % 10, y) : tilePixel(x % 10, y); }},
      {"flip along y with gaps: every row alike", 50, 30, 2, 3, false, false, true,
       [&](int x, int y) {
         const int u = x % 12, v = y % 13;
         if (u >= 10 || v >= 10) return 0u;
         return (x / 12) % 2 ? tilePixel(u, 9 - v) : tilePixel(u, v);
       }},
      {"staggered rows", 30, 20, 0, 0, true, false, false,
       [&](int x, int y) {
         if (y < 10) return tilePixel(x % 10, y);
         // the right half of a tile, then whole tiles from column 5
         return x < 5 ? tilePixel(x + 5, y - 10) : tilePixel((x - 5) % 10, y - 10);
       }},
      {"staggered rows with gaps", 60, 44, 4, 2, true, false, false,
       [&](int x, int y) {
         const int band = y / 12, v = y % 12;
         if (v >= 10) return 0u;
         if (band % 2 == 0) return x % 14 < 10 ? tilePixel(x % 14, v) : 0u;
         if (x < 5) return tilePixel(x + 5, v);  // right half of a tile
         if (x < 9) return 0u;                   // the gap
         const int u = (x - 9) % 14;             // shifted by (14 + 4) \ 2 = 9
         return u < 10 ? tilePixel(u, v) : 0u;
       }},
  };
  for (const Case& c : cases) {
    Target t(c.w, c.h);
    ASSERT_TRUE(pic.TileImage(t.dc, 0, 0, c.w, c.h, 0, 0, c.colGap, c.rowGap, c.stagger, c.flipX, c.flipY));
    ExpectPixels(t.s, c.want, c.what);
  }
}

TEST(Tiles, SizesOffsetsAndMirroredTiles) {
  c32bppDIB pic;
  MakePicture(pic, 10, 10);
  // A negative tile size mirrors the tile.
  Target mirrored(25, 10);
  ASSERT_TRUE(pic.TileImage(mirrored.dc, 0, 0, 25, 10, -10, 10));
  ExpectPixels(mirrored.s, [&](int x, int y) { return PixelAt(pic, 9 - x % 10, y); }, "mirrored tiles");
  // Drawn at an offset, unstretched, the rest of the target untouched.
  Target offset(40, 30);
  ASSERT_TRUE(pic.TileImage(offset.dc, 7, 4, 20, 20));
  ExpectPixels(offset.s, [&](int x, int y) {
    return (x >= 7 && x < 27 && y >= 4 && y < 24) ? PixelAt(pic, (x - 7) % 10, (y - 4) % 10) : 0u;
  }, "offset");
  // Half opacity: the same layout at half strength.
  Target half(20, 10);
  ASSERT_TRUE(pic.TileImage(half.dc, 0, 0, 20, 10, 0, 0, 0, 0, false, false, false, 50));
  EXPECT_NEAR(half.s.RowTop(3)[3], 128, 1);
  EXPECT_NEAR(half.s.RowTop(3)[2], 39, 1);  // red 77 at half
}

TEST(Tiles, LargerTileIsSqueezedIntoTheDestination) {
  c32bppDIB pic;
  ASSERT_TRUE(pic.InitializeDIB(50, 50));
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 50; ++x) {
      uint8_t* p = pic.RowTop(y) + x * 4;
      p[2] = x < 25 ? 255 : 0, p[0] = x < 25 ? 0 : 255, p[3] = 255;
    }
  }
  Target t(20, 20);
  ASSERT_TRUE(pic.TileImage(t.dc, 0, 0, 20, 20));
  // The whole picture in 20 x 20: red left half, blue right half.
  EXPECT_GT(t.s.RowTop(10)[2 * 4 + 2], 200);
  EXPECT_GT(t.s.RowTop(10)[17 * 4 + 0], 200);
  EXPECT_EQ(t.s.RowTop(19)[19 * 4 + 3], 255);
}

TEST(Tiles, RefusalsAndTheInterpolationFlag) {
  c32bppDIB pic;
  MakePicture(pic, 10, 10);
  Target t(20, 20);
  EXPECT_FALSE(pic.TileImage(nullptr, 0, 0, 20, 20));
  EXPECT_FALSE(pic.TileImage(t.dc, 0, 0, 0, 20));
  EXPECT_FALSE(pic.TileImage(t.dc, 0, 0, 20, 0));
  EXPECT_FALSE(pic.TileImage(t.dc, 0, 0, -20, 20));
  c32bppDIB empty;
  EXPECT_FALSE(empty.TileImage(t.dc, 0, 0, 20, 20));
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) ASSERT_EQ(PixelAt(t.s, x, y), 0u);
  }
  // A picture without alpha is tiled with nearest sampling and reads
  // high-quality interpolation afterwards, whatever it was before.
  pic.SetHighQualityInterpolation(false);
  ASSERT_TRUE(pic.TileImage(t.dc, 0, 0, 20, 20, 5, 5));
  EXPECT_TRUE(pic.HighQualityInterpolation());
  // Stretched tiles of a picture without alpha: whole source pixels only.
  Target big(24, 24);
  ASSERT_TRUE(pic.TileImage(big.dc, 0, 0, 24, 24, 20, 20));
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) ASSERT_EQ(PixelAt(big.s, x, y), PixelAt(pic, x / 2, y / 2)) << x << "," << y;
  }
  // Stagger counts that come out at 0 or below copy nothing (and never write
  // outside the work surface).
  Target narrow(3, 25);
  EXPECT_TRUE(pic.TileImage(narrow.dc, 0, 0, 3, 25, 0, 0, 40, 0, true, true, true));
  Target tiny(1, 1);
  EXPECT_TRUE(pic.TileImage(tiny.dc, 0, 0, 1, 12, 0, 0, 0, 0, true, false, false));
}

TEST(Checkerboard, CellsColoursAndFlags) {
  c32bppDIB s;
  ASSERT_TRUE(s.InitializeDIB(30, 30));
  ASSERT_TRUE(s.CreateCheckerBoard(12, 12, 255, 65280));
  const uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 30; ++x) {
      ASSERT_EQ(PixelAt(s, x, y), ((x / 12 + y / 12) % 2 == 0) ? red : green) << x << "," << y;
    }
  }
  EXPECT_EQ(s.ImageType(), ImageTypes::CheckerBoard);
  EXPECT_FALSE(s.Alpha());
  EXPECT_EQ(s.PrevBitmap(), nullptr);  // left deselected as it was

  // Cells of 20 x 15 in white and silver, as the workspace uses them.
  c32bppDIB w;
  ASSERT_TRUE(w.InitializeDIB(45, 31));
  ASSERT_TRUE(w.CreateCheckerBoard(20, 15, 16777215, 12632256));
  EXPECT_EQ(PixelAt(w, 19, 14), 0xFFFFFFFFu);
  EXPECT_EQ(PixelAt(w, 20, 14), 0xFFC0C0C0u);
  EXPECT_EQ(PixelAt(w, 19, 15), 0xFFC0C0C0u);
  EXPECT_EQ(PixelAt(w, 44, 30), 0xFFFFFFFFu);
  // Two equal colours: one opaque colour.
  ASSERT_TRUE(w.CreateCheckerBoard(12, 12, 0x123456, 0x123456));
  EXPECT_EQ(PixelAt(w, 13, 0), 0xFF563412u);

  c32bppDIB empty;
  EXPECT_FALSE(empty.CreateCheckerBoard());
  EXPECT_EQ(empty.Handle(), nullptr);
  // Cells below 1 paint nothing; the pixels only become opaque.
  c32bppDIB zero;
  ASSERT_TRUE(zero.InitializeDIB(4, 4));
  ASSERT_TRUE(zero.CreateCheckerBoard(0, 12));
  EXPECT_EQ(PixelAt(zero, 1, 1), 0xFF000000u);
}

// ---- drop shadows ------------------------------------------------------------

// A picture with varied alpha: a disc, a bar and a few stray pixels.
void MakeShape(c32bppDIB& s, int w, int h) {
  ASSERT_TRUE(s.InitializeDIB(w, h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int a = 0;
      const int dx = x - w / 3, dy = y - h / 2;
      if (dx * dx + dy * dy < (h / 3) * (h / 3)) a = 255;
      if (x > w / 2 && x < w - 3 && y > 2 && y < 7) a = 128;
      if ((x * 7 + y * 3) % 23 == 0) a = (x * 37 + y) % 256;
      uint8_t* p = s.RowTop(y) + x * 4;
      p[0] = p[1] = p[2] = static_cast<uint8_t>(a / 2), p[3] = static_cast<uint8_t>(a);
    }
  }
}

int SourceAlpha(const c32bppDIB& s, int x, int y) {
  if (x < 0 || y < 0 || x >= s.Width() || y >= s.Height()) return 0;
  return s.RowTop(y)[x * 4 + 3];
}

TEST(DropShadow, BoxBlurOfTheAlphaInTheShadowColour) {
  c32bppDIB pic;
  MakeShape(pic, 41, 29);
  for (int depth : {0, 1, 4, 10, 15, -3}) {
    SCOPED_TRACE(depth);
    const int b = std::clamp(depth, 0, 10), D = 2 * b;
    const uint32_t B = 0x40, G = 0x80, R = 0xFF;  // colour 0x4080FF... as OLE: R = FF, G = 80, B = 40
    std::unique_ptr<c32bppDIB> sh = pic.CreateDropShadow(depth, static_cast<int32_t>(R | (G << 8) | (B << 16)));
    ASSERT_TRUE(sh);
    ASSERT_EQ(sh->Width(), 41 + D);
    ASSERT_EQ(sh->Height(), 29 + D);
    EXPECT_TRUE(sh->Alpha());
    EXPECT_EQ(sh->ImageType(), ImageTypes::Premultiplied);
    // Computed directly: the sum over the box of columns x - D..x, rows y - D..y.
    for (int y = 0; y < sh->Height(); ++y) {
      for (int x = 0; x < sh->Width(); ++x) {
        int sum = 0;
        for (int v = y - D; v <= y; ++v) {
          for (int u = x - D; u <= x; ++u) sum += SourceAlpha(pic, u, v);
        }
        const uint32_t a = static_cast<uint32_t>(sum / ((D + 1) * (D + 1)));
        const uint32_t want = (B * a / 255) | ((G * a / 255) << 8) | ((R * a / 255) << 16) | (a << 24);
        ASSERT_EQ(PixelAt(*sh, x, y), want) << x << "," << y;
      }
    }
  }
  // Worked values: depth 0 keeps the alpha in black; a 1 x 1 opaque picture
  // with depth 1 gives 3 x 3 pixels of 255 \ 9 = 28.
  c32bppDIB dot;
  ASSERT_TRUE(dot.InitializeDIB(1, 1));
  dot.RowTop(0)[3] = 255;
  std::unique_ptr<c32bppDIB> sh = dot.CreateDropShadow(1, 0);
  ASSERT_TRUE(sh);
  ASSERT_EQ(sh->Width(), 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(PixelAt(*sh, x, y), 28u << 24);
  }
  c32bppDIB empty;
  EXPECT_FALSE(empty.CreateDropShadow());
}

TEST(DropShadow, AgreesWithAnOutsideBoxBlur) {
  if (!testutil::HaveTool("convert")) GTEST_SKIP() << "convert missing";
  testutil::TempDir dir;
  c32bppDIB pic;
  MakeShape(pic, 64, 48);
  // The alpha as a grey picture for the outside tool.
  std::string pgm = "P5\n64 48\n255\n";
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) pgm.push_back(static_cast<char>(SourceAlpha(pic, x, y)));
  }
  ASSERT_TRUE(testutil::WriteFile(dir.File("a.pgm"), std::vector<uint8_t>(pgm.begin(), pgm.end())));
  for (int b : {1, 4, 10}) {
    SCOPED_TRACE(b);
    const int D = 2 * b;
    // Widened by b on each side, then the mean over a (2b + 1) square around
    // every pixel, with black beyond the edges.
    const std::string size = std::to_string(64 + D) + "x" + std::to_string(48 + D);
    ASSERT_EQ(testutil::Run("convert " + testutil::ShellQuote(dir.File("a.pgm")) + " -background black -gravity center"
                            " -extent " + size + " -virtual-pixel black -define convolve:scale=!"
                            " -morphology Convolve Square:" + std::to_string(b) + " -depth 8 " +
                            testutil::ShellQuote("pgm:" + dir.File("b.pgm")) + " 2>&1"),
              0);
    testutil::NetPbm ref;
    ASSERT_TRUE(testutil::ReadNetPbm(dir.File("b.pgm"), ref));
    std::unique_ptr<c32bppDIB> sh = pic.CreateDropShadow(b, 0);
    ASSERT_TRUE(sh);
    ASSERT_EQ(ref.width, sh->Width());
    ASSERT_EQ(ref.height, sh->Height());
    int worst = 0;
    for (int y = 0; y < ref.height; ++y) {
      for (int x = 0; x < ref.width; ++x) {
        worst = std::max(worst, std::abs(int(sh->RowTop(y)[x * 4 + 3]) - int(ref.samples[y * ref.width + x])));
      }
    }
    EXPECT_LE(worst, 1);
  }
}

TEST(DropShadow, RenderedJustInTime) {
  c32bppDIB pic;
  ASSERT_TRUE(pic.InitializeDIB(4, 4));
  for (int i = 0; i < 16; ++i) pic.BitsPointer()[i * 4 + 3] = 255;
  Target t(20, 20);
  ASSERT_TRUE(pic.RenderDropShadow_JIT(t.dc, 3, 5, 2, 0x0000FF, 100));
  // An 8 x 8 shadow at (3, 5); at its centre the 5 x 5 box holds the 16
  // pixels of the picture: 16 x 255 \ 25 = 163, red premultiplied.
  EXPECT_EQ(PixelAt(t.s, 3 + 4, 5 + 4), 0xA3A30000u);
  EXPECT_EQ(PixelAt(t.s, 2, 5), 0u);
  EXPECT_EQ(PixelAt(t.s, 3 + 8, 5), 0u);
  EXPECT_NE(PixelAt(t.s, 3, 5), 0u);
  c32bppDIB empty;
  EXPECT_FALSE(empty.RenderDropShadow_JIT(t.dc, 0, 0));
}

}  // namespace
