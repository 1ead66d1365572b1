/*
 * Checks that the surface saves correct BMP, PNG, JPEG and TGA data to streams and files, and
 * which result reason each file save returns. Answers swaps a scripted yes/no handler into the UI
 * port for as long as it lives, so the overwrite question can be answered and recorded. Soft gives
 * a pattern whose alpha varies and whose colours are scaled by that alpha. Saved files are checked
 * by reading their bytes back, by decoding them with outside tools, or by listing their PNG
 * chunks. The file tests also cover permission bits, the source guard, and failures that must
 * leave the old file unchanged.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>

#include "app/interface_texts.h"
#include "codecs/cPNGwriter.h"
#include "codecs/writer_fixtures.h"
#include "image/c32bppDIB.h"
#include "image/modParsers.h"
#include "platform/base/fileio.h"
#include "platform/draw/gdiplus_session.h"
#include "platform/ports/ui_port.h"

namespace {

using writerfix::Rgba;

// Answers the overwrite question from a script and records it.
struct Answers {
  // The answer returned to every following question; the tests flip it between steps.
  bool yes = true;
  // Each question text in the order asked; tests clear it before a step that must ask nothing.
  std::vector<std::string> asked;
  Answers() {
    uiport::Handlers h;
    // The handler captures this, so an Answers must outlive every save that may ask; it also
    // requires each question to use the question icon and default to No.
    h.askYesNo = [this](const std::string& text, const std::string&, uiport::Icon icon, bool defaultYes) {
      EXPECT_EQ(icon, uiport::Icon::Question);
      EXPECT_FALSE(defaultYes);
      asked.push_back(text);
      return yes;
    };
    uiport::Install(h);
  }
  // Resetting the port here limits the script to the object's scope.
  ~Answers() { uiport::Reset(); }
};

// Alpha is (x * 50 + y * 30) mod 256 and each colour is scaled by alpha / 255, so no channel
// exceeds alpha: at (2, 1), a = 130 and the colour is 112, 61, 10.
Rgba Soft(int x, int y) {
  const int a = (x * 50 + y * 30) % 256;
  return {uint8_t(220 * a / 255), uint8_t(120 * a / 255), uint8_t(20 * a / 255), uint8_t(a)};
}

// One opaque red pixel without alpha gives a 54-byte header plus one 4-byte row: blue, green, red,
// then one padding byte.
TEST(SaveBmp, LayoutWorkedValues) {
  c32bppDIB red;
  writerfix::Fill(red, 1, 1, [](int, int) { return Rgba{255, 0, 0, 255}; }, false);
  std::vector<uint8_t> bmp;
  ASSERT_TRUE(red.SaveToStream(bmp));
  ASSERT_EQ(bmp.size(), 58u);
  EXPECT_EQ(std::vector<uint8_t>(bmp.begin() + 54, bmp.end()), (std::vector<uint8_t>{0, 0, 255, 0}));
  // Header fields: "BM", file size 58, offset 54, info size 40, width 1, height 1, one plane, 24
  // bits, no compression, image size 4.
  const uint8_t header[54] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1,
                              0,   24,  0,  0, 0, 0, 0, 4, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(bmp.data(), header, 54));

  struct Case {
    bool alpha;
    size_t size;
    int bpp;
  };
  // A 3 x 5 picture needs 60 bytes either way: 24-bit rows of 9 bytes padded to 12, or 32-bit rows
  // of exactly 12.
  for (Case c : {Case{false, 54 + 12 * 5, 24}, Case{true, 54 + 12 * 5, 32}}) {
    c32bppDIB s;
    writerfix::Fill(s, 3, 5, Soft, c.alpha);
    ASSERT_TRUE(s.SaveToStream(bmp));
    EXPECT_EQ(bmp.size(), c.size);
    EXPECT_EQ(bmp[28], c.bpp);
    EXPECT_EQ(bmp[34] | (bmp[35] << 8), 60);
    if (c.alpha) {
      // With alpha, the pixel data is the surface's stored bits, copied unchanged and in the same
      // row order.
      EXPECT_EQ(0, std::memcmp(bmp.data() + 54, s.BitsPointer(), 60));
    }
  }
}

TEST(SaveBmp, FileEqualsStreamAndDecodes) {
  testutil::TempDir dir;
  for (bool alpha : {false, true}) {
    c32bppDIB s;
    writerfix::Fill(s, 7, 4, Soft, alpha);
    const std::string path = dir.File(alpha ? "a.bmp" : "o.bmp");
    ASSERT_TRUE(s.SaveToFile(path, false));
    std::vector<uint8_t> file, stream;
    ASSERT_TRUE(testutil::ReadFile(path, file));
    ASSERT_TRUE(s.SaveToStream(stream));
    EXPECT_EQ(file, stream);
    // The decoder returns rows top-down, so pixel i is compared with row i / 7, column i % 7 of
    // the stored B, G, R, A bytes.
    if (!alpha) {  // 24-bit rows hold the stored (premultiplied) colour
      int w, h;
      std::vector<Rgba> got;
      ASSERT_TRUE(writerfix::DecodeWithMagick(path, w, h, got));
      for (int i = 0; i < 28; ++i) {
        const uint8_t* p = s.RowTop(i / 7) + (i % 7) * 4;
        EXPECT_EQ(got[i].r, p[2]);
        EXPECT_EQ(got[i].b, p[0]);
      }
    }
  }
}

TEST(SaveFiles, OverwriteQuestionAndReadOnlyRules) {
  // The overwrite question checked below comes from these built-in texts.
  app::InstallBuiltInTexts();
  testutil::TempDir dir;
  Answers ui;
  c32bppDIB s;
  writerfix::Fill(s, 4, 3, Soft, true);
  struct Format {
    const char* name;
    std::function<fileio::IoResult(const std::string&, bool)> save;
  };
  const Format formats[] = {
      {"bmp", [&](const std::string& f, bool ask) { return s.SaveToFile(f, ask); }},
      {"png", [&](const std::string& f, bool ask) { return s.SaveToFile_PNG(f, ask); }},
      {"jpg", [&](const std::string& f, bool ask) { return s.SaveToFile_JPG(f, 80, ask); }},
      {"tga", [&](const std::string& f, bool ask) { return s.SaveToFile_TGA(f, false, false, false, ask); }},
  };
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  for (const Format& f : formats) {
    SCOPED_TRACE(f.name);
    const std::string path = dir.File(std::string("x.") + f.name);
    std::vector<uint8_t> now;
    // No existing file: no question.
    ui.asked.clear();
    ASSERT_TRUE(f.save(path, true));
    EXPECT_TRUE(ui.asked.empty());
    // Existing file, answer No: unchanged, and the result says it was kept.
    ASSERT_TRUE(testutil::WriteFile(path, old));
    ui.yes = false;
    // A declined question yields the reason Declined, and the old bytes stay in place.
    EXPECT_EQ(f.save(path, true).reason, fileio::Reason::Declined);
    ASSERT_EQ(ui.asked.size(), 1u);
    // The expected text is the built-in question, a newline, then the full path.
    EXPECT_EQ(ui.asked[0], "存在同名文件，是否覆盖已经存在的文件？\n" + path);
    ASSERT_TRUE(testutil::ReadFile(path, now));
    EXPECT_EQ(now, old);
    // Answer Yes, or no question asked: replaced.
    ui.yes = true;
    EXPECT_TRUE(f.save(path, true));
    ASSERT_TRUE(testutil::ReadFile(path, now));
    EXPECT_NE(now, old);
    ASSERT_TRUE(testutil::WriteFile(path, old));
    ui.asked.clear();
    EXPECT_TRUE(f.save(path, false));
    EXPECT_TRUE(ui.asked.empty());
    // A replaced file keeps its permission bits.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    EXPECT_TRUE(f.save(path, false));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // A read-only file is refused in every format, for want of permission,
    // and stays as it was, read-only.
    ASSERT_TRUE(testutil::WriteFile(path, old));
    // A 0444 file gives NoPermission, and both its bytes and its read-only mode survive.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(f.save(path, false).reason, fileio::Reason::NoPermission);
    ASSERT_TRUE(testutil::ReadFile(path, now));
    EXPECT_EQ(now, old);
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u) << "no longer read-only";
    // Neither it nor the source being worked on is asked about, as neither
    // will be replaced: each is refused with its reason, whether the caller
    // would ask or not, and stays as it was.
    ui.asked.clear();
    // Even with asking on, a file that cannot be replaced is refused without a question.
    EXPECT_EQ(f.save(path, true).reason, fileio::Reason::NoPermission);
    // Write permission is restored so that only the source guard can refuse the next saves.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    {
      // While the guard is in scope, its callback names this path as the source being worked on,
      // so saving there gives IsSource whether or not asking is on.
      const fileio::SourceGuard source([&] { return path; });
      EXPECT_EQ(f.save(path, true).reason, fileio::Reason::IsSource);
      EXPECT_EQ(f.save(path, false).reason, fileio::Reason::IsSource);
    }
    // The streamed message is only evaluated when the check fails, so front() is only read when a
    // question was asked.
    EXPECT_TRUE(ui.asked.empty()) << ui.asked.front();
    ASSERT_TRUE(testutil::ReadFile(path, now));
    EXPECT_EQ(now, old);
    // Empty name or empty surface: false without a question.
    c32bppDIB empty;
    ui.asked.clear();
    // An empty name fails with NoFileName before any question.
    EXPECT_EQ(f.save("", true).reason, fileio::Reason::NoFileName);
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(empty.SaveToStream(bytes));
  }
  EXPECT_TRUE(ui.asked.empty());
}

TEST(SaveFiles, FailuresKeepTheOldFileByteIdentical) {
  testutil::TempDir dir;
  Answers ui;
  c32bppDIB s;
  writerfix::Fill(s, 9, 9, Soft, true);
  const std::vector<uint8_t> old(300, 0x5C);
  struct Case {
    const char* name;
    std::function<fileio::IoResult(const std::string&)> save;
  };
  const Case cases[] = {
      {"bmp", [&](const std::string& f) { return s.SaveToFile(f); }},
      {"png", [&](const std::string& f) { return s.SaveToFile_PNG(f); }},
      {"jpg", [&](const std::string& f) { return s.SaveToFile_JPG(f); }},
      {"tga", [&](const std::string& f) { return s.SaveToFile_TGA(f, true, true, true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(std::string("keep.") + c.name);
    ASSERT_TRUE(testutil::WriteFile(path, old));
    // A full disk part way through.
    fileio::SetWriteFailureHook([](size_t) { return false; });
    EXPECT_EQ(c.save(path).reason, fileio::Reason::DiskFull);
    // The hook is cleared so later saves write normally.
    fileio::SetWriteFailureHook(nullptr);
    std::vector<uint8_t> now;
    ASSERT_TRUE(testutil::ReadFile(path, now));
    EXPECT_EQ(now, old);
  }
  // Failing encoders: JPEG without the imaging service; PNG with neither the
  // platform encoder nor zlib for the own writer.
  const std::string jpg = dir.File("keep.jpg"), png = dir.File("keep.png");
  // With the imaging service off, JPEG has no encoder and the old keep.jpg must survive.
  gdiplus::SetAvailable(false);
  EXPECT_EQ(s.SaveToFile_JPG(jpg).reason, fileio::Reason::NotEncoded);
  modParsers::SetZlibAvailable(false);
  // PNG fails only when zlib is off as well, because the own writer needs it.
  EXPECT_EQ(s.SaveToFile_PNG(png).reason, fileio::Reason::NotEncoded);
  modParsers::SetZlibAvailable(true);
  // The own writer steps in for the platform encoder.
  ASSERT_TRUE(s.SaveToFile_PNG(png));
  gdiplus::SetAvailable(true);
  std::vector<uint8_t> now;
  ASSERT_TRUE(testutil::ReadFile(jpg, now));
  EXPECT_EQ(now, old);
  ASSERT_TRUE(testutil::ReadFile(png, now));
  std::vector<writerfix::Chunk> chunks;
  ASSERT_TRUE(writerfix::ReadChunks(now, chunks));
  std::string listing;
  testutil::Run("ls -A " + dir.path(), &listing);
  // Exactly the four target files remain, so no failed save left a temporary file behind.
  EXPECT_EQ(listing, "keep.bmp\nkeep.jpg\nkeep.png\nkeep.tga\n");  // no temporary file left
}

TEST(SaveFiles, OutsideDecodersReadEveryFormat) {
  testutil::TempDir dir;
  c32bppDIB s;
  writerfix::Fill(s, 24, 16, Soft, true);
  const auto expected = writerfix::Straight(s);
  struct Case {
    const char* name;
    std::function<fileio::IoResult(const std::string&)> save;
    bool exact;
    const char* format;
  };
  const Case cases[] = {
      {"platform.png", [&](const std::string& f) { return s.SaveToFile_PNG(f); }, true, ""},
      {"tga", [&](const std::string& f) { return s.SaveToFile_TGA(f); }, true, "tga"},
      {"rle.tga", [&](const std::string& f) { return s.SaveToFile_TGA(f, true); }, true, "tga"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.File(c.name);
    ASSERT_TRUE(c.save(path)) << c.name;
    int w, h;
    std::vector<Rgba> got;
    // The format string is passed to the decoder, naming TGA for the TGA files.
    ASSERT_TRUE(writerfix::DecodeWithMagick(path, w, h, got, c.format));
    writerfix::ExpectSamePixels(expected, got, c.name);
  }
  // JPEG: the colours over black, within a PSNR floor.
  c32bppDIB opaque;
  writerfix::Fill(opaque, 32, 32, [](int x, int y) { return Rgba{uint8_t(x * 8), uint8_t(y * 8), 128, 255}; }, false);
  const std::string jpg = dir.File("q.jpg");
  // Quality 0 is raised to 30, as the quality that identify reports confirms.
  ASSERT_TRUE(opaque.SaveToFile_JPG(jpg, 0));  // quality 0 is raised to 30
  std::string q;
  testutil::Run("identify -format %Q " + jpg, &q);
  EXPECT_EQ(q, "30");
  // The false argument turns asking off, so this overwrites q.jpg without a question.
  ASSERT_TRUE(opaque.SaveToFile_JPG(jpg, 95, false));
  int w, h;
  std::vector<Rgba> got;
  ASSERT_TRUE(writerfix::DecodeWithMagick(jpg, w, h, got));
  const auto want = writerfix::Straight(opaque);
  double se = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    se += (want[i].r - got[i].r) * (want[i].r - got[i].r) + (want[i].g - got[i].g) * (want[i].g - got[i].g) +
          (want[i].b - got[i].b) * (want[i].b - got[i].b);
  }
  // PSNR is 10 log10(255² / MSE) over 32 x 32 x 3 samples, and 1e-9 keeps the division finite when
  // MSE is 0; 35 dB allows an MSE of about 20.6.
  EXPECT_GE(10 * std::log10(255.0 * 255.0 / (se / (want.size() * 3.0) + 1e-9)), 35.0);
}

TEST(PngProperties, SurfaceForwardsAndPrefersTheOwnWriter) {
  c32bppDIB s;
  // With no property set, each get returns a default: background -1, an empty date and an empty
  // title.
  EXPECT_EQ(std::any_cast<int32_t>(s.PngPropertyGet(PngPropertyId::BackgroundColor)), -1);
  EXPECT_EQ(std::any_cast<PngDate>(s.PngPropertyGet(PngPropertyId::TimeStamp)), PngDate{});
  EXPECT_EQ(std::any_cast<std::string>(s.PngPropertyGet(PngPropertyId::Title)), "");
  // Clearing with -1 succeeds even when there is no set.
  EXPECT_TRUE(s.PngPropertySet(-1));
  // Removing one property fails when no set exists, and it creates no set.
  EXPECT_FALSE(s.PngPropertySet(PngPropertyId::Title));  // removing without a set
  EXPECT_EQ(s.PngProperties(), nullptr);
  ASSERT_TRUE(s.PngPropertySet(PngPropertyId::Title, std::string("Hello")));
  ASSERT_NE(s.PngProperties(), nullptr);
  EXPECT_EQ(std::any_cast<std::string>(s.PngPropertyGet(PngPropertyId::Title)), "Hello");
  // The set survives a new picture; the PNG then carries the title.
  writerfix::Fill(s, 5, 5, Soft, true);
  std::vector<uint8_t> png;
  ASSERT_TRUE(s.SaveToStream_PNG(png));
  std::vector<writerfix::Chunk> chunks;
  ASSERT_TRUE(writerfix::ReadChunks(png, chunks));
  ASSERT_NE(writerfix::Find(chunks, "tEXt"), nullptr);
  EXPECT_TRUE(s.PngPropertySet(PngPropertyId::Title));  // removed
  EXPECT_EQ(std::any_cast<std::string>(s.PngPropertyGet(PngPropertyId::Title)), "");
  // After the title is removed, -1 drops the set entirely.
  EXPECT_TRUE(s.PngPropertySet(-1));
  EXPECT_EQ(s.PngProperties(), nullptr);
  // Without properties the platform encoder writes (no text chunks); when it
  // fails, the own writer.
  ASSERT_TRUE(s.SaveToStream_PNG(png));
  ASSERT_TRUE(writerfix::ReadChunks(png, chunks));
  EXPECT_EQ(writerfix::Find(chunks, "tEXt"), nullptr);
  c32bppDIB empty;
  // An empty surface fails and leaves the output buffer empty.
  EXPECT_FALSE(empty.SaveToStream_PNG(png));
  EXPECT_TRUE(png.empty());
}

}  // namespace
