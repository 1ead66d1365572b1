// The GIF encoder's palette: photo-like pictures keep their hues, a picture
// of at most 256 colours keeps them exactly. The files are decoded again
// (GIF decoding is lossless) and compared with the source pixels by PSNR,
// computed from its definition: 10 log10(255^2 / MSE) over every channel of
// every pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "platform/pictureio/imageio.h"
#include "platform/pictureio/palette.h"
#include "platform/pictureio/rgb_encoders.h"

namespace {

using rgbenc::RgbPicture;

RgbPicture Make(int w, int h, const std::function<void(int, int, uint8_t*)>& pixel) {
  RgbPicture p;
  p.width = w;
  p.height = h;
  p.rgb.resize(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) pixel(x, y, p.rgb.data() + (static_cast<size_t>(y) * w + x) * 3);
  }
  return p;
}

uint8_t Clamp(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); }

// Hue (0..360), saturation and value (0..1) to 8-bit RGB.
void Hsv(double h, double s, double v, uint8_t* out) {
  const double c = v * s, hp = std::fmod(h, 360.0) / 60.0, x = c * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  if (hp < 1) r = c, g = x;
  else if (hp < 2) r = x, g = c;
  else if (hp < 3) g = c, b = x;
  else if (hp < 4) g = x, b = c;
  else if (hp < 5) r = x, b = c;
  else r = c, b = x;
  const double m = v - c;
  out[0] = Clamp((r + m) * 255), out[1] = Clamp((g + m) * 255), out[2] = Clamp((b + m) * 255);
}

// The file decoded again as R, G, B.
std::vector<uint8_t> RoundTrip(const RgbPicture& pic) {
  std::vector<uint8_t> gif;
  std::string why;
  EXPECT_TRUE(rgbenc::EncodeGIF(pic, gif, &why)) << why;
  imageio::Picture back;
  EXPECT_TRUE(imageio::DecodeGif(gif.data(), gif.size(), back));
  EXPECT_EQ(back.width, pic.width);
  EXPECT_EQ(back.height, pic.height);
  std::vector<uint8_t> rgb(pic.rgb.size());
  if (back.width != pic.width || back.height != pic.height) return rgb;
  for (size_t i = 0; i < rgb.size() / 3; ++i) {
    rgb[i * 3] = back.bgra[i * 4 + 2];
    rgb[i * 3 + 1] = back.bgra[i * 4 + 1];
    rgb[i * 3 + 2] = back.bgra[i * 4];
  }
  return rgb;
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  const double mse = sum / static_cast<double>(a.size());
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Photo-like pictures: smooth fields of many hues, gradients and grain.
TEST(GifPalette, PhotoLikePicturesKeepAPsnrOfThirtyDecibels) {
  std::mt19937 rng(7);
  std::normal_distribution<double> grain(0.0, 3.0);
  struct Case {
    const char* name;
    RgbPicture pic;
  };
  const Case cases[] = {
      {"hue wheel, saturation and value fields", Make(240, 180, [](int x, int y, uint8_t* p) {
         Hsv(x * 1.5, 0.3 + 0.7 * y / 179.0, 0.45 + 0.55 * (1 - std::fabs(x - 120) / 240.0), p);
       })},
      {"three-channel gradient", Make(256, 256, [](int x, int y, uint8_t* p) {
         p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = static_cast<uint8_t>((x + y) / 2);
       })},
      {"gradient with grain", Make(320, 240, [&](int x, int y, uint8_t* p) {
         p[0] = Clamp(40 + x * 0.6 + grain(rng));
         p[1] = Clamp(30 + y * 0.8 + grain(rng));
         p[2] = Clamp(200 - x * 0.3 - y * 0.2 + grain(rng));
       })},
      {"flower: red petals, green leaves, sky", Make(320, 240, [&](int x, int y, uint8_t* p) {
         const double petal = std::hypot(x - 110, y - 120), leaf = std::hypot(x - 240, y - 170);
         const double light = 0.6 + 0.4 * std::sin(x * 0.05) * std::cos(y * 0.04);
         if (petal < 70) {
           Hsv(355 + 10 * std::sin(petal * 0.2), 0.9, 0.45 + 0.45 * light, p);
         } else if (leaf < 60) {
           Hsv(95 + 25 * std::sin(x * 0.1 + y * 0.07), 0.75, 0.3 + 0.4 * light, p);
         } else {
           Hsv(205 + y * 0.05, 0.5 - y * 0.0015, 0.95 - y * 0.001, p);
         }
         for (int c = 0; c < 3; ++c) p[c] = Clamp(p[c] + grain(rng));
       })},
      {"skin tones and shadows", Make(200, 200, [&](int x, int y, uint8_t* p) {
         const double d = std::hypot(x - 100, y - 90) / 100.0;
         Hsv(20 + 10 * d, 0.35 + 0.2 * d, std::max(0.1, 0.95 - 0.8 * d * d), p);
         for (int c = 0; c < 3; ++c) p[c] = Clamp(p[c] + grain(rng));
       })},
  };
  for (const Case& c : cases) {
    const double psnr = Psnr(c.pic.rgb, RoundTrip(c.pic));
    std::printf("%-42s PSNR %.2f dB\n", c.name, psnr);
    EXPECT_GE(psnr, 30.0) << c.name;
  }
}

// A patch of varied reds (dark to bright, a little green and blue) among
// other colours stays red: every pixel close to its source, none brown.
TEST(GifPalette, VariedRedsStayRedAndWhiteStaysWhite) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> red(110, 230), tint(0, 30), field(0, 255);
  const RgbPicture pic = Make(300, 200, [&](int x, int y, uint8_t* p) {
    if (x < 100) {  // reds, the petal colour 143, 0, 0 among them
      if (y < 10) {
        p[0] = 143, p[1] = 0, p[2] = 0;
      } else {
        p[0] = static_cast<uint8_t>(red(rng)), p[1] = static_cast<uint8_t>(tint(rng)),
        p[2] = static_cast<uint8_t>(tint(rng));
      }
    } else if (x < 140) {
      p[0] = p[1] = p[2] = 255;  // white
    } else {  // a busy field of every hue
      Hsv(x * 2.3 + y * 1.1, 0.2 + 0.8 * ((x * 7 + y * 3) % 97) / 96.0, 0.2 + 0.8 * (field(rng) / 255.0), p);
    }
  });
  const std::vector<uint8_t> back = RoundTrip(pic);
  ASSERT_EQ(back.size(), pic.rgb.size());
  int notRed = 0, far = 0, notWhite = 0;
  for (int y = 0; y < pic.height; ++y) {
    for (int x = 0; x < 140; ++x) {
      const size_t i = (static_cast<size_t>(y) * pic.width + x) * 3;
      const uint8_t* s = pic.rgb.data() + i;
      const uint8_t* b = back.data() + i;
      if (x >= 100) {
        notWhite += b[0] != 255 || b[1] != 255 || b[2] != 255;
        continue;
      }
      // Red: red well above green and blue.
      notRed += !(b[0] >= 90 && b[1] <= 45 && b[2] <= 45 && b[0] - std::max(b[1], b[2]) >= 60);
      far += std::abs(b[0] - s[0]) > 16 || std::abs(b[1] - s[1]) > 16 || std::abs(b[2] - s[2]) > 16;
    }
  }
  EXPECT_EQ(notRed, 0);
  EXPECT_EQ(far, 0);
  EXPECT_EQ(notWhite, 0);
  const uint8_t* petal = back.data();
  EXPECT_NEAR(petal[0], 143, 8);
  EXPECT_LE(petal[1], 8);
  EXPECT_LE(petal[2], 8);
}

