// The reduced-scale JPEG decoding and how the source cache uses it.
#include "engine/jpeg_scaled.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <vector>

#include "engine/engine_fixture.h"
#include "engine/placement.h"
#include "engine/source_cache.h"
#include "platform/pictureio/imageio.h"
#include "support/picture_fixtures.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& path) {
  std::vector<uint8_t> b;
  EXPECT_TRUE(testutil::ReadFile(path, b)) << path;
  return b;
}

// A photo-like JPEG: smooth ramps with a gentle wave.
bool SmoothJpeg(const std::string& path, int width, int height) {
  c32bppDIB s;
  if (!s.InitializeDIB(width, height)) return false;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = s.RowTop(y);
    for (int x = 0; x < width; ++x) {
      row[x * 4 + 0] = static_cast<uint8_t>(x * 255 / width);
      row[x * 4 + 1] = static_cast<uint8_t>(y * 255 / height);
      row[x * 4 + 2] = static_cast<uint8_t>(128 + 100 * std::sin(x / 90.0) * std::cos(y / 70.0));
      row[x * 4 + 3] = 255;
    }
  }
  return s.SaveToFile_JPG(path, 95, false).ok();
}

TEST(JpegScaled, ReducedDecodesAverageTheFullPicture) {
  testutil::TempDir dir;
  const std::string path = dir.File("p.jpg");
  ASSERT_TRUE(SmoothJpeg(path, 203, 97));
  const auto bytes = Bytes(path);
  int32_t w = 0, h = 0;
  ASSERT_TRUE(imageio::JpegHeaderSize(bytes.data(), bytes.size(), w, h));
  EXPECT_EQ(w, 203);
  EXPECT_EQ(h, 97);
  c32bppDIB full;
  ASSERT_TRUE(engine::DecodeJpegScaled(bytes.data(), bytes.size(), 1, full));
  for (int d : {2, 4, 8}) {
    c32bppDIB reduced;
    ASSERT_TRUE(engine::DecodeJpegScaled(bytes.data(), bytes.size(), d, reduced)) << d;
    EXPECT_EQ(reduced.Width(), (203 + d - 1) / d) << d;
    EXPECT_EQ(reduced.Height(), (97 + d - 1) / d) << d;
    // Each reduced pixel is close to the mean of its d x d block of the full
    // picture (the scaled inverse transform is an average of the block).
    double total = 0;
    int count = 0;
    for (int y = 0; y + 1 < reduced.Height(); ++y) {
      for (int x = 0; x + 1 < reduced.Width(); ++x) {
        double sum[3] = {0, 0, 0};
        for (int j = 0; j < d; ++j) {
          for (int i = 0; i < d; ++i) {
            const uint8_t* p = full.RowTop(y * d + j) + (x * d + i) * 4;
            for (int c = 0; c < 3; ++c) sum[c] += p[c];
          }
        }
        const uint8_t* q = reduced.RowTop(y) + x * 4;
        for (int c = 0; c < 3; ++c) total += std::fabs(sum[c] / (d * d) - q[c]);
        count += 3;
        EXPECT_EQ(q[3], 255);
      }
    }
    EXPECT_LT(total / count, 2.0) << d;
  }
}

TEST(JpegScaled, RefusesWhatItDoesNotDecode) {
  c32bppDIB out;
  const std::vector<uint8_t> junk(100, 0xFF);
  int32_t w = 0, h = 0;
  EXPECT_FALSE(imageio::JpegHeaderSize(junk.data(), junk.size(), w, h));
  EXPECT_FALSE(engine::DecodeJpegScaled(junk.data(), junk.size(), 2, out));
  EXPECT_FALSE(engine::DecodeJpegScaled(nullptr, 0, 2, out));
  testutil::TempDir dir;
  ASSERT_TRUE(enginetest::WritePicture(dir.File("a.jpg"), 20, 20, false));
  const auto bytes = Bytes(dir.File("a.jpg"));
  EXPECT_FALSE(engine::DecodeJpegScaled(bytes.data(), bytes.size(), 3, out));
  EXPECT_EQ(out.Width(), 0);
}

TEST(JpegScaled, KeptFuzzInputsDoNotCrash) {
  const std::string folder = testutil::SourceDir() + "/fuzz/corpus/jpeg_scaled";
  const auto names = testutil::FilesIn(folder);
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    const auto bytes = Bytes(folder + "/" + name);
    int32_t w = 0, h = 0;
    imageio::JpegHeaderSize(bytes.data(), bytes.size(), w, h);
    for (int d : {1, 2, 4, 8}) {
      c32bppDIB out;
      engine::DecodeJpegScaled(bytes.data(), bytes.size(), d, out);
    }
  }
}

