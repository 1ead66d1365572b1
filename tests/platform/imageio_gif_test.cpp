// GIF files written here with giflib's encoder: first image on the logical
// screen, transparency from the last control extension, colour tables,
// interlacing, and the colour indexes handed to the GIF reader.
#include <gif_lib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/pictureio/imageio.h"

namespace {

// One image of a GIF as MakeGif writes it. Each entry of `controls` becomes a graphics control
// extension written just before this image: -1 writes one with the transparency flag clear, any
// other value writes one naming that index as transparent. `indexes` must hold w x h entries,
// because MakeGif slices it row by row.
struct Frame {
  int left = 0, top = 0, w = 0, h = 0;
  std::vector<uint32_t> localMap;  // 0x00RRGGBB; empty: the global table
  bool interlace = false;
  std::vector<int> controls;       // control extensions before the image: -1 none, else transparent index
  std::vector<uint8_t> indexes;    // w x h, top row first
};

// giflib's output callback. UserData is the vector given to EGifOpen, so the file grows in memory.
// Returning n tells giflib that every byte was taken.
int WriteToVector(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

// Splits each 0x00RRGGBB into the red, green and blue of a giflib colour. giflib's map object
// takes a power-of-two count, and every table here has 2, 4 or 8 entries.
ColorMapObject* MakeMap(const std::vector<uint32_t>& colours) {
  std::vector<GifColorType> c(colours.size());
  for (size_t i = 0; i < colours.size(); ++i) {
    c[i].Red = static_cast<GifByteType>(colours[i] >> 16);
    c[i].Green = static_cast<GifByteType>(colours[i] >> 8);
    c[i].Blue = static_cast<GifByteType>(colours[i]);
  }
  return GifMakeMapObject(static_cast<int>(colours.size()), c.data());
}

// Builds a whole GIF in memory: screen descriptor with the optional global table, then for each
// frame its control extensions, image descriptor and rows. EGifCloseFile writes the trailer and
// must come before `out` is returned.
std::vector<uint8_t> MakeGif(int sw, int sh, const std::vector<uint32_t>& global, const std::vector<Frame>& frames) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToVector, &error);
  EXPECT_NE(gif, nullptr);
  // Asks for the GIF89a signature, the version that carries graphics control extensions.
  EGifSetGifVersion(gif, true);
  ColorMapObject* globalMap = global.empty() ? nullptr : MakeMap(global);
  EXPECT_EQ(EGifPutScreenDesc(gif, sw, sh, 8, 0, globalMap), GIF_OK);
  for (const Frame& f : frames) {
    for (int t : f.controls) {
      // Block bytes: packed flags (bit 0 marks transparency), a two-byte delay of 0, then the
      // transparent index. For example, t = 2 gives {1, 0, 0, 2} and t = -1 gives {0, 0, 0, 0}.
      const GifByteType gce[4] = {static_cast<GifByteType>(t >= 0 ? 1 : 0), 0, 0,
                                  static_cast<GifByteType>(t >= 0 ? t : 0)};
      EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce), GIF_OK);
    }
    ColorMapObject* local = f.localMap.empty() ? nullptr : MakeMap(f.localMap);
    EXPECT_EQ(EGifPutImageDesc(gif, f.left, f.top, f.w, f.h, f.interlace, local), GIF_OK);
    std::vector<int> order;
    if (f.interlace) {
      // EGifPutLine takes rows in file order, so interlaced rows are fed pass by pass. For h = 11
      // the order is 0, 8, 4, 2, 6, 10, 1, 3, 5, 7, 9.
      const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int p = 0; p < 4; ++p) {
        for (int y = start[p]; y < f.h; y += step[p]) order.push_back(y);
      }
    } else {
      for (int y = 0; y < f.h; ++y) order.push_back(y);
    }
    for (int y : order) {
      std::vector<GifPixelType> line(f.indexes.begin() + y * f.w, f.indexes.begin() + (y + 1) * f.w);
      EXPECT_EQ(EGifPutLine(gif, line.data(), f.w), GIF_OK);
    }
    GifFreeMapObject(local);
  }
  EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
  GifFreeMapObject(globalMap);
  return out;
}

// Reads the BGRA bytes at (x, y) as 0xAARRGGBB, so opaque red is 0xFFFF0000 and a transparent
// pixel is 0.
uint32_t PixelAt(const imageio::Picture& p, int x, int y) {
  const uint8_t* q = p.bgra.data() + (static_cast<size_t>(y) * p.width + x) * 4;
  return (uint32_t(q[3]) << 24) | (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
}

// Index 0 black, 1 red, 2 green, 3 blue.
const std::vector<uint32_t> kFour = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};

