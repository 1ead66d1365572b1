// GIF files laid out otherwise than the format's letter fixes them, as other
// programs read and write them: extensions whose blocks are longer or
// shorter than the letter's, or carry more sub-blocks, and a first image
// smaller than its logical screen. The header probe sizes such a file as the
// readers read it, or gives no size where they part; every reader takes the
// picture, or where they part one of them does, and so does the reader
// order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codecs/cGIFparser.h"
#include "image/c32bppDIB.h"
#include "platform/pictureio/imageio.h"
#include "platform/pictureio/imageio_probe.h"
#include "reader_fixtures.h"
#include "support/testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testutil::ShellQuote;

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

constexpr int kW = 40, kH = 30;
// Red, green, blue and a grey; index 2 (blue) is the transparent one where
// a control extension says so.
const Bytes kTable = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
constexpr int kTransparent = 2;

int IndexAt(int x, int y) { return (x / 3 + y) % 4; }

// A 40 x 30 picture of four colours with `blocks` before its image.
Bytes Picture(const Bytes& blocks) {
  readertest::Gif g;
  g.w = kW, g.h = kH;
  g.globalTable = kTable;
  g.minCodeSize = 2;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) g.indexes.push_back(static_cast<uint8_t>(IndexAt(x, y)));
  }
  g.beforeImage = blocks;
  return g.Bytes();
}

// The pixel (x, y) must show, as straight R, G, B, A: a transparent pixel
// by its alpha alone.
std::string CheckPixel(int x, int y, const uint8_t* rgba, bool transparent) {
  const int i = IndexAt(x, y);
  const bool clear = transparent && i == kTransparent;
  const bool same = clear ? rgba[3] == 0
                          : rgba[0] == kTable[i * 3] && rgba[1] == kTable[i * 3 + 1] && rgba[2] == kTable[i * 3 + 2] &&
                                rgba[3] == 255;
  return same ? "" : "pixel " + std::to_string(x) + "," + std::to_string(y);
}

// Every pixel of a surface (premultiplied B, G, R, A).
std::string CheckSurface(const c32bppDIB& s, bool transparent) {
  if (s.Width() != kW || s.Height() != kH) return "a surface of " + std::to_string(s.Width()) + "x" + std::to_string(s.Height());
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const uint8_t* p = s.RowTop(y) + 4 * x;
      const uint8_t rgba[4] = {p[2], p[1], p[0], p[3]};
      if (std::string bad = CheckPixel(x, y, rgba, transparent); !bad.empty()) return bad;
    }
  }
  return "";
}

// Every pixel of straight R, G, B, A rows, top row first.
std::string CheckRgba(const Bytes& rgba, bool transparent) {
  if (rgba.size() != size_t{kW} * kH * 4) return std::to_string(rgba.size()) + " bytes";
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      if (std::string bad = CheckPixel(x, y, rgba.data() + (y * kW + x) * 4, transparent); !bad.empty()) return bad;
    }
  }
  return "";
}

// A picture as straight R, G, B, A.
Bytes Straight(const imageio::Picture& p) {
  Bytes rgba;
  for (size_t i = 0; i < p.bgra.size(); i += 4) rgba.insert(rgba.end(), {p.bgra[i + 2], p.bgra[i + 1], p.bgra[i], p.bgra[i + 3]});
  return rgba;
}

// python3-pil's decoding of each file as R, G, B, A (empty where it fails).
std::vector<Bytes> DecodeWithPil(const testutil::TempDir& dir, const std::vector<Bytes>& files) {
  std::string command =
      "/usr/bin/python3 -c 'import sys\nfrom PIL import Image\n"
      "for p in sys.argv[1:]:\n"
      "  try:\n"
      "    im = Image.open(p); im.load(); open(p + \".rgba\", \"wb\").write(im.convert(\"RGBA\").tobytes())\n"
      "  except Exception:\n"
      "    pass'";
  std::vector<std::string> paths;
  for (size_t i = 0; i < files.size(); ++i) {
    paths.push_back(dir.File(std::to_string(i) + ".gif"));
    if (!testutil::WriteFile(paths.back(), files[i])) return {};
    command.append(" ").append(ShellQuote(paths.back()));
  }
  std::vector<Bytes> out(files.size());
  if (testutil::Run(command + " 2>/dev/null") != 0) return out;
  for (size_t i = 0; i < files.size(); ++i) testutil::ReadFile(paths[i] + ".rgba", out[i]);
  return out;
}

