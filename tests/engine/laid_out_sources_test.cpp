// Sources laid out as the format allows but seldom done, which outside
// readers take, compose their picture end to end (the source cache sizes
// them from their header, the surface's readers decode them): a GIF whose
// graphic control extension is longer than the format's letter fixes or
// carries a sub-block more, and run-length BMPs whose data ends the picture
// after its first row with an end-of-bitmap code.
#include <gif_lib.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_fixture.h"
#include "platform/pictureio/imageio.h"
#include "support/declared_files.h"

namespace {

using Bytes = std::vector<uint8_t>;
using enginetest::EngineTest;

int WriteToVector(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

// A w x h GIF written by giflib's encoder, whose rows are colour 1 (white)
// in the top half and 0 (black) below, with a graphic control extension of
// the given sub-blocks before the image and a comment of bytes 0xFF after
// it (where a reader that steps over the extension by the letter's 8 bytes
// lands on a 0x2C in its data, the comment gives the "image" it finds there
// sides no memory holds).
Bytes GifWithControlBlocks(int w, int h, const std::vector<Bytes>& blocks) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToVector, &error);
  if (gif == nullptr) return {};
  EGifSetGifVersion(gif, true);
  const GifColorType colours[2] = {{0, 0, 0}, {255, 255, 255}};
  ColorMapObject* map = GifMakeMapObject(2, colours);
  bool ok = EGifPutScreenDesc(gif, w, h, 1, 0, map) == GIF_OK &&
            EGifPutExtensionLeader(gif, GRAPHICS_EXT_FUNC_CODE) == GIF_OK;
  for (const Bytes& b : blocks) ok = ok && EGifPutExtensionBlock(gif, static_cast<int>(b.size()), b.data()) == GIF_OK;
  const Bytes comment(12, 0xFF);
  ok = ok && EGifPutExtensionTrailer(gif) == GIF_OK &&
       EGifPutExtension(gif, COMMENT_EXT_FUNC_CODE, static_cast<int>(comment.size()), comment.data()) == GIF_OK &&
       EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
  std::vector<GifPixelType> row(static_cast<size_t>(w));
  for (int y = 0; y < h && ok; ++y) {
    std::fill(row.begin(), row.end(), static_cast<GifPixelType>(y < h / 2 ? 1 : 0));
    ok = EGifPutLine(gif, row.data(), w) == GIF_OK;
  }
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  GifFreeMapObject(map);
  return ok ? out : Bytes{};
}

class LaidOutSources : public EngineTest {
 protected:
  LaidOutSources() {
    Answer(true);
    // The output is the source itself, stretched to its own size: no
    // frame, corners or outline.
    settings.Value("ImageFrameWidth", "0").Value("ImageRadiusSize", "0").Value("ImageBackShapeFrameWidth", "无");
    settings.Value("ImageCut", "拉伸").Value("ImageFormat", "png");
  }
};

TEST_F(LaidOutSources, ComposeTheirPicture) {
  struct Case {
    const char* name;
    Bytes file;
    int w, h;
    // A row, from the top, of the file's data (white) and one it left to
    // colour 0 (black).
    int whiteRow, blackRow;
  };
  // A control block of 6 bytes whose last byte is 0x2C; the letter's block
  // of 4 bytes followed by a sub-block that starts with 0x2C.
  const Bytes control6 = {0, 0, 0, 0, 0, 0x2C};
  const Bytes control4 = {0, 0, 0, 0};
  const Bytes more = {0x2C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // Grey palettes: index 255 of 8 bits and index 15 of 4 bits are white.
  const Bytes rle8 = {64, 255, 0, 0, 0, 1};  // one row, an end of line, an end of bitmap
  const Bytes rle4 = {128, 0xFF, 0, 0, 0, 1};
  const Case cases[] = {
      {"a GIF with a control block of 6 bytes", GifWithControlBlocks(40, 30, {control6}), 40, 30, 7, 22},
      {"a GIF with a sub-block after its control block", GifWithControlBlocks(40, 30, {control4, more}), 40,
       30, 7, 22},
      // The first row in the file is the bottom one.
      {"a 64 x 1000 RLE8 BMP of 6 bytes of data", declared::Bmp(64, 1000, 8, 1, rle8), 64, 1000, 999, 500},
      {"a 128 x 900 RLE4 BMP of 6 bytes of data", declared::Bmp(128, 900, 4, 2, rle4), 128, 900, 899, 450},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.file.empty());
    const std::string source = pictures.File("source" + std::to_string(++n) + ".img");
    ASSERT_TRUE(testutil::WriteFile(source, c.file));
    settings.Value("ImageSize", std::to_string(c.w) + "x" + std::to_string(c.h));
    messages.clear();
    const engine::CompositionResult result = ComposeAndSave(source);
    EXPECT_TRUE(messages.empty()) << messages.front();
    if (result.Outcome != engine::SaveOutcome::Saved) {
      ADD_FAILURE() << "not saved: " << result.SaveFailure;
      continue;
    }
    imageio::Picture out;
    ASSERT_TRUE(imageio::DecodeFile(result.OutputFileName, out));
    ASSERT_EQ(out.width, c.w);
    ASSERT_EQ(out.height, c.h);
    const auto green = [&out](int x, int y) { return out.bgra[(static_cast<size_t>(y) * out.width + x) * 4 + 1]; };
    EXPECT_GE(green(c.w / 2, c.whiteRow), 250) << "row " << c.whiteRow;
    EXPECT_LE(green(c.w / 2, c.blackRow), 5) << "row " << c.blackRow;
    ::unlink(result.OutputFileName.c_str());
  }
}

}  // namespace
