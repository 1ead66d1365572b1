/*
 * Checks the pixel adjustments of c32bppDIB on tiny surfaces whose bytes are written and read
 * directly, plus its session tokens and dropped or pasted file names. Each test builds a fresh
 * surface with Make or InitializeDIB, runs one adjustment and compares raw B, G, R, A bytes, so
 * the expected numbers follow the premultiplied form, where no colour byte exceeds alpha. Refused
 * calls are checked to return false and leave the pixels as they were.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "image/c32bppDIB.h"
#include "platform/draw/gdiplus_session.h"
#include "platform/pictureio/dragdrop.h"

namespace {

using Px = std::array<int, 4>;  // B, G, R, A

// Writes the four bytes in B, G, R, A order at column x of row y; each int is narrowed to a byte,
// so values must stay within 0 to 255.
void Put(c32bppDIB& s, int x, int y, Px p) {
  uint8_t* q = s.RowTop(y) + x * 4;
  for (int k = 0; k < 4; ++k) q[k] = static_cast<uint8_t>(p[k]);
}
Px Get(const c32bppDIB& s, int x, int y) {
  const uint8_t* q = s.RowTop(y) + x * 4;
  return {q[0], q[1], q[2], q[3]};
}

// A one-row surface holding the given pixels.
void Make(c32bppDIB& s, const std::vector<Px>& pixels) {
  // Every test pixel lives on row 0, so a pixel's index in the vector is its x.
  ASSERT_TRUE(s.InitializeDIB(static_cast<int32_t>(pixels.size()), 1));
  for (size_t i = 0; i < pixels.size(); ++i) Put(s, static_cast<int>(i), 0, pixels[i]);
}

TEST(Adjust, EmptySurfaceRefusesAdjustments) {
  c32bppDIB s;
  EXPECT_FALSE(s.MakeGrayScale(0));
  EXPECT_FALSE(s.MakeImageInverse());
  EXPECT_FALSE(s.MakeTransparent(0));
  EXPECT_FALSE(s.BlendToColor(0, 50));
  // A refused adjustment must not create a bitmap as a side effect.
  EXPECT_EQ(s.Handle(), nullptr);
}

TEST(Adjust, InverseKeepsPremultipliedForm) {
  c32bppDIB s;
  Make(s, {{255, 255, 255, 255}, {0, 0, 0, 0}, {50, 60, 70, 128}, {10, 0, 255, 255}});
  ASSERT_TRUE(s.MakeImageInverse());
  EXPECT_EQ(Get(s, 0, 0), (Px{0, 0, 0, 255}));
  EXPECT_EQ(Get(s, 1, 0), (Px{0, 0, 0, 0}));
  // Inversion works within the pixel's own alpha: 128 - 50 = 78, 128 - 60 = 68 and 128 - 70 = 58,
  // so the result stays valid premultiplied data.
  EXPECT_EQ(Get(s, 2, 0), (Px{78, 68, 58, 128}));
  EXPECT_EQ(Get(s, 3, 0), (Px{245, 255, 0, 255}));
  ASSERT_TRUE(s.MakeImageInverse());  // twice gives the picture back
  EXPECT_EQ(Get(s, 2, 0), (Px{50, 60, 70, 128}));
}

TEST(Adjust, GrayScaleFormulas) {
  struct Case {
    int32_t formula;
    Px in;
    int grey;
  };
  const Case cases[] = {
      {0, {10, 200, 50, 255}, 133},    // 1.14 + 117.4 + 14.95 = 133.49
      {1, {10, 200, 50, 255}, 154},    // 0.72 + 143 + 10.65 = 154.37
      {2, {10, 200, 50, 255}, 87},     // 3.33 + 66.8 + 16.65 = 86.78
      {3, {10, 200, 50, 255}, 61},     // 1 + 20 + 40 = 61
      {0, {100, 100, 100, 128}, 100},  // premultiplied bytes, alpha kept
      {0, {255, 255, 255, 255}, 255},
  };
  for (const Case& c : cases) {
    c32bppDIB s;
    // The second pixel has alpha 0 but nonzero colour bytes, to show that fully transparent pixels
    // are skipped rather than recomputed.
    Make(s, {c.in, {7, 8, 9, 0}});
    ASSERT_TRUE(s.MakeGrayScale(c.formula));
    EXPECT_EQ(Get(s, 0, 0), (Px{c.grey, c.grey, c.grey, c.in[3]})) << c.formula;
    EXPECT_EQ(Get(s, 1, 0), (Px{7, 8, 9, 0}));  // invisible pixels untouched
  }
  c32bppDIB s;
  Make(s, {{10, 200, 50, 255}});
  // An unknown formula is refused before any pixel is touched.
  EXPECT_FALSE(s.MakeGrayScale(-1));
  EXPECT_EQ(Get(s, 0, 0), (Px{10, 200, 50, 255}));
}

TEST(Adjust, TransparentColourAndRevert) {
  const Px green = {0, 255, 0, 255};
  c32bppDIB s;
  Make(s, {green, {0, 0, 255, 255}, green, {0, 254, 0, 255}});
  s.SetImageType(ImageTypes::OpaqueBitmap);
  s.SetAlpha(false);
  // 65280 is 0x00FF00, the green of pixels 0 and 2; the match is exact, so pixel 3 with green 254
  // is kept.
  ASSERT_TRUE(s.MakeTransparent(65280));
  EXPECT_EQ(Get(s, 0, 0), (Px{0, 0, 0, 0}));
  EXPECT_EQ(Get(s, 2, 0), (Px{0, 0, 0, 0}));
  EXPECT_EQ(Get(s, 1, 0), (Px{0, 0, 255, 255}));
  EXPECT_EQ(Get(s, 3, 0), (Px{0, 254, 0, 255}));
  // Making any pixel transparent switches the surface to alpha and premultiplied type.
  EXPECT_TRUE(s.Alpha());
  EXPECT_EQ(s.ImageType(), ImageTypes::Premultiplied);

  // With the revert flag, zeroed pixels get the colour back at full alpha, and the flags return to
  // opaque once no transparency is left.
  ASSERT_TRUE(s.MakeTransparent(65280, true));
  EXPECT_EQ(Get(s, 0, 0), green);
  EXPECT_EQ(Get(s, 2, 0), green);
  EXPECT_FALSE(s.Alpha());
  EXPECT_EQ(s.ImageType(), ImageTypes::OpaqueBitmap);

  // No matching pixel: nothing changes, not even the flags.
  c32bppDIB t;
  Make(t, {{1, 2, 3, 255}});
  t.SetImageType(ImageTypes::OpaqueBitmap);
  t.SetAlpha(false);
  ASSERT_TRUE(t.MakeTransparent(65280));
  EXPECT_FALSE(t.Alpha());
  EXPECT_EQ(t.ImageType(), ImageTypes::OpaqueBitmap);

  // Revert with real transparency left: alpha stays.
  c32bppDIB u;
  Make(u, {{0, 0, 0, 0}, {10, 10, 10, 128}});
  u.SetImageType(ImageTypes::Premultiplied);
  ASSERT_TRUE(u.MakeTransparent(0x0000FF, true));
  // The colour's low byte lands in the red byte (index 2), so 0x0000FF restores red.
  EXPECT_EQ(Get(u, 0, 0), (Px{0, 0, 255, 255}));
  EXPECT_TRUE(u.Alpha());
  EXPECT_EQ(u.ImageType(), ImageTypes::Premultiplied);
}

TEST(Adjust, BlendToColour) {
  struct Case {
    int32_t opacity;
    Px want;  // for the opaque black pixel, towards white
  };
  // Opacity is clamped: -5 acts as 0 and 250 as 100; 33 gives 255 * 33 / 100 = 84.15, truncated to
  // 84, and 50 gives 127.5, truncated to 127.
  for (Case c : {Case{0, {0, 0, 0, 255}}, Case{-5, {0, 0, 0, 255}}, Case{33, {84, 84, 84, 255}},
                 Case{50, {127, 127, 127, 255}}, Case{100, {255, 255, 255, 255}}, Case{250, {255, 255, 255, 255}}}) {
    c32bppDIB s;
    Make(s, {{0, 0, 0, 255}, {0, 0, 0, 0}, {0, 0, 100, 100}});
    ASSERT_TRUE(s.BlendToColor(0xFFFFFF, c.opacity));
    EXPECT_EQ(Get(s, 0, 0), c.want) << c.opacity;
    EXPECT_EQ(Get(s, 1, 0), (Px{0, 0, 0, 0}));
    // Semi-transparent pixels blend towards the colour at their own alpha.
    if (c.opacity >= 100) {
      // At full opacity the pixel of alpha 100 becomes white at that alpha, so every colour byte
      // equals 100.
      EXPECT_EQ(Get(s, 2, 0), (Px{100, 100, 100, 100}));
    }
  }
  c32bppDIB s;
  Make(s, {{0, 0, 0, 255}});
  // The opacity argument is omitted here, and the default gives the same 84 as the explicit 33
  // above.
  ASSERT_TRUE(s.BlendToColor(0x0000FF));  // 33 % by default, red
  EXPECT_EQ(Get(s, 0, 0), (Px{0, 0, 84, 255}));
}

TEST(Adjust, MirrorImage) {
  // A 3 x 2 picture: a b c / d e f (pixels told apart by their blue byte).
  auto make = [](c32bppDIB& s) {
    ASSERT_TRUE(s.InitializeDIB(3, 2));
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) Put(s, x, y, {1 + x + 3 * y, 0, 0, 255});
    }
  };
  auto blues = [](const c32bppDIB& s) {
    std::vector<int> out;
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) out.push_back(Get(s, x, y)[0]);
    }
    return out;
  };
  struct Case {
    bool x, y;
    bool ok;
    std::vector<int> want;
  };
  const Case cases[] = {
      {false, false, false, {1, 2, 3, 4, 5, 6}},
      {true, false, true, {3, 2, 1, 6, 5, 4}},
      {false, true, true, {4, 5, 6, 1, 2, 3}},
      {true, true, true, {6, 5, 4, 3, 2, 1}},  // a half turn
  };
  for (const Case& c : cases) {
    c32bppDIB s;
    make(s);
    // Asking for no mirroring at all is refused and leaves the picture as it was.
    EXPECT_EQ(s.MirrorImage(c.x, c.y), c.ok);
    EXPECT_EQ(blues(s), c.want) << c.x << c.y;
  }
  c32bppDIB empty;
  EXPECT_FALSE(empty.MirrorImage(true, true));
}

TEST(Adjust, LighterDarker) {
  struct Case {
    float percent;
    bool ok;
    Px opaque, half;  // from (100, 100, 100, 255) and (90, 90, 90, 100)
  };
  const Case cases[] = {
      {50, true, {227, 227, 227, 255}, {100, 100, 100, 100}},
      {-100, true, {0, 0, 0, 255}, {0, 0, 0, 100}},
      {0, false, {100, 100, 100, 255}, {90, 90, 90, 100}},
      {150, false, {100, 100, 100, 255}, {90, 90, 90, 100}},
      {-100.5f, false, {100, 100, 100, 255}, {90, 90, 90, 100}},
      {NAN, false, {100, 100, 100, 255}, {90, 90, 90, 100}},
  };
  for (const Case& c : cases) {
    c32bppDIB s;
    Make(s, {{100, 100, 100, 255}, {90, 90, 90, 100}, {0, 0, 0, 0}});
    EXPECT_EQ(s.MakeLighterDarker(c.percent), c.ok) << c.percent;
    EXPECT_EQ(Get(s, 0, 0), c.opaque) << c.percent;
    EXPECT_EQ(Get(s, 1, 0), c.half) << c.percent;
    EXPECT_EQ(Get(s, 2, 0), (Px{0, 0, 0, 0}));
  }
  c32bppDIB empty;
  EXPECT_FALSE(empty.MakeLighterDarker(50));
}

TEST(Adjust, TokensPairTheirSessions) {
  c32bppDIB s;  // works without a bitmap
  const int before = gdiplus::ActiveSessions();
  const uint32_t token = s.CreateGDIplusToken();
  EXPECT_NE(token, 0u);
  EXPECT_EQ(gdiplus::ActiveSessions(), before + 1);
  // Destroying a valid token returns false, yet the session count still drops by one; a zero token
  // changes nothing.
  EXPECT_FALSE(s.DestroyGDIplusToken(token));
  EXPECT_EQ(gdiplus::ActiveSessions(), before);
  EXPECT_FALSE(s.DestroyGDIplusToken(0));
  EXPECT_EQ(gdiplus::ActiveSessions(), before);

  // While sessions are unavailable no token is made; availability is turned back on so later tests
  // in the process still get sessions.
  gdiplus::SetAvailable(false);
  EXPECT_EQ(s.CreateGDIplusToken(), 0u);
  gdiplus::SetAvailable(true);
  EXPECT_EQ(gdiplus::ActiveSessions(), before);
}

TEST(Adjust, DroppedFileNames) {
  c32bppDIB s;
  EXPECT_FALSE(s.GetDroppedFileNames(nullptr));

  dragdrop::DataObject drop;
  drop.Files = {"kept"};
  // Without a uri list the call fails and Files keeps its old entries.
  EXPECT_FALSE(s.GetDroppedFileNames(&drop));  // no uri list at all
  drop.hasUriList = true;
  drop.uriList = "http://example.com/a.png\r\n# file:///comment.png\r\nfile://elsewhere.example/x.png\r\n";
  // Remote addresses, lines starting with # and file addresses naming another host yield no file,
  // so the call fails and Files is kept.
  EXPECT_FALSE(s.GetDroppedFileNames(&drop));  // no local files
  EXPECT_EQ(drop.Files, std::vector<std::string>{"kept"});

  drop.uriList =
      "file:///tmp/a%20b.png\r\nhttp://example.com/skip.png\r\n"
      "file://localhost/tmp/%E5%9B%BE%E7%89%87.jpg\r\nfile:///tmp/bad%00name\r\n"
      "  file:///tmp/last.gif  \n";
  // On success Files is replaced, not appended to: percent escapes are decoded, a localhost host
  // is accepted, a name decoding to a zero byte is dropped, and surrounding spaces and a bare LF
  // ending are tolerated.
  ASSERT_TRUE(s.GetDroppedFileNames(&drop));
  EXPECT_EQ(drop.Files, (std::vector<std::string>{"/tmp/a b.png", "/tmp/图片.jpg", "/tmp/last.gif"}));
}

TEST(Adjust, PastedFileNamesWithoutDisplay) {
  // No toolkit display is open in this process: nothing to read.
  c32bppDIB s;
  std::vector<std::string> list = {"unchanged"};
  // The list passed in is left as it is when nothing can be read.
  EXPECT_EQ(s.GetPastedFileNames(list), 0);
  EXPECT_EQ(list, std::vector<std::string>{"unchanged"});
}

}  // namespace
