// What a reader says about a file that cannot give its picture, and what
// saying it costs: headers that declare pictures their files cannot fill are
// damaged, sizes beyond the limits are too large with their size, both
// found from the header before anything of the picture's size is allocated
// (each refusal runs in a child whose peak resident size is measured);
// memory that runs out after a picture was admitted is told as too large
// with its size, whichever allocation failed; real files at the edges of the
// bounds (a last row without its padding, run-length data that ends early,
// a JPEG cut short, a canvas larger than its image, the largest PNG the
// limit takes) still decode.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "codecs/cGIFparser.h"
#include "codecs/cPNGparser.h"
#include "engine/source_cache.h"
#include "image/c32bppDIB.h"
#include "platform/base/picture_admission.h"
#include "platform/pictureio/imageio.h"
#include "platform/pictureio/imageio_probe.h"
#include "decode_outcome.h"
#include "png_fixtures.h"
#include "reader_fixtures.h"
#include "support/child_process.h"
#include "support/declared_files.h"
#include "support/declared_pictures.h"
#include "support/jpeg_fixtures.h"
#include "support/proc_figures.h"
#include "support/testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;
using fileio::IoResult;
using fileio::Reason;
using testutil::PutLe16;
using declared::Bmp;
using declared::Tga;
using declared::Tiff;
using testutil::PutBe32;
using testutil::PutLe32;

IoResult Damaged() { return IoResult::Because(Reason::NotAPicture); }
IoResult TooLarge(int64_t w, int64_t h) {
  IoResult r = IoResult::Because(Reason::PictureTooLarge);
  r.width = w;
  r.height = h;
  return r;
}
IoResult NoMemory(int64_t w, int64_t h) { return admission::NoMemoryFor(w, h); }

// ---- files built by hand -----------------------------------------------------

// An icon file of one entry holding `entry` (a bitmap or a PNG).
Bytes Icon(const Bytes& entry) {
  Bytes ico = {0, 0, 1, 0, 1, 0};
  ico.insert(ico.end(), {0, 0, 0, 0, 1, 0, 32, 0});
  PutLe32(ico, static_cast<uint32_t>(entry.size()));
  PutLe32(ico, 22);
  ico.insert(ico.end(), entry.begin(), entry.end());
  return ico;
}

// An icon entry's bitmap header declaring w x h 32-bit pixels (its height
// field counts the mask rows too), over `data`.
Bytes IconBitmap(int32_t w, int32_t h, const Bytes& data) {
  Bytes e;
  PutLe32(e, 40);
  PutLe32(e, static_cast<uint32_t>(w));
  PutLe32(e, static_cast<uint32_t>(2 * h));
  PutLe16(e, 1);
  PutLe16(e, 32);
  for (int i = 0; i < 6; ++i) PutLe32(e, 0);
  e.insert(e.end(), data.begin(), data.end());
  return e;
}

// A GIF whose logical screen is screenW x screenH and whose one image, of
// w x h pixels at its top-left corner, is coded from `indexes`.
Bytes Gif(int screenW, int screenH, int w, int h, const Bytes& indexes) {
  readertest::Gif g;
  g.screenW = screenW, g.screenH = screenH, g.w = w, g.h = h;
  g.globalTable = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};  // four entries
  g.minCodeSize = 2;
  g.indexes = indexes;
  return g.Bytes();
}

// A GIF image of w x h declared over `bytes` bytes of LZW data (clear codes
// again and again), without an end.
Bytes GifOverLittleData(int w, int h, size_t bytes) {
  Bytes g = Gif(w, h, 1, 1, {0});
  // The image descriptor after the screen and its table of four colours:
  // its sides, then the data (the code size and blocks).
  const size_t image = 13 + 12;
  if (g.size() < image + 11 || g[image] != 0x2C) return {};
  g[image + 5] = static_cast<uint8_t>(w), g[image + 6] = static_cast<uint8_t>(w >> 8);
  g[image + 7] = static_cast<uint8_t>(h), g[image + 8] = static_cast<uint8_t>(h >> 8);
  g.resize(image + 11);  // up to the code size
  while (bytes > 0) {
    const size_t n = std::min<size_t>(bytes, 255);
    g.push_back(static_cast<uint8_t>(n));
    g.insert(g.end(), n, 0x44);
    bytes -= n;
  }
  g.insert(g.end(), {0, 0x3B});
  return g;
}

// Image data of `bytes` bytes that starts as a zlib stream of zeros does (a
// stored block of 65535 of them), zeros after it: every decoder inflates
// its start.
Bytes StoredZeros(size_t bytes) {
  Bytes data = {0x78, 0x01, 0x00, 0xFF, 0xFF, 0x00, 0x00};
  data.resize(std::max(bytes, data.size()), 0);
  return data;
}

// The start of a grey PNG of w x h whose image data, a chunk of `dataBytes`
// bytes, starts as StoredZeros does and runs on beyond it.
Bytes PngStart(int32_t w, int32_t h, uint32_t dataBytes) {
  Bytes png = pngfix::Signature();
  pngfix::Append(png, pngfix::IHDR(w, h, 8, 0, 0));
  PutBe32(png, dataBytes);
  png.insert(png.end(), {'I', 'D', 'A', 'T'});
  pngfix::Append(png, StoredZeros(1024));
  return png;
}

// `bytes` with the 32-bit little-endian value at `at` set to `value`.
Bytes WithLe32(Bytes bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
  return bytes;
}

// A BMP's file header and information header (`headerSize` bytes long, of
// which the first 40 are the usual ones, the rest zeros) declaring w x h
// pixels of `bits` bits without compression or colour table, its pixels
// `pixelsAt` bytes from the start.
Bytes BmpHeader(uint32_t headerSize, int32_t w, int32_t h, uint16_t bits, uint32_t pixelsAt) {
  Bytes b = {'B', 'M'};
  PutLe32(b, 0);
  PutLe32(b, 0);
  PutLe32(b, pixelsAt);
  PutLe32(b, headerSize);
  PutLe32(b, static_cast<uint32_t>(w));
  PutLe32(b, static_cast<uint32_t>(h));
  PutLe16(b, 1);
  PutLe16(b, bits);
  b.resize(14 + size_t{headerSize}, 0);
  return b;
}

