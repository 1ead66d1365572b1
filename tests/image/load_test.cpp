// Loading pictures into a surface: the reader order, the guards of the file
// and byte-array loads, the kept source bytes, program resources, picture
// objects and the clipboard without a display.
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstring>

#include "image/c32bppDIB.h"
#include "image/modParsers.h"
#include "platform/base/fileio.h"
#include "platform/base/resources.h"
#include "platform/draw/gdiplus_session.h"
#include "support/testutil.h"

// The sample resource table compiled into this test (tests/CMakeLists.txt).
const resources::Resource* SampleResourceTable(size_t& count);

namespace {

using testutil::ShellQuote;

// Test pictures: 23 x 9, colours over a grey ramp, a transparent corner.
class LoadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testutil::TempDir();
    haveTools_ = testutil::HaveTool("convert");
    if (!haveTools_) return;
    // The source as a PAM: colour ramps, a transparent corner and a
    // half-transparent red block (straight alpha: its colour exceeds alpha).
    const std::string src = dir_->File("src.pam");
    const std::string head = "P7\nWIDTH 23\nHEIGHT 9\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    std::vector<uint8_t> pam(head.begin(), head.end());
    for (int y = 0; y < 9; ++y) {
      for (int x = 0; x < 23; ++x) {
        uint8_t px[4] = {static_cast<uint8_t>(255 - x * 11), static_cast<uint8_t>(y * 28), static_cast<uint8_t>(x * 11), 255};
        if (x < 4 && y < 3) px[0] = px[1] = px[2] = px[3] = 0;
        if (x >= 10 && x <= 14 && y >= 4 && y <= 6) px[0] = 255, px[1] = 0, px[2] = 0, px[3] = 102;
        pam.insert(pam.end(), px, px + 4);
      }
    }
    testutil::WriteFile(src, pam);
    struct Out {
      const char* name;
      const char* options;
      const char* prefix;
    };
    const Out outs[] = {{"p.png", "", ""},
                        {"p.gif", "", ""},
                        {"p.ico", "", ""},
                        {"p32.bmp", "-define bmp3:alpha=true", "BMP3:"},
                        {"p24.bmp", "-alpha off", "BMP3:"},
                        {"p.jpg", "-alpha off -quality 95", ""},
                        {"p.tga", "", ""},
                        {"p.tif", "", ""}};
    for (const Out& o : outs) {
      testutil::Run("convert " + ShellQuote(src) + " " + o.options + " " +
                    ShellQuote(std::string(o.prefix) + dir_->File(o.name)));
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!haveTools_) GTEST_SKIP() << "needs ImageMagick";
  }
  static std::string File(const char* name) { return dir_->File(name); }
  static std::vector<uint8_t> Bytes(const char* name) {
    std::vector<uint8_t> b;
    EXPECT_TRUE(testutil::ReadFile(File(name), b)) << name;
    return b;
  }

  static testutil::TempDir* dir_;
  static bool haveTools_;
};
testutil::TempDir* LoadTest::dir_ = nullptr;
bool LoadTest::haveTools_ = false;

