// The system picture loader behind the BMP reader: which formats it takes,
// what it reports, and the byte-range wrapper the readers call.
#include <gtest/gtest.h>

#include <string>

#include "image/modParsers.h"
#include "platform/draw/gdiplus_session.h"
#include "platform/pictureio/imageio.h"
#include "support/picture_fixtures.h"
#include "support/testutil.h"

namespace {

using imageio::Format;

// Name becomes the test's suffix, output is an ImageMagick "FORMAT:file" target, and accepted with
// pictureType is what the system loader must report for that file.
struct LoaderCase {
  const char* name;
  const char* output;
  bool accepted;
  int32_t pictureType;
};

// The loader must take BMP with both header kinds, JPEG, GIF, ICO and CUR, reporting Icon only for
// ICO and CUR, and must refuse PNG, TIFF, PAM and TGA.
const LoaderCase kLoaderCases[] = {
    {"bmp", "BMP3:o.bmp", true, imageio::PictureType::Bitmap},
    {"bmp_core", "BMP2:o.bmp", true, imageio::PictureType::Bitmap},
    {"jpeg", "JPEG:o.jpg", true, imageio::PictureType::Bitmap},
    {"gif", "GIF:o.gif", true, imageio::PictureType::Bitmap},
    {"ico", "ICO:o.ico", true, imageio::PictureType::Icon},
    {"cur", "CUR:o.cur", true, imageio::PictureType::Icon},
    {"png", "PNG:o.png", false, imageio::PictureType::None},
    {"tiff", "TIFF:o.tif", false, imageio::PictureType::None},
    {"pam", "PAM:o.pam", false, imageio::PictureType::None},
    {"tga", "TGA:o.tga", false, imageio::PictureType::None},
};

class SystemLoader : public ::testing::TestWithParam<LoaderCase> {};

TEST_P(SystemLoader, TakesBmpJpegGifIcoAndRefusesTheRest) {
  if (!imgtest::HaveImageMagick()) GTEST_SKIP() << "ImageMagick not installed";
  const LoaderCase& c = GetParam();
  testutil::TempDir dir;
  const std::string src = dir.File("src.pam");
  ASSERT_TRUE(imgtest::WritePam(src, imgtest::Pattern(20, 12, false)));
  const std::string out = c.output;
  // The part after the colon is the file name; the part up to and including the colon stays as the
  // format prefix passed to Convert.
  const std::string file = dir.File(out.substr(out.find(':') + 1));
  ASSERT_TRUE(imgtest::Convert(src, "", out.substr(0, out.find(':') + 1) + testutil::ShellQuote(file)));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(testutil::ReadFile(file, bytes));

  // Switching the imaging service off does not touch the picture loader.
  gdiplus::SetAvailable(false);
  imageio::Picture picture;
  picture.width = 99;  // a failed load leaves the picture empty
  const bool loaded = imageio::SystemPictureLoad(bytes, picture);
  // Switched back on before the assertion below, so a failing case cannot leave the service off
  // for the tests that follow.
  gdiplus::SetAvailable(true);
  ASSERT_EQ(loaded, c.accepted);
  if (!c.accepted) {
    EXPECT_TRUE(picture.empty());
    EXPECT_TRUE(picture.bgra.empty());
    return;
  }
  EXPECT_EQ(picture.width, 20);
  EXPECT_EQ(picture.height, 12);
  EXPECT_EQ(picture.pictureType, c.pictureType);
  // The loader hands back straight colour, not premultiplied.
  EXPECT_FALSE(picture.premultiplied);
  imgtest::Rgba reference;
  ASSERT_TRUE(imgtest::Reference(file, reference));
  // The pixels must equal a reference decoding of the same file with a tolerance of 0; an empty
  // text means they match.
  EXPECT_EQ(imgtest::Compare(picture, reference, 0), "");
}

// Each instance is named after its case, such as
// Formats/SystemLoader.TakesBmpJpegGifIcoAndRefusesTheRest/bmp.
INSTANTIATE_TEST_SUITE_P(Formats, SystemLoader, ::testing::ValuesIn(kLoaderCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Needs no ImageMagick, so it runs even where the format tests are skipped.
TEST(SystemLoader, RefusesEmptyAndUnknownBytes) {
  imageio::Picture picture;
  const std::vector<uint8_t> empty;
  EXPECT_FALSE(imageio::SystemPictureLoad(empty, picture));
  // A null pointer with a nonzero length must be refused.
  EXPECT_FALSE(imageio::SystemPictureLoad(nullptr, 10, picture));
  const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
  EXPECT_FALSE(imageio::SystemPictureLoad(text, picture));
  // Signatures alone are no picture.
  for (std::vector<uint8_t> stub : {std::vector<uint8_t>{'B', 'M'}, std::vector<uint8_t>{0xFF, 0xD8, 0xFF},
                                    std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a'},
                                    std::vector<uint8_t>{0, 0, 1, 0, 1, 0}}) {
    // The stubs are a BMP signature, a JPEG start-of-image marker, a GIF header and an ICO header
    // claiming one image, each with nothing after it.
    EXPECT_FALSE(imageio::SystemPictureLoad(stub, picture)) << stub.size();
    // The same picture is reused, so each refusal must also leave it empty.
    EXPECT_TRUE(picture.empty());
  }
}

TEST(SystemLoader, PictureFromBytesTakesAByteRange) {
  if (!imgtest::HaveImageMagick()) GTEST_SKIP() << "ImageMagick not installed";
  testutil::TempDir dir;
  const std::string src = dir.File("src.pam");
  ASSERT_TRUE(imgtest::WritePam(src, imgtest::Pattern(9, 7, false)));
  ASSERT_TRUE(imgtest::Convert(src, "", "BMP3:" + testutil::ShellQuote(dir.File("o.bmp"))));
  std::vector<uint8_t> bmp;
  ASSERT_TRUE(testutil::ReadFile(dir.File("o.bmp"), bmp));
  // The file sits between 5 bytes of junk before and 3 after.
  std::vector<uint8_t> bytes(5 + bmp.size(), 1);
  std::copy(bmp.begin(), bmp.end(), bytes.begin() + 5);
  for (int i = 0; i < 3; ++i) bytes.push_back(9);
  // Signed 64-bit, to match the start and count PictureFromBytes takes, which may be negative or
  // overflow.
  const int64_t n = static_cast<int64_t>(bmp.size());
  const int64_t total = static_cast<int64_t>(bytes.size());

  struct Range {
    int64_t start, count;
    bool ok;
  };
  // With the file at offset 5 and total = n + 8, {5, n + 3} ends exactly at the array's end, {5,
  // total} runs 5 bytes past it, and {INT64_MAX, 2} makes start + count overflow.
  const Range ranges[] = {
      {5, n, true},          // exactly the file
      {5, n + 3, true},      // trailing bytes are ignored
      {0, total, false},     // junk before the signature
      {5, n - 40, false},    // cut short
      {5, 0, false},         // nothing
      {-1, n, false},        // before the array
      {5, total, false},     // beyond the end
      {total, 1, false},     // starts at the end
      {INT64_MAX, 2, false}, // a start that would overflow
      {5, INT64_MAX, false},
  };
  for (const Range& r : ranges) {
    imageio::Picture picture;
    EXPECT_EQ(modParsers::PictureFromBytes(bytes, r.start, r.count, picture), r.ok) << r.start << "+" << r.count;
    // A refused range must leave the picture empty, and an accepted one must fill it.
    EXPECT_EQ(picture.empty(), !r.ok);
    if (r.ok) {
      EXPECT_EQ(picture.width, 9);
      EXPECT_EQ(picture.height, 7);
    }
  }
}

}  // namespace