TEST(SourceCache, DecodesAJpegOnlyAsLargeAsAsked) {
  testutil::TempDir dir;
  const std::string path = dir.File("big.jpg");
  ASSERT_TRUE(enginetest::WritePicture(path, 800, 600, false));
  engine::SourceCache cache;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(cache.Size(path, w, h));
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_EQ(cache.DecodeCount(), 0u);  // the header told the size
  c32bppDIB* small = cache.Get(path, 0.2);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->Width(), 200);
  EXPECT_EQ(cache.Denominator(), 4);
  // A scale of the same reduction keeps the picture; any other reduction,
  // less or more, decodes again: a picture decoded finer than asked would
  // resample to other pixels than a decode for that scale gives.
  cache.Get(path, 0.15);
  EXPECT_EQ(cache.DecodeCount(), 1u);
  EXPECT_EQ(cache.Get(path, 0.1)->Width(), 100);
  EXPECT_EQ(cache.Denominator(), 8);
  EXPECT_EQ(cache.DecodeCount(), 2u);
  EXPECT_EQ(cache.Get(path, 0.6)->Width(), 800);
  EXPECT_EQ(cache.DecodeCount(), 3u);
  cache.Get(path, 0.9);
  EXPECT_EQ(cache.DecodeCount(), 3u);
  // A view is only looked at: the picture there is serves any view it is
  // large enough for.
  EXPECT_EQ(cache.GetView(path, 0.3)->Width(), 800);
  EXPECT_EQ(cache.Denominator(), 1);
  EXPECT_EQ(cache.DecodeCount(), 3u);
  // Other files are decoded whole; their size comes from the decode.
  const std::string png = dir.File("p.png");
  ASSERT_TRUE(enginetest::WritePicture(png, 90, 40, true));
  ASSERT_TRUE(cache.Size(png, w, h));
  EXPECT_EQ(w, 90);
  EXPECT_EQ(cache.Get(png, 0.1)->Width(), 90);
  EXPECT_EQ(cache.DecodeCount(), 4u);
}

// The size comes from the header alone, also when long segments put it far
// beyond the start of the file (two application segments of 64 KiB).
TEST(SourceCache, TellsTheSizeOfAJpegWhoseHeaderComesLate) {
  testutil::TempDir dir;
  const std::string plain = dir.File("plain.jpg"), late = dir.File("late.jpg");
  ASSERT_TRUE(enginetest::WritePicture(plain, 300, 200, false));
  std::vector<uint8_t> bytes = Bytes(plain);
  ASSERT_GT(bytes.size(), 2u);
  std::vector<uint8_t> segments;
  for (int i = 0; i < 2; ++i) {
    const uint8_t head[] = {0xFF, 0xE9, 0xFF, 0xFF};  // APP9, 65535 bytes with its length
    segments.insert(segments.end(), head, head + 4);
    segments.insert(segments.end(), 65533, static_cast<uint8_t>('x'));
  }
  bytes.insert(bytes.begin() + 2, segments.begin(), segments.end());
  ASSERT_TRUE(testutil::WriteFile(late, bytes));
  for (const std::string& path : {plain, late}) {
    SCOPED_TRACE(path);
    engine::SourceCache cache;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(cache.Size(path, w, h));
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
    EXPECT_EQ(cache.DecodeCount(), 0u) << "decoded for its size";
    ASSERT_NE(cache.Get(path, 1.0), nullptr);
    EXPECT_EQ(cache.Get(path, 1.0)->Width(), 300);
  }
}