// A graphic control block of `data` (its first 4 bytes as the letter has
// them: packed byte, delay, index), one sub-block.
Bytes Control(const Bytes& data) { return Join({{0x21, 0xF9, static_cast<uint8_t>(data.size())}, data, {0}}); }

// `count` data sub-blocks of `size` bytes each (of 0x2C, as an image's
// separator).
Bytes Blocks(int count, uint8_t size) {
  Bytes b;
  for (int i = 0; i < count; ++i) {
    b.push_back(size);
    b.insert(b.end(), size, 0x2C);
  }
  return b;
}

// A comment of bytes 0xFF: where a reader that steps a fixed 8 bytes over a
// control extension lands on an "image" in the blocks before it, the comment
// gives that image sides no memory holds.
const Bytes kFfComment = Join({{0x21, 0xFE, 12}, Bytes(12, 0xFF), {0}});

TEST(GifLayouts, ExtensionsLaidOutOtherwiseAreSizedByTheProbeAndTakenByEveryReader) {
  const Bytes transparent = {1, 0, 0, kTransparent};
  struct Case {
    const char* name;
    Bytes blocks;
    bool transparent;
  } const cases[] = {
      {"the letter's control block", Join({Control(transparent), kFfComment}), true},
      {"a control block of 5 bytes", Join({Control(Join({transparent, {0x2C}})), kFfComment}), true},
      {"a control block of 6 bytes", Join({Control(Join({transparent, {0, 0x2C}})), kFfComment}), true},
      {"a control block of 7 bytes", Join({Control(Join({transparent, {0, 0x2C, 0}})), kFfComment}), true},
      {"a control block of 44 bytes", Control(Join({transparent, {0, 0x2C}, Bytes(38, 0xFF)})), true},
      {"a control block of 4 bytes and a sub-block of 12 after it",
       Join({{0x21, 0xF9, 4}, transparent, {12, 0x2C}, Bytes(11, 0xFF), {0}}), true},
      {"a control block of 2 bytes, too short for its index: no transparency", Control({1, 0}), false},
      {"the later of two control blocks decides", Join({Control({0, 0, 0, 0}), Control(Join({transparent, {0, 0x2C}}))}),
       true},
      {"an extension of a label no reader knows, its first block empty", {0x21, 0x99, 0, 0x21, 0x98, 1, 0x2C, 0}, false},
  };
  std::vector<Bytes> files;
  for (const Case& c : cases) files.push_back(Picture(c.blocks));
  testutil::TempDir dir;
  const std::vector<Bytes> pil = DecodeWithPil(dir, files);
  for (size_t i = 0; i < files.size(); ++i) {
    const Case& c = cases[i];
    const Bytes& file = files[i];
    SCOPED_TRACE(c.name);
    const imageio::HeaderProbe probe = imageio::ProbeHeader(file.data(), file.size());
    EXPECT_EQ(probe.declared, (imageio::DeclaredSize{kW, kH}));
    EXPECT_EQ(probe.need, 0u);
    // The program's GIF reader.
    c32bppDIB own;
    cGIFparser reader;
    EXPECT_TRUE(reader.LoadStream(file, own, 0, static_cast<int64_t>(file.size())));
    EXPECT_EQ(CheckSurface(own, c.transparent), "");
    EXPECT_EQ(own.Alpha(), c.transparent);
    // The platform decoder, whose canvas is the logical screen.
    imageio::Picture platform;
    ASSERT_TRUE(imageio::DecodeGif(file.data(), file.size(), platform));
    EXPECT_EQ(CheckRgba(Straight(platform), c.transparent), "");
    EXPECT_EQ(platform.transparentIndex, c.transparent ? kTransparent : -1);
    // The surface's reader order.
    c32bppDIB loaded;
    ASSERT_TRUE(loaded.LoadPicture_Stream(file, 0, 0, 0, 0, false, 32));
    EXPECT_EQ(CheckSurface(loaded, c.transparent), "");
    // An outside reader, where it reads the file, reads the same picture.
    if (i < pil.size() && !pil[i].empty()) {
      EXPECT_EQ(CheckRgba(pil[i], c.transparent), "") << "python3-pil";
    }
  }
}

