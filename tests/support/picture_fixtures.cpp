/*
 * Makes pictures, files and expected results for the picture codec tests. Pattern and
 * RandomPicture generate pixels, and WritePam writes them out. Convert and Reference run
 * ImageMagick and read its PAM output back as straight RGBA. Compare and Psnr then measure a
 * decoded picture against such a reference. WrittenByItsOwnOperation and WithoutTgaTimeStamp
 * produce byte streams that can be compared with each other.
 */
#include "support/picture_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "codecs/modSavePic.h"
#include "effects/ModResFiles.h"

namespace imgtest {

Rgba Pattern(int width, int height, bool alpha) {
  Rgba p;
  p.width = width;
  p.height = height;
  p.px.resize(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* q = p.at(x, y);
      // Values wrap modulo 256; for example x = 40, y = 0 gives red 280, stored as 24.
      q[0] = static_cast<uint8_t>(x * 7 + y * 3);
      q[1] = static_cast<uint8_t>(y * 11 + x * 3 + 17);
      q[2] = static_cast<uint8_t>(x * y + 40);
      q[3] = 255;
      if (alpha) {
        // Columns 0-1 transparent, the last column opaque, ramps between.
        if (x < 2) q[3] = 0;
        else if (x < width - 1) q[3] = static_cast<uint8_t>((x * 37 + y * 13) % 256);
      }
    }
  }
  return p;
}

bool WritePam(const std::string& path, const Rgba& picture) {
  bool opaque = true;
  // The picture counts as opaque only if every alpha byte is 255; in that case the alpha bytes are
  // dropped from the body as well as the header.
  for (size_t i = 3; i < picture.px.size(); i += 4) opaque = opaque && picture.px[i] == 255;
  std::string header = "P7\nWIDTH " + std::to_string(picture.width) + "\nHEIGHT " + std::to_string(picture.height) +
                       "\nDEPTH " + (opaque ? "3" : "4") + "\nMAXVAL 255\nTUPLTYPE " +
                       (opaque ? "RGB" : "RGB_ALPHA") + "\nENDHDR\n";
  std::vector<uint8_t> bytes(header.begin(), header.end());
  for (size_t i = 0; i < picture.px.size(); i += 4) {
    bytes.insert(bytes.end(), picture.px.begin() + i, picture.px.begin() + i + (opaque ? 3 : 4));
  }
  return testutil::WriteFile(path, bytes);
}

bool HaveImageMagick() { return testutil::HaveTool("convert"); }

bool Convert(const std::string& input, const std::string& args, const std::string& output) {
  std::string err;
  // Dithering is switched off: it is slow and adds nothing to these tests.
  const std::string cmd = "convert " + testutil::ShellQuote(input) + " -dither None " + args + " " + output + " 2>&1";
  const int status = testutil::Run(cmd, &err);
  if (status != 0) std::fprintf(stderr, "%s\n%s\n", cmd.c_str(), err.c_str());
  return status == 0;
}

bool Reference(const std::string& path, Rgba& out) {
  const std::string pam = path + ".ref.pam";
  // The "[0]" suffix makes ImageMagick read only the first frame of a multi-image file.
  if (!Convert(path + "[0]", "-colorspace sRGB -depth 8", "PAM:" + testutil::ShellQuote(pam))) return false;
  testutil::NetPbm n;
  if (!testutil::ReadNetPbm(pam, n)) return false;
  out.width = n.width;
  out.height = n.height;
  // Alpha is prefilled with 255, so depths 1 and 3, which carry no alpha, come out opaque.
  out.px.assign(static_cast<size_t>(n.width) * n.height * 4, 255);
  for (size_t i = 0; i < static_cast<size_t>(n.width) * n.height; ++i) {
    const uint8_t* s = n.samples.data() + i * n.depth;
    uint8_t* d = out.px.data() + i * 4;
    switch (n.depth) {
      case 1: d[0] = d[1] = d[2] = s[0]; break;
      case 2: d[0] = d[1] = d[2] = s[0]; d[3] = s[1]; break;
      case 3: d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; break;
      default: d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; d[3] = s[3]; break;
    }
  }
  return true;
}

