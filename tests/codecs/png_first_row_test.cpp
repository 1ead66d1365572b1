// A PNG's image data must give its first row (the first row of the first
// pass, interlaced) before the memory of the picture its header declares is
// taken: data that breaks or ends before then makes a damaged file that has
// cost a row, on every path a PNG is decoded by (the platform decoder, the
// PNG reader's own decode with zlib and with its own inflate, the surface's
// reader order that tries them in turn), and a file whose start holds the
// break is refused from its start. Data that ends after the first row
// still gives its picture, the rows it does not reach as zeros.
#include <gtest/gtest.h>
#include <zlib.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "codecs/cPNGparser.h"
#include "image/c32bppDIB.h"
#include "platform/base/picture_admission.h"
#include "platform/pictureio/imageio.h"
#include "decode_outcome.h"
#include "png_fixtures.h"
#include "reader_fixtures.h"
#include "support/child_process.h"
#include "support/testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;
using fileio::IoResult;
using fileio::Reason;
using pngfix::Path;

const Path kPaths[] = {Path::Platform, Path::Own, Path::OwnNoZlib};

// ---- what a decode gave, as a line a child can report ----------------------

using readertest::Decoded;
using readertest::FromLine;
using readertest::Outcome;
using readertest::Picture;
using readertest::Refused;

Outcome Damaged() { return Refused(IoResult::Because(Reason::NotAPicture)); }

// The surface's reader order's outcome on a path.
Outcome Loaded(const Bytes& file, Path path) {
  pngfix::PathScope scope(path);
  return readertest::Loaded(file);
}

// ---- files ------------------------------------------------------------------

// A PNG of the header's picture over `idat` as one image data chunk (or in
// chunks of `split` bytes), after `before` (a palette ...).
Bytes Png(const Bytes& ihdr, const Bytes& idat, const Bytes& before = {}, size_t split = 0) {
  Bytes png = pngfix::Signature();
  pngfix::Append(png, ihdr);
  pngfix::Append(png, before);
  const size_t step = split == 0 ? idat.size() : split;
  for (size_t i = 0; i < idat.size(); i += step) {
    const size_t n = std::min(step, idat.size() - i);
    pngfix::Append(png, pngfix::Chunk("IDAT", Bytes(idat.begin() + static_cast<ptrdiff_t>(i),
                                                     idat.begin() + static_cast<ptrdiff_t>(i + n))));
  }
  pngfix::Append(png, pngfix::Chunk("IEND", {}));
  return png;
}

