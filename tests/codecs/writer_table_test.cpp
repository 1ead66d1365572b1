// The one table of output formats: each format is what its save operation
// writes from the picture's pixels, written in one write of the file (no
// second pass, no file read back), and the formats that keep the colours
// alone take the picture as the composition made it.
#include "codecs/writer_table.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/fileio.h"
#include "platform/ports/ui_port.h"
#include "support/picture_fixtures.h"
#include "support/testutil.h"

namespace {

using Kind = imgtest::PictureKind;
using imgtest::KindName;

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  testutil::ReadFile(path, bytes);
  return bytes;
}

// What each format wrote before the table: its operation on the picture,
// except GIF and TIFF, made from a picture object decoded from the
// picture's BMP bytes, and a stamped BMP, whose 300-DPI copy rewrote the
// file the surface had written (the stamp: 11811 pixels a metre, bytes 23
// 2E 00 00, in both resolution fields).
std::vector<uint8_t> WrittenTheOldWay(c32bppDIB& picture, const std::string& format, bool at300Dpi,
                                      const std::string& path) {
  std::vector<uint8_t> bmp;
  EXPECT_TRUE(picture.SaveToStream(bmp));
  std::vector<uint8_t> bytes = imgtest::WrittenByItsOwnOperation(picture, bmp, format, path);
  if (format == "bmp" && at300Dpi && bytes.size() >= 46) {
    const uint8_t stamp[8] = {0x23, 0x2E, 0, 0, 0x23, 0x2E, 0, 0};
    std::memcpy(bytes.data() + 38, stamp, 8);
  }
  return bytes;
}

struct Format {
  const char* format;
  bool at300Dpi;
};
const Format kFormats[] = {{"png", false}, {"jpg", false}, {"tga", false}, {"gif", false}, {"tif", false},
                           {"bmp", false}, {"bmp", true},  {"webp", true}, {"", false}};

// Counts what the file layer writes and reads while it lives.
struct Traffic {
  size_t written = 0;
  std::vector<std::string> read;
  Traffic() {
    fileio::SetWriteFailureHook([this](size_t bytes) {
      written += bytes;
      return true;
    });
    fileio::SetReadFailureHook([this](const std::string& path) {
      read.push_back(path);
      return true;
    });
  }
  ~Traffic() {
    fileio::SetWriteFailureHook(nullptr);
    fileio::SetReadFailureHook(nullptr);
  }
};

// Every format of every kind of picture is byte for byte what was written
// before, in one write of exactly the file's bytes, and the output is never
// read back. A "bmp" takes the 300-DPI stamp when asked; any other value
// writes a BMP that never does.
TEST(WriterTable, EveryFormatIsWhatItWroteBeforeInOneWrite) {
  testutil::TempDir dir;
  uiport::Reset();
  const Kind kinds[] = {Kind::Premultiplied, Kind::ColourAboveAlpha, Kind::AllClear, Kind::Opaque,
                        Kind::OpaqueWithoutAlphaFlag};
  struct Size {
    int w, h;
  };
  // 1001 x 700 without alpha: 24-bit rows of 3004 bytes, written in more
  // than one piece.
  const Size sizes[] = {{37, 29}, {1, 1}, {1001, 700}};
  unsigned seed = 1;
  for (const Size& size : sizes) {
    for (const Kind kind : kinds) {
      if (size.w > 100 && kind != Kind::OpaqueWithoutAlphaFlag) continue;
      c32bppDIB picture;
      imgtest::RandomPicture(picture, size.w, size.h, kind, seed++);
      for (const Format& f : kFormats) {
        SCOPED_TRACE(std::string(f.format) + (f.at300Dpi ? " at 300 dpi, " : ", ") + KindName(kind) + ", " +
                     std::to_string(size.w) + " x " + std::to_string(size.h));
        const std::string path = dir.File("out." + std::string(f.format));
        {
          Traffic traffic;
          ASSERT_TRUE(writertable::SavePicture({picture}, f.format, 85, f.at300Dpi, path));
          EXPECT_EQ(traffic.written, FileBytes(path).size()) << "the file was not written once";
          EXPECT_TRUE(traffic.read.empty()) << "the file was read back";
        }
        // A TGA with alpha carries the second it was written, which the two
        // writes need not share.
        const std::vector<uint8_t> got = imgtest::WithoutTgaTimeStamp(FileBytes(path));
        const std::vector<uint8_t> before =
            imgtest::WithoutTgaTimeStamp(WrittenTheOldWay(picture, f.format, f.at300Dpi, dir.File("old")));
        EXPECT_TRUE(got == before) << "not what was written before (" << got.size() << " and " << before.size()
                                   << " bytes)";
      }
    }
  }
  EXPECT_EQ(testutil::FilesIn(dir.path()).size(), 9u) << "a temporary file was left";
}

// A picture of one colour all over (opaque, with alpha).
void Solid(c32bppDIB& p, uint8_t r, uint8_t g, uint8_t b) {
  ASSERT_TRUE(p.InitializeDIB(6, 4));
  for (int y = 0; y < 4; ++y) {
    uint8_t* px = p.RowTop(y);
    for (int x = 0; x < 6; ++x, px += 4) {
      px[0] = b;
      px[1] = g;
      px[2] = r;
      px[3] = 255;
    }
  }
  p.SetAlpha(true);
}

