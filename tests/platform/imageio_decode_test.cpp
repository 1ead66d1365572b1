// Decoders of the platform imaging service against ImageMagick's decoding of
// the same files, in the layouts each format allows.
#include <gtest/gtest.h>

#include <string>

#include "platform/pictureio/imageio.h"
#include "support/picture_fixtures.h"
#include "support/testutil.h"

namespace {

using imageio::Format;
using imgtest::Rgba;

struct Case {
  const char* name;
  bool alphaSource;   // the source picture has alpha
  const char* args;   // ImageMagick options between input and output
  const char* output; // output format prefix and file name
  Format format;
  int tolerance;
  bool expectAlpha;
};

// A JPEG is decoded by the same library on both sides, so the results agree
// exactly; CMYK is converted to RGB by each side's own rounding. 16-bit PNG
// samples keep their high byte where the outside decoder rounds. TIFF files
// with alpha come premultiplied (rounded) from libtiff, and libtiff scales
// 16-bit colour maps down by truncation. 16-bit BMP bit fields are checked
// with files made here: the outside decoder shifts narrow fields up without
// filling the low bits (4-bit 15 reads 240) and its RGB565 writer leaves the
// masks out of the file.
const Case kCases[] = {
    // PNG
    {"png_rgb", false, "", "PNG24:o.png", Format::Png, 0, false},
    {"png_rgba", true, "", "PNG32:o.png", Format::Png, 0, true},
    {"png_palette_trns", true, "", "PNG8:o.png", Format::Png, 0, true},
    {"png_gray1", false, "-monochrome", "PNG:o.png", Format::Png, 0, false},
    {"png_gray4", false, "-colorspace Gray -depth 4", "PNG:o.png", Format::Png, 0, false},
    {"png_gray8", false, "-colorspace Gray", "PNG:o.png", Format::Png, 0, false},
    {"png_gray16", false, "-colorspace Gray -depth 16", "PNG:o.png", Format::Png, 1, false},
    {"png_gray_alpha", true, "-colorspace Gray", "PNG:o.png", Format::Png, 0, true},
    {"png_rgba16", true, "-depth 16", "PNG64:o.png", Format::Png, 0, true},
    {"png_rgb48", false, "-depth 16", "PNG48:o.png", Format::Png, 0, false},
    {"png_interlaced", true, "-interlace PNG", "PNG32:o.png", Format::Png, 0, true},
    // JPEG
    {"jpeg_baseline", false, "-quality 90", "JPEG:o.jpg", Format::Jpeg, 0, false},
    {"jpeg_progressive", false, "-interlace JPEG -quality 80", "JPEG:o.jpg", Format::Jpeg, 0, false},
    {"jpeg_gray", false, "-colorspace Gray", "JPEG:o.jpg", Format::Jpeg, 0, false},
    {"jpeg_444", false, "-sampling-factor 1x1", "JPEG:o.jpg", Format::Jpeg, 0, false},
    {"jpeg_cmyk", false, "-colorspace CMYK -quality 95", "JPEG:o.jpg", Format::Jpeg, 1, false},
    // TIFF
    {"tiff_none", false, "-compress None", "TIFF:o.tif", Format::Tiff, 0, false},
    {"tiff_lzw", false, "-compress LZW", "TIFF:o.tif", Format::Tiff, 0, false},
    {"tiff_zip_msb", false, "-compress Zip -endian MSB", "TIFF:o.tif", Format::Tiff, 0, false},
    {"tiff_packbits", false, "-compress RLE", "TIFF:o.tif", Format::Tiff, 0, false},
    {"tiff_tiled", false, "-define tiff:tile-geometry=16x16", "TIFF:o.tif", Format::Tiff, 0, false},
    {"tiff_planar", false, "-interlace Plane", "TIFF:o.tif", Format::Tiff, 0, false},
    {"tiff_palette", false, "-type Palette", "TIFF:o.tif", Format::Tiff, 1, false},
    {"tiff_gray", false, "-colorspace Gray", "TIFF:o.tif", Format::Tiff, 0, false},
    {"tiff_bilevel", false, "-monochrome -compress Group4", "TIFF:o.tif", Format::Tiff, 0, false},
    {"tiff_16bit", false, "-depth 16", "TIFF:o.tif", Format::Tiff, 0, false},
    {"tiff_cmyk", false, "-colorspace CMYK", "TIFF:o.tif", Format::Tiff, 1, false},
    {"tiff_alpha", true, "", "TIFF:o.tif", Format::Tiff, 1, true},
    {"tiff_alpha_associated", true, "-define tiff:alpha=associated", "TIFF:o.tif", Format::Tiff, 1, true},
    {"tiff_bigtiff", false, "", "TIFF64:o.tif", Format::Tiff, 0, false},
    {"tiff_jpeg", false, "-compress JPEG -quality 90", "TIFF:o.tif", Format::Tiff, 0, false},
    {"tiff_jpeg_gray", false, "-colorspace Gray -compress JPEG", "TIFF:o.tif", Format::Tiff, 0, false},
    {"tiff_jpeg_tiled", false, "-compress JPEG -define tiff:tile-geometry=16x16", "TIFF:o.tif", Format::Tiff, 0,
     false},
    {"tiff_zstd", false, "-compress Zstd", "TIFF:o.tif", Format::Tiff, 0, false},
    {"tiff_lzma", false, "-compress LZMA", "TIFF:o.tif", Format::Tiff, 0, false},
    {"tiff_webp", false, "-compress WebP", "TIFF:o.tif", Format::Tiff, 0, false},
    {"tiff_webp_alpha", true, "-compress WebP -define webp:lossless=true", "TIFF:o.tif", Format::Tiff, 1, true},
    // GIF
    {"gif", false, "", "GIF:o.gif", Format::Gif, 0, false},
    {"gif87", false, "", "GIF87:o.gif", Format::Gif, 0, false},
    {"gif_interlaced", false, "-interlace GIF", "GIF:o.gif", Format::Gif, 0, false},
    {"gif_transparent", true, "", "GIF:o.gif", Format::Gif, 0, true},
    // BMP
    {"bmp_core24", false, "", "BMP2:o.bmp", Format::Bmp, 0, false},
    {"bmp_core8", false, "-type Palette", "BMP2:o.bmp", Format::Bmp, 0, false},
    {"bmp_core4", false, "-colors 16 -type Palette", "BMP2:o.bmp", Format::Bmp, 0, false},
    {"bmp_core1", false, "-monochrome", "BMP2:o.bmp", Format::Bmp, 0, false},
    {"bmp_24", false, "", "BMP3:o.bmp", Format::Bmp, 0, false},
    {"bmp_8", false, "-type Palette -compress None", "BMP3:o.bmp", Format::Bmp, 0, false},
    {"bmp_rle8", false, "-type Palette -compress RLE", "BMP3:o.bmp", Format::Bmp, 0, false},
    {"bmp_4", false, "-colors 16 -type Palette", "BMP3:o.bmp", Format::Bmp, 0, false},
    {"bmp_1", false, "-monochrome", "BMP3:o.bmp", Format::Bmp, 0, false},
    {"bmp_v5_24", false, "", "BMP:o.bmp", Format::Bmp, 0, false},
    {"bmp_v5_alpha32", true, "", "BMP:o.bmp", Format::Bmp, 0, true},
    // ICO (one entry, so ImageMagick's first image is the one decoded)
    {"ico_32bit", true, "", "ICO:o.ico", Format::Ico, 0, true},
    {"ico_opaque", false, "", "ICO:o.ico", Format::Ico, 0, true},
};

class DecodeAgainstImageMagick : public ::testing::TestWithParam<Case> {};

TEST_P(DecodeAgainstImageMagick, PixelsMatchTheOutsideDecoder) {
  if (!imgtest::HaveImageMagick()) GTEST_SKIP() << "ImageMagick not installed";
  const Case& c = GetParam();
  testutil::TempDir dir;
  const std::string src = dir.File("src.pam");
  // Odd sides so row padding and partial bytes are exercised.
  ASSERT_TRUE(imgtest::WritePam(src, imgtest::Pattern(37, 23, c.alphaSource)));
  const std::string out = std::string(c.output);
  const std::string file = dir.File(out.substr(out.find(':') + 1));
  ASSERT_TRUE(imgtest::Convert(src, c.args, out.substr(0, out.find(':') + 1) + testutil::ShellQuote(file)));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(testutil::ReadFile(file, bytes));
  ASSERT_EQ(imageio::Sniff(bytes.data(), bytes.size()), c.format);

  imageio::Picture picture;
  ASSERT_TRUE(imageio::Decode(bytes, picture));
  EXPECT_EQ(picture.format, c.format);
  EXPECT_EQ(picture.hasAlpha, c.expectAlpha);
  ASSERT_EQ(picture.bgra.size(), size_t(picture.width) * picture.height * 4);
  if (!c.expectAlpha) {
    for (size_t i = 3; i < picture.bgra.size(); i += 4) ASSERT_EQ(picture.bgra[i], 255) << "pixel " << i / 4;
  }
  Rgba reference;
  ASSERT_TRUE(imgtest::Reference(file, reference));
  EXPECT_EQ(imgtest::Compare(picture, reference, c.tolerance), "");

  // The same bytes through the file path.
  imageio::Picture fromFile;
  ASSERT_TRUE(imageio::DecodeFile(file, fromFile));
  EXPECT_EQ(fromFile.bgra, picture.bgra);
}

INSTANTIATE_TEST_SUITE_P(Formats, DecodeAgainstImageMagick, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
