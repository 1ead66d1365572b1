// Our own readers load what our writers wrote.
#include <gtest/gtest.h>

#include "codecs/cBMPparser.h"
#include "codecs/cTGAparser.h"
#include "codecs/writer_fixtures.h"

namespace {

using writerfix::Rgba;

// Bright straight colours under soft alpha: the straight file data has
// colour bytes above their alpha, which is how a reader tells it from
// premultiplied data.
Rgba Soft(int x, int y) {
  const int a = (x * 50 + y * 30) % 256;
  return {220, 120, uint8_t(20 + x), uint8_t(a)};
}
Rgba Colour(int x, int y) { return {uint8_t(x * 37 + y), uint8_t(y * 11), uint8_t(x ^ y), 255}; }
Rgba Grey(int x, int y) {
  const uint8_t v = uint8_t((x / 3) * 40 + y);
  return {v, v, v, 255};
}

// The straight colours agree; a partly transparent pixel may lose up to
// 255 / alpha to the truncations of premultiplying and back.
void ExpectClose(const c32bppDIB& want, const c32bppDIB& got, const std::string& what) {
  ASSERT_EQ(got.Width(), want.Width()) << what;
  ASSERT_EQ(got.Height(), want.Height()) << what;
  const auto a = writerfix::Straight(want), b = writerfix::Straight(got);
  int bad = 0;
  for (size_t i = 0; i < a.size() && bad < 3; ++i) {
    const int tol = a[i].a == 255 || a[i].a == 0 ? 0 : 255 / a[i].a + 1;
    if (a[i].a != b[i].a || (a[i].a != 0 && (std::abs(a[i].r - b[i].r) > tol || std::abs(a[i].g - b[i].g) > tol ||
                                             std::abs(a[i].b - b[i].b) > tol))) {
      ADD_FAILURE() << what << " pixel " << i << ": " << int(a[i].r) << "," << int(a[i].g) << "," << int(a[i].b)
                    << "," << int(a[i].a) << " read " << int(b[i].r) << "," << int(b[i].g) << "," << int(b[i].b)
                    << "," << int(b[i].a);
      ++bad;
    }
  }
}

TEST(WriterRoundTrip, TgaReaderLoadsEveryForm) {
  struct Case {
    const char* name;
    int w, h;
    Rgba (*pixel)(int, int);
    bool alpha, premultiplied, compress, reduce;
  };
  const Case cases[] = {
      {"truecolour", 9, 5, Colour, false, false, false, false},
      {"truecolour rle", 300, 3, [](int x, int) { return Rgba{uint8_t(x / 50), 9, 9, 255}; }, false, false, true, false},
      {"colour map", 9, 5, Colour, false, false, false, true},
      {"colour map rle", 30, 4, [](int x, int y) { return Rgba{uint8_t(x / 10 * 70), uint8_t(y), 3, 255}; }, false,
       false, true, true},
      {"grey", 12, 4, Grey, false, false, false, true},
      {"grey rle", 12, 4, Grey, false, false, true, true},
      {"straight alpha", 11, 7, Soft, true, false, false, false},
      {"straight alpha rle", 11, 7, Soft, true, false, true, false},
      {"premultiplied alpha", 11, 7, Soft, true, true, false, false},
      {"premultiplied alpha rle", 11, 7, Soft, true, true, true, false},
  };
  for (const Case& c : cases) {
    c32bppDIB s;
    writerfix::Fill(s, c.w, c.h, c.pixel, c.alpha);
    std::vector<uint8_t> tga;
    cTGAparser writer;
    ASSERT_TRUE(writer.SaveAsTGA("", tga, &s, c.premultiplied, c.compress, c.reduce)) << c.name;
    c32bppDIB back;
    cTGAparser reader;
    ASSERT_TRUE(reader.LoadStream(tga, back, 0, static_cast<int64_t>(tga.size()))) << c.name;
    EXPECT_EQ(back.ImageType(), ImageTypes::TGA) << c.name;
    EXPECT_EQ(back.Alpha(), c.alpha) << c.name;
    if (c.premultiplied) {
      // Stored as they are and read back as they are.
      ASSERT_EQ(back.Width(), c.w);
      EXPECT_EQ(0, std::memcmp(back.BitsPointer(), s.BitsPointer(), static_cast<size_t>(c.w * c.h * 4))) << c.name;
    } else {
      ExpectClose(s, back, c.name);
    }
  }
}

TEST(WriterRoundTrip, BmpReaderLoadsTheSurfaceSaves) {
  for (bool alpha : {false, true}) {
    c32bppDIB s;
    writerfix::Fill(s, 13, 6, alpha ? Soft : Colour, alpha);
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(s.SaveToStream(bmp));
    c32bppDIB back;
    cBMPparser reader;
    ASSERT_TRUE(reader.LoadStream(bmp, back, 0, static_cast<int64_t>(bmp.size())));
    ASSERT_EQ(back.Width(), 13);
    ASSERT_EQ(back.Height(), 6);
    EXPECT_EQ(back.Alpha(), alpha);
    // 32 bits: the premultiplied bytes come back as they are; 24 bits: the
    // stored colours, opaque.
    for (int i = 0; i < 13 * 6; ++i) {
      const uint8_t* p = s.BitsPointer() + i * 4;
      const uint8_t* q = back.BitsPointer() + i * 4;
      ASSERT_EQ(0, std::memcmp(p, q, 3)) << (alpha ? "32" : "24") << "-bit pixel " << i;
      ASSERT_EQ(q[3], alpha ? p[3] : 255);
    }
  }
}

}  // namespace