// A raw 8-bit grey TGA header declaring w x h whose identification, of 66
// bytes ('B'), follows it: a TGA whose file starts "BM".
Bytes TgaStartingBm(uint16_t w, uint16_t h) {
  Bytes t = {'B', 'M', 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutLe16(t, w);
  PutLe16(t, h);
  t.insert(t.end(), {8, 0});
  t.resize(t.size() + 'B', 0);
  return t;
}

// ---- what the readers say ---------------------------------------------------

using readertest::Decoded;
using readertest::FromLine;
using readertest::Line;
using readertest::Loaded;
using readertest::Outcome;
using readertest::Picture;
using readertest::Refused;

// A file the readers refuse, with what each says and what the picture it
// declares would need.
struct Hostile {
  const char* name;
  Bytes file;
  Outcome decoded, loaded;  // the platform decoder's, and the reader order's
};

constexpr int64_t kCheap = int64_t{16} << 20;

// Decodes the file through the platform decoder and the surface's reader
// order in a child: each says what the case expects, and a refusal takes
// less than kCheap at its peak.
void ExpectCheapRefusal(const Hostile& c) {
  SCOPED_TRACE(c.name);
  ASSERT_GT(c.file.size(), 20u);
  const testutil::ChildReport seen = testutil::RunInChild(
      [&] {
        if (!testutil::ResetPeak()) return std::string("reset=no\n");
        const int64_t before = testutil::ResidentBytes();
        const Outcome decoded = Decoded(c.file);
        const Outcome loaded = Loaded(c.file);
        return Line("decoded", decoded) + Line("loaded", loaded) +
               "peak=" + std::to_string(testutil::PeakBytes() - before) + "\n";
      },
      30);
  if (seen.count("reset") != 0) GTEST_SKIP() << "this system does not reset a process's peak size";
  ASSERT_EQ(seen.count("peak"), 1u);
  EXPECT_EQ(FromLine(seen.at("decoded")), c.decoded);
  EXPECT_EQ(FromLine(seen.at("loaded")), c.loaded);
  if (!c.loaded.picture) {
    EXPECT_LT(std::stoll(seen.at("peak")), kCheap) << "bytes at the peak of the refusals";
  }
}

TEST(Refusal, HeadersThatDeclareWhatTheirFilesCannotHoldAreRefusedWithTheirReasonAndCheaply) {
  const IoResult noPicture = Damaged();
  Bytes rleRuns;
  for (int i = 0; i < 32; ++i) rleRuns.insert(rleRuns.end(), {255, 1});
  // 8192 x 8192 bits less one byte: every row of a 1-bit picture but the
  // last one's last byte.
  const Bytes bitRows(static_cast<size_t>(8192) / 8 * 8192 - 1, 0x55);
  const std::vector<Hostile> cases = {
      // Uncompressed BMP rows, and run-length data that reaches too few rows.
      {"BMP 32-bit 19 x 14128181, 118 bytes", Bmp(19, 14128181, 32, 0, Bytes(64, 0x80)), Refused(noPicture),
       Refused(noPicture)},
      {"BMP 32-bit 16384 x 16384, 118 bytes", Bmp(16384, 16384, 32, 0, Bytes(64, 0x80)), Refused(noPicture),
       Refused(noPicture)},
      {"BMP 1-bit 8192 x 8192, its last byte missing", Bmp(8192, 8192, 1, 0, bitRows), Refused(noPicture),
       Refused(noPicture)},
      {"BMP RLE8 16384 x 16384, 64 bytes of runs", Bmp(16384, 16384, 8, 1, rleRuns), Refused(noPicture),
       Refused(noPicture)},
      {"BMP 32-bit 16385 x 16384", Bmp(16385, 16384, 32, 0, Bytes(64, 0x80)), Refused(TooLarge(16385, 16384)),
       Refused(TooLarge(16385, 16384))},
      // PNG data expands 1032 times at most.
      {"PNG 1 x 2^28, 64 bytes", testutil::PngDeclaring(1, 1u << 28), Refused(noPicture), Refused(noPicture)},
      {"PNG 8192 x 8192, 8 bytes of data", testutil::PngDeclaring(8192, 8192), Refused(noPicture),
       Refused(noPicture)},
      {"PNG 8193 x 8193, 8 bytes of data", testutil::PngDeclaring(8193, 8193), Refused(noPicture),
       Refused(noPicture)},
      {"PNG 16384 x 16384, 8 bytes of data", testutil::PngDeclaring(16384, 16384), Refused(noPicture),
       Refused(noPicture)},
      {"PNG 16385 x 16384", testutil::PngDeclaring(16385, 16384), Refused(TooLarge(16385, 16384)),
       Refused(TooLarge(16385, 16384))},
      // GIF: the image by what its LZW data covers; the canvas by the limits.
      {"GIF 14000 x 14000, 64 bytes of LZW data", GifOverLittleData(14000, 14000, 64), Refused(noPicture),
       Refused(noPicture)},
      {"GIF of 2 x 2 on a screen of 65535 x 65535", Gif(65535, 65535, 2, 2, {0, 1, 2, 3}),
       Refused(TooLarge(65535, 65535)), Picture(2, 2)},
      // TIFF strips: what each compression makes of a byte at most.
      {"TIFF 16384 x 16384 uncompressed, 100 bytes", Tiff(16384, 16384, 8, 1, Bytes(100, 0x80)), Refused(noPicture),
       Refused(noPicture)},
      {"TIFF 16384 x 16384 LZW, 100 bytes", Tiff(16384, 16384, 8, 5, Bytes(100, 0x80)), Refused(noPicture),
       Refused(noPicture)},
      {"TIFF 16384 x 16384 Deflate, 100 bytes", Tiff(16384, 16384, 8, 8, Bytes(100, 0x80)), Refused(noPicture),
       Refused(noPicture)},
      {"TIFF 16384 x 16384 PackBits, 100 bytes", Tiff(16384, 16384, 8, 32773, Bytes(100, 0x80)), Refused(noPicture),
       Refused(noPicture)},
      {"TIFF 16384 x 16384 bilevel G4 fax, 100 bytes", Tiff(16384, 16384, 1, 4, Bytes(100, 0x80)),
       Refused(noPicture), Refused(noPicture)},
      {"TIFF 20000 x 20000", Tiff(20000, 20000, 8, 1, Bytes(100, 0x80)), Refused(TooLarge(20000, 20000)),
       Refused(TooLarge(20000, 20000))},
      {"TIFF 20000 x 20000 of a coding no library knows", Tiff(20000, 20000, 8, 12345, Bytes(100, 0x80)),
       Refused(TooLarge(20000, 20000)), Refused(TooLarge(20000, 20000))},
      // TGA has no signature: only the surface's readers take it.
      {"TGA RLE 65535 x 4096, 64 packets", Tga(65535, 4096, 64), Refused(noPicture), Refused(noPicture)},
      // Icons: a bitmap entry must hold its rows; a PNG entry is a PNG.
      {"ICO of a 16384 x 16384 bitmap, 100 bytes", Icon(IconBitmap(16384, 16384, Bytes(100, 0x80))),
       Refused(noPicture), Refused(noPicture)},
      {"ICO of a PNG of 8192 x 8192, 8 bytes of data", Icon(testutil::PngDeclaring(8192, 8192)), Refused(noPicture),
       Refused(noPicture)},
      // JPEG: a body cut short is filled, so only the limits judge it.
      {"JPEG 65500 x 65500", jpegfix::Declaring(65500, 65500), Refused(TooLarge(65500, 65500)),
       Refused(TooLarge(65500, 65500))},
      {"JPEG whose scan names an undefined Huffman table", jpegfix::WithAnUndefinedHuffmanTable(), Refused(noPicture),
       Refused(noPicture)},
  };
  for (const Hostile& c : cases) ExpectCheapRefusal(c);
}

// TIFF codings whose data has no bound on what it fills (JPEG's arithmetic
// coding gives a block in less than a bit; the newer codings bound nothing
// the size limits do not), each declaring 16384 x 16384 (1 GiB of surface)
// over 100 bytes: a coding the library cannot decode is damaged from its
// header; for the others the first row of the first strip or tile is
// decoded before the picture is made, so damaged data costs a row.
TEST(Refusal, TiffCodingsWithoutABoundAreRefusedHavingDecodedOneRow) {
  const struct {
    const char* name;
    uint16_t compression;
    uint16_t bits;
  } codings[] = {
      {"JPEG", COMPRESSION_JPEG, 8},          {"old-style JPEG", COMPRESSION_OJPEG, 8},
      {"ZSTD", COMPRESSION_ZSTD, 8},          {"LZMA", COMPRESSION_LZMA, 8},
      {"WebP", COMPRESSION_WEBP, 8},          {"PixarLog", COMPRESSION_PIXARLOG, 8},
      {"SGILog", COMPRESSION_SGILOG, 8},      {"SGILog24", COMPRESSION_SGILOG24, 8},
      {"JBIG", COMPRESSION_JBIG, 1},          {"LERC", COMPRESSION_LERC, 8},
      {"JPEG 2000 (not built in)", 34712, 8}, {"a number no library knows", 12345, 8},
  };
  const Bytes junk(100, 0x80);
  std::vector<Hostile> cases;
  std::list<std::string> names;
  // A JBIG stream whose own header declares 37 x 2^31 - 23 pixels in a TIFF
  // of 37 x 23: the JBIG library would take memory for that picture (10 GB)
  // before reading any data. The header is stored bit-reversed, as the TIFF
  // library's JBIG coder writes it.
  Bytes jbig = {0, 0, 1, 0, 0, 0, 0, 37, 0x7F, 0xFF, 0xFF, 0xE9, 0, 0, 0, 128, 0, 0, 0, 0x08};
  jbig.insert(jbig.end(), 64, 0x55);
  for (uint8_t& b : jbig) {
    uint8_t r = 0;
    for (int bit = 0; bit < 8; ++bit) r = static_cast<uint8_t>(r | (((b >> bit) & 1) << (7 - bit)));
    b = r;
  }
  cases.push_back({"TIFF 37 x 23 JBIG whose stream declares 37 x 2^31 - 23", Tiff(37, 23, 1, COMPRESSION_JBIG, jbig),
                   Refused(Damaged()), Refused(Damaged())});
  for (const auto& coding : codings) {
    for (const bool tiled : {false, true}) {
      const std::string name =
          std::string("TIFF 16384 x 16384 ") + coding.name + (tiled ? " in a tile" : " in a strip");
      names.push_back(name);
      cases.push_back({names.back().c_str(), Tiff(16384, 16384, coding.bits, coding.compression, junk, tiled),
                       Refused(Damaged()), Refused(Damaged())});
    }
  }
  for (const Hostile& c : cases) ExpectCheapRefusal(c);
}

// A file of `size` bytes (sparse beyond `start`) in `dir`.
std::string SparseFile(const testutil::TempDir& dir, const char* name, const Bytes& start, off_t size) {
  const std::string path = dir.File(name);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return "";
  const bool ok = ::write(fd, start.data(), start.size()) == static_cast<ssize_t>(start.size()) &&
                  ::ftruncate(fd, size) == 0;
  return ::close(fd) == 0 && ok ? path : "";
}

// How a file read ended, in a child: what the platform decoder's file read
// and the surface's file load each gave, how many bytes each read and what
// each took at its peak ("decoded", "decoded.read", "decoded.peak", and the
// same for "loaded"); "reset" when the peak cannot be measured.
testutil::ChildReport FileReads(const std::string& path) {
  const struct {
    const char* name;
    Outcome (*read)(const std::string& path);
  } reads[] = {
      {"decoded", [](const std::string& file) {
         imageio::Picture p;
         return imageio::DecodeFile(file, p) ? Picture(p.width, p.height) : Refused(p.Failure());
       }},
      {"loaded", [](const std::string& file) {
         c32bppDIB s;
         return s.LoadPicture_File(file) ? Picture(s.Width(), s.Height()) : Refused(s.LoadFailure());
       }},
  };
  return testutil::RunInChild(
      [&] {
        std::string report;
        for (const auto& r : reads) {
          ::malloc_trim(0);
          if (!testutil::ResetPeak()) return std::string("reset=no\n");
          const int64_t before = testutil::ResidentBytes();
          const long long rchar = procfig::Figure("/proc/self/io", "rchar:");
          const Outcome outcome = r.read(path);
          report += Line(r.name, outcome) + r.name + ".read=" +
                    std::to_string(procfig::Figure("/proc/self/io", "rchar:") - rchar) + "\n" + r.name +
                    ".peak=" + std::to_string(testutil::PeakBytes() - before) + "\n";
        }
        return report;
      },
      60);
}
constexpr const char* kFileReads[] = {"decoded", "loaded"};

// A file whose start refuses it is refused from there by every file read,
// read no further: a header beyond the limits, as too large with that size;
// a header the file cannot fill (a BMP of 16000 x 16000 at 24 bits needs
// 768 MB of rows), and a start that no reader's signature or header fits
// (text, a JPEG's start marker without a marker after it, zeros), or a
// header, blocks or chunks its readers refuse (a BMP's, a GIF's, a PNG's),
// or image data that breaks before the first row, as no picture. A TGA header beyond
// the limits is too large for the surface's
// readers, and no picture for the platform decoder, which reads no TGA.
// Each file is 300 MB long (a hole after its start), and each read takes
// less than 1 MiB of it (a JPEG whose frame header lies behind 3 MiB of
// segments, less than twice that) and little memory.
TEST(Refusal, AFileWhoseHeaderRefusesItIsNotReadFurther) {
  testutil::TempDir dir;
  const off_t size = off_t{300} << 20;
  const Bytes largeJpeg = testutil::JpegDeclaring(testutil::SmallJpeg(64, 48), 16385, 16384);
  const Bytes far = testutil::JpegBehindSegments(largeJpeg, 48);
  const std::string text = "Not a picture, though named as one: a line of text again and again.\n";
  Bytes lines;
  while (lines.size() < (128 << 10)) lines.insert(lines.end(), text.begin(), text.end());
  Bytes ones(66, 0xFF);
  ones[0] = 'B', ones[1] = 'M';
  Bytes bmZeros(18, 0);
  bmZeros[0] = 'B', bmZeros[1] = 'M';
  Bytes zeroData = pngfix::Signature();
  pngfix::Append(zeroData, pngfix::IHDR(16384, 16384, 8, 2, 0));
  PutBe32(zeroData, 250u << 20);
  zeroData.insert(zeroData.end(), {'I', 'D', 'A', 'T'});
  Bytes headerThenZeros = pngfix::Signature();
  pngfix::Append(headerThenZeros, pngfix::IHDR(640, 480, 8, 2, 0));
  Bytes digits = pngfix::Signature();
  while (digits.size() < (size_t{128} << 10)) pngfix::Append(digits, pngfix::Chunk("1234", {}));
  const auto both = [](const Outcome& o) { return std::pair<Outcome, Outcome>{o, o}; };
  const struct {
    const char* name;
    Bytes start;
    std::pair<Outcome, Outcome> expected;  // the platform decoder's, the surface's
    long long readAtMost;
  } cases[] = {
      {"large.png", testutil::PngDeclaring(20000, 20000), both(Refused(TooLarge(20000, 20000))), 1 << 20},
      {"large.gif", testutil::GifDeclaring(65535, 65535), both(Refused(TooLarge(65535, 65535))), 1 << 20},
      {"large.bmp", testutil::BmpDeclaring(30000, -30000), both(Refused(TooLarge(30000, 30000))), 1 << 20},
      {"large.jpg", largeJpeg, both(Refused(TooLarge(16385, 16384))), 1 << 20},
      {"far.jpg", far, both(Refused(TooLarge(16385, 16384))), 2 * static_cast<long long>(far.size())},
      {"large.tga", Tga(65535, 65535, 64), {Refused(Damaged()), Refused(TooLarge(65535, 65535))}, 1 << 20},
      {"unfillable.bmp", testutil::BmpDeclaring(16000, 16000), both(Refused(Damaged())), 1 << 20},
      // Headers the BMP reader refuses: one of no size, one longer than
      // the file; and by their fixed fields, however long they say they
      // are (140 MiB: within the file): no width, a depth of 3 bits.
      {"zeros.bmp", {'B', 'M'}, both(Refused(Damaged())), 1 << 20},
      {"ones.bmp", ones, both(Refused(Damaged())), 1 << 20},
      {"long-header.bmp", WithLe32(bmZeros, 14, 140u << 20), both(Refused(Damaged())), 1 << 20},
      {"long-header-3-bits.bmp", BmpHeader(140u << 20, 16, 16, 3, 0), both(Refused(Damaged())), 1 << 20},
      // Rows that cannot fit after where the header says they start: 805
      // MB of 16384 x 16384 at 24 bits from 200 MiB on.
      {"far-rows.bmp", WithLe32(testutil::BmpDeclaring(16384, 16384), 10, 200u << 20), both(Refused(Damaged())),
       1 << 20},
      // A TGA whose identification makes it start "BM", its raw pixels of
      // 65535 x 4097 (over the limit) in the file: too large for the TGA
      // reader, which takes what the BMP readers refuse.
      {"large-bm.tga", TgaStartingBm(65535, 4097), {Refused(Damaged()), Refused(TooLarge(65535, 4097))}, 1 << 20},
      // A GIF's blocks: zeros beyond those the GIF reader passes over, a
      // byte that starts no block.
      {"zeros.gif", {'G', 'I', 'F', '8', '9', 'a'}, both(Refused(Damaged())), 1 << 20},
      {"text.gif", {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0, 0, 0, 'X'}, both(Refused(Damaged())), 1 << 20},
      // A PNG's chunks: its signature followed by zeros (a chunk of no
      // type) or by empty chunks of a type of digits, its header followed
      // by zeros (more chunks of no type than the PNG reader passes over),
      // image data of zeros (no zlib stream) for 16384 x 16384.
      {"signature.png", pngfix::Signature(), both(Refused(Damaged())), 1 << 20},
      {"digits.png", digits, both(Refused(Damaged())), 1 << 20},
      {"header-then-zeros.png", headerThenZeros, both(Refused(Damaged())), 1 << 20},
      {"zero-data.png", zeroData, both(Refused(Damaged())), 1 << 20},
      {"text.png", lines, both(Refused(Damaged())), 1 << 20},
      {"start.jpg", {0xFF, 0xD8, 0x00, 0x10, 'J', 'F', 'I', 'F', 0}, both(Refused(Damaged())), 1 << 20},
      {"nothing.gif", Bytes(64, 0), both(Refused(Damaged())), 1 << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string large = SparseFile(dir, c.name, c.start, size);
    ASSERT_FALSE(large.empty());
    const testutil::ChildReport seen = FileReads(large);
    if (seen.count("reset") != 0) GTEST_SKIP() << "this system does not reset a process's peak size";
    for (const std::string read : kFileReads) {
      SCOPED_TRACE(read);
      ASSERT_EQ(seen.count(read), 1u);
      EXPECT_EQ(FromLine(seen.at(read)), read == "decoded" ? c.expected.first : c.expected.second);
      EXPECT_LE(std::stoll(seen.at(read + ".read")), c.readAtMost) << "bytes read of a file of " << size;
      EXPECT_LT(std::stoll(seen.at(read + ".peak")), kCheap) << "bytes at the peak of the refusal";
    }
  }

  // The header alone decides nothing else: a header the file could fill,
  // a JPEG whose frame header lies beyond the first bytes, formats whose
  // header lies anywhere.
  const Bytes png = PngStart(16384, 16384, 200 << 20);
  EXPECT_TRUE(imageio::HeaderRefusal(png.data(), png.size(), uint64_t{300} << 20).ok());
  EXPECT_EQ(imageio::HeaderRefusal(png.data(), png.size(), png.size()), Damaged());
  const Bytes jpeg = jpegfix::Declaring(65500, 65500);
  EXPECT_EQ(imageio::HeaderRefusal(jpeg.data(), jpeg.size(), jpeg.size()), TooLarge(65500, 65500));
  EXPECT_TRUE(imageio::HeaderRefusal(jpeg.data(), jpegfix::Marker(jpeg, 0xC0), jpeg.size()).ok());
  const Bytes tiff = Tiff(20000, 20000, 8, 1, {});
  EXPECT_TRUE(imageio::HeaderRefusal(tiff.data(), tiff.size(), tiff.size()).ok());
  // A TGA has no signature: the surface's readers take a start whose TGA
  // header the file could hold, which no platform decoder reads; a start
  // that fits no header is no picture for either.
  const Bytes tga = declared::Tga(300, 200, 600);
  EXPECT_TRUE(c32bppDIB::FileStartRefusal(tga.data(), tga.size(), tga.size()).ok());
  EXPECT_EQ(c32bppDIB::FileStartRefusal(tga.data(), tga.size(), 100), Damaged()) << "runs the file cannot hold";
  EXPECT_EQ(imageio::HeaderRefusal(tga.data(), tga.size(), tga.size()), Damaged());
  // A raw TGA beyond the limits is too large when its file holds its pixels
  // (with the TGA 2.0 footer of 26 bytes or without: where the start does
  // not show whether the file ends with one, it is no picture either way).
  Bytes raw = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutLe16(raw, 65535);
  PutLe16(raw, 5000);
  raw.insert(raw.end(), {24, 0});
  const uint64_t rawBytes = 18 + uint64_t{65535} * 5000 * 3;
  EXPECT_EQ(c32bppDIB::FileStartRefusal(raw.data(), raw.size(), rawBytes + 26), TooLarge(65535, 5000));
  EXPECT_EQ(c32bppDIB::FileStartRefusal(raw.data(), raw.size(), rawBytes), TooLarge(65535, 5000));
  EXPECT_EQ(c32bppDIB::FileStartRefusal(raw.data(), raw.size(), rawBytes - 1), Damaged());
  // A TGA may start with "BM" (an identification of 66 bytes): the TGA
  // reader, last in the reader order, takes what the BMP readers refuse.
  Bytes bm = {'B', 'M', 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutLe16(bm, 200);
  PutLe16(bm, 200);
  bm.insert(bm.end(), {24, 0});
  bm.resize(bm.size() + 66 + 300, 0x40);
  const uint64_t bmBytes = 18 + 66 + 200 * 200 * 3;
  EXPECT_EQ(imageio::HeaderRefusal(bm.data(), bm.size(), bmBytes), Damaged());
  EXPECT_TRUE(c32bppDIB::FileStartRefusal(bm.data(), bm.size(), bmBytes).ok());
  EXPECT_EQ(c32bppDIB::FileStartRefusal(bm.data(), bm.size(), bmBytes - 1), Damaged());
  // One beyond the limits, its pixels there, is too large, as any TGA is.
  Bytes bmLarge = bm;
  bmLarge[12] = 0xFF, bmLarge[13] = 0xFF;
  bmLarge[14] = 5000 & 0xFF, bmLarge[15] = 5000 >> 8;
  const uint64_t bmLargeBytes = 18 + 66 + uint64_t{65535} * 5000 * 3;
  EXPECT_EQ(imageio::HeaderRefusal(bmLarge.data(), bmLarge.size(), bmLargeBytes), Damaged());
  EXPECT_EQ(c32bppDIB::FileStartRefusal(bmLarge.data(), bmLarge.size(), bmLargeBytes), TooLarge(65535, 5000));
  EXPECT_EQ(c32bppDIB::FileStartRefusal(bmLarge.data(), bmLarge.size(), bmLargeBytes - 1), Damaged());
  EXPECT_EQ(c32bppDIB::FileStartRefusal(lines.data(), lines.size(), size), Damaged());
  EXPECT_EQ(c32bppDIB::FileStartRefusal(png.data(), png.size(), png.size()), Damaged());
  EXPECT_TRUE(c32bppDIB::FileStartRefusal(tiff.data(), tiff.size(), tiff.size()).ok());
}

// PNG files longer than the start every file read takes first, laid out as
// one decoder takes them and the other may not: chunks before the header
// (an unknown ancillary one, which both pass over; a text, after which the
// platform decoder wants the header), image data whose zlib header fails
// its check (the PNG reader's own inflate takes it), image data in chunks
// with another between them, image data whose stream ends after the first
// row (the PNG reader reads the rows it does not reach as zeros). Each is
// read from its file as from its bytes, by the platform decoder and by the
// surface's reader order: the start refuses none of them.
TEST(Refusal, APngEitherDecoderTakesIsReadFromItsFileAsFromItsBytes) {
  constexpr int kW = 300, kH = 240;
  const pngfix::Picture noise = pngfix::Noise(kW, kH, 2718);
  const Bytes lines = pngfix::ScanLines(noise, pngfix::Cycle());
  const Bytes z = pngfix::Zlib(lines);
  const Bytes ihdr = pngfix::IHDR(kW, kH, 8, 2, 0);
  const auto file = [](std::initializer_list<Bytes> chunks) {
    Bytes png = pngfix::Signature();
    for (const Bytes& chunk : chunks) pngfix::Append(png, chunk);
    pngfix::Append(png, pngfix::Chunk("IEND", {}));
    return png;
  };
  Bytes badCheck = z;
  badCheck[1] ^= 1;
  const size_t half = z.size() / 2;
  const Bytes firstRow = pngfix::Zlib(Bytes(lines.begin(), lines.begin() + 1 + kW * 3));
  const Outcome picture = Picture(kW, kH), damaged = Refused(Damaged());
  const struct {
    const char* name;
    Bytes file;
    Outcome decoded;
  } cases[] = {
      {"as written", file({ihdr, pngfix::Chunk("IDAT", z)}), picture},
      {"an unknown ancillary chunk before the header", file({pngfix::Chunk("abCd", {1, 2}), ihdr, pngfix::Chunk("IDAT", z)}),
       picture},
      {"a text before the header", file({pngfix::Chunk("tEXt", {'a', 0, 'b'}), ihdr, pngfix::Chunk("IDAT", z)}), damaged},
      {"a zlib header that fails its check", file({ihdr, pngfix::Chunk("IDAT", badCheck)}), damaged},
      {"image data in two chunks with a text between",
       file({ihdr, pngfix::Chunk("IDAT", Bytes(z.begin(), z.begin() + static_cast<ptrdiff_t>(half))),
             pngfix::Chunk("tEXt", {'a', 0, 'b'}), pngfix::Chunk("IDAT", Bytes(z.begin() + static_cast<ptrdiff_t>(half), z.end()))}),
       damaged},
      {"a stream that ends after the first row",
       file({ihdr, pngfix::Chunk("IDAT", firstRow), pngfix::Chunk("zzZz", Bytes(size_t{96} << 10, 0x55))}), damaged},
  };
  testutil::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.file.size(), size_t{64} << 10);
    EXPECT_EQ(Decoded(c.file), c.decoded);
    EXPECT_EQ(Loaded(c.file), picture);
    const std::string path = dir.File("layout.png");
    ASSERT_TRUE(testutil::WriteFile(path, c.file));
    const testutil::ChildReport seen = FileReads(path);
    if (seen.count("reset") != 0) GTEST_SKIP() << "this system does not reset a process's peak size";
    ASSERT_EQ(seen.count("decoded"), 1u);
    ASSERT_EQ(seen.count("loaded"), 1u);
    EXPECT_EQ(FromLine(seen.at("decoded")), c.decoded);
    EXPECT_EQ(FromLine(seen.at("loaded")), picture);
  }
}

// Where a BMP's rows start far into its file, beyond the start that every
// file read takes first, the header and the file's length judge them as
// the decoder will: rows that cannot fit after their start (one byte short
// of the last row's last pixel; its padding may be missing) are damaged,
// whatever the depth, and by the BMP readers' direct copy of 32-bit rows
// too; rows that fit are left to the decode, as are run-length codes the
// start does not hold (an end of bitmap among them would fill any size), and
// a start beyond the file's end is damaged.
TEST(Refusal, BmpRowsFarIntoTheirFileAreJudgedByTheFilesLength) {
  constexpr uint64_t kFar = uint64_t{900} << 20, kFile = uint64_t{1} << 30;
  const auto rows = [](uint32_t w, uint32_t h, uint32_t bits) {
    const uint64_t rowBytes = (uint64_t{bits} * w + 31) / 32 * 4;
    return kFar + rowBytes * (h - 1) + (uint64_t{bits} * w + 7) / 8;
  };
  Bytes rle = BmpHeader(40, 16384, 16384, 8, static_cast<uint32_t>(kFar));
  rle = WithLe32(rle, 30, 1);
  const IoResult ok;
  const struct {
    const char* name;
    Bytes head;
    uint64_t fileBytes;
    IoResult expected;
  } cases[] = {
      {"16384 x 16384, 24 bits", BmpHeader(40, 16384, 16384, 24, kFar), kFile, Damaged()},
      {"16384 x 16384, 32 bits", BmpHeader(40, 16384, 16384, 32, kFar), kFile, Damaged()},
      {"100 x 100, 24 bits", BmpHeader(40, 100, 100, 24, kFar), kFile, ok},
      {"99 x 100, 24 bits, to the last pixel", BmpHeader(40, 99, 100, 24, kFar), rows(99, 100, 24), ok},
      {"99 x 100, 24 bits, a byte short", BmpHeader(40, 99, 100, 24, kFar), rows(99, 100, 24) - 1, Damaged()},
      {"100 x 100, 32 bits, to the last pixel", BmpHeader(40, 100, 100, 32, kFar), rows(100, 100, 32), ok},
      {"100 x 100, 32 bits, a byte short", BmpHeader(40, 100, 100, 32, kFar), rows(100, 100, 32) - 1, Damaged()},
      {"100 x 100, 1 bit, to the last pixel", BmpHeader(40, 100, 100, 1, kFar), rows(100, 100, 1), ok},
      {"100 x 100, 1 bit, a byte short", BmpHeader(40, 100, 100, 1, kFar), rows(100, 100, 1) - 1, Damaged()},
      {"16384 x 16384, RLE8, 6 bytes of codes", rle, kFar + 6, ok},
      {"1 x 1, 24 bits, beyond the file's end", BmpHeader(40, 1, 1, 24, kFile + 1), kFile, Damaged()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(imageio::HeaderRefusal(c.head.data(), c.head.size(), c.fileBytes), c.expected);
    EXPECT_EQ(c32bppDIB::FileStartRefusal(c.head.data(), c.head.size(), c.fileBytes), c.expected);
  }
}

// BMP files laid out where the start every file read takes first (64 KiB)
// cannot judge them, each read from its file by the platform decoder and by
// the surface's reader order: an information header that runs on past the
// start (its fixed fields sound), at 24 bits (the decoder) and 32 bits (the
// readers' direct copy), and rows that start 96 MiB in (a hole before them).
// The start refuses none of them, and the header probe asks for the rest of
// a header that runs on past it.
TEST(Refusal, BmpLayoutsBeyondTheStartAreReadFromTheirFile) {
  constexpr uint32_t kLong = 70 << 10, kFar = 96 << 20;
  const struct {
    const char* name;
    Bytes header;
    int32_t w, h;
    uint32_t bits;
    uint64_t pixelsAt;
  } cases[] = {
      {"a header past the start, 24 bits", BmpHeader(kLong, 40, 30, 24, 14 + kLong), 40, 30, 24, 14 + kLong},
      {"a header past the start, 32 bits", BmpHeader(kLong, 40, 30, 32, 14 + kLong), 40, 30, 32, 14 + kLong},
      {"rows 96 MiB in, 24 bits", BmpHeader(40, 100, 100, 24, kFar), 100, 100, 24, kFar},
      {"rows 96 MiB in, 32 bits", BmpHeader(40, 100, 100, 32, kFar), 100, 100, 32, kFar},
  };
  testutil::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t rowBytes = (uint64_t{c.bits} * static_cast<uint64_t>(c.w) + 31) / 32 * 4;
    const Bytes pixels(rowBytes * static_cast<uint64_t>(c.h), 0x60);
    const uint64_t fileBytes = c.pixelsAt + pixels.size();
    Bytes start = c.header;
    start.resize(64 << 10, 0);
    EXPECT_TRUE(imageio::HeaderRefusal(start.data(), start.size(), fileBytes).ok());
    EXPECT_TRUE(c32bppDIB::FileStartRefusal(start.data(), start.size(), fileBytes).ok());
    const imageio::HeaderProbe probe = imageio::ProbeHeader(start.data(), start.size());
    if (c.header.size() > start.size()) {
      EXPECT_EQ(probe.need, c.header.size()) << "the header's end";
    } else {
      EXPECT_EQ(probe.declared, (imageio::DeclaredSize{c.w, c.h}));
    }
    const std::string path = dir.File("layout.bmp");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const bool written =
        ::write(fd, c.header.data(), c.header.size()) == static_cast<ssize_t>(c.header.size()) &&
        ::pwrite(fd, pixels.data(), pixels.size(), static_cast<off_t>(c.pixelsAt)) == static_cast<ssize_t>(pixels.size());
    ASSERT_EQ(::close(fd), 0);
    ASSERT_TRUE(written);
    const testutil::ChildReport seen = FileReads(path);
    if (seen.count("reset") != 0) GTEST_SKIP() << "this system does not reset a process's peak size";
    for (const std::string read : kFileReads) {
      SCOPED_TRACE(read);
      ASSERT_EQ(seen.count(read), 1u);
      EXPECT_EQ(FromLine(seen.at(read)), Picture(c.w, c.h));
    }
  }
}

// A PNG with a critical chunk that no decoder knows, before its image data,
// and 64 KiB of other bytes after its end chunk (text, as a file with
// something appended has), so that the start every read of a file takes
// first holds the whole picture but not the whole file: the platform
// decoder refuses the unknown chunk, the PNG reader skips it and stops at
// the end chunk. The surface's reader order gives the picture from its
// bytes and from its file, and so does the source cache (as a composition
// reads its source and its mask); no start of the file refuses it, on any
// path of the reader order.
TEST(Refusal, APngWithAnUnknownCriticalChunkAndBytesAfterItsEndIsReadFromItsFile) {
  const pngfix::Picture p = pngfix::Pattern(37, 23, 6, 8, 0);
  Bytes file = pngfix::Signature();
  pngfix::Append(file, pngfix::IHDR(p.width, p.height, p.depth, p.colorType, p.interlace));
  pngfix::Append(file, pngfix::Chunk("CRIT", {1, 2, 3}));
  pngfix::Append(file, pngfix::Chunk("IDAT", pngfix::Zlib(pngfix::ScanLines(p, pngfix::Cycle()))));
  pngfix::Append(file, pngfix::Chunk("IEND", {}));
  const size_t end = file.size();
  const std::string text = "Bytes after the end chunk: a file with something appended.\n";
  while (file.size() < end + (size_t{64} << 10)) file.insert(file.end(), text.begin(), text.end());
  const Bytes expected = pngfix::Expected(p);
  EXPECT_EQ(Decoded(file), Refused(Damaged()));
  c32bppDIB fromBytes;
  ASSERT_TRUE(fromBytes.LoadPicture_Stream(file, 0, 0, 0, 0, false, 32));
  EXPECT_TRUE(pngfix::TopDown(fromBytes) == expected);
  testutil::TempDir dir;
  const std::string path = dir.File("appended.png");
  ASSERT_TRUE(testutil::WriteFile(path, file));
  c32bppDIB fromFile;
  ASSERT_TRUE(fromFile.LoadPicture_File(path)) << fromFile.LoadFailure().Text();
  EXPECT_TRUE(pngfix::TopDown(fromFile) == expected);
  engine::SourceCache cache;
  const c32bppDIB* cached = cache.Get(path);
  ASSERT_NE(cached, nullptr) << cache.Failure().Text();
  EXPECT_TRUE(pngfix::TopDown(*cached) == expected);
  for (const pngfix::Path pngPath : {pngfix::Path::Platform, pngfix::Path::Own, pngfix::Path::OwnNoZlib}) {
    SCOPED_TRACE(pngfix::PathName(pngPath));
    pngfix::PathScope scope(pngPath);
    for (size_t n = 8; n <= file.size(); n += n < end + 64 ? 1 : 4093) {
      EXPECT_TRUE(c32bppDIB::FileStartRefusal(file.data(), n, file.size()).ok()) << n << " bytes";
    }
  }
}

// Every read of a picture file stops where the source's does: a JPEG whose
// frame header has not come after its segments and 64 KiB of bytes outside
// them is damaged, read only that far. Files of 1 GiB (a hole after their
// start) are refused by the platform decoder's file read and by the
// surface's file load having read a few hundred KiB and taken little
// memory, each in a child; a picture with the allowance of stray bytes is
// read by both, one with a byte more is damaged for both.
TEST(Refusal, AJpegWithoutAFrameHeaderWhereOneMustBeIsDamagedForEveryFileRead) {
  testutil::TempDir dir;
  const std::string path = dir.File("stray.jpg");
  for (const testutil::StrayJpeg& c : testutil::StrayJpegs()) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.Write(path));
    const testutil::ChildReport seen = FileReads(path);
    if (seen.count("reset") != 0) GTEST_SKIP() << "this system does not reset a process's peak size";
    for (const std::string read : kFileReads) {
      SCOPED_TRACE(read);
      ASSERT_EQ(seen.count(read), 1u);
      EXPECT_EQ(FromLine(seen.at(read)), c.damaged ? Refused(Damaged()) : Picture(64, 48));
      if (c.size == 0) continue;
      EXPECT_LE(std::stoll(seen.at(read + ".read")), static_cast<long long>(c.start.size()) + (512 << 10))
          << "bytes read of a file of " << c.size;
      EXPECT_LT(std::stoll(seen.at(read + ".peak")), kCheap) << "bytes at the peak of the refusal";
    }
  }
}

