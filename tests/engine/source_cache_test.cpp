// The source as a composition reads and holds it: a file rewritten in place
// with its old size and time put back composes its new picture.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/engine_fixture.h"

namespace {

using enginetest::EngineTest;

// A 24-bit BMP of w x h pixels of one colour (0xRRGGBB): the same size of
// file whatever the colour.
std::vector<uint8_t> SolidBmp(int32_t w, int32_t h, uint32_t rgb) {
  const uint32_t row = (static_cast<uint32_t>(w) * 3 + 3) / 4 * 4;
  const uint32_t pixels = row * static_cast<uint32_t>(h);
  std::vector<uint8_t> b(54 + pixels, 0);
  const auto put32 = [&b](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  b[26] = 1;
  b[28] = 24;
  put32(34, pixels);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = b.data() + 54 + y * row + x * 3;
      p[0] = static_cast<uint8_t>(rgb);
      p[1] = static_cast<uint8_t>(rgb >> 8);
      p[2] = static_cast<uint8_t>(rgb >> 16);
    }
  }
  return b;
}

// A file rewritten with the same size and its old modification time put
// back, in place (its inode kept, as a copy onto it keeps it) or by a new
// file renamed over it (as a copy that keeps times does), composes its new
// picture: red before, blue after.
TEST_F(EngineTest, ASourceRewrittenWithItsSizeAndTimeComposesItsNewPicture) {
  settings.Value("ImageSize", "原始尺寸").Value("ImageFormat", "bmp");
  struct Case {
    const char* name;
    std::function<bool(const std::string& path, const std::vector<uint8_t>& bytes)> rewrite;
  };
  const Case cases[] = {
      {"in place",
       [](const std::string& path, const std::vector<uint8_t>& bytes) {
         const int fd = ::open(path.c_str(), O_WRONLY);
         if (fd < 0) return false;
         const bool ok = ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
         return ::close(fd) == 0 && ok;
       }},
      {"renamed over it",
       [](const std::string& path, const std::vector<uint8_t>& bytes) {
         return testutil::WriteFile(path + ".new", bytes) && ::rename((path + ".new").c_str(), path.c_str()) == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = pictures.File(std::string("solid-") + (c.name[0] == 'i' ? "a" : "b") + ".bmp");
    ASSERT_TRUE(testutil::WriteFile(source, SolidBmp(64, 48, 0xFF0000)));
    struct stat before {};
    ASSERT_EQ(::stat(source.c_str(), &before), 0);
    state.SourceFileName = source;
    engine.CreateImage("", false, true);
    c32bppDIB first;
    ASSERT_TRUE(Composed(first));
    EXPECT_EQ(first.GetPixel(32, 24), 0x0000FF) << "not the red picture";

    ASSERT_TRUE(c.rewrite(source, SolidBmp(64, 48, 0x0000FF)));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(source.c_str(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    engine.CreateImage("", false, true);
    c32bppDIB second;
    ASSERT_TRUE(Composed(second));
    EXPECT_EQ(second.GetPixel(32, 24), 0xFF0000) << "the old picture was composed again";
  }
}

}  // namespace