TEST_F(LoadTest, TheReaderOrderGivesEachFormatItsType) {
  struct Case {
    const char* file;
    int type;
    bool alpha;
  };
  const Case cases[] = {
      {"p.png", ImageTypes::PNG, true},          {"p.gif", ImageTypes::GIF, true},
      {"p.ico", ImageTypes::IconAlpha, true},    {"p32.bmp", ImageTypes::StraightAlpha, true},
      {"p24.bmp", ImageTypes::OpaqueBitmap, false}, {"p.jpg", ImageTypes::OpaqueBitmap, false},
      {"p.tga", ImageTypes::TGA, true},          {"p.tif", ImageTypes::PNG, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    c32bppDIB s;
    ASSERT_TRUE(s.LoadPicture_File(File(c.file)));
    EXPECT_EQ(s.Width(), 23);
    EXPECT_EQ(s.Height(), 9);
    EXPECT_EQ(s.ImageType(), c.type);
    EXPECT_EQ(s.Alpha(), c.alpha);
    // The same bytes through the byte-array load.
    c32bppDIB t;
    const std::vector<uint8_t> bytes = Bytes(c.file);
    ASSERT_TRUE(t.LoadPicture_Stream(bytes));
    EXPECT_EQ(t.ImageType(), c.type);
    EXPECT_EQ(std::memcmp(s.BitsPointer(), t.BitsPointer(), 23 * 9 * 4), 0);
    // And framed inside a larger array: every step of the order, the
    // platform decoder included, reads only the range it is given.
    std::vector<uint8_t> framed(11, 0xAB);
    // Room made first: without it GCC 12 at -O3 warns falsely on the inserts
    // below (-Warray-bounds; GCC bug 107852).
    framed.reserve(11 + bytes.size() + 13);
    framed.insert(framed.end(), bytes.begin(), bytes.end());
    framed.insert(framed.end(), 13, 0xCD);
    c32bppDIB u;
    ASSERT_TRUE(u.LoadPicture_Stream(framed, 0, 0, 11, static_cast<int32_t>(bytes.size()), true));
    EXPECT_EQ(u.ImageType(), c.type);
    ASSERT_EQ(u.Width(), 23);
    ASSERT_EQ(u.Height(), 9);
    EXPECT_EQ(std::memcmp(s.BitsPointer(), u.BitsPointer(), 23 * 9 * 4), 0);
    std::vector<uint8_t> kept;
    ASSERT_TRUE(u.GetOrginalFormat(kept));
    if (c.type != ImageTypes::PNG || std::string(c.file) == "p.png") {
      EXPECT_EQ(kept, bytes) << "the range is kept";
    }
  }
}

TEST_F(LoadTest, WithoutThePlatformDecoder) {
  gdiplus::SetAvailable(false);
  {
    c32bppDIB png, tif;
    EXPECT_FALSE(png.isGDIplusEnabled());
    // PNG: the own decoder of the PNG reader gives the same picture.
    ASSERT_TRUE(png.LoadPicture_File(File("p.png")));
    EXPECT_EQ(png.ImageType(), ImageTypes::PNG);
    gdiplus::SetAvailable(true);
    c32bppDIB reference;
    ASSERT_TRUE(reference.LoadPicture_File(File("p.png")));
    EXPECT_EQ(std::memcmp(png.BitsPointer(), reference.BitsPointer(), 23 * 9 * 4), 0);
    gdiplus::SetAvailable(false);
    // TIFF: only the platform decoder reads it.
    ASSERT_TRUE(tif.InitializeDIB(2, 2));
    EXPECT_FALSE(tif.LoadPicture_File(File("p.tif")));
    EXPECT_EQ(tif.Handle(), nullptr);
  }
  gdiplus::SetAvailable(true);
}

TEST_F(LoadTest, FileGuard) {
  // A grey TGA of n pixels in one row is 18 + n bytes.
  auto tga = [](size_t pixels) {
    std::vector<uint8_t> d(18, 0);
    d[2] = 3, d[12] = static_cast<uint8_t>(pixels), d[14] = 1, d[16] = 8;
    d.resize(18 + pixels, 0x55);
    return d;
  };
  c32bppDIB s;
  ASSERT_TRUE(s.InitializeDIB(3, 3));
  ASSERT_TRUE(testutil::WriteFile(File("56.tga"), tga(38)));
  EXPECT_FALSE(s.LoadPicture_File(File("56.tga")));
  EXPECT_EQ(s.Width(), 3) << "a file of 56 bytes is not looked at";
  ASSERT_TRUE(testutil::WriteFile(File("57.tga"), tga(39)));
  EXPECT_TRUE(s.LoadPicture_File(File("57.tga")));
  EXPECT_EQ(s.Width(), 39);
  ASSERT_TRUE(s.InitializeDIB(3, 3));
  EXPECT_FALSE(s.LoadPicture_File(File("missing.png")));
  EXPECT_FALSE(s.LoadPicture_File(dir_->path()));
  EXPECT_EQ(s.Width(), 3);
  // A file beyond the size cap of picture files (a sparse file of zeros) is
  // refused without being read into memory.
  {
    const std::string big = File("big.bin");
    const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(fileio::kMaxReadBytes + 1)), 0);
    ::close(fd);
    ASSERT_TRUE(s.InitializeDIB(3, 3));
    EXPECT_FALSE(s.LoadPicture_File(big));
    EXPECT_EQ(s.Handle(), nullptr);
    ::unlink(big.c_str());
  }
  // Bytes no reader takes: the surface ends empty.
  ASSERT_TRUE(testutil::WriteFile(File("junk.bin"), std::vector<uint8_t>(300, 0x5A)));
  EXPECT_FALSE(s.LoadPicture_File(File("junk.bin")));
  EXPECT_EQ(s.Handle(), nullptr);
}