// Runs `decode` in a child whose address space is `extra` bytes larger than
// it holds then, and returns its outcome. (The allocations meant to fail are
// of 64 MiB or more: larger than any the heap serves from memory it kept.)
Outcome WithMemoryFor(uint64_t extra, const std::function<Outcome()>& decode) {
  const testutil::ChildReport seen = testutil::RunInChild(
      [&] {
        ::malloc_trim(0);
        if (!testutil::LimitAddressSpace(extra)) return std::string("limited=no\n");
        return Line("outcome", decode());
      },
      60);
  if (seen.count("limited") != 0) return Refused(IoResult::Because(Reason::SystemError));
  return seen.count("outcome") != 0 ? FromLine(seen.at("outcome")) : Refused(IoResult::Because(Reason::IoError));
}

TEST(Refusal, MemoryThatRunsOutAfterAdmissionIsToldAsTooLargeWithTheSizeWhicheverAllocationFailed) {
  constexpr int kSide = 4096;  // 16 Mi pixels: 64 MiB of pixels
  constexpr int kLargeSide = 8192;  // 64 Mi pixels: 256 MiB of pixels, 64 MiB of indexes
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  const Bytes indexes(static_cast<size_t>(kSide) * kSide, 1);
  // The platform decoder's GIF holds its canvas (first) and its colour
  // indexes (second): memory for the first alone.
  const Bytes canvas = Gif(kLargeSide, kLargeSide, 1, 1, {1});
  EXPECT_EQ(WithMemoryFor(288 * kMiB,
                          [&] {
                            imageio::Picture p;
                            return imageio::DecodeGif(canvas.data(), canvas.size(), p) ? Picture(p.width, p.height)
                                                                                       : Refused(p.Failure());
                          }),
            Refused(NoMemory(kLargeSide, kLargeSide)));
  // The GIF reader decodes the indexes (growing to 16 MiB), then makes the
  // surface: memory for the first alone.
  const Bytes whole = Gif(kSide, kSide, kSide, kSide, indexes);
  EXPECT_EQ(WithMemoryFor(48 * kMiB,
                          [&] {
                            c32bppDIB s;
                            cGIFparser gif;
                            gif.LoadStream(whole, s, 0, static_cast<int64_t>(whole.size()));
                            return s.Handle() != nullptr ? Picture(s.Width(), s.Height()) : Refused(s.LoadFailure());
                          }),
            Refused(NoMemory(kSide, kSide)));
  // The run-length BMP decodes straight into its picture: one allocation.
  Bytes runs;
  for (int row = 0; row < kSide; ++row) runs.insert(runs.end(), {0, 0});
  const Bytes rle = Bmp(kSide, kSide, 8, 1, runs);
  EXPECT_EQ(WithMemoryFor(16 * kMiB, [&] { return Decoded(rle); }), Refused(NoMemory(kSide, kSide)));
  EXPECT_EQ(Decoded(rle), Picture(kSide, kSide));
  // A PNG and a JPEG of that size, through the platform decoder and the
  // surface's readers.
  pngfix::Picture grey;
  grey.width = kSide, grey.height = kSide, grey.colorType = 0, grey.depth = 8;
  grey.samples.assign(static_cast<size_t>(kSide) * kSide, 0);
  const Bytes png = pngfix::Encode(grey, [](int, int) { return uint8_t{0}; });
  const Bytes jpeg = jpegfix::Declaring(kSide, kSide);
  for (const Bytes* file : {&png, &jpeg}) {
    SCOPED_TRACE(file == &png ? "PNG" : "JPEG");
    EXPECT_EQ(WithMemoryFor(16 * kMiB, [&] { return Decoded(*file); }), Refused(NoMemory(kSide, kSide)));
    EXPECT_EQ(WithMemoryFor(16 * kMiB, [&] { return Loaded(*file); }), Refused(NoMemory(kSide, kSide)));
    EXPECT_EQ(Loaded(*file), Picture(kSide, kSide));
  }
  // A progressive JPEG: the decoder's own coefficients (384 MiB) run out
  // before the picture is made.
  const Bytes progressive = jpegfix::Declaring(kLargeSide, kLargeSide, true);
  ASSERT_FALSE(progressive.empty());
  EXPECT_EQ(WithMemoryFor(16 * kMiB, [&] { return Decoded(progressive); }),
            Refused(NoMemory(kLargeSide, kLargeSide)));
  EXPECT_EQ(WithMemoryFor(16 * kMiB, [&] { return Loaded(progressive); }),
            Refused(NoMemory(kLargeSide, kLargeSide)));
}

