// The PNG encoder: rows filtered as libpng filters them and deflated in
// pieces on several threads. Outside references: libpng's own encoder at
// its defaults (byte for byte, and for the size), zlib's inflate (the
// stream and its Adler-32), pngcheck (the chunks) and python3-pil (the
// pixels); the expected pixels are un-premultiplied here from the
// definition (c x 255 / a, truncated, at most 255; transparent black).
// Every encode that starts threads runs under a time limit.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pictureio/imageio.h"
#include "platform/pictureio/imageio_internal.h"
#include "support/testutil.h"
#include "support/watchdog.h"

namespace {

// Premultiplied B, G, R, A pixels, top row first.
struct Premultiplied {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgra;
  gdi::PixelView View() const { return {bgra.data(), width, height, static_cast<ptrdiff_t>(width) * 4}; }
};

// A picture whose rows call for every filter: smooth ramps, a noisy band
// and flat runs. With `alpha`, premultiplied values at the edges: alpha 0
// (with colour, which becomes black), 1, 254 and 255, and colour above alpha
// (which clamps to 255).
Premultiplied Picture(int width, int height, bool alpha, uint32_t seed = 1) {
  Premultiplied p{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      const unsigned noise = (seed >> 16) & 0xFF;
      uint8_t* q = &p.bgra[(static_cast<size_t>(y) * width + x) * 4];
      const bool noisy = (y / 3) % 4 == 1;
      q[0] = static_cast<uint8_t>(noisy ? noise : x * 3 + y);
      q[1] = static_cast<uint8_t>(noisy ? noise >> 1 : y * 5);
      q[2] = static_cast<uint8_t>((x / 7) % 3 == 0 ? 200 : x ^ y);
      q[3] = 255;
      if (!alpha) continue;
      static const uint8_t kEdges[] = {0, 1, 254, 255, 128, 7};
      const int a = x % 5 == 0 ? kEdges[(x / 5 + y) % 6] : (x * 13 + y * 7) % 256;
      q[3] = static_cast<uint8_t>(a);
      // Mostly valid premultiplied colour; every 11th pixel above alpha.
      if ((x + y) % 11 != 0) {
        for (int c = 0; c < 3; ++c) q[c] = static_cast<uint8_t>(q[c] * a / 255);
      }
    }
  }
  return p;
}

// The straight R, G, B(, A) rows the file holds, from the definition.
std::vector<uint8_t> StraightRows(const Premultiplied& p, bool& opaque) {
  opaque = true;
  for (size_t i = 3; i < p.bgra.size(); i += 4) opaque = opaque && p.bgra[i] == 255;
  std::vector<uint8_t> rows;
  for (size_t i = 0; i < p.bgra.size(); i += 4) {
    const unsigned a = p.bgra[i + 3];
    for (int c : {2, 1, 0}) {
      const unsigned v = p.bgra[i + c];
      rows.push_back(static_cast<uint8_t>(a == 0 ? 0 : std::min(255u, v * 255 / a)));
    }
    if (!opaque) rows.push_back(static_cast<uint8_t>(a));
  }
  return rows;
}

// The same pixels as R, G, B, A (alpha 255 when opaque).
std::vector<uint8_t> ExpectedRgba(const Premultiplied& p) {
  bool opaque = false;
  const std::vector<uint8_t> rows = StraightRows(p, opaque);
  if (!opaque) return rows;
  std::vector<uint8_t> rgba;
  for (size_t i = 0; i < rows.size(); i += 3) rgba.insert(rgba.end(), {rows[i], rows[i + 1], rows[i + 2], 255});
  return rgba;
}

// ---- libpng's own encoder at its defaults ------------------------------------