TEST_F(LoadTest, StreamGuardAndRange) {
  std::vector<uint8_t> tga(18, 0);
  tga[2] = 3, tga[12] = 2, tga[14] = 1, tga[16] = 8;
  tga.push_back(10);
  c32bppDIB s;
  ASSERT_TRUE(s.InitializeDIB(3, 3));
  EXPECT_FALSE(s.LoadPicture_Stream(tga)) << "19 bytes";
  EXPECT_EQ(s.Width(), 3);
  tga.push_back(20);
  EXPECT_TRUE(s.LoadPicture_Stream(tga)) << "20 bytes";
  EXPECT_EQ(s.Width(), 2);
  EXPECT_FALSE(s.LoadPicture_Stream({}));

  // A picture inside a larger array: start and length pick it.
  const std::vector<uint8_t> png = Bytes("p.png");
  std::vector<uint8_t> framed(7 + png.size() + 5, 0xAB);
  std::copy(png.begin(), png.end(), framed.begin() + 7);
  const int32_t n = static_cast<int32_t>(png.size());
  ASSERT_TRUE(s.LoadPicture_Stream(framed, 0, 0, 7, n, true));
  EXPECT_EQ(s.Width(), 23);
  std::vector<uint8_t> kept;
  ASSERT_TRUE(s.GetOrginalFormat(kept));
  EXPECT_EQ(kept, png) << "only the loaded range is kept";
  // A range reaching past the array fails the guard and keeps the picture.
  EXPECT_FALSE(s.LoadPicture_Stream(framed, 0, 0, 7, n + 6));
  EXPECT_EQ(s.Width(), 23);
  EXPECT_FALSE(s.LoadPicture_Stream(framed, 0, 0, static_cast<int32_t>(framed.size()) + 1, 0));
  EXPECT_EQ(s.Width(), 23);
  // A start below 0 counts as 0; a length of 0 covers the rest.
  ASSERT_TRUE(s.LoadPicture_Stream(png, 0, 0, -5, 0));
  EXPECT_EQ(s.Width(), 23);
}

TEST_F(LoadTest, KeptSourceBytes) {
  for (const char* name : {"p.png", "p.gif", "p.ico", "p32.bmp", "p.jpg", "p.tga"}) {
    SCOPED_TRACE(name);
    c32bppDIB s;
    std::vector<uint8_t> kept;
    ASSERT_TRUE(s.LoadPicture_File(File(name), 0, 0, true));
    ASSERT_TRUE(s.GetOrginalFormat(kept));
    EXPECT_EQ(kept, Bytes(name));
    // Loading the kept bytes again gives the same picture and keeps them.
    std::vector<uint8_t> before(s.BitsPointer(), s.BitsPointer() + 23 * 9 * 4);
    const int32_t type = s.ImageType();
    ASSERT_TRUE(s.LoadPicture_FromOrignalFormat());
    EXPECT_EQ(s.ImageType(), type);
    EXPECT_EQ(std::vector<uint8_t>(s.BitsPointer(), s.BitsPointer() + 23 * 9 * 4), before);
    ASSERT_TRUE(s.GetOrginalFormat(kept));
    EXPECT_EQ(kept, Bytes(name));
    // Without SaveFormat nothing is kept.
    ASSERT_TRUE(s.LoadPicture_File(File(name)));
    EXPECT_FALSE(s.GetOrginalFormat(kept));
    EXPECT_TRUE(kept.empty());
    EXPECT_FALSE(s.LoadPicture_FromOrignalFormat());
    EXPECT_EQ(s.Handle(), nullptr);
  }
  // A picture read by the platform decoder keeps a PNG of itself.
  c32bppDIB tif;
  ASSERT_TRUE(tif.LoadPicture_File(File("p.tif"), 0, 0, true));
  std::vector<uint8_t> kept;
  ASSERT_TRUE(tif.GetOrginalFormat(kept));
  ASSERT_GT(kept.size(), 8u);
  EXPECT_EQ(std::memcmp(kept.data(), "\x89PNG", 4), 0);
  c32bppDIB again;
  ASSERT_TRUE(again.LoadPicture_Stream(kept));
  EXPECT_EQ(std::memcmp(again.BitsPointer(), tif.BitsPointer(), 23 * 9 * 4), 0);
}

