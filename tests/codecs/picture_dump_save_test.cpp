// The picture-dump tool saving through the program's own saves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "codecs/writer_fixtures.h"

namespace {

std::string Tool() { return testutil::BinaryDir() + "/tests/picture-dump"; }

int Dump(const std::string& args, std::string* err = nullptr) {
  return testutil::Run(Tool() + " " + args + " 2>&1", err);
}

TEST(PictureDumpSave, EveryOutputFormat) {
  if (!testutil::HaveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
  testutil::TempDir dir;
  const std::string in = dir.File("in.png");
  // A few colours with soft alpha.
  ASSERT_EQ(testutil::Run("convert -size 12x8 xc:none -fill '#ff000080' -draw 'rectangle 0,0 5,7' -fill '#00ff00' "
                          "-draw 'rectangle 6,0 11,3' " + in),
            0);
  int w, h;
  std::vector<writerfix::Rgba> ref;
  ASSERT_TRUE(writerfix::DecodeWithMagick(in, w, h, ref));
  struct Case {
    const char* ext;
    const char* format;
    bool keepsAlpha;
  };
  // The BMP holds the surface's premultiplied bytes as they are, so outside
  // readers see darkened soft edges there; only the size is compared.
  const Case cases[] = {{"png", "PNG", true}, {"tga", "TGA", true},  {"bmp", "BMP3", false},
                        {"gif", "GIF", false}, {"tiff", "TIFF", false}, {"jpg", "JPEG", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext);
    const std::string out = dir.File(std::string("out.") + c.ext);
    ASSERT_TRUE(testutil::WriteFile(out, {1, 2, 3}));  // replaced: the question is answered yes
    std::string log;
    ASSERT_EQ(Dump(in + " " + out, &log), 0) << log;
    std::string format;
    testutil::Run("identify -format %m " + out, &format);
    EXPECT_EQ(format, c.format);
    std::vector<writerfix::Rgba> got;
    ASSERT_TRUE(writerfix::DecodeWithMagick(out, w, h, got, std::string(c.ext) == "tga" ? "tga" : ""));
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 8);
    if (c.keepsAlpha) {
      writerfix::ExpectSamePixels(ref, got, c.ext);
    }
  }
  // The own PNG writer makes a palette picture of these few colours.
  const std::string own = dir.File("own.png");
  ASSERT_EQ(Dump("--own-png " + in + " " + own), 0);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(testutil::ReadFile(own, bytes));
  ASSERT_GT(bytes.size(), 26u);
  EXPECT_EQ(bytes[25], 3);  // IHDR colour type
  if (testutil::HaveTool("pngcheck")) {
    EXPECT_EQ(testutil::Run("pngcheck -q " + own), 0);
  }
}

TEST(PictureDumpSave, Failures) {
  testutil::TempDir dir;
  const std::string in = dir.File("in.bmp");
  {
    c32bppDIB s;
    writerfix::Fill(s, 4, 4, [](int x, int y) { return writerfix::Rgba{uint8_t(x * 60), uint8_t(y * 60), 9, 255}; },
                    false);
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(s.SaveToStream(bmp));
    ASSERT_TRUE(testutil::WriteFile(in, bmp));
  }
  EXPECT_EQ(Dump(in + " " + dir.File("x.webp")), 2);
  // A read-only target: the GIF save refuses it with one line of reason.
  const std::string ro = dir.File("ro.gif");
  ASSERT_TRUE(testutil::WriteFile(ro, {'o', 'l', 'd'}));
  ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
  std::string log;
  EXPECT_EQ(Dump(in + " " + ro, &log), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  std::vector<uint8_t> now;
  ASSERT_TRUE(testutil::ReadFile(ro, now));
  EXPECT_EQ(now, (std::vector<uint8_t>{'o', 'l', 'd'}));
}

}  // namespace