void Append(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void NoFlush(png_structp) {}

// Owns nothing with a destructor: libpng may jump out of it.
bool LibpngBody(png_structp png, png_infop info, const uint8_t* rows, int width, int height, bool opaque,
                std::vector<uint8_t>* out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, Append, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t rowBytes = static_cast<size_t>(width) * (opaque ? 3 : 4);
  for (int y = 0; y < height; ++y) png_write_row(png, rows + static_cast<size_t>(y) * rowBytes);
  png_write_end(png, nullptr);
  return true;
}

std::vector<uint8_t> LibpngEncode(const Premultiplied& p) {
  bool opaque = false;
  const std::vector<uint8_t> rows = StraightRows(p, opaque);
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const bool ok = LibpngBody(png, info, rows.data(), p.width, p.height, opaque, &out);
  png_destroy_write_struct(&png, &info);
  if (!ok) out.clear();
  return out;
}

// ---- the file's structure, checked with zlib ------------------------------------

uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

// Walks the chunks (every CRC checked), gathers the IDAT data and inflates
// it; an empty text when the file is sound, else what is wrong.
std::string CheckStream(const std::vector<uint8_t>& png, const Premultiplied& p) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) return "no signature";
  std::vector<std::string> types;
  std::vector<uint32_t> idatSizes;
  std::vector<uint8_t> stream;
  int channels = 0;
  size_t at = 8;
  while (at < png.size()) {
    if (png.size() - at < 12) return "chunk cut short";
    const uint32_t n = Be32(&png[at]);
    if (png.size() - at - 12 < n) return "chunk longer than the file";
    const std::string type(reinterpret_cast<const char*>(&png[at + 4]), 4);
    const uint32_t crc = static_cast<uint32_t>(crc32(0, &png[at + 4], n + 4));
    if (crc != Be32(&png[at + 8 + n])) return std::string("bad CRC in ").append(type);
    if (type == "IHDR") channels = png[at + 8 + 9] == 6 ? 4 : 3;
    if (type == "IDAT") {
      stream.insert(stream.end(), &png[at + 8], &png[at + 8] + n);
      idatSizes.push_back(n);
    }
    types.push_back(type);
    at += 12 + n;
  }
  if (types.size() < 3 || types.front() != "IHDR" || types.back() != "IEND") return "chunks out of order";
  for (size_t i = 0; i + 1 < idatSizes.size(); ++i) {
    if (idatSizes[i] != 8192) return "an IDAT chunk before the last is not 8192 bytes";
  }
  // zlib checks the stream's Adler-32 at its end.
  const size_t lineBytes = static_cast<size_t>(p.width) * channels + 1;
  std::vector<uint8_t> data(lineBytes * p.height + 1);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return "inflateInit";
  z.next_in = stream.data();
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = data.data();
  z.avail_out = static_cast<uInt>(data.size());
  const int result = inflate(&z, Z_FINISH);
  const std::string message = z.msg != nullptr ? z.msg : "";
  const size_t got = data.size() - z.avail_out;
  const size_t left = z.avail_in;
  inflateEnd(&z);
  if (result != Z_STREAM_END)
    return std::string("inflate: ").append(std::to_string(result)).append(" ").append(message);
  if (left != 0) return "bytes after the zlib stream";
  if (got != lineBytes * p.height) return std::string("inflated ").append(std::to_string(got)).append(" bytes");
  for (int y = 0; y < p.height; ++y) {
    if (data[y * lineBytes] > 4) return std::string("bad filter type in row ").append(std::to_string(y));
  }
  return "";
}

// python3-pil's decoding of the files, as R, G, B, A (empty when it fails).
std::vector<std::vector<uint8_t>> DecodeWithPil(const std::vector<std::string>& paths) {
  std::string command =
      "/usr/bin/python3 -c 'import sys\nfrom PIL import Image\n"
      "for p in sys.argv[1:]:\n"
      "  im = Image.open(p); im.load()\n"
      "  open(p + \".rgba\", \"wb\").write(im.convert(\"RGBA\").tobytes())'";
  for (const std::string& p : paths) command.append(" ").append(testutil::ShellQuote(p));
  std::vector<std::vector<uint8_t>> out(paths.size());
  if (testutil::Run(command.append(" 2>&1")) != 0) return out;
  for (size_t i = 0; i < paths.size(); ++i) testutil::ReadFile(paths[i] + ".rgba", out[i]);
  return out;
}

// Where two decodings differ: "" when they are the same.
std::string Difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  if (got.size() != want.size()) {
    return "got " + std::to_string(got.size()) + " bytes, want " + std::to_string(want.size());
  }
  const auto d = std::mismatch(got.begin(), got.end(), want.begin());
  if (d.first == got.end()) return "";
  const size_t at = static_cast<size_t>(d.first - got.begin());
  return "pixel " + std::to_string(at / 4) + " channel " + std::to_string(at % 4) + ": got " +
         std::to_string(*d.first) + ", want " + std::to_string(*d.second);
}