std::string Compare(const imageio::Picture& picture, const Rgba& reference, int tolerance) {
  if (picture.width != reference.width || picture.height != reference.height) {
    return "size " + std::to_string(picture.width) + "x" + std::to_string(picture.height) + ", reference " +
           std::to_string(reference.width) + "x" + std::to_string(reference.height);
  }
  for (int y = 0; y < reference.height; ++y) {
    for (int x = 0; x < reference.width; ++x) {
      const uint8_t* r = reference.at(x, y);
      const uint8_t* p = picture.bgra.data() + (static_cast<size_t>(y) * picture.width + x) * 4;
      // The reference is reordered into the decoder's B, G, R, A layout. Premultiplication
      // truncates, so R = 200 at alpha 128 is expected as 200 * 128 / 255 = 100.
      int want[4] = {r[2], r[1], r[0], r[3]};  // as B, G, R, A
      if (picture.premultiplied) {
        for (int c = 0; c < 3; ++c) want[c] = want[c] * r[3] / 255;
      }
      const bool colour = r[3] != 0;
      for (int c = 0; c < 4; ++c) {
        // Colour is skipped where the reference is fully transparent, but that pixel's alpha is
        // still checked.
        if (c < 3 && !colour) continue;
        if (std::abs(want[c] - p[c]) > tolerance) {
          char text[200];
          std::snprintf(text, sizeof text, "pixel (%d,%d): got BGRA %d,%d,%d,%d want %d,%d,%d,%d", x, y, p[0], p[1],
                        p[2], p[3], want[0], want[1], want[2], want[3]);
          return text;
        }
      }
    }
  }
  return "";
}

std::vector<uint8_t> PremultipliedBgra(const Rgba& picture) {
  std::vector<uint8_t> out(picture.px.size());
  for (size_t i = 0; i < picture.px.size(); i += 4) {
    const unsigned a = picture.px[i + 3];
    // R and B swap places here; R = 255 at alpha 128 becomes blue byte 128.
    out[i] = static_cast<uint8_t>(picture.px[i + 2] * a / 255);
    out[i + 1] = static_cast<uint8_t>(picture.px[i + 1] * a / 255);
    out[i + 2] = static_cast<uint8_t>(picture.px[i] * a / 255);
    out[i + 3] = static_cast<uint8_t>(a);
  }
  return out;
}

double Psnr(const Rgba& a, const Rgba& b) {
  // Mismatched sizes or an empty picture give 0.
  if (a.width != b.width || a.height != b.height || a.px.empty()) return 0;
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.px.size(); i += 4) {
    for (int c = 0; c < 3; ++c) {
      const double d = double(a.px[i + c]) - double(b.px[i + c]);
      sum += d * d;
      ++n;
    }
  }
  // Identical colours would need log10 of infinity, so 99 is returned instead. Otherwise the MSE
  // covers the R, G and B channels only; a difference of 1 everywhere gives 10 * log10(65025),
  // about 48.1 dB.
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

const char* KindName(PictureKind kind) {
  switch (kind) {
    case PictureKind::Premultiplied: return "premultiplied";
    case PictureKind::ColourAboveAlpha: return "colour above alpha";
    case PictureKind::AllClear: return "clear all over";
    case PictureKind::Opaque: return "opaque";
    case PictureKind::OpaqueWithoutAlphaFlag: return "opaque without the alpha flag";
  }
  // Reached only for a value outside the named enumerators.
  return "";
}