TEST(GifLayouts, RandomExtensionLayoutsNeverGiveTheProbeAnotherSizeThanTheReaders) {
  // Extensions of any label, of one to three sub-blocks of any size (the
  // first may be empty), whose bytes are often those that start a block or
  // an image; the picture is 40 x 30 whatever they are.
  std::mt19937 random(49);
  const uint8_t labels[] = {0xF9, 0xF9, 0xFE, 0x01, 0xFF, 0x99};
  const uint8_t likely[] = {0x2C, 0x21, 0x00, 0xFF, 0xF9, 0x3B};
  int parted = 0;
  for (int round = 0; round < 3000; ++round) {
    Bytes blocks;
    bool part = false;  // an application extension whose first block is empty
    for (int e = 1 + static_cast<int>(random() % 3); e > 0; --e) {
      const uint8_t label = labels[random() % sizeof labels];
      blocks.insert(blocks.end(), {0x21, label});
      for (int b = 1 + static_cast<int>(random() % 3), first = 1; b > 0; --b, first = 0) {
        const uint8_t n = static_cast<uint8_t>(random() % 3 == 0 ? random() % 8 : random() % 61);
        if (n == 0) {
          part = part || (label == 0xFF && first);
          break;
        }
        blocks.push_back(n);
        for (uint8_t i = 0; i < n; ++i) {
          blocks.push_back(random() % 2 ? likely[random() % sizeof likely] : static_cast<uint8_t>(random()));
        }
      }
      blocks.push_back(0);
    }
    const Bytes file = Picture(blocks);
    SCOPED_TRACE("round " + std::to_string(round));
    const imageio::HeaderProbe probe = imageio::ProbeHeader(file.data(), file.size());
    const imageio::DeclaredSize expected = part ? imageio::DeclaredSize{} : imageio::DeclaredSize{kW, kH};
    EXPECT_EQ(probe.declared, expected);
    parted += part ? 1 : 0;
    imageio::Picture platform;
    ASSERT_TRUE(imageio::DecodeGif(file.data(), file.size(), platform));
    EXPECT_EQ(platform.width, kW);
    EXPECT_EQ(platform.height, kH);
    if (part) continue;
    c32bppDIB own;
    cGIFparser reader;
    EXPECT_TRUE(reader.LoadStream(file, own, 0, static_cast<int64_t>(file.size())));
    EXPECT_EQ(own.Width(), kW);
    EXPECT_EQ(own.Height(), kH);
  }
  EXPECT_GT(parted, 0) << "no layout where the readers part";
}