bool HavePil() { return testutil::Run("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0; }

std::vector<uint8_t> DecodeWithLibpng(const std::vector<uint8_t>& png) {
  imageio::Picture back;
  if (!imageio::DecodePng(png.data(), png.size(), back)) return {};
  std::vector<uint8_t> rgba;
  for (size_t i = 0; i < back.bgra.size(); i += 4) {
    rgba.insert(rgba.end(), {back.bgra[i + 2], back.bgra[i + 1], back.bgra[i], back.bgra[i + 3]});
  }
  return rgba;
}

// ---- tests ----------------------------------------------------------------------

// A picture of one piece (the default split, far larger than these) is what
// libpng writes: the same filter for every row, the same zlib settings and
// header (the window made small for small pictures), the same IDAT chunks.
TEST(PngEncoder, OnePieceIsByteForByteWhatLibpngWrites) {
  struct Shape {
    int width, height;
    bool alpha;
  };
  const Shape shapes[] = {
      {1, 1, false},    {1, 1, true},                        // no filter at all, the default strategy
      {1, 9, false},    {9, 1, true},                        // one column: None and Up; one row: None and Sub
      {7, 5, false},    {2, 2, true},      {63, 64, false},  // small windows
      {64, 64, true},                                        // just above libpng's small-window size
      {300, 200, true}, {333, 101, false},                   // several IDAT chunks
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + (s.alpha ? " alpha" : " opaque"));
    const Premultiplied p = Picture(s.width, s.height, s.alpha);
    std::vector<uint8_t> ours;
    ASSERT_TRUE(imageio::EncodePng(p.View(), ours));
    const std::vector<uint8_t> libpng = LibpngEncode(p);
    ASSERT_FALSE(libpng.empty());
    EXPECT_EQ(ours, libpng);
  }
}

// Pictures cut into pieces in every way: a row longer than a piece, many
// pieces ending on odd rows, a last piece of one row, a small picture in
// pieces (its window made small), more threads than pieces. Each file is
// sound (chunks, CRCs, the zlib stream and its Adler-32), decodes to the
// expected pixels in python3-pil and in libpng, and is the same whatever
// the number of threads.
TEST(PngEncoder, PiecesMakeOneSoundStreamOfTheSamePixels) {
  struct Case {
    const char* name;
    int width, height;
    bool alpha;
    size_t pieceBytes;
    unsigned threads;
  };
  const Case cases[] = {
      {"one pixel", 1, 1, true, 1, 4},
      {"one column, a row a piece", 1, 50, false, 1, 3},
      {"one row", 50, 1, true, 10, 2},
      {"rows wider than a piece", 5000, 4, true, 4096, 4},
      {"many pieces on odd rows", 301, 203, false, 7 * 904 + 500, 4},
      {"three rows a piece", 257, 193, true, 3 * 1029, 8},
      {"last piece one row", 64, 22, false, 3 * 193, 5},
      {"small picture in pieces", 20, 20, true, 200, 3},
      {"window across many pieces", 40, 900, true, 2 * 161, 8},
  };
  testutil::TempDir dir;
  std::vector<std::string> paths;
  std::vector<const Case*> written;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Premultiplied p = Picture(c.width, c.height, c.alpha, static_cast<uint32_t>(c.width * 31 + c.height));
    std::vector<uint8_t> png, alone;
    bool encoded = false;
    testutil::WithinTime(10, "the encoder", [&] {
      encoded = imageio::detail::EncodePng(p.View(), {c.pieceBytes, {c.threads}}, png) &&
                imageio::detail::EncodePng(p.View(), {c.pieceBytes, 1}, alone);
    });
    ASSERT_TRUE(encoded);
    EXPECT_TRUE(png == alone) << "the threads change the file";
    EXPECT_EQ(CheckStream(png, p), "");
    EXPECT_EQ(Difference(DecodeWithLibpng(png), ExpectedRgba(p)), "");
    paths.push_back(dir.File(std::to_string(paths.size()) + ".png"));
    written.push_back(&c);
    ASSERT_TRUE(testutil::WriteFile(paths.back(), png));
  }
  if (testutil::HaveTool("pngcheck")) {
    for (const std::string& path : paths) {
      std::string out;
      EXPECT_EQ(testutil::Run("pngcheck " + testutil::ShellQuote(path) + " 2>&1", &out), 0) << out;
    }
  }
  if (!HavePil()) GTEST_SKIP() << "python3-pil not installed";
  const auto decoded = DecodeWithPil(paths);
  for (size_t i = 0; i < paths.size(); ++i) {
    const Case& c = *written[i];
    const Premultiplied p = Picture(c.width, c.height, c.alpha, static_cast<uint32_t>(c.width * 31 + c.height));
    EXPECT_EQ(Difference(decoded[i], ExpectedRgba(p)), "") << c.name;
  }
}

// A photo-like picture of several pieces (the default split) is at most 1 %
// larger than libpng's own file of the same rows at the same level.
TEST(PngEncoder, PiecesBarelyGrowAPhotoLikeFile) {
  Premultiplied p{1600, 1000, std::vector<uint8_t>(size_t{1600} * 1000 * 4)};
  uint32_t seed = 7;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      seed = seed * 1103515245u + 12345u;
      uint8_t* q = &p.bgra[(static_cast<size_t>(y) * p.width + x) * 4];
      q[0] = static_cast<uint8_t>((x / 16 + y / 12) & 0xFF);
      q[1] = static_cast<uint8_t>(y * 255 / p.height + ((seed >> 16) & 3));
      q[2] = static_cast<uint8_t>((x * 255 / p.width) ^ ((x * y) >> 12 & 15));
      q[3] = 255;
    }
  }
  std::vector<uint8_t> ours;
  bool encoded = false;
  testutil::WithinTime(10, "the encoder", [&] { encoded = imageio::EncodePng(p.View(), ours); });
  ASSERT_TRUE(encoded);
  const std::vector<uint8_t> libpng = LibpngEncode(p);
  ASSERT_FALSE(libpng.empty());
  EXPECT_NE(ours, libpng) << "4.8 MB of rows are more than one piece";
  EXPECT_LE(static_cast<double>(ours.size()), libpng.size() * 1.01)
      << "ours " << ours.size() << ", libpng " << libpng.size();
  EXPECT_EQ(CheckStream(ours, p), "");
  EXPECT_EQ(Difference(DecodeWithLibpng(ours), ExpectedRgba(p)), "");
}

}  // namespace