void RandomPicture(c32bppDIB& p, int w, int h, PictureKind kind, unsigned seed) {
  using Kind = PictureKind;
  // On failure, ASSERT_TRUE ends this void function at once with the test failed.
  ASSERT_TRUE(p.InitializeDIB(w, h));
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y) {
    uint8_t* px = p.RowTop(y);
    for (int x = 0; x < w; ++x, px += 4) {
      const bool opaque = kind == Kind::Opaque || kind == Kind::OpaqueWithoutAlphaFlag;
      // An alpha value is drawn from the generator only for the translucent kinds. That changes
      // the sequence of colour draws, so one seed gives different colours for different kinds.
      const uint8_t a = opaque ? 255 : kind == Kind::AllClear ? 0 : static_cast<uint8_t>(rng());
      for (int c = 0; c < 3; ++c) {
        const uint8_t v = static_cast<uint8_t>(rng());
        // The premultiplied and opaque kinds store v * a / 255, which equals v itself when a is
        // 255.
        px[c] = kind == Kind::ColourAboveAlpha || kind == Kind::AllClear ? v : static_cast<uint8_t>(v * a / 255);
      }
      px[3] = a;
    }
  }
  p.SetAlpha(kind != Kind::OpaqueWithoutAlphaFlag);
}

std::vector<uint8_t> WrittenByItsOwnOperation(c32bppDIB& picture, const std::vector<uint8_t>& bmp,
                                              const std::string& format, const std::string& path) {
  std::vector<uint8_t> bytes;
  if (format == "png") {
    EXPECT_TRUE(picture.SaveToFile_PNG(path, false));
  } else if (format == "jpg") {
    EXPECT_TRUE(picture.SaveToFile_JPG(path, 85, false));
  } else if (format == "tga") {
    EXPECT_TRUE(picture.SaveToFile_TGA(path, false, false, false, false));
  } else if (format == "gif" || format == "tif") {
    const toolkit::StdPicture object = ModResFiles::PictureFromBytes(bmp);
    EXPECT_TRUE(object);
    // Without the object there is nothing to save, so an empty result is returned.
    if (!object) return {};
    EXPECT_TRUE(modSavePic::SaveImageFile(object.get(), path, format == "gif" ? ".gif" : ".tiff", 85, 24, 6));
  } else {
    // This branch never touches path; the bytes come straight from the in-memory save.
    EXPECT_TRUE(picture.SaveToStream(bytes));
    return bytes;
  }
  testutil::ReadFile(path, bytes);
  return bytes;
}

std::vector<uint8_t> WithoutTgaTimeStamp(std::vector<uint8_t> bytes) {
  constexpr size_t kFooter = 26, kStamp = 367, kStampBytes = 12;
  if (bytes.size() < kFooter) return bytes;
  const uint8_t* footer = bytes.data() + bytes.size() - kFooter;
  // A TGA footer is 26 bytes: the extension-area offset (4, little-endian), the developer offset
  // (4), then the 18-byte signature including its terminating NUL.
  if (std::memcmp(footer + 8, "TRUEVISION-XFILE.", 18) != 0) return bytes;
  const size_t area = footer[0] | footer[1] << 8 | footer[2] << 16 | static_cast<size_t>(footer[3]) << 24;
  // Only an extension area that lies before the footer and leaves room for byte 367 + 12 is
  // changed; any other file is returned untouched.
  if (area == 0 || area > bytes.size() - kFooter || bytes.size() - kFooter - area < kStamp + kStampBytes) {
    return bytes;
  }
  std::memset(bytes.data() + area + kStamp, 0, kStampBytes);
  return bytes;
}

bool RedBlueHalves(c32bppDIB& s, int32_t width, int32_t height) {
  if (!s.InitializeDIB(width, height)) return false;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = s.RowTop(y);
    for (int32_t x = 0; x < width; ++x) {
      // Bytes are laid out as B, G, R, A. With width 5, columns 0 and 1 are red and 2 to 4 are
      // blue.
      const bool left = x < width / 2;
      row[x * 4 + 0] = left ? 0 : 255;
      row[x * 4 + 1] = 0;
      row[x * 4 + 2] = left ? 255 : 0;
      row[x * 4 + 3] = 255;
    }
  }
  return true;
}

}  // namespace imgtest