TEST(GifLayouts, WhereTheReadersWalkAnExtensionApartTheProbeGivesNoSize) {
  // An application extension whose first block is empty: the program's
  // reader skips the sub-blocks after it, up to the empty one that ends
  // them; the platform decoder ends the extension at that first block and
  // reads the byte after it as the next block's start. The probe gives no
  // size; the reader order takes the picture, from a file as from bytes
  // (its first reader, or the platform decoder where the program's reader
  // finds no picture), a file longer than its start too.
  const Bytes apart = {0x21, 0xFF, 0};
  // Sub-blocks whose size bytes start a block: an extension, an image (of
  // sides no memory holds, where a reader takes the block for one) and the
  // trailer.
  const Bytes extensionSized = Join({{0x21}, Bytes(0x21, 0xFF)});
  const Bytes imageSized = Join({{0x2C}, Bytes(0x2C, 0xFF)});
  const Bytes trailerSized = Join({{0x3B}, Bytes(0x3B, 0x2C)});
  const Bytes identifier = {0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0};
  struct Case {
    const char* name;
    Bytes blocks;
    bool transparent;
    bool ownReads;       // the program's reader gives the picture
    bool platformReads;  // the platform decoder does
  } const cases[] = {
      // The program's reader takes the comment's introducer for a block
      // size and the image's separator for the next one.
      {"the extension ended at once, a comment after it", Join({apart, kFfComment}), false, false, true},
      {"the identifier and a loop count in sub-blocks after the empty one", Join({apart, identifier, {0}}), false,
       true, false},
      {"a sub-block of 0x21 bytes", Join({apart, extensionSized, {0}}), false, true, false},
      {"a sub-block of 0x2C bytes", Join({apart, imageSized, {0}}), false, true, false},
      {"a sub-block of 0x3B bytes", Join({apart, trailerSized, {0}}), false, true, false},
      {"sub-blocks of 0x2C, 0x21 and 0x3B bytes, then a control block",
       Join({apart, imageSized, extensionSized, trailerSized, {0}, Control({1, 0, 0, kTransparent})}), true, true,
       false},
      // Longer than the start a file's read takes first, which gives no size
      // here and so refuses nothing: the file loads as its bytes do.
      {"280 sub-blocks of 255 bytes", Join({apart, Blocks(280, 255), {0}}), false, true, false},
  };
  std::vector<Bytes> files;
  for (const Case& c : cases) files.push_back(Picture(c.blocks));
  testutil::TempDir dir;
  const bool magick = testutil::HaveTool("convert");
  size_t longest = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const Case& c = cases[i];
    const Bytes& file = files[i];
    SCOPED_TRACE(c.name);
    const imageio::HeaderProbe probe = imageio::ProbeHeader(file.data(), file.size());
    EXPECT_TRUE(probe.declared.empty());
    EXPECT_EQ(probe.need, 0u);
    c32bppDIB own;
    cGIFparser reader;
    reader.LoadStream(file, own, 0, static_cast<int64_t>(file.size()));
    if (c.ownReads) {
      EXPECT_EQ(CheckSurface(own, c.transparent), "");
      EXPECT_EQ(own.Alpha(), c.transparent);
    } else {
      EXPECT_EQ(own.Handle(), nullptr);
    }
    imageio::Picture platform;
    EXPECT_EQ(imageio::DecodeGif(file.data(), file.size(), platform), c.platformReads);
    if (c.platformReads) {
      EXPECT_EQ(CheckRgba(Straight(platform), c.transparent), "");
    }
    c32bppDIB loaded;
    EXPECT_TRUE(loaded.LoadPicture_Stream(file, 0, 0, 0, 0, false, 32));
    EXPECT_EQ(CheckSurface(loaded, c.transparent), "");
    const std::string path = dir.File(std::to_string(i) + ".gif");
    ASSERT_TRUE(testutil::WriteFile(path, file));
    c32bppDIB fromFile;
    EXPECT_TRUE(fromFile.LoadPicture_File(path)) << fromFile.LoadFailure().Text();
    EXPECT_EQ(CheckSurface(fromFile, c.transparent), "");
    longest = std::max(longest, file.size());
    // ImageMagick, an outside reader, skips the sub-blocks after the empty
    // one as the program's reader does, and reads the same picture.
    if (magick && c.ownReads) {
      readertest::Rgba ref;
      ASSERT_TRUE(readertest::PnmFromCommand("convert " + ShellQuote(path) + " -depth 8 pam:-", ref));
      EXPECT_EQ(CheckRgba(ref.px, c.transparent), "") << "ImageMagick";
    }
  }
  EXPECT_GT(longest, size_t{64} << 10) << "no file longer than its start";
}