TEST(Refusal, RealFilesAtTheEdgesOfTheBoundsStillDecode) {
  // A 24-bit BMP of 3 x 2 whose last row lacks its padding (9 of 12 bytes).
  Bytes rows(12 + 9, 0x40);
  EXPECT_EQ(Decoded(Bmp(3, 2, 24, 0, rows)), Picture(3, 2));
  EXPECT_EQ(Loaded(Bmp(3, 2, 24, 0, rows)), Picture(3, 2));
  rows.pop_back();
  EXPECT_EQ(Decoded(Bmp(3, 2, 24, 0, rows)), Refused(Damaged()));
  // Run-length data that ends after its first row keeps it; the rest takes
  // colour 0 (black in the grey palette).
  const Bytes early = Bmp(4, 4, 8, 1, {4, 255});
  imageio::Picture p;
  ASSERT_TRUE(imageio::Decode(early, p));
  ASSERT_EQ(p.width, 4);
  EXPECT_EQ(p.bgra[(3 * 4 + 0) * 4], 255) << "the bottom row is the first in the file";
  EXPECT_EQ(p.bgra[0], 0);
  // A delta moves 255 rows in 4 bytes: 10 bytes of codes reach 641 rows
  // (ending in an end of line: an end of bitmap would leave any number of
  // rows to colour 0).
  const Bytes far = {1, 5, 0, 2, 0, 255, 1, 7, 0, 0};
  EXPECT_EQ(Decoded(Bmp(1, 600, 8, 1, far)), Picture(1, 600));
  EXPECT_EQ(Decoded(Bmp(1, 642, 8, 1, far)), Refused(Damaged()));
  // A JPEG cut in its body decodes with its missing rows filled.
  Bytes cut = jpegfix::Encoded(64, 48);
  cut.resize(cut.size() * 6 / 10);
  EXPECT_EQ(Decoded(cut), Picture(64, 48));
  EXPECT_EQ(Loaded(cut), Picture(64, 48));
  // A GIF image of 2 x 2 on a screen of 300 x 200: the canvas is the screen.
  EXPECT_EQ(Decoded(Gif(300, 200, 2, 2, {0, 1, 2, 3})), Picture(300, 200));
}

