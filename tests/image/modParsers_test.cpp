/*
 * Checks the free helpers in modParsers with worked values. A table drives ClassifyAlpha through
 * each alpha case twice, first only reading and then normalising the pixels. Next come row-size
 * rounding, byte swapping and grey weights, then capability answers taken from the build with a
 * switch that must be restored. Last, the file helpers run on a real temporary folder.
 */
#include "image/modParsers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "support/testutil.h"

namespace {

// Fields run blue, green, red, alpha, the byte order the pixel helpers read.
struct Px {
  uint8_t b, g, r, a;
};

// Flattens the pixels into four bytes each in field order, so two pixels give eight bytes.
std::vector<uint8_t> Pixels(std::initializer_list<Px> px) {
  std::vector<uint8_t> out;
  // Room made first: without it GCC 12 at -O3 warns falsely on the inserts
  // below (-Wstringop-overflow; GCC bug 107852).
  out.reserve(px.size() * 4);
  for (const Px& p : px) out.insert(out.end(), {p.b, p.g, p.r, p.a});
  return out;
}

TEST(ClassifyAlpha, DecisionTable) {
  struct Case {
    const char* name;
    std::vector<uint8_t> in;
    int32_t entryType;
    int32_t type;
    bool hasAlpha;
    std::vector<uint8_t> applied;
  };
  // Each row gives the input, the type passed in, the type and alpha flag expected back, and the
  // bytes expected after normalising. Worked: 200 above alpha 100 becomes 200 x 100 / 255 = 78.4,
  // truncated to 78, and 10 becomes 3. Declared straight 50, 60, 70 at alpha 100 become 19, 23,
  // 27. Declared premultiplied clamps 200 and 101 to the alpha 100. A coloured, fully transparent
  // pixel is zeroed, and an all-transparent picture turns opaque.
  const std::vector<Case> cases = {
      {"all transparent black", Pixels({{0, 0, 0, 0}, {0, 0, 0, 0}}), 0, 1, false,
       Pixels({{0, 0, 0, 255}, {0, 0, 0, 255}})},
      {"all opaque", Pixels({{1, 2, 3, 255}, {4, 5, 6, 255}}), 0, 1, false, Pixels({{1, 2, 3, 255}, {4, 5, 6, 255}})},
      {"black transparent beside opaque", Pixels({{0, 0, 0, 0}, {9, 9, 9, 255}}), 0, 7, true,
       Pixels({{0, 0, 0, 0}, {9, 9, 9, 255}})},
      {"colour above alpha first", Pixels({{200, 10, 10, 100}, {1, 1, 1, 255}}), 0, 6, true,
       Pixels({{78, 3, 3, 100}, {1, 1, 1, 255}})},
      {"colour above alpha later", Pixels({{1, 1, 1, 255}, {200, 10, 10, 100}}), 0, 6, true,
       Pixels({{1, 1, 1, 255}, {78, 3, 3, 100}})},
      {"coloured transparent then opaque", Pixels({{0, 0, 50, 0}, {5, 5, 5, 255}}), 0, 6, true,
       Pixels({{0, 0, 0, 0}, {5, 5, 5, 255}})},
      {"opaque, coloured transparent, then transparent", Pixels({{5, 5, 5, 255}, {0, 9, 0, 0}, {0, 0, 0, 0}}), 0, 6,
       true, Pixels({{5, 5, 5, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}})},
      {"premultiplied partial", Pixels({{50, 60, 70, 100}, {0, 0, 0, 0}}), 0, 7, true,
       Pixels({{50, 60, 70, 100}, {0, 0, 0, 0}})},
      {"declared straight although it could be premultiplied", Pixels({{50, 60, 70, 100}, {0, 0, 0, 0}}), 6, 6, true,
       Pixels({{19, 23, 27, 100}, {0, 0, 0, 0}})},
      {"declared straight, all opaque", Pixels({{1, 2, 3, 255}, {4, 5, 6, 255}}), 6, 1, false,
       Pixels({{1, 2, 3, 255}, {4, 5, 6, 255}})},
      {"declared straight, all transparent", Pixels({{1, 2, 3, 0}, {4, 5, 6, 0}}), 6, 1, false,
       Pixels({{1, 2, 3, 255}, {4, 5, 6, 255}})},
      {"declared premultiplied stays", Pixels({{50, 60, 70, 100}, {0, 0, 0, 0}}), 7, 7, true,
       Pixels({{50, 60, 70, 100}, {0, 0, 0, 0}})},
      {"declared premultiplied holds colour at alpha", Pixels({{200, 10, 101, 100}, {0, 9, 0, 0}, {5, 5, 5, 255}}), 7,
       7, true, Pixels({{100, 10, 100, 100}, {0, 0, 0, 0}, {5, 5, 5, 255}})},
      {"entry -1 forces opaque", Pixels({{200, 10, 10, 100}, {0, 0, 50, 0}}), -1, 1, false,
       Pixels({{200, 10, 10, 255}, {0, 0, 50, 255}})},
  };
  for (const Case& c : cases) {
    // Without apply nothing changes.
    std::vector<uint8_t> px = c.in;
    // Starts as the opposite of the expected answer, so a pass proves the call wrote it.
    bool has = !c.hasAlpha;
    int32_t type = c.entryType;
    modParsers::ClassifyAlpha(px.data(), static_cast<int32_t>(px.size() / 4), 1, false, has, type);
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(has, c.hasAlpha) << c.name;
    EXPECT_EQ(px, c.in) << c.name;
    // With apply the pixels are normalised.
    type = c.entryType;
    modParsers::ClassifyAlpha(px.data(), static_cast<int32_t>(px.size() / 4), 1, true, has, type);
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(px, c.applied) << c.name;
  }
}

TEST(ParsersHelpers, RowBytesSwapAndWeights) {
  // Bits per pixel times width, rounded up to a multiple of 4 bytes: 24 x 3 = 72 bits = 9 bytes,
  // so 12; 1 x 33 = 33 bits = 5 bytes, so 8.
  EXPECT_EQ(modParsers::AlignedRowBytes(24, 3), 12);
  EXPECT_EQ(modParsers::AlignedRowBytes(24, 1), 4);
  EXPECT_EQ(modParsers::AlignedRowBytes(1, 33), 8);
  EXPECT_EQ(modParsers::AlignedRowBytes(32, 5), 20);
  EXPECT_EQ(modParsers::SwapLongBytes(0x01020304u), 0x04030201u);
  EXPECT_EQ(modParsers::SwapLongBytes(0x0D000000u), 13u);  // big-endian 13 read on a little-endian machine
  // The top bit moves like any other byte, and the signed overload gives the same reversal.
  EXPECT_EQ(modParsers::SwapLongBytes(0x80000001u), 0x01000080u);
  EXPECT_EQ(modParsers::SwapLongBytes(static_cast<int32_t>(0x000000FF)), static_cast<int32_t>(0xFF000000u));
  float r, g, b;
  // The out-of-range 9 and -2 fall back to the same weights as 0.
  for (int formula : {9, -2, 0}) {
    modParsers::GrayWeights(formula, r, g, b);
    EXPECT_FLOAT_EQ(r, 0.299f);
    EXPECT_FLOAT_EQ(g, 0.587f);
    EXPECT_FLOAT_EQ(b, 0.114f);
  }
  // Only the sum is checked here: three weights adding to 3.
  modParsers::GrayWeights(-1, r, g, b);
  EXPECT_EQ(r + g + b, 3.0f);
  modParsers::GrayWeights(7, r, g, b);
  EXPECT_FLOAT_EQ(r, 0.1f);
  EXPECT_FLOAT_EQ(b, 0.45f);
}

TEST(ParsersHelpers, CapabilitiesComeFromTheBuild) {
  // Names match without regard to case, and the answer comes from what was built in, not from
  // loading a library, so a real system export is still reported missing.
  EXPECT_TRUE(modParsers::DllHasExport("zlib1.dll", "crc32"));
  EXPECT_TRUE(modParsers::DllHasExport("ZLIB.DLL", "compress2"));
  EXPECT_TRUE(modParsers::DllHasExport("gdiplus.dll", "GdiplusStartup"));
  EXPECT_FALSE(modParsers::DllHasExport("zlib1.dll", "nonsense"));
  EXPECT_FALSE(modParsers::DllHasExport("kernel32.dll", "LoadLibraryA"));
  // The zlib switch is state shared by the whole process, so it is turned back on before the test
  // ends; otherwise later tests would see zlib gone.
  modParsers::SetZlibAvailable(false);
  EXPECT_FALSE(modParsers::DllHasExport("zlib1.dll", "crc32"));
  modParsers::SetZlibAvailable(true);
}

TEST(ParsersFiles, OpenRemoveAndExist) {
  testutil::TempDir dir;
  const std::string f = dir.File("a.bin");
  // With true the file must already exist; with false it is created.
  EXPECT_EQ(modParsers::OpenFileHandle(f, true), -1);  // missing file
  int fd = modParsers::OpenFileHandle(f, false);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "abc", 3), 3);
  ::close(fd);
  EXPECT_TRUE(modParsers::PathExists(f));
  EXPECT_TRUE(modParsers::PathExists(dir.path()));  // folders count
  fd = modParsers::OpenFileHandle(f, true);
  ASSERT_GE(fd, 0);
  ::close(fd);
  // Deleting needs write access to the folder, not to the file, so a read-only file can still be
  // removed.
  ASSERT_EQ(::chmod(f.c_str(), 0444), 0);
  EXPECT_EQ(modParsers::OpenFileHandle(f, false), -1);  // read-only target refused
  EXPECT_TRUE(modParsers::RemoveFile(f));               // but deletable
  EXPECT_FALSE(modParsers::PathExists(f));
  // A second removal and a folder both give false.
  EXPECT_FALSE(modParsers::RemoveFile(f));
  EXPECT_FALSE(modParsers::RemoveFile(dir.path()));
}

}  // namespace