TEST(GifLayouts, ZerosBetweenTheBlocksBeforeTheImageArePassedOverUpToABound) {
  // The program's GIF reader passes over zeros where a block may start (the
  // platform decoder over none), up to 64 KiB of them before the first
  // image; one more, and the file is damaged for every reader and for the
  // header probe, whose verdict every file's read takes from its start.
  constexpr size_t kBound = size_t{64} << 10;
  struct Case {
    const char* name;
    Bytes blocks;
    bool transparent;
    bool reads;
  } const cases[] = {
      {"a zero before the image", {0}, false, true},
      {"zeros around a control block", Join({{0, 0}, Control({1, 0, 0, kTransparent}), {0}}), true, true},
      {"64 KiB of zeros before the image", Bytes(kBound, 0), false, true},
      {"64 KiB of zeros in two runs around a comment", Join({Bytes(kBound / 2, 0), kFfComment, Bytes(kBound / 2, 0)}),
       false, true},
      {"64 KiB and one zero before the image", Bytes(kBound + 1, 0), false, false},
      {"64 KiB and one zero in two runs around a comment",
       Join({Bytes(kBound / 2, 0), kFfComment, Bytes(kBound / 2 + 1, 0)}), false, false},
  };
  testutil::TempDir dir;
  const std::string path = dir.File("zeros.gif");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = Picture(c.blocks);
    const imageio::HeaderProbe probe = imageio::ProbeHeader(file.data(), file.size());
    EXPECT_EQ(probe.declared, (c.reads ? imageio::DeclaredSize{kW, kH} : imageio::DeclaredSize{}));
    EXPECT_EQ(probe.damaged, !c.reads);
    c32bppDIB own;
    cGIFparser reader;
    EXPECT_EQ(reader.LoadStream(file, own, 0, static_cast<int64_t>(file.size())), c.reads);
    EXPECT_EQ(CheckSurface(own, c.transparent), c.reads ? "" : "a surface of 0x0");
    imageio::Picture platform;
    EXPECT_FALSE(imageio::DecodeGif(file.data(), file.size(), platform));
    c32bppDIB loaded;
    EXPECT_EQ(loaded.LoadPicture_Stream(file, 0, 0, 0, 0, false, 32), c.reads);
    ASSERT_TRUE(testutil::WriteFile(path, file));
    c32bppDIB fromFile;
    EXPECT_EQ(fromFile.LoadPicture_File(path), c.reads) << fromFile.LoadFailure().Text();
    EXPECT_EQ(CheckSurface(fromFile, c.transparent), c.reads ? "" : "a surface of 0x0");
  }
}

TEST(GifLayouts, TheProbeSizesTheFirstImageAsTheProgramsReaderDecodesItNotTheLogicalScreen) {
  // Written by an outside tool: a 10 x 6 first frame at (7, 5) on a 40 x 30
  // screen, and 40 x 30 and 360 x 300 pictures on a screen of 65535 x 65535
  // (beyond the limits). The last, of noise, is longer than the start that a
  // file's read takes first, which refuses no such file: its file loads as
  // its bytes do.
  if (!testutil::HaveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
  testutil::TempDir dir;
  struct Case {
    const char* command;
    int screenW, screenH, w, h;
  } const cases[] = {
      {"convert -size 10x6 xc:red -page 40x30+7+5", 40, 30, 10, 6},
      {"convert -size 40x30 xc:red -page 65535x65535+0+0", 65535, 65535, 40, 30},
      {"convert -size 360x300 xc:gray +noise Random -page 65535x65535+0+0", 65535, 65535, 360, 300},
  };
  size_t lastSize = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string path = dir.File("framed.gif");
    ASSERT_EQ(testutil::Run(std::string(c.command) + " " + ShellQuote(path)), 0);
    Bytes file;
    ASSERT_TRUE(testutil::ReadFile(path, file));
    ASSERT_GE(file.size(), 10u);
    lastSize = file.size();
    ASSERT_EQ(file[6] | (file[7] << 8), c.screenW) << "the logical screen as written";
    ASSERT_EQ(file[8] | (file[9] << 8), c.screenH);
    const imageio::HeaderProbe probe = imageio::ProbeHeader(file.data(), file.size());
    EXPECT_EQ(probe.declared, (imageio::DeclaredSize{c.w, c.h}));
    c32bppDIB s;
    ASSERT_TRUE(s.LoadPicture_Stream(file, 0, 0, 0, 0, false, 32));
    EXPECT_EQ(s.Width(), c.w);
    EXPECT_EQ(s.Height(), c.h);
    // A file of 56 bytes or less is no picture for the surface's file load.
    if (file.size() <= 56) continue;
    c32bppDIB fromFile;
    ASSERT_TRUE(fromFile.LoadPicture_File(path)) << fromFile.LoadFailure().Text();
    ASSERT_EQ(fromFile.Width(), c.w);
    ASSERT_EQ(fromFile.Height(), c.h);
    EXPECT_EQ(std::memcmp(fromFile.BitsPointer(), s.BitsPointer(), static_cast<size_t>(s.scanWidth()) * c.h), 0);
  }
  EXPECT_GT(lastSize, size_t{64} << 10) << "the last file is read in two";
}

}  // namespace