TEST(Refusal, RunLengthDataThatEndsThePictureWithAnEndOfBitmapIsJudgedByTheSizeLimitsAlone) {
  // One row, an end of line and an end of bitmap: every row after the code
  // takes colour 0, however many the header declares.
  const Bytes rle8 = {64, 200, 0, 0, 0, 1};
  const Bytes rle4 = {128, 0x9F, 0, 0, 0, 1};
  struct Case {
    const char* name;
    Bytes file;
    Outcome outcome;
  } const cases[] = {
      {"RLE8 64 x 1000", Bmp(64, 1000, 8, 1, rle8), Picture(64, 1000)},
      {"RLE4 128 x 900", Bmp(128, 900, 4, 2, rle4), Picture(128, 900)},
      {"RLE8 64 x 1000 top-down", Bmp(64, -1000, 8, 1, rle8), Picture(64, 1000)},
      // Without the code the same bytes reach 385 rows at most.
      {"RLE8 64 x 1000, two ends of line", Bmp(64, 1000, 8, 1, {64, 200, 0, 0, 0, 0}), Refused(Damaged())},
      {"RLE8 64 x 385, two ends of line", Bmp(64, 385, 8, 1, {64, 200, 0, 0, 0, 0}), Picture(64, 385)},
      // Bytes 0 and 1 inside an absolute run or a delta are no code.
      {"RLE8 64 x 1000, 0 and 1 in an absolute run", Bmp(64, 1000, 8, 1, {0, 4, 0, 1, 0, 1}), Refused(Damaged())},
      {"RLE8 64 x 1000, 0 and 1 in a delta", Bmp(64, 1000, 8, 1, {0, 2, 0, 1, 0, 0}), Refused(Damaged())},
      {"RLE4 128 x 900, 0 and 1 in an absolute run", Bmp(128, 900, 4, 2, {0, 4, 0, 1, 0, 0}), Refused(Damaged())},
      // A code after a run cut short is no code.
      {"RLE8 64 x 1000, an end of bitmap in a run cut short", Bmp(64, 1000, 8, 1, {0, 5, 0, 1}), Refused(Damaged())},
      // An absolute run of an odd number of bytes is padded to a 16-bit
      // boundary, and its padding byte is no code; RLE4 counts a run in
      // pixels, two to a byte (a run of 5 or 6 pixels takes 3 bytes and a
      // padding byte, one of 3 or 4 pixels 2 bytes).
      {"RLE8 3 x 600, an absolute run of 3, its padding, an end of bitmap",
       Bmp(3, 600, 8, 1, {0, 3, 1, 2, 3, 0, 0, 1}), Picture(3, 600)},
      {"RLE8 4 x 600, an absolute run of 4, an end of bitmap", Bmp(4, 600, 8, 1, {0, 4, 1, 2, 3, 4, 0, 1}),
       Picture(4, 600)},
      {"RLE8 6 x 1300, absolute runs of 5 (padded) and 6, an end of bitmap",
       Bmp(6, 1300, 8, 1, {0, 5, 1, 2, 3, 1, 2, 0, 0, 0, 0, 6, 3, 2, 1, 3, 2, 1, 0, 1}), Picture(6, 1300)},
      {"RLE4 5 x 900, an absolute run of 5 pixels in 3 bytes, its padding, an end of bitmap",
       Bmp(5, 900, 4, 2, {0, 5, 0x12, 0x31, 0x20, 0, 0, 1}), Picture(5, 900)},
      {"RLE4 8 x 1100, absolute runs of 3 pixels in 2 bytes and 6 in 3 (padded), a run, an end of bitmap",
       Bmp(8, 1100, 4, 2, {0, 3, 0x12, 0x30, 0, 0, 0, 6, 0x32, 0x13, 0x21, 0, 2, 0x11, 0, 1}), Picture(8, 1100)},
      // Without an end of bitmap: a padding 0 and the run of 1 after it are
      // no end of bitmap either.
      {"RLE8 3 x 1000, the padding of an absolute run of 3 before a run of 1",
       Bmp(3, 1000, 8, 1, {0, 3, 1, 2, 3, 0, 1, 1, 0, 0}), Refused(Damaged())},
      {"RLE4 5 x 1000, the padding of an absolute run of 5 pixels before a run of 1",
       Bmp(5, 1000, 4, 2, {0, 5, 0x12, 0x31, 0x20, 0, 1, 0x11, 0, 0}), Refused(Damaged())},
      {"RLE8 16385 x 16384", Bmp(16385, 16384, 8, 1, rle8), Refused(TooLarge(16385, 16384))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decoded(c.file), c.outcome);
    EXPECT_EQ(Loaded(c.file), c.outcome);
    // The header with the whole file says what the decode says.
    const IoResult header = imageio::HeaderRefusal(c.file.data(), c.file.size(), c.file.size());
    EXPECT_EQ(header, c.outcome.picture ? IoResult{} : c.outcome.why);
  }
  // The file's data beyond the bytes a header refusal is given may end the
  // picture: the header does not judge what it cannot see.
  const Bytes cut = Bmp(64, 1000, 8, 1, {64, 200, 0, 0, 0, 0});
  EXPECT_TRUE(imageio::HeaderRefusal(cut.data(), cut.size(), cut.size() + 2).ok());
  // The largest picture the limit takes is admitted from 6 bytes: its
  // memory (1 GiB) is all that can refuse it, here a child's.
  const Bytes limit = Bmp(16384, 16384, 8, 1, rle8);
  EXPECT_TRUE(imageio::HeaderRefusal(limit.data(), limit.size(), limit.size()).ok());
  EXPECT_EQ(WithMemoryFor(uint64_t{64} << 20, [&] { return Decoded(limit); }), Refused(NoMemory(16384, 16384)));
}