TEST(GifFiles, TheFirstImageSitsOnTheLogicalScreen) {
  Frame f;
  f.left = 3;
  f.top = 2;
  f.w = 4;
  f.h = 3;
  f.indexes = {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3};
  Frame second = f;  // later frames are not decoded
  second.left = 0;
  second.top = 0;
  second.indexes.assign(12, 0);
  const std::vector<uint8_t> gif = MakeGif(10, 8, kFour, {f, second});
  imageio::Picture p;
  ASSERT_TRUE(imageio::DecodeGif(gif.data(), gif.size(), p));
  ASSERT_EQ(p.width, 10);
  ASSERT_EQ(p.height, 8);
  EXPECT_TRUE(p.hasAlpha) << "the screen outside the image is transparent";
  EXPECT_EQ(PixelAt(p, 0, 0), 0u);
  EXPECT_EQ(PixelAt(p, 9, 7), 0u);
  EXPECT_EQ(PixelAt(p, 3, 2), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(p, 4, 2), 0xFF00FF00u);
  // Screen (6, 4) is image row 2, column 3: indexes[11] = 3, blue.
  EXPECT_EQ(PixelAt(p, 6, 4), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(p, 7, 4), 0u);
  // The indexes and the colour table for the GIF reader.
  ASSERT_EQ(p.indexes.size(), 80u);
  EXPECT_EQ(p.indexes[2 * 10 + 3], 1);
  // Screen (5, 4) is image (2, 2): indexes[10] = 2.
  EXPECT_EQ(p.indexes[4 * 10 + 5], 2);
  EXPECT_EQ(p.indexes[0], 0);
  EXPECT_EQ(p.palette, (std::vector<uint8_t>{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
  EXPECT_EQ(p.transparentIndex, -1);
  EXPECT_EQ(p.pictureType, imageio::PictureType::Bitmap);

  // An image that covers the screen without transparency is opaque.
  const std::vector<uint8_t> full = MakeGif(4, 3, kFour, {Frame{0, 0, 4, 3, {}, false, {}, f.indexes}});
  ASSERT_TRUE(imageio::DecodeGif(full.data(), full.size(), p));
  EXPECT_FALSE(p.hasAlpha);
  // The same indexes on a 4 x 3 screen: (3, 2) is indexes[11] = 3, blue.
  EXPECT_EQ(PixelAt(p, 3, 2), 0xFF0000FFu);
}

TEST(GifFiles, TheLastControlExtensionBeforeTheImageDecidesTransparency) {
  struct Case {
    std::vector<int> controls;
    int transparent;
  };
  // For {1, -1} the later block has no transparency, so no index is transparent; for {3, 1} index
  // 1 wins.
  const Case cases[] = {{{}, -1}, {{2}, 2}, {{1, -1}, -1}, {{-1, 2}, 2}, {{3, 1}, 1}};
  for (const Case& c : cases) {
    Frame f{0, 0, 4, 1, {}, false, c.controls, {0, 1, 2, 3}};
    const std::vector<uint8_t> gif = MakeGif(4, 1, kFour, {f});
    imageio::Picture p;
    ASSERT_TRUE(imageio::DecodeGif(gif.data(), gif.size(), p));
    EXPECT_EQ(p.transparentIndex, c.transparent);
    EXPECT_EQ(p.hasAlpha, c.transparent >= 0);
    for (int x = 0; x < 4; ++x) {
      const uint32_t a = PixelAt(p, x, 0) >> 24;
      EXPECT_EQ(a, x == c.transparent ? 0u : 255u) << "index " << x;
    }
  }
}

TEST(GifFiles, ALocalTableReplacesTheGlobalOne) {
  Frame f{0, 0, 2, 1, {0xFFFFFF, 0x808080}, false, {}, {0, 1}};
  const std::vector<uint8_t> gif = MakeGif(2, 1, kFour, {f});
  imageio::Picture p;
  ASSERT_TRUE(imageio::DecodeGif(gif.data(), gif.size(), p));
  EXPECT_EQ(PixelAt(p, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(PixelAt(p, 1, 0), 0xFF808080u);
  EXPECT_EQ(p.palette.size(), 6u);
  // Without any table there are no colours to show (the global table is
  // taken out of a file written with one).
  std::vector<uint8_t> none = MakeGif(2, 1, kFour, {Frame{0, 0, 2, 1, {}, false, {}, {0, 1}}});
  // Byte 10 is the screen descriptor's packed field, after the 6-byte signature and 4 bytes of
  // size. Bit 7 is the global table flag, and the 4-entry table's 12 bytes start at 13.
  none[10] = static_cast<uint8_t>(none[10] & 0x7F);
  none.erase(none.begin() + 13, none.begin() + 13 + 12);
  EXPECT_FALSE(imageio::DecodeGif(none.data(), none.size(), p));
}

TEST(GifFiles, InterlacedRowsComeOutInPictureOrder) {
  Frame f{0, 0, 1, 11, {}, true, {}, {}};
  for (int y = 0; y < 11; ++y) f.indexes.push_back(static_cast<uint8_t>(y % 4));
  const std::vector<uint8_t> gif = MakeGif(1, 11, kFour, {f});
  imageio::Picture p;
  ASSERT_TRUE(imageio::DecodeGif(gif.data(), gif.size(), p));
  for (int y = 0; y < 11; ++y) {
    EXPECT_EQ(PixelAt(p, 0, y) & 0xFFFFFF, kFour[y % 4]) << "row " << y;
  }
}

TEST(GifFiles, IndexesBeyondTheTableShowOpaqueBlack) {
  // Written with an 8-entry table, then the table is cut to 4 entries.
  const std::vector<uint32_t> eight = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x111111, 0x222222, 0x333333, 0x444444};
  std::vector<uint8_t> gif = MakeGif(4, 1, eight, {Frame{0, 0, 4, 1, {}, false, {}, {1, 5, 7, 3}}});
  // The low three bits give a table of 2^(n+1) entries: 2 means 8. Setting 1 means 4 entries, and
  // the bytes of entries 4 to 7 (25 to 36) are removed, so indexes 5 and 7 point past the table.
  ASSERT_EQ(gif[10] & 7, 2);
  gif[10] = static_cast<uint8_t>((gif[10] & ~7) | 1);
  gif.erase(gif.begin() + 13 + 12, gif.begin() + 13 + 24);
  imageio::Picture p;
  ASSERT_TRUE(imageio::DecodeGif(gif.data(), gif.size(), p));
  EXPECT_EQ(PixelAt(p, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(p, 1, 0), 0xFF000000u);
  EXPECT_EQ(PixelAt(p, 2, 0), 0xFF000000u);
  EXPECT_EQ(PixelAt(p, 3, 0), 0xFF0000FFu);
  EXPECT_EQ(p.indexes, (std::vector<uint8_t>{1, 5, 7, 3}));
}

TEST(GifFiles, SignatureInAnyCaseBrokenAndEmptyFiles) {
  const std::vector<uint8_t> good = MakeGif(2, 2, kFour, {Frame{0, 0, 2, 2, {}, false, {}, {0, 1, 2, 3}}});
  imageio::Picture p;
  // The signature is matched without regard to case, for both versions.
  for (const char* sig : {"GIF89a", "gif89a", "GiF87A"}) {
    std::vector<uint8_t> g = good;
    std::memcpy(g.data(), sig, 6);
    EXPECT_TRUE(imageio::DecodeGif(g.data(), g.size(), p)) << sig;
    EXPECT_TRUE(imageio::SystemPictureLoad(g, p)) << sig;
  }
  std::vector<uint8_t> g = good;
  std::memcpy(g.data(), "GIF88a", 6);
  EXPECT_FALSE(imageio::DecodeGif(g.data(), g.size(), p));
  // Only a trailer after the screen: no image.
  const std::vector<uint8_t> empty = MakeGif(2, 2, kFour, {});
  EXPECT_FALSE(imageio::DecodeGif(empty.data(), empty.size(), p));
  // Cut inside the image data.
  g = good;
  g.resize(g.size() - 6);
  EXPECT_FALSE(imageio::DecodeGif(g.data(), g.size(), p));
  // A failed decode leaves the picture empty.
  EXPECT_TRUE(p.empty());
  // A screen no picture may have.
  g = good;
  // Width and height become 65535 x 65535.
  g[6] = g[7] = g[8] = g[9] = 0xFF;
  EXPECT_FALSE(imageio::DecodeGif(g.data(), g.size(), p));
}

}  // namespace