TEST_F(LoadTest, IconEntriesAndTheirSizes) {
  const std::string ico = File("multi.ico");
  ASSERT_EQ(testutil::Run("convert " + ShellQuote(File("src.pam")) +
                          " -define icon:auto-resize=48,32,16 " + ShellQuote(ico)),
            0);
  c32bppDIB s;
  ASSERT_TRUE(s.LoadPicture_File(ico, 0, 0, true));
  EXPECT_EQ(s.Width(), 32);
  std::vector<std::array<int32_t, 4>> sizes;
  ASSERT_EQ(s.SourceIconSizes(sizes), 3);
  ASSERT_EQ(sizes.size(), 3u);
  EXPECT_EQ(sizes[0], (std::array<int32_t, 4>{48, 48, 32, -1}));
  EXPECT_EQ(sizes[1], (std::array<int32_t, 4>{32, 32, 32, -1}));
  EXPECT_EQ(sizes[2], (std::array<int32_t, 4>{16, 16, 32, -1}));
  // Another entry from the kept bytes.
  ASSERT_TRUE(s.LoadPicture_FromOrignalFormat(16, 16));
  EXPECT_EQ(s.Width(), 16);
  ASSERT_TRUE(s.LoadPicture_FromOrignalFormat(48, 48, 32));
  EXPECT_EQ(s.Width(), 48);
  // Without kept bytes: one row of the surface's own size.
  ASSERT_TRUE(s.LoadPicture_File(ico, 16, 16));
  ASSERT_EQ(s.SourceIconSizes(sizes), 1);
  EXPECT_EQ(sizes[0], (std::array<int32_t, 4>{16, 16, 32, -1}));
  // Not an icon: nothing.
  ASSERT_TRUE(s.LoadPicture_File(File("p.png"), 0, 0, true));
  EXPECT_EQ(s.SourceIconSizes(sizes), 0);
  EXPECT_TRUE(sizes.empty());
}

TEST(IconSizes, ColourValuesByDepth) {
  // A hand-made icon with one entry of each bitmap depth.
  auto entry = [](int bits) {
    std::vector<uint8_t> d(40, 0);
    d[0] = 40, d[4] = 2, d[8] = 4, d[12] = 1, d[14] = static_cast<uint8_t>(bits);
    if (bits <= 8) d.resize(d.size() + (4u << bits), 0);
    const int row = (2 * bits + 31) / 32 * 4;
    d.resize(d.size() + row * 2 + 4 * 2, 0);
    return d;
  };
  const int depths[] = {1, 4, 8, 16, 24, 32};
  const int32_t colours[] = {2, 16, 256, 16776960, -16777216, -1};
  std::vector<uint8_t> file = {0, 0, 1, 0, 6, 0};
  std::vector<std::vector<uint8_t>> data;
  uint32_t offset = 6 + 16 * 6;
  for (int bits : depths) {
    data.push_back(entry(bits));
    const uint32_t size = static_cast<uint32_t>(data.back().size());
    const uint8_t dir[16] = {2, 2, 0, 0, 1, 0, static_cast<uint8_t>(bits), 0,
                             static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8), 0, 0,
                             static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8), 0, 0};
    file.insert(file.end(), dir, dir + 16);
    offset += size;
  }
  for (const auto& d : data) file.insert(file.end(), d.begin(), d.end());
  c32bppDIB s;
  ASSERT_TRUE(s.LoadPicture_Stream(file, 0, 0, 0, 0, true));
  std::vector<std::array<int32_t, 4>> sizes;
  ASSERT_EQ(s.SourceIconSizes(sizes), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(sizes[i], (std::array<int32_t, 4>{2, 2, depths[i], colours[i]})) << depths[i];
  }
}

// ---- program resources --------------------------------------------------------------------