// At most 256 colours: the file holds them exactly, whatever their order.
TEST(GifPalette, PicturesOfAtMost256ColoursRoundTripExactly) {
  struct Case {
    const char* name;
    RgbPicture pic;
  };
  const Case cases[] = {
      {"one pixel", Make(1, 1, [](int, int, uint8_t* p) { p[0] = 143, p[1] = 0, p[2] = 0; })},
      {"one colour", Make(7, 5, [](int, int, uint8_t* p) { p[0] = p[1] = p[2] = 255; })},
      {"two colours, a long row", Make(5000, 1, [](int x, int, uint8_t* p) { p[0] = p[1] = p[2] = x % 2 ? 255 : 0; })},
      {"a tall column", Make(1, 3000, [](int, int y, uint8_t* p) { p[0] = static_cast<uint8_t>(y % 200), p[1] = 9, p[2] = 1; })},
      {"exactly 256 colours", Make(16, 16, [](int x, int y, uint8_t* p) {
         p[0] = static_cast<uint8_t>(x * 17), p[1] = static_cast<uint8_t>(y * 13), p[2] = static_cast<uint8_t>(x ^ y);
       })},
      {"256 near colours", Make(64, 64, [](int x, int y, uint8_t* p) {
         const int k = (x * 31 + y * 17) % 256;
         p[0] = static_cast<uint8_t>(100 + k % 4), p[1] = static_cast<uint8_t>(100 + k / 4 % 8),
         p[2] = static_cast<uint8_t>(100 + k / 32);
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> back = RoundTrip(c.pic);
    EXPECT_TRUE(back == c.pic.rgb);
  }
  // One colour more and the palette is made: still 256 entries or fewer,
  // and close.
  const RgbPicture more = Make(257, 1, [](int x, int, uint8_t* p) {
    p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(x >> 8), p[2] = 50;
  });
  std::vector<uint8_t> palette, indices;
  ASSERT_TRUE(rgbenc::ReduceToPalette(more.rgb.data(), 257, palette, indices));
  EXPECT_LE(palette.size(), 256u * 3);
  EXPECT_GE(Psnr(more.rgb, RoundTrip(more)), 45.0);
}

// 512 colours all within eight levels a channel (a low-contrast sky): the
// palette still spends its 256 entries on them instead of one per coarse
// histogram cell.
TEST(GifPalette, LowContrastPicturesUseEveryEntry) {
  const RgbPicture subtle = Make(64, 64, [](int x, int y, uint8_t* p) {
    const int k = (x * 8 + y) % 512;
    p[0] = static_cast<uint8_t>(96 + k % 8), p[1] = static_cast<uint8_t>(120 + k / 8 % 8),
    p[2] = static_cast<uint8_t>(160 + k / 64);
  });
  const double psnr = Psnr(subtle.rgb, RoundTrip(subtle));
  std::printf("512 subtle colours PSNR %.2f dB\n", psnr);
  EXPECT_GE(psnr, 50.0);
}

// Every pixel gets a nearest entry: no entry of the palette lies closer to
// the pixel by the palette's measure, plain RGB distance (the sum of the
// squared channel differences), found here by trying every entry. The
// pictures are generated from seeds: noise over the whole cube, clusters
// of a few hues with noise, colours on the boundaries of the palette's
// coarse histogram cells (multiples of 8 and one below), low-contrast
// fields and pictures of at most 256 colours.
TEST(GifPalette, EveryIndexIsANearestEntry) {
  struct Kind {
    const char* name;
    std::function<void(std::mt19937&, int, int, uint8_t*)> pixel;
  };
  std::vector<std::array<int, 3>> centres;
  const Kind kinds[] = {
      {"noise over the cube",
       [](std::mt19937& rng, int, int, uint8_t* p) {
         for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(rng() & 255);
       }},
      {"clusters with noise",
       [&](std::mt19937& rng, int, int, uint8_t* p) {
         const auto& centre = centres[rng() % centres.size()];
         std::normal_distribution<double> spread(0.0, 12.0);
         for (int c = 0; c < 3; ++c) p[c] = Clamp(centre[c] + spread(rng));
       }},
      {"cell boundaries",
       [](std::mt19937& rng, int, int, uint8_t* p) {
         for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(((rng() % 32) * 8 + (rng() % 2 ? 0 : 255)) & 255);
       }},
      {"low contrast",
       [](std::mt19937& rng, int x, int y, uint8_t* p) {
         p[0] = static_cast<uint8_t>(100 + (x + rng() % 3) % 9), p[1] = static_cast<uint8_t>(140 + (y + rng() % 3) % 9),
         p[2] = static_cast<uint8_t>(60 + rng() % 9);
       }},
      {"gradient with grain",
       [](std::mt19937& rng, int x, int y, uint8_t* p) {
         std::normal_distribution<double> grain(0.0, 6.0);
         p[0] = Clamp(x * 2 + grain(rng)), p[1] = Clamp(y * 2 + grain(rng)), p[2] = Clamp(255 - x - y + grain(rng));
       }},
      {"at most 256 colours",
       [](std::mt19937& rng, int, int, uint8_t* p) {
         const uint32_t k = rng() % 200;
         p[0] = static_cast<uint8_t>(k * 37), p[1] = static_cast<uint8_t>(k * 91), p[2] = static_cast<uint8_t>(k * 13);
       }},
  };
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(std::string(kind.name) + ", seed " + std::to_string(seed));
      std::mt19937 rng(seed);
      centres.clear();
      for (uint32_t i = 0; i < 3 + seed * 5; ++i)
        centres.push_back({static_cast<int>(rng() & 255), static_cast<int>(rng() & 255), static_cast<int>(rng() & 255)});
      const int w = 40 + static_cast<int>(seed) * 13, h = 96;
      const RgbPicture pic = Make(w, h, [&](int x, int y, uint8_t* p) { kind.pixel(rng, x, y, p); });
      const size_t count = static_cast<size_t>(w) * h;
      std::vector<uint8_t> palette, indices;
      ASSERT_TRUE(rgbenc::ReduceToPalette(pic.rgb.data(), count, palette, indices));
      ASSERT_EQ(palette.size() % 3, 0u);
      const size_t entries = palette.size() / 3;
      ASSERT_GE(entries, 1u);
      ASSERT_LE(entries, 256u);
      ASSERT_EQ(indices.size(), count);
      int notNearest = 0;
      for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = pic.rgb.data() + i * 3;
        const auto distance = [&](size_t k) {
          int d = 0;
          for (int c = 0; c < 3; ++c) d += (palette[k * 3 + c] - p[c]) * (palette[k * 3 + c] - p[c]);
          return d;
        };
        int least = 1 << 30;
        for (size_t k = 0; k < entries; ++k) least = std::min(least, distance(k));
        ASSERT_LT(indices[i], entries);
        if (distance(indices[i]) != least && ++notNearest <= 3) {
          ADD_FAILURE() << "pixel " << i << " (" << int(p[0]) << "," << int(p[1]) << "," << int(p[2]) << ") has entry "
                        << int(indices[i]) << " at distance " << distance(indices[i]) << ", the nearest lies at "
                        << least;
        }
      }
      EXPECT_EQ(notNearest, 0);
    }
  }
}

}  // namespace