// `raw` deflated as a zlib stream, finished (its final block and check) or
// left open after a full flush.
Bytes Deflated(const Bytes& raw, bool finish) {
  z_stream zs{};
  deflateInit(&zs, 6);
  Bytes out(deflateBound(&zs, static_cast<uLong>(raw.size())) + 64);
  zs.next_in = const_cast<Bytef*>(raw.data());
  zs.avail_in = static_cast<uInt>(raw.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, finish ? Z_FINISH : Z_FULL_FLUSH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Bytes of pseudo-random garbage.
Bytes Garbage(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (uint8_t& v : b) v = static_cast<uint8_t>(rng());
  return b;
}

// A scan line of `bytes` bytes after its filter type byte: a ramp.
Bytes ScanLine(uint8_t filter, size_t bytes) {
  Bytes row(bytes + 1);
  row[0] = filter;
  for (size_t i = 1; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 7);
  return row;
}

constexpr size_t kMiB = size_t{1} << 20;
constexpr int kSide = 16384;  // 2^28 pixels: a picture of 1 GiB

struct DamagedFile {
  const char* name;
  Bytes file;
  bool atOnce = false;  // the data breaks before it gives a byte
};

// Files declaring 16384 x 16384 over image data that the admission takes
// (enough bytes to fill the picture at deflate's largest ratio) but that
// breaks or ends before the first row is complete.
std::vector<DamagedFile> DamagedFiles() {
  const Bytes grey = pngfix::IHDR(kSide, kSide, 8, 0, 0);
  const Bytes rgb = pngfix::IHDR(kSide, kSide, 8, 2, 0);
  const Bytes zlibHeader = {0x78, 0x9C};
  // A row of 8-bit RGB is 49152 bytes after its filter byte; of the first
  // pass of an 8-bit grey picture, 2048.
  const Bytes halfRgbRow = ScanLine(1, 49152 / 2);
  Bytes palette;
  for (int i = 0; i < 256; ++i) palette.insert(palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
  const Bytes paletteChunks = Join(pngfix::Chunk("PLTE", palette), pngfix::Chunk("tRNS", Bytes(200, 128)));
  return {
      {"grey, 64 MB of zeros", Png(grey, Bytes(64 * kMiB, 0)), true},
      {"RGBA, a zlib header then garbage", Png(pngfix::IHDR(kSide, kSide, 8, 6, 0), Join(zlibHeader, Garbage(2 * kMiB, 7))),
       true},
      {"RGB, half a row and the stream's end (padding after it)",
       Png(rgb, Join(Deflated(halfRgbRow, true), Bytes(kMiB, 0)))},
      {"RGB, half a row then a block of type 3",
       Png(rgb, Join(Deflated(halfRgbRow, false), Bytes(kMiB, 0xFF)))},
      {"RGB, half a row then a block of type 3, in chunks of 8 KiB",
       Png(rgb, Join(Deflated(halfRgbRow, false), Bytes(kMiB, 0xFF)), {}, 8192)},
      {"grey interlaced, half the first pass's first row and the stream's end",
       Png(pngfix::IHDR(kSide, kSide, 8, 0, 1), Join(Deflated(ScanLine(0, 1024), true), Bytes(kMiB, 0)))},
      {"grey interlaced, the first pass's first row of filter type 7",
       Png(pngfix::IHDR(kSide, kSide, 8, 0, 1), Join(Deflated(ScanLine(7, 2048), true), Bytes(kMiB, 0)))},
      {"palette with transparency, half a row then garbage",
       Png(pngfix::IHDR(kSide, kSide, 8, 3, 0), Join(Deflated(ScanLine(0, kSide / 2), false), Garbage(kMiB, 3)),
           paletteChunks)},
      {"RGBA 16-bit, a zlib header then garbage",
       Png(pngfix::IHDR(kSide, kSide, 16, 6, 0), Join(zlibHeader, Garbage(3 * kMiB, 11))), true},
      {"grey 16-bit interlaced, zeros", Png(pngfix::IHDR(kSide, kSide, 16, 0, 1), Bytes(2 * kMiB, 0)), true},
  };
}

// Less than a picture of the sizes above would take (1 GiB), more than the
// row buffers and inflate windows of a row (a few hundred KiB).
constexpr int64_t kRowCost = int64_t{16} << 20;

TEST(PngFirstRow, DamagedImageDataIsRefusedHavingCostARowOnEveryPath) {
  for (const DamagedFile& c : DamagedFiles()) {
    SCOPED_TRACE(c.name);
    // The header takes each file: only its data refuses it, which the
    // file's first 64 KiB hold (as every read of a file reads it first):
    // for the platform decoder, and for the surface's reader order where
    // the data breaks before any row (the PNG reader takes a later header
    // in place of this one, which the start does not show).
    const size_t start = size_t{64} << 10;
    for (const size_t header : {size_t{33}, size_t{41}}) {
      ASSERT_TRUE(imageio::HeaderRefusal(c.file.data(), header, c.file.size()).ok());
      ASSERT_TRUE(c32bppDIB::FileStartRefusal(c.file.data(), header, c.file.size()).ok());
    }
    EXPECT_EQ(imageio::HeaderRefusal(c.file.data(), start, c.file.size()), IoResult::Because(Reason::NotAPicture));
    for (const Path path : kPaths) {
      SCOPED_TRACE(pngfix::PathName(path));
      pngfix::PathScope scope(path);
      EXPECT_EQ(c32bppDIB::FileStartRefusal(c.file.data(), start, c.file.size()),
                c.atOnce ? IoResult::Because(Reason::NotAPicture) : IoResult{});
    }
    // Each decode in a child, its peak counted from what the child held
    // before it (the file itself is the parent's).
    const testutil::ChildReport seen = testutil::RunInChild(
        [&] {
          std::string report;
          const auto measure = [&](const std::string& key, const std::function<Outcome()>& decode) {
            ::malloc_trim(0);
            if (!testutil::ResetPeak()) return false;
            const int64_t before = testutil::ResidentBytes();
            const Outcome o = decode();
            report += readertest::Line(key, o) + key + ".peak=" + std::to_string(testutil::PeakBytes() - before) + "\n";
            return true;
          };
          if (!measure("decoded", [&] { return Decoded(c.file); })) return std::string("reset=no\n");
          for (const Path path : kPaths) {
            measure(std::string("loaded.") + pngfix::PathName(path), [&] { return Loaded(c.file, path); });
          }
          return report;
        },
        120);
    if (seen.count("reset") != 0) GTEST_SKIP() << "this system does not reset a process's peak size";
    std::vector<std::string> keys = {"decoded"};
    for (const Path path : kPaths) keys.push_back(std::string("loaded.") + pngfix::PathName(path));
    for (const std::string& key : keys) {
      SCOPED_TRACE(key);
      ASSERT_EQ(seen.count(key), 1u);
      EXPECT_EQ(FromLine(seen.at(key)), Damaged());
      EXPECT_LT(std::stoll(seen.at(key + ".peak")), kRowCost) << "bytes at the peak of the refusal";
    }
  }
}

// ---- data that ends after the first row ---------------------------------------

// Bytes of the first row of the first pass (the first row, not interlaced),
// its filter type byte included.
size_t FirstRowBytes(const pngfix::Picture& p) {
  const int64_t columns = p.interlace ? (p.width + 7) / 8 : p.width;
  return 1 + static_cast<size_t>((columns * pngfix::Channels(p.colorType) * p.depth + 7) / 8);
}

// The surface a picture gives from its first row (of the first pass) alone:
// every sample that row does not hold reads as 0 (black, or palette entry
// 0, opaque unless its alpha or transparency says otherwise).
Bytes FirstRowOnly(pngfix::Picture p) {
  const int channels = pngfix::Channels(p.colorType);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      if (y == 0 && (p.interlace == 0 || x % 8 == 0)) continue;
      std::fill_n(p.samples.begin() + (static_cast<ptrdiff_t>(y) * p.width + x) * channels, channels, uint16_t{0});
    }
  }
  return pngfix::Expected(p);
}

// The picture's file with image data that is a zlib stream of its first
// `bytes` bytes of scan lines, finished there.
Bytes CutAfter(const pngfix::Picture& p, size_t bytes) {
  Bytes lines = pngfix::ScanLines(p, pngfix::Cycle());
  lines.resize(bytes);
  Bytes before;
  if (!p.plte.empty()) pngfix::Append(before, pngfix::Chunk("PLTE", p.plte));
  if (!p.trns.empty()) pngfix::Append(before, pngfix::Chunk("tRNS", p.trns));
  return Png(pngfix::IHDR(p.width, p.height, p.depth, p.colorType, p.interlace), pngfix::Zlib(lines), before);
}

std::vector<pngfix::Picture> Layouts() {
  std::vector<pngfix::Picture> pictures = {
      pngfix::Pattern(37, 23, 6, 8, 0),     pngfix::Pattern(37, 23, 6, 8, 1),
      pngfix::Pattern(29, 17, 2, 16, 1),    pngfix::Pattern(41, 9, 3, 2, 0, 4),
      pngfix::Pattern(19, 12, 3, 4, 1, 13), pngfix::Pattern(45, 7, 0, 1, 1),
      pngfix::Pattern(13, 10, 4, 16, 0),
  };
  pictures[3].trns = {0, 128};        // palette entries 0 and 1 see-through
  pictures[4].trns = {255, 90, 0, 7};
  return pictures;
}

std::string Name(const pngfix::Picture& p) {
  return std::to_string(p.width) + "x" + std::to_string(p.height) + " colour type " + std::to_string(p.colorType) +
         ", " + std::to_string(p.depth) + "-bit" + (p.interlace ? ", interlaced" : "");
}

TEST(PngFirstRow, DataThatEndsAfterTheFirstRowGivesThePictureAndDataThatEndsWithinItIsDamaged) {
  for (const pngfix::Picture& p : Layouts()) {
    SCOPED_TRACE(Name(p));
    const size_t first = FirstRowBytes(p);
    const Bytes whole = CutAfter(p, first), short1 = CutAfter(p, first - 1);
    for (const Path path : kPaths) {
      SCOPED_TRACE(pngfix::PathName(path));
      {
        pngfix::PathScope scope(path);
        c32bppDIB s;
        cPNGparser parser;
        EXPECT_TRUE(parser.LoadStream(whole, s, 0, static_cast<int64_t>(whole.size())));
        ASSERT_NE(s.Handle(), nullptr) << parser.FailureReason();
        EXPECT_TRUE(pngfix::TopDown(s) == FirstRowOnly(p));
        EXPECT_EQ(s.Alpha(), p.colorType == 4 || p.colorType == 6 || !p.trns.empty());
      }
      EXPECT_EQ(Loaded(whole, path), Picture(p.width, p.height));
      EXPECT_EQ(Loaded(short1, path), Damaged());
    }
    // The platform decoder alone takes no picture whose data ends early.
    EXPECT_EQ(Decoded(whole), Damaged());
    EXPECT_EQ(Decoded(short1), Damaged());
  }
}

// A start of a PNG that gives its picture refuses it at no length, on no
// path: image data in a zlib stream whose header fails its check, which
// zlib refuses and the PNG reader's own inflate decodes, is judged only as
// far as the start holds it (a start that ends within the stream's first
// block, whose tables the inflate would fill with bits of 0, decides
// nothing); a header that a later one replaces (as the PNG reader takes
// the last) does not judge the image data, for every layout.
TEST(PngFirstRow, AStartOfAPngThatGivesItsPictureRefusesItAtNoLength) {
  for (const pngfix::Picture& p : Layouts()) {
    SCOPED_TRACE(Name(p));
    Bytes z = pngfix::Zlib(pngfix::ScanLines(p, pngfix::Cycle()), 9);
    z[1] ^= 1;  // the header's check fails
    Bytes before;
    if (!p.plte.empty()) pngfix::Append(before, pngfix::Chunk("PLTE", p.plte));
    if (!p.trns.empty()) pngfix::Append(before, pngfix::Chunk("tRNS", p.trns));
    const Bytes file = Png(pngfix::IHDR(p.width, p.height, p.depth, p.colorType, p.interlace), z, before);
    // A header that the reader replaces by a later one: the image data is
    // that of the later one, too short for the first's first row.
    Bytes replaced = pngfix::Signature();
    pngfix::Append(replaced, pngfix::IHDR(p.width * 40, p.height, 16, 6, 0));
    pngfix::Append(replaced, before);
    pngfix::Append(replaced, pngfix::Chunk("IDAT", pngfix::Zlib(pngfix::ScanLines(p, pngfix::Cycle()), 9)));
    pngfix::Append(replaced, pngfix::IHDR(p.width, p.height, p.depth, p.colorType, p.interlace));
    pngfix::Append(replaced, pngfix::Chunk("IEND", {}));
    for (const Bytes* f : {&file, static_cast<const Bytes*>(&replaced)}) {
      SCOPED_TRACE(f == &file ? "a zlib header that fails its check" : "a header replaced by a later one");
      for (const Path path : {Path::Own, Path::OwnNoZlib}) {
        SCOPED_TRACE(pngfix::PathName(path));
        ASSERT_EQ(Loaded(*f, path), Picture(p.width, p.height));
        pngfix::PathScope scope(path);
        for (size_t n = 8; n <= f->size(); ++n) {
          EXPECT_TRUE(c32bppDIB::FileStartRefusal(f->data(), n, f->size()).ok()) << n << " bytes";
        }
      }
    }
  }
}

// A picture of one row: its image data ends with the first row, which
// both decoders inflate before they take the picture's memory (interlaced,
// the first pass's one row is the data's first row, the later passes
// follow it). No start of its file, of any length, refuses it, for the
// platform decoder (HeaderRefusal) or for the reader order on any path, in
// each colour type and depth; and every decoder gives the picture.
TEST(PngFirstRow, APictureOfOneRowIsRefusedByNoStartOfIt) {
  const pngfix::Picture layouts[] = {
      pngfix::Pattern(37, 1, 0, 1, 0),  pngfix::Pattern(37, 1, 0, 16, 1),     pngfix::Pattern(29, 1, 2, 8, 0),
      pngfix::Pattern(29, 1, 2, 16, 1), pngfix::Pattern(41, 1, 3, 4, 0, 13),  pngfix::Pattern(41, 1, 3, 8, 1, 200),
      pngfix::Pattern(13, 1, 4, 8, 0),  pngfix::Pattern(13, 1, 4, 16, 1),     pngfix::Pattern(19, 1, 6, 8, 0),
      pngfix::Pattern(19, 1, 6, 16, 1), pngfix::Pattern(1, 1, 6, 8, 0),       pngfix::Pattern(3, 1, 0, 2, 1),
      pngfix::Pattern(600, 1, 2, 8, 0), pngfix::Pattern(600, 1, 6, 16, 1),
  };
  for (const pngfix::Picture& p : layouts) {
    SCOPED_TRACE(Name(p));
    for (const uint8_t filter : {0, 1, 4}) {
      SCOPED_TRACE("filter type " + std::to_string(filter));
      const Bytes file = pngfix::Encode(p, [filter](int, int) { return filter; });
      EXPECT_EQ(Decoded(file), Picture(p.width, 1));
      for (size_t n = 8; n <= file.size(); ++n) {
        EXPECT_TRUE(imageio::HeaderRefusal(file.data(), n, file.size()).ok()) << n << " bytes";
      }
      for (const Path path : kPaths) {
        SCOPED_TRACE(pngfix::PathName(path));
        EXPECT_EQ(Loaded(file, path), Picture(p.width, 1));
        pngfix::PathScope scope(path);
        for (size_t n = 8; n <= file.size(); ++n) {
          EXPECT_TRUE(c32bppDIB::FileStartRefusal(file.data(), n, file.size()).ok()) << n << " bytes";
        }
      }
    }
  }
}

// A PNG file cut short (a chunk cut off, as a broken download leaves it) is
// damaged for both decoders wherever the cut falls before the end of its
// last image data chunk, on every path of the reader order; a file that
// lacks only (a part of) its end chunk gives the picture through the
// platform decoder, which reads no further than the image data.
TEST(PngFirstRow, AFileCutShortIsDamagedUnlessOnlyItsEndChunkIsCutOff) {
  const pngfix::Picture p = pngfix::Pattern(37, 23, 6, 8, 1);
  const Bytes file = pngfix::Encode(p, pngfix::Cycle(), 200);
  const size_t imageEnd = file.size() - 12;  // the end chunk is 12 bytes
  for (size_t n = 57; n < file.size(); ++n) {
    SCOPED_TRACE(std::to_string(n) + " of " + std::to_string(file.size()) + " bytes");
    const Bytes cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(n));
    const Outcome whole = n < imageEnd ? Damaged() : Picture(p.width, p.height);
    EXPECT_EQ(Decoded(cut), whole);
    EXPECT_EQ(Loaded(cut, Path::Platform), whole);
    for (const Path path : {Path::Own, Path::OwnNoZlib}) EXPECT_EQ(Loaded(cut, path), Damaged());
  }
}