TEST(Resources, APictureCompiledIntoTheProgram) {
  size_t count = 0;
  const resources::Resource* table = SampleResourceTable(count);
  ASSERT_EQ(count, 1u);
  resources::Register(table, count);
  // The compiled-in bytes are those of the file the build made.
  std::vector<uint8_t> file;
  ASSERT_TRUE(testutil::ReadFile(testutil::BinaryDir() + "/tests/sample_resources/CUSTOM/901.tga", file));
  const uint8_t* data = nullptr;
  size_t size = 0;
  ASSERT_TRUE(resources::Find("CUSTOM", "901", data, size));
  EXPECT_EQ(std::vector<uint8_t>(data, data + size), file);
  EXPECT_TRUE(resources::Find("custom", "901", data, size)) << "sections compare without case";
  EXPECT_FALSE(resources::Find("CUSTOM", "902", data, size));
  EXPECT_FALSE(resources::Find("OTHER", "901", data, size));

  // Loaded through the reader order (a TGA: the last reader).
  c32bppDIB s;
  ASSERT_TRUE(s.LoadPicture_Resource("901", "CUSTOM"));
  ASSERT_EQ(s.Width(), 6);
  ASSERT_EQ(s.Height(), 4);
  EXPECT_EQ(s.ImageType(), ImageTypes::TGA);
  EXPECT_TRUE(s.Alpha());
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      const uint8_t* p = s.RowTop(y) + 4 * x;
      const std::vector<int> want = x == 0 ? std::vector<int>{0, 0, 0, 0} : std::vector<int>{x * 40, y * 60, 200, 255};
      EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), want) << x << "," << y;
    }
  }
  std::vector<uint8_t> kept;
  EXPECT_FALSE(s.GetOrginalFormat(kept)) << "resources never keep their bytes";

  // A missing resource fails and leaves the surface as it was; a section
  // given as a number (the system's bitmap, icon and cursor kinds) fails
  // with the surface empty.
  EXPECT_FALSE(s.LoadPicture_Resource("999", "CUSTOM"));
  EXPECT_EQ(s.Width(), 6);
  EXPECT_FALSE(s.LoadPicture_Resource("101", "0"));
  EXPECT_EQ(s.Handle(), nullptr);
  resources::Unregister(table);
  EXPECT_FALSE(resources::Find("CUSTOM", "901", data, size));
}

TEST(Resources, TablesRegisteredAtRunTime) {
  // A byte range of a resource: a 2 x 1 grey TGA behind 4 bytes of padding.
  static const uint8_t bytes[] = {9, 9, 9, 9, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 8, 0, 77, 88};
  static const resources::Resource table[] = {{"Pictures", "grey", bytes, sizeof bytes}};
  resources::Register(table, 1);
  c32bppDIB s;
  EXPECT_FALSE(s.LoadPicture_Resource("grey", "PICTURES")) << "the padding is no picture";
  ASSERT_TRUE(s.LoadPicture_Resource("GREY", "pictures", 0, 0, 4, 20));
  EXPECT_EQ(s.Width(), 2);
  EXPECT_EQ(s.RowTop(0)[4], 88);
  resources::Unregister(table);
}

// ---- picture objects, bitmaps and the clipboard ---------------------------------------------

TEST(LoadObjects, PixbufsAndCairoSurfaces) {
  c32bppDIB s;
  ASSERT_TRUE(s.InitializeDIB(2, 2));
  EXPECT_FALSE(s.LoadPicture_StdPicture(nullptr));
  EXPECT_EQ(s.Handle(), nullptr);
  ASSERT_TRUE(s.InitializeDIB(2, 2));
  EXPECT_FALSE(s.LoadPicture_ByHandle(nullptr));
  EXPECT_EQ(s.Handle(), nullptr);

  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 4, 3);
  gdk_pixbuf_fill(pixbuf, 0x11223380);
  ASSERT_TRUE(s.LoadPicture_StdPicture(pixbuf));
  EXPECT_EQ(s.Width(), 4);
  const uint8_t* p = s.RowTop(2) + 12;
  EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{0x33 * 128 / 255, 0x22 * 128 / 255, 0x11 * 128 / 255, 128}));
  g_object_unref(pixbuf);

  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 5, 2);
  ASSERT_TRUE(s.LoadPicture_ByHandle(image));
  EXPECT_EQ(s.Width(), 5);
  EXPECT_EQ(s.ImageType(), ImageTypes::OpaqueBitmap);
  cairo_surface_destroy(image);
  // Metafiles have no form here: a recording surface is refused.
  cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
  EXPECT_FALSE(s.LoadPicture_ByHandle(recording));
  EXPECT_EQ(s.Handle(), nullptr);
  cairo_surface_destroy(recording);
}

TEST(LoadObjects, ClipboardWithoutADisplayFailsCleanly) {
  // The unit tests never open a display.
  c32bppDIB s;
  ASSERT_TRUE(s.InitializeDIB(2, 2));
  EXPECT_FALSE(s.LoadPicture_ClipBoard());
  EXPECT_EQ(s.Width(), 2);
}

}  // namespace