// A decoded picture larger than KeepPixels that was drawn at half its
// pixels or more is let go (its size stays known without a decode, and the
// next use decodes it again, the same picture); one of at most KeepPixels
// pixels, a reduced one included, is kept, and so is a large one drawn much
// smaller. A picture of another format is let go the same way.
TEST(SourceCache, LetsALargePictureGo) {
  testutil::TempDir dir;
  const std::string path = dir.File("big.jpg"), png = dir.File("p.png");
  ASSERT_TRUE(enginetest::WritePicture(path, 800, 600, false));
  ASSERT_TRUE(enginetest::WritePicture(png, 90, 40, true));
  engine::SourceCache cache;
  cache.KeepPixels = 200 * 150;
  c32bppDIB* reduced = cache.Get(path, 0.2);
  ASSERT_NE(reduced, nullptr);
  ASSERT_EQ(reduced->Width(), 200);
  cache.LetGoIfLarge(200 * 150);
  EXPECT_EQ(cache.Get(path, 0.2), reduced) << "a picture of KeepPixels was let go";
  EXPECT_EQ(cache.DecodeCount(), 1u);
  c32bppDIB* whole = cache.Get(path, 1.0);
  ASSERT_NE(whole, nullptr);
  std::vector<uint8_t> first(whole->BitsPointer(), whole->BitsPointer() + 800 * 600 * 4);
  EXPECT_EQ(cache.DecodeCount(), 2u);
  cache.LetGoIfLarge(800 * 600 / 2 - 1);
  EXPECT_EQ(cache.Get(path, 1.0), whole) << "a large picture drawn much smaller was let go";
  EXPECT_EQ(cache.DecodeCount(), 2u);
  cache.LetGoIfLarge(800 * 600 / 2);
  int32_t w = 0, h = 0;
  ASSERT_TRUE(cache.Size(path, w, h));
  EXPECT_EQ(w, 800);
  EXPECT_EQ(cache.DecodeCount(), 2u) << "the size took a decode";
  whole = cache.Get(path, 1.0);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(cache.DecodeCount(), 3u) << "a large picture was kept";
  EXPECT_TRUE(std::equal(first.begin(), first.end(), whole->BitsPointer()));
  cache.KeepPixels = 90 * 40 - 1;
  ASSERT_NE(cache.Get(png, 1.0), nullptr);
  cache.LetGoIfLarge(90 * 40);
  ASSERT_TRUE(cache.Size(png, w, h));
  EXPECT_EQ(w, 90);
  ASSERT_NE(cache.Get(png, 1.0), nullptr);
  EXPECT_EQ(cache.DecodeCount(), 5u);
}

// A JPEG kept at its own size is decoded straight into the surface: the
// same pixels the surface's reader chain gives, colour and grey.
TEST(SourceCache, AJpegAtItsOwnSizeHoldsWhatTheReaderChainReads) {
  testutil::TempDir dir;
  const std::string colour = dir.File("colour.jpg"), grey = dir.File("grey.jpg");
  ASSERT_TRUE(SmoothJpeg(colour, 333, 201));
  ASSERT_EQ(testutil::Run("convert " + testutil::ShellQuote(colour) + " -colorspace Gray " + testutil::ShellQuote(grey)),
            0);
  for (const std::string& path : {colour, grey}) {
    SCOPED_TRACE(path);
    engine::SourceCache cache;
    c32bppDIB* kept = cache.Get(path, 1.0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(cache.Denominator(), 1);
    c32bppDIB read;
    ASSERT_TRUE(read.LoadPicture_File(path, 0, 0, false, 32));
    ASSERT_EQ(kept->Width(), read.Width());
    ASSERT_EQ(kept->Height(), read.Height());
    EXPECT_EQ(kept->Alpha(), read.Alpha());
    EXPECT_EQ(std::memcmp(kept->BitsPointer(), read.BitsPointer(), static_cast<size_t>(read.Width()) * read.Height() * 4),
              0);
  }
}

// A BMP of w x h pixels of one colour (24 bits): the same size in bytes
// whatever the colour.
std::vector<uint8_t> PlainBmp(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u, image = stride * static_cast<uint32_t>(h);
  std::vector<uint8_t> d;
  const auto put = [&d](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) d.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  d.push_back('B'), d.push_back('M');
  put(54 + image, 4), put(0, 4), put(54, 4);
  put(40, 4), put(static_cast<uint32_t>(w), 4), put(static_cast<uint32_t>(h), 4), put(1, 2), put(24, 2);
  put(0, 4), put(image, 4), put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) d.push_back(b), d.push_back(g), d.push_back(r);
    for (uint32_t x = static_cast<uint32_t>(w) * 3; x < stride; ++x) d.push_back(0);
  }
  return d;
}