// python3-pil, told to take pictures whose data ends early, keeps the rows
// it got and leaves the rest transparent black: the reader gives the same.
TEST(PngFirstRow, PicturesWhoseDataEndsAfterTheFirstRowMatchAnOutsideDecoder) {
  if (testutil::Run("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0) GTEST_SKIP() << "python3-pil missing";
  testutil::TempDir dir;
  std::vector<pngfix::Picture> pictures;
  for (const pngfix::Picture& p : Layouts()) {
    // python3-pil reads 16-bit grey as a number, not a colour.
    if (!(p.depth == 16 && (p.colorType == 0 || p.colorType == 4))) pictures.push_back(p);
  }
  std::string command =
      "/usr/bin/python3 -c 'import sys\nfrom PIL import Image, ImageFile\nImageFile.LOAD_TRUNCATED_IMAGES = True\n"
      "for p in sys.argv[1:]:\n"
      "  im = Image.open(p); im.load(); open(p + \".rgba\", \"wb\").write(im.convert(\"RGBA\").tobytes())'";
  std::vector<Bytes> files;
  for (size_t i = 0; i < pictures.size(); ++i) {
    files.push_back(CutAfter(pictures[i], FirstRowBytes(pictures[i])));
    const std::string path = dir.File(std::to_string(i) + ".png");
    ASSERT_TRUE(testutil::WriteFile(path, files.back()));
    command.append(" ").append(testutil::ShellQuote(path));
  }
  ASSERT_EQ(testutil::Run(command), 0);
  for (size_t i = 0; i < pictures.size(); ++i) {
    SCOPED_TRACE(Name(pictures[i]));
    readertest::Rgba ref(pictures[i].width, pictures[i].height);
    ASSERT_TRUE(testutil::ReadFile(dir.File(std::to_string(i) + ".png.rgba"), ref.px));
    ASSERT_EQ(ref.px.size(), static_cast<size_t>(ref.w) * ref.h * 4);
    for (const Path path : kPaths) {
      SCOPED_TRACE(pngfix::PathName(path));
      pngfix::PathScope scope(path);
      c32bppDIB s;
      ASSERT_TRUE(s.LoadPicture_Stream(files[i], 0, 0, 0, 0, false, 32));
      EXPECT_EQ(readertest::CompareSurface(s, ref), "");
    }
  }
}

// The first row comes before the picture's memory; memory for the picture
// that cannot be had after it is told as too large for the memory there is,
// with its size, on every path (each in a child with 16 MiB to spare).
TEST(PngFirstRow, MemoryForThePictureThatCannotBeHadIsToldWithItsSize) {
  constexpr int kSide4k = 4096;  // 64 MiB of picture
  pngfix::Picture grey;
  grey.width = kSide4k, grey.height = kSide4k, grey.colorType = 0, grey.depth = 8;
  grey.samples.assign(static_cast<size_t>(kSide4k) * kSide4k, 0);
  for (const uint8_t interlace : {0, 1}) {
    grey.interlace = interlace;
    const Bytes png = pngfix::Encode(grey, [](int, int) { return uint8_t{0}; });
    const auto within = [&](const std::function<Outcome()>& decode) {
      const testutil::ChildReport seen = testutil::RunInChild(
          [&] {
            ::malloc_trim(0);
            if (!testutil::LimitAddressSpace(16 * kMiB)) return std::string("limited=no\n");
            return readertest::Line("outcome", decode());
          },
          60);
      if (seen.count("limited") != 0) return Refused(IoResult::Because(Reason::SystemError));
      return seen.count("outcome") != 0 ? FromLine(seen.at("outcome")) : Refused(IoResult::Because(Reason::IoError));
    };
    SCOPED_TRACE(interlace ? "interlaced" : "not interlaced");
    const Outcome noMemory = Refused(admission::NoMemoryFor(kSide4k, kSide4k));
    EXPECT_EQ(within([&] { return Decoded(png); }), noMemory);
    for (const Path path : kPaths) {
      SCOPED_TRACE(pngfix::PathName(path));
      EXPECT_EQ(within([&] { return Loaded(png, path); }), noMemory);
      EXPECT_EQ(Loaded(png, path), Picture(kSide4k, kSide4k));
    }
  }
}

}  // namespace