// The red of a saved file's pixel (2, 2), as ImageMagick decodes it; -1 when
// it cannot.
int RedOf(const std::string& path, const std::string& format) {
  // A BMP written under another format's name is read as what it is.
  const bool own = format == "png" || format == "jpg" || format == "gif" || format == "tif" || format == "tga";
  int rgb[3] = {-1, -1, -1};
  testutil::FilePixel(own ? path : "bmp:" + path, 2, 2, rgb);
  return rgb[0];
}

// GIF and TIFF keep the colours alone and take the picture as the
// composition made it; every other format takes the picture shown. Without
// a kept picture, every format takes the one shown.
TEST(WriterTable, WhichPictureEachFormatTakes) {
  if (!testutil::HaveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
  testutil::TempDir dir;
  uiport::Reset();
  c32bppDIB shown, kept;
  Solid(shown, 200, 0, 0);
  Solid(kept, 0, 0, 200);
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.format);
    const std::string format = f.format;
    const std::string path = dir.File("out." + format);
    const bool fromKept = format == "gif" || format == "tif";
    ASSERT_TRUE(writertable::SavePicture({shown, &kept}, format, 100, f.at300Dpi, path));
    // JPEG may round by a step or two.
    EXPECT_NEAR(RedOf(path, format), fromKept ? 0 : 200, 3);
    ASSERT_TRUE(writertable::SavePicture({shown}, format, 100, f.at300Dpi, path));
    EXPECT_NEAR(RedOf(path, format), 200, 3);
  }
}

// No name, no picture: every format refuses at once, makes nothing and asks
// nothing.
TEST(WriterTable, NoNameOrNoPicture) {
  testutil::TempDir dir;
  int asked = 0;
  uiport::Handlers h;
  h.askYesNo = [&](const std::string&, const std::string&, uiport::Icon, bool) {
    ++asked;
    return true;
  };
  uiport::Install(h);
  c32bppDIB empty, picture;
  imgtest::RandomPicture(picture, 5, 5, Kind::Opaque, 9);
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.format);
    EXPECT_EQ(writertable::SavePicture({picture}, f.format, 85, f.at300Dpi, "").reason, fileio::Reason::NoFileName);
    EXPECT_EQ(writertable::SavePicture({empty, &picture}, f.format, 85, f.at300Dpi, dir.File("out")).reason,
              std::string(f.format) == "gif" || std::string(f.format) == "tif" ? fileio::Reason::None
                                                                                : fileio::Reason::NotEncoded);
    std::remove(dir.File("out").c_str());
    EXPECT_EQ(writertable::SavePicture({empty}, f.format, 85, f.at300Dpi, dir.File("out")).reason,
              fileio::Reason::NotEncoded);
  }
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(testutil::FilesIn(dir.path()).empty());
  uiport::Reset();
}

// Under a file size limit (ulimit -f 20), every format's save of a picture
// larger than the limit fails as too large ("文件过大") rather than ending
// the program by the limit's signal; the file there (the same picture,
// saved before without the limit) stays byte for byte, and nothing is left
// beside it. The saves run in a child that starts with the signal's
// default action, as the program does.
TEST(WriterTable, EveryFormatBeyondTheFileSizeLimitFailsAsTooLarge) {
  testutil::TempDir dir;
  uiport::Reset();
  c32bppDIB picture;
  imgtest::RandomPicture(picture, 300, 200, Kind::Opaque, 45);
  constexpr size_t kLimit = 20 << 10;
  const auto pathOf = [&](size_t i) { return dir.File("out" + std::to_string(i) + "." + kFormats[i].format); };
  std::vector<std::vector<uint8_t>> before;
  for (size_t i = 0; i < std::size(kFormats); ++i) {
    SCOPED_TRACE(kFormats[i].format);
    ASSERT_TRUE(writertable::SavePicture({picture}, kFormats[i].format, 85, kFormats[i].at300Dpi, pathOf(i)));
    before.push_back(FileBytes(pathOf(i)));
    ASSERT_GT(before.back().size(), kLimit) << "the file fits the limit: the picture tests nothing";
  }
  std::string answer, error;
  ASSERT_TRUE(testutil::InChild(
      [&] {
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{kLimit, kLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
        std::string lines;
        for (size_t i = 0; i < std::size(kFormats); ++i) {
          const fileio::IoResult saved =
              writertable::SavePicture({picture}, kFormats[i].format, 85, kFormats[i].at300Dpi, pathOf(i));
          lines += pathOf(i) + ": " + saved.Text() + "\n";
        }
        return lines;
      },
      120, answer, error))
      << error;
  std::string want;
  for (size_t i = 0; i < std::size(kFormats); ++i) want += pathOf(i) + ": 文件过大\n";
  EXPECT_EQ(answer, want);
  for (size_t i = 0; i < std::size(kFormats); ++i) {
    EXPECT_TRUE(FileBytes(pathOf(i)) == before[i]) << pathOf(i) << " changed";
  }
  EXPECT_EQ(testutil::FilesIn(dir.path()).size(), std::size(kFormats)) << "a temporary file was left";
}

}  // namespace