TEST(Refusal, OutsideReadersTakeRunLengthDataThatEndsThePictureEarly) {
  // ImageMagick's reading of such files, as the reference for their
  // pixels: the first row in the file is the bottom one, the rest colour 0.
  // ImageMagick warns that such a file ends early and exits with 1, but
  // gives the picture; it refuses a run-length file much smaller than its
  // rows would be uncompressed, so its RLE4 picture is a narrow one.
  if (!testutil::HaveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
  testutil::TempDir dir;
  const std::pair<const char*, Bytes> files[] = {
      {"RLE8 64 x 1000", Bmp(64, 1000, 8, 1, {64, 200, 0, 0, 0, 1})},
      {"RLE4 16 x 1000", Bmp(16, 1000, 4, 2, {16, 0x9F, 0, 0, 0, 1})},
      // Absolute runs of odd and even lengths, each of an odd number of
      // bytes followed by its padding.
      {"RLE8 3 x 600, an absolute run of 3", Bmp(3, 600, 8, 1, {0, 3, 1, 2, 3, 0, 0, 1})},
      {"RLE8 6 x 1300, absolute runs of 5 and 6",
       Bmp(6, 1300, 8, 1, {0, 5, 1, 2, 3, 1, 2, 0, 0, 0, 0, 6, 3, 2, 1, 3, 2, 1, 0, 1})},
      {"RLE4 5 x 900, an absolute run of 5 pixels", Bmp(5, 900, 4, 2, {0, 5, 0x12, 0x31, 0x20, 0, 0, 1})},
      {"RLE4 8 x 1100, absolute runs of 3 and 6 pixels",
       Bmp(8, 1100, 4, 2, {0, 3, 0x12, 0x30, 0, 0, 0, 6, 0x32, 0x13, 0x21, 0, 2, 0x11, 0, 1})},
  };
  for (const auto& [name, file] : files) {
    SCOPED_TRACE(name);
    const std::string path = dir.File("early.bmp");
    ASSERT_TRUE(testutil::WriteFile(path, file));
    readertest::Rgba ref;
    ASSERT_TRUE(readertest::PnmFromCommand("{ convert " + testutil::ShellQuote(path) + " -depth 8 pam:- || true; }", ref));
    c32bppDIB s;
    EXPECT_TRUE(s.LoadPicture_Stream(file, 0, 0, 0, 0, false, 32));
    EXPECT_EQ(readertest::CompareSurface(s, ref), "");
  }
}

TEST(Refusal, EveryReaderTakesThePixelLimitWhateverItHoldsBesides) {
  // What a reader holds besides the picture counts against no limit: a
  // picture of 2^28 pixels is admitted, and told as too large for the
  // memory there is where that memory cannot be had (each decode runs in a
  // child with 64 MiB to spare); one beyond the limit is too large.
  constexpr uint64_t kSpare = uint64_t{64} << 20;
  const auto decodedIn = [&](const Bytes& file) { return WithMemoryFor(kSpare, [&] { return Decoded(file); }); };
  const auto loadedIn = [&](const Bytes& file) { return WithMemoryFor(kSpare, [&] { return Loaded(file); }); };
  // A GIF's canvas of 16384 x 16384 keeps an index a pixel besides.
  const Bytes gif = Gif(16384, 16384, 1, 1, {1});
  const Bytes gifOver = Gif(16384, 16385, 1, 1, {1});
  EXPECT_TRUE(imageio::HeaderRefusal(gif.data(), gif.size(), uint64_t{1} << 20).ok());
  EXPECT_EQ(imageio::HeaderRefusal(gifOver.data(), gifOver.size(), uint64_t{1} << 20), TooLarge(16384, 16385));
  const Bytes gif16000 = Gif(16000, 16000, 1, 1, {1});
  EXPECT_TRUE(imageio::HeaderRefusal(gif16000.data(), gif16000.size(), uint64_t{1} << 20).ok());
  EXPECT_EQ(decodedIn(gif), Refused(NoMemory(16384, 16384)));
  EXPECT_EQ(Decoded(gifOver), Refused(TooLarge(16384, 16385)));
  // A PNG of one row of 2^28 pixels: libpng's row buffers take 2 GiB
  // besides. Its image data (the bytes a row can be deflated to, of which
  // the start is a zlib stream's) is never inflated.
  const auto row = [](uint32_t width) {
    Bytes png = pngfix::Signature();
    pngfix::Append(png, pngfix::IHDR(static_cast<int32_t>(width), 1, 8, 0, 0));
    pngfix::Append(png, pngfix::Chunk("IDAT", StoredZeros((width + 1) / admission::kDeflateRatio + 1)));
    pngfix::Append(png, pngfix::Chunk("IEND", {}));
    return png;
  };
  const Bytes png = row(1u << 28), pngOver = row((1u << 28) + 1);
  EXPECT_TRUE(imageio::HeaderRefusal(png.data(), 64, png.size()).ok());
  EXPECT_EQ(imageio::HeaderRefusal(pngOver.data(), 64, pngOver.size()), TooLarge((1 << 28) + 1, 1));
  EXPECT_EQ(decodedIn(png), Refused(NoMemory(1 << 28, 1)));
  EXPECT_EQ(Decoded(pngOver), Refused(TooLarge((1 << 28) + 1, 1)));
  for (const pngfix::Path path : {pngfix::Path::Platform, pngfix::Path::Own}) {
    SCOPED_TRACE(pngfix::PathName(path));
    pngfix::PathScope scope(path);
    EXPECT_EQ(loadedIn(png), Refused(NoMemory(1 << 28, 1)));
    EXPECT_EQ(Loaded(pngOver), Refused(TooLarge((1 << 28) + 1, 1)));
  }
}

TEST(Refusal, TheLargestPngTheLimitTakesDecodesWhole) {
  // 16384 x 16384 grey pixels (2^28, the limit exactly) deflated from
  // zeros: 1 GiB of surface, made in a child on every decoding path.
  const auto deflated = [] {
    constexpr int kSide = 16384;
    Bytes png = pngfix::Signature();
    pngfix::Append(png, pngfix::IHDR(kSide, kSide, 8, 0, 0));
    z_stream zs{};
    deflateInit(&zs, 9);
    const Bytes row(kSide + 1, 0);
    Bytes z(size_t{1} << 20);
    Bytes idat;
    for (int y = 0; y <= kSide; ++y) {
      zs.next_in = const_cast<Bytef*>(row.data());
      zs.avail_in = y < kSide ? static_cast<uInt>(row.size()) : 0;
      do {
        zs.next_out = z.data();
        zs.avail_out = static_cast<uInt>(z.size());
        deflate(&zs, y < kSide ? Z_NO_FLUSH : Z_FINISH);
        idat.insert(idat.end(), z.data(), z.data() + (z.size() - zs.avail_out));
      } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
    pngfix::Append(png, pngfix::Chunk("IDAT", idat));
    pngfix::Append(png, pngfix::Chunk("IEND", {}));
    return png;
  };
  for (const pngfix::Path path : {pngfix::Path::Platform, pngfix::Path::Own}) {
    SCOPED_TRACE(pngfix::PathName(path));
    const testutil::ChildReport seen = testutil::RunInChild(
        [&] {
          const Bytes png = deflated();
          pngfix::PathScope scope(path);
          return Line("loaded", Loaded(png)) + "bytes=" + std::to_string(png.size()) + "\n";
        },
        120);
    ASSERT_EQ(seen.count("loaded"), 1u);
    EXPECT_EQ(FromLine(seen.at("loaded")), Picture(16384, 16384)) << seen.at("bytes") << " bytes";
  }
}

}  // namespace