// A source rewritten in place (the same file, the same size in bytes) is
// decoded again once its modification time differs from the one the kept
// picture was read at, later or earlier (a copy that keeps its times).
TEST(SourceCache, ASourceRewrittenInPlaceAtTheSameSizeIsReadAgain) {
  struct Case {
    const char* what;
    int64_t shiftSeconds;  // of the modification time after the rewrite
  } cases[] = {{"a later time", 1}, {"an earlier time", -3600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testutil::TempDir dir;
    const std::string path = dir.File("source.bmp");
    ASSERT_TRUE(testutil::WriteFile(path, PlainBmp(6, 4, 255, 0, 0)));
    engine::SourceCache cache;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(cache.Size(path, w, h));
    c32bppDIB* before = cache.Get(path);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->RowTop(0)[2], 255);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The same inode, truncated and written again; then its time is set.
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      const std::vector<uint8_t> blue = PlainBmp(6, 4, 0, 0, 255);
      out.write(reinterpret_cast<const char*>(blue.data()), static_cast<std::streamsize>(blue.size()));
    }
    timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec += c.shiftSeconds;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct stat now {};
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    ASSERT_EQ(now.st_size, st.st_size);
    ASSERT_EQ(now.st_ino, st.st_ino);
    ASSERT_TRUE(cache.Size(path, w, h));
    EXPECT_EQ(w, 6);
    c32bppDIB* after = cache.Get(path);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->RowTop(0)[0], 255) << "blue";
    EXPECT_EQ(after->RowTop(0)[2], 0) << "no red";
    EXPECT_EQ(cache.DecodeCount(), 2u);
  }
}

using enginetest::EngineTest;

TEST_F(EngineTest, AReducedDecodeGivesTheSamePlacementWithinTheResampling) {
  // The same large JPEG composed at 96 x 64 from a reduced decode and from a
  // full one (the cache forced to full size first).
  const std::string path = pictures.File("big.jpg");
  ASSERT_TRUE(SmoothJpeg(path, 1600, 1200));
  settings.Value("ImageSize", "96x64").Value("ImageFormat", "bmp").Value("OutputInfo", "否");
  state.SourceFileName = path;
  engine.CreateImage("", false, true);
  EXPECT_GT(engine.Cache().Denominator(), 1);
  c32bppDIB reduced;
  ASSERT_TRUE(Composed(reduced));
  engine.Cache().Clear();
  engine.Cache().MaxReduction = 1;
  engine.CreateImage("", false, true);
  EXPECT_EQ(engine.Cache().Denominator(), 1);
  c32bppDIB whole;
  ASSERT_TRUE(Composed(whole));
  // Mean difference over the picture area stays small.
  double total = 0;
  int count = 0;
  for (int y = 8; y < 56; ++y) {
    for (int x = 8; x < 88; ++x) {
      const uint8_t* a = reduced.RowTop(y) + x * 4;
      const uint8_t* b = whole.RowTop(y) + x * 4;
      for (int c = 0; c < 3; ++c) total += std::abs(a[c] - b[c]);
      count += 3;
    }
  }
  EXPECT_LT(total / count, 3.0);
}

// The crop view of a large JPEG: 1600 x 1200, its left half red and its
// right half blue, in a 400 x 300 view. The view is a quarter of the
// picture, decoded at a quarter (the cache's reduced decode), and that
// decode is drawn at its own scale: the halves meet in the view's middle,
// from the top row to the bottom one.
TEST_F(EngineTest, TheCropViewShowsAReducedDecodeAtItsOwnScale) {
  const std::string path = pictures.File("halves.jpg");
  {
    c32bppDIB s;
    ASSERT_TRUE(imgtest::RedBlueHalves(s, 1600, 1200));
    ASSERT_TRUE(s.SaveToFile_JPG(path, 95, false).ok());
  }
  toolkit::PictureBox view;
  view.SetScaleMode(toolkit::vbPixels);
  view.SetAutoRedraw(true);
  engine.ShowImage(view, path, {.Style = ::engine::kScaledView, .newWidth = 400, .newHeight = 300});
  EXPECT_FLOAT_EQ(state.PreviewScale, 0.25f);
  ASSERT_EQ(view.PixelWidth(), 400);
  ASSERT_EQ(view.PixelHeight(), 300);
  EXPECT_EQ(engine.Cache().Denominator(), 4) << "not the reduced decode";
  int wrong = 0;
  for (int y = 0; y < 300; y += 3) {
    for (int x = 0; x < 400; ++x) {
      if (x >= 197 && x < 203) continue;  // the edge, softened by the JPEG and the resampling
      const uint8_t* p = view.Image()->RowTop(y) + x * 4;
      const bool red = p[2] > 200 && p[1] < 40 && p[0] < 40, blue = p[0] > 200 && p[1] < 40 && p[2] < 40;
      if (!(x < 200 ? red : blue) && ++wrong <= 3) {
        ADD_FAILURE() << x << "," << y << ": " << int(p[2]) << "," << int(p[1]) << "," << int(p[0]);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
