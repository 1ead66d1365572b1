// Whole compositions: the ready flag, the layers in the composed result, the
// preview with its reflection, the workspace and the source preparation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "codecs/modSavePic.h"
#include "engine/engine_fixture.h"
#include "engine/reflection.h"
#include "platform/pictureio/imageio.h"

namespace {

using enginetest::EngineTest;
using testutil::FilesIn;

// Colour (0x00BBGGRR) and alpha of a pixel of a surface, counted from the top.
struct Px {
  int32_t color;
  int32_t alpha;
};
Px At(const c32bppDIB& s, int x, int y) {
  Px p{};
  p.color = s.GetPixel(x, y, &p.alpha, false);
  return p;
}
int Channel(int32_t color, int shift) { return (color >> shift) & 0xFF; }
// The colour of a workspace pixel.
int64_t Back(const engine::Engine& e, int x, int y) { return e.picBack.Point(x, y); }

TEST_F(EngineTest, BusyWhileComposingAndReentryReturnsAtOnce) {
  const std::string source = Source("a.png", 40, 30);
  ComposeAndSave(source);  // the first output exists
  settings.Value("ImageOverwrite", "否");
  std::vector<bool> signals;
  engine.ShowBusy = [&](bool on) { signals.push_back(on); };
  std::vector<bool> busyDuringQuestion;
  bool innerRan = true;
  uiport::Handlers h;
  h.askYesNo = [&](const std::string&, const std::string&, uiport::Icon, bool) {
    busyDuringQuestion = signals;
    ++questions;
    // A refresh that arrives while the question is open: nothing happens.
    innerRan = engine.CreateImage("", true, true).Ran;
    return true;
  };
  uiport::Install(h);
  const engine::CompositionResult result = ComposeAndSave(source);
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(busyDuringQuestion, std::vector<bool>{true});
  EXPECT_FALSE(innerRan);
  EXPECT_EQ(signals, (std::vector<bool>{true, false}));
  EXPECT_TRUE(result.Ran);
  EXPECT_EQ(result.Outcome, engine::SaveOutcome::Saved);
}

TEST_F(EngineTest, PngOutputIsSeeThroughOutsideTheRoundedPictureAndNoTemporaryFileStays) {
  const std::string source = Source("photo.png", 400, 300);
  const engine::CompositionResult result = ComposeAndSave(source);
  EXPECT_EQ(state.OutputFileName, pictures.File("photo_240x240_dv.png"));
  EXPECT_EQ(result.OutputFileName, state.OutputFileName);
  EXPECT_EQ(result.Outcome, engine::SaveOutcome::Saved);
  EXPECT_TRUE(FilesIn(temp.path()).empty());
  c32bppDIB out;
  ASSERT_TRUE(Composed(out));
  ASSERT_EQ(out.Width(), 240);
  ASSERT_EQ(out.Height(), 240);
  EXPECT_EQ(At(out, 0, 0).alpha, 0);
  EXPECT_EQ(At(out, 3, 120).alpha, 0);   // the frame band of 5 pixels
  EXPECT_EQ(At(out, 6, 6).alpha, 0);     // cut away by the round corner of radius 10
  EXPECT_EQ(At(out, 120, 120).alpha, 255);
  EXPECT_EQ(At(out, 120, 7).alpha, 255);
  // The file holds what the engine holds.
  imageio::Picture file;
  ASSERT_TRUE(imageio::DecodeFile(state.OutputFileName, file));
  EXPECT_EQ(file.width, 240);
  EXPECT_EQ(file.bgra[(120 * 240 + 120) * 4 + 3], 255);
  EXPECT_EQ(file.bgra[3], 0);
}

TEST_F(EngineTest, OpaqueFormatsShowTheFrameColourInTheBandAndTheCorners) {
  settings.Value("ImageFrameColor", "FF");  // red
  for (const char* format : {"jpg", "bmp", "tga"}) {
    settings.Value("ImageFormat", format);
    ComposeAndSave(Source("photo.png", 400, 300));
    c32bppDIB out;
    ASSERT_TRUE(Composed(out)) << format;
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{3, 120}, std::pair{1, 1}, std::pair{239, 239}}) {
      const Px p = At(out, x, y);
      EXPECT_EQ(p.alpha, 255) << format << " " << x << "," << y;
      EXPECT_EQ(p.color, 0x0000FF) << format << " " << x << "," << y;
    }
  }
}

TEST_F(EngineTest, WithoutSourceThePictureShowsTheBackShapeGradientAndNothingIsSaved) {
  settings.Value("ImageFormat", "bmp").Value("ImageRadiusSize", "0").Value("ImageBackShapeFrameWidth", "无");
  settings.Value("ImageBackShapeColor1", "FF").Value("ImageBackShapeColor2", "FF0000");  // red to blue
  struct Case {
    const char* style;
    std::pair<int, int> red, blue;  // where the first and second colours are strongest
  } cases[] = {
      {"1", {120, 6}, {120, 232}},    // top to bottom
      {"2", {6, 120}, {232, 120}},    // left to right
      {"3", {6, 6}, {232, 232}},      // top-left to bottom-right
      {"4", {232, 6}, {6, 232}},      // top-right to bottom-left
  };
  for (const Case& c : cases) {
    settings.Value("ImageBackShapeColorStyle", c.style);
    EXPECT_EQ(engine.CreateImage("", true, true).Outcome, engine::SaveOutcome::NotAsked);
    EXPECT_EQ(state.OutputFileName, "");
    EXPECT_EQ(state.OutputWidth, 240);
    c32bppDIB out;
    ASSERT_TRUE(Composed(out));
    const Px red = At(out, c.red.first, c.red.second), blue = At(out, c.blue.first, c.blue.second);
    EXPECT_GT(Channel(red.color, 0), 230) << c.style;
    EXPECT_LT(Channel(red.color, 16), 25) << c.style;
    EXPECT_GT(Channel(blue.color, 16), 230) << c.style;
    EXPECT_LT(Channel(blue.color, 0), 25) << c.style;
  }
}

TEST_F(EngineTest, ShadowOpacityAndBorderAreDrawnOnTheBase) {
  settings.Value("ImageFormat", "bmp").Value("ImageFrameColor", "FFFFFF").Value("ImageFrameWidth", "10");
  settings.Value("ImageRadiusSize", "0");
  const std::string source = Source("photo.png", 240, 240);
  // Offset shadow in black: darkens the band right of and below the picture,
  // not left of or above it.
  settings.Value("ImageShadowStyle", "阴影").Value("ImageShadowDepth", "4");
  ComposeAndSave(source);
  c32bppDIB out;
  ASSERT_TRUE(Composed(out));
  EXPECT_LT(Channel(At(out, 232, 120).color, 8), 200);  // right band
  EXPECT_LT(Channel(At(out, 120, 232).color, 8), 200);  // bottom band
  EXPECT_EQ(At(out, 5, 120).color, 0xFFFFFF);            // left band untouched
  EXPECT_EQ(At(out, 120, 5).color, 0xFFFFFF);
  // Spread shadow: all four bands.
  settings.Value("ImageShadowStyle", "扩散");
  ComposeAndSave(source);
  ASSERT_TRUE(Composed(out));
  EXPECT_LT(Channel(At(out, 8, 120).color, 8), 250);
  EXPECT_LT(Channel(At(out, 231, 120).color, 8), 250);
  // Half opacity mixes the picture with the frame colour.
  settings.Value("ImageShadowStyle", "无").Value("ImageOpacity", "50").Value("ImageFrameColor", "0");
  ComposeAndSave(source);
  c32bppDIB half;
  ASSERT_TRUE(Composed(half));
  settings.Value("ImageOpacity", "100");
  ComposeAndSave(source);
  c32bppDIB full;
  ASSERT_TRUE(Composed(full));
  for (const auto& [x, y] : {std::pair{60, 60}, std::pair{150, 100}, std::pair{200, 180}}) {
    for (int shift : {0, 8, 16}) {
      EXPECT_NEAR(Channel(half.GetPixel(x, y), shift), Channel(full.GetPixel(x, y), shift) / 2, 2);
    }
  }
  // An outer border of 4 in red: 2 pixels of it lie inside.
  settings.Value("ImageBorderFrameWidth", "4").Value("ImageBorderColor", "FF");
  ComposeAndSave(source);
  ASSERT_TRUE(Composed(out));
  EXPECT_EQ(At(out, 0, 120).color, 0x0000FF);
  EXPECT_EQ(At(out, 239, 120).color, 0x0000FF);
  EXPECT_NE(At(out, 3, 120).color, 0x0000FF);
  // A depth that is no number skips the shadow; an opacity that is none
  // keeps the picture off the base.
  settings.Value("ImageBorderFrameWidth", "无").Value("ImageOpacity", "x");
  ComposeAndSave(source);
  ASSERT_TRUE(Composed(out));
  EXPECT_EQ(At(out, 120, 120).color, 0);
}

TEST_F(EngineTest, ReflectionFadesFromTwoThirdsBelowThePicture) {
  // 240 x 240 on a 700 x 500 workspace: the picture at (230, 130), the
  // reflection from row 371, its first row the picture's row 239.
  engine.picBack.SetSize(700, 500);
  settings.Value("ImageFormat", "jpg").Value("ImageFrameColor", "FF").Value("OutputInfo", "否");
  ComposeAndSave(Source("photo.png", 400, 300));
  EXPECT_EQ(Back(engine, 230, 130), 0x0000FF);  // the frame band, top-left
  EXPECT_EQ(Back(engine, 469, 369), 0x0000FF);  // bottom-right
  // Row 370 keeps the checkerboard: cell (12, 24) is white.
  EXPECT_EQ(Back(engine, 240, 370), 0xFFFFFF);
  // Row 371: red at alpha R(255 x (239 - 0.6f x 240) / (0.6f x 240)) = 168 over
  // white: red 255, green and blue 255 - 168.
  const int64_t first = Back(engine, 240, 371);
  EXPECT_NEAR(Channel(static_cast<int32_t>(first), 0), 255, 2);
  EXPECT_NEAR(Channel(static_cast<int32_t>(first), 8), 87, 2);
  EXPECT_NEAR(Channel(static_cast<int32_t>(first), 16), 87, 2);
  // About 96 rows further down the reflection has ended: the checkerboard
  // (cell (12, 31) is grey).
  EXPECT_EQ(Back(engine, 240, 371 + 96), 0xC0C0C0);
}

TEST(FadeReflection, RowAlphasFollowTheSinglePrecisionShare) {
  c32bppDIB s;
  ASSERT_TRUE(s.InitializeDIB(3, 10));
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 3; ++x) s.SetPixel(x, y, 0x336699, 255, false);
  }
  engine::FadeReflection(s);
  // share = 0.6f x 10 = 6.0000002: row 6 is still below it. Alphas are
  // R(255 x (y - share) / share), worked by hand.
  const int expected[10] = {0, 0, 0, 0, 0, 0, 0, 42, 85, 127};
  for (int y = 0; y < 10; ++y) {
    int32_t alpha = -1;
    const int32_t color = s.GetPixel(1, y, &alpha, false);
    EXPECT_EQ(alpha, expected[y]) << y;
    if (alpha > 0) {
      EXPECT_NEAR(Channel(color, 0), 0x99, 3) << y;
      EXPECT_NEAR(Channel(color, 16), 0x33, 3) << y;
    }
  }
}

TEST_F(EngineTest, WorkspaceRulersMarkTheOutputEdgesAndSteps) {
  // 240 x 240 on 600 x 400: L = 180, T = 80, steps of 24.
  engine.picBack.SetSize(600, 400);
  settings.Value("CreateCheckerBoard", "外框颜色").Value("ImageFrameColor", "FFFFFF");
  engine.PaintWorkspace(240, 240);
  const auto dark = [&](int x, int y) { return Back(engine, x, y) == 0x404040; };
  // Long ticks (12 pixels, rows 65 to 76) at the edges, short ones (8) between.
  for (int x : {179, 419}) {
    EXPECT_TRUE(dark(x, 65) && dark(x, 76)) << x;
    EXPECT_FALSE(dark(x, 77)) << x;
  }
  for (int x = 203; x < 419; x += 24) {
    EXPECT_TRUE(dark(x, 65) && dark(x, 72)) << x;
    EXPECT_FALSE(dark(x, 73)) << x;
    EXPECT_FALSE(dark(x + 1, 70)) << x;
  }
  for (int y : {79, 319}) EXPECT_TRUE(dark(165, y) && dark(176, y) && !dark(177, y)) << y;
  for (int y = 103; y < 319; y += 24) EXPECT_TRUE(dark(165, y) && dark(172, y) && !dark(173, y)) << y;

  // Width 255: steps of 25 and no tick at the right edge (not a multiple).
  engine.PaintWorkspace(255, 240);
  const int L = 172;  // R((600 - 255) / 2) = R(172.5)
  EXPECT_TRUE(dark(L - 1 + 250, 70));
  EXPECT_FALSE(dark(L - 1 + 255, 70));
  // Width 0: only the start mark, and the loop ends.
  engine.PaintWorkspace(0, 0);
  EXPECT_TRUE(dark(299, 190));  // L = 300, T = 200: the tick row 185 to 196
}

TEST_F(EngineTest, WorkspaceBackgroundsAndPanelOpacity) {
  int refreshes = 0;
  std::vector<int> opacities;
  engine.RefreshSettingsList = [&] { ++refreshes; };
  engine.ApplyPanelOpacity = [&](uint8_t v) { opacities.push_back(v); };
  settings.Value("OutputInfo", "否").Value("ImageFrameColor", "FF8000").Value("ToolbarOpacity", "30");
  engine.picBack.SetSize(100, 60);
  settings.Value("CreateCheckerBoard", "透明样式");
  engine.PaintWorkspace(20, 20);
  EXPECT_EQ(Back(engine, 0, 0), 0xFFFFFF);
  EXPECT_EQ(Back(engine, 20, 0), 0xC0C0C0);
  EXPECT_EQ(Back(engine, 0, 15), 0xC0C0C0);
  EXPECT_EQ(Back(engine, 20, 15), 0xFFFFFF);
  settings.Value("CreateCheckerBoard", "外框颜色");
  engine.PaintWorkspace(20, 20);
  EXPECT_EQ(Back(engine, 50, 30), 0xFF8000);
  // The source covering the workspace; without a source the frame colour.
  settings.Value("CreateCheckerBoard", "来源图象");
  engine.PaintWorkspace(20, 20);
  EXPECT_EQ(Back(engine, 50, 30), 0xFF8000);
  state.SourceFileName = Source("black.png", 10, 10);
  {
    c32bppDIB black;
    ASSERT_TRUE(black.InitializeDIB(10, 10));
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 10; ++x) black.SetPixel(x, y, 0, 255, false);
    }
    ASSERT_TRUE(enginetest::WriteSurface(black, state.SourceFileName));
  }
  engine.PaintWorkspace(20, 20);
  EXPECT_EQ(Back(engine, 0, 0), 0);
  EXPECT_EQ(Back(engine, 99, 59), 0);
  EXPECT_EQ(refreshes, 4);
  EXPECT_EQ(opacities, std::vector<int>(4, 30));
}

TEST_F(EngineTest, TheDecodedSourceIsKeptWhileTheFileIsUnchanged) {
  const std::string source = Source("photo.png", 400, 300);
  state.SourceFileName = source;
  engine.CreateImage("", false, true);
  settings.Value("ImageSize", "320x240");
  engine.CreateImage("", false, true);
  EXPECT_EQ(engine.Cache().DecodeCount(), 1u);
  // A changed file is decoded again.
  ASSERT_TRUE(enginetest::WritePicture(source, 300, 400, false));
  settings.Value("ImageSize", "原始尺寸");
  engine.CreateImage("", false, true);
  EXPECT_EQ(engine.Cache().DecodeCount(), 2u);
  EXPECT_EQ(state.OutputWidth, 300);
  EXPECT_EQ(state.OutputHeight, 400);
  EXPECT_EQ(state.LoadedImageWidth, 300);
}

// A source too large to keep, drawn at its own size, is decoded for every
// composition and composes the same picture as one that is kept; drawn much
// smaller it is kept.
TEST_F(EngineTest, ASourceTooLargeToKeepIsDecodedAgainAndComposesAlike) {
  const std::string source = Source("photo.jpg", 400, 300);
  state.SourceFileName = source;
  settings.Value("ImageSize", "原始尺寸");
  engine.CreateImage("", false, true);
  engine.CreateImage("", false, true);
  EXPECT_EQ(engine.Cache().DecodeCount(), 1u);
  const std::vector<uint8_t> kept = state.ComposedPicture.Bytes();

  engine::MainWindowState otherState;
  engine::Engine other(settings, otherState);
  other.picBack.SetSize(800, 600);
  other.Clock = engine.Clock;
  other.Cache().KeepPixels = 400 * 300 - 1;
  otherState.SourceFileName = source;
  other.CreateImage("", false, true);
  other.CreateImage("", false, true);
  EXPECT_EQ(other.Cache().DecodeCount(), 2u);
  EXPECT_TRUE(otherState.ComposedPicture.Bytes() == kept) << "the pictures differ";
  // A PNG is decoded whole: drawn much smaller, it is kept.
  otherState.SourceFileName = Source("photo.png", 400, 300);
  settings.Value("ImageSize", "150x100");
  other.CreateImage("", false, true);
  other.CreateImage("", false, true);
  EXPECT_EQ(other.Cache().DecodeCount(), 3u) << "drawn much smaller, it was not kept";
}

// The same settings compose the same picture from the same source, whatever
// the workspace decoded of it meanwhile: a JPEG shown on the workspace
// ("来源图象") at a finer scale than the composition needs serves the
// workspace, never the next composition, which would resample another
// picture; nor does a picture of another size composed meanwhile. Both
// workspace sizes are tried: one that needs a finer decode than the
// picture, one that needs a coarser one.
TEST_F(EngineTest, TheSameSettingsComposeTheSamePictureWhateverTheWorkspaceShowed) {
  const std::string source = Source("photo.jpg", 2400, 1600);
  settings.Value("ImageSize", "240x240").Value("CreateCheckerBoard", "来源图象");
  for (const auto& [width, height] : {std::pair{800, 600}, std::pair{120, 90}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    engine::MainWindowState freshState;
    engine::Engine fresh(settings, freshState);
    fresh.picBack.SetSize(width, height);
    fresh.Clock = engine.Clock;
    freshState.SourceFileName = source;
    fresh.CreateImage("", false, true);
    const std::vector<uint8_t> first = freshState.ComposedPicture.Bytes();
    const uint64_t decodes = fresh.Cache().DecodeCount();
    fresh.CreateImage("", false, true);
    EXPECT_TRUE(freshState.ComposedPicture.Bytes() == first) << "the second composition made another picture";
    // Both the picture's decode and the workspace's are kept.
    EXPECT_EQ(fresh.Cache().DecodeCount(), decodes) << "the second composition decoded the source again";
    fresh.CreateImage("", false, true);
    EXPECT_TRUE(freshState.ComposedPicture.Bytes() == first) << "the third composition made another picture";
    // A larger picture meanwhile decodes the source finer; the size set
    // back makes the first picture again.
    settings.Value("ImageSize", "1200x1200");
    fresh.CreateImage("", false, true);
    settings.Value("ImageSize", "240x240");
    fresh.CreateImage("", false, true);
    EXPECT_TRUE(freshState.ComposedPicture.Bytes() == first) << "the size set back made another picture";
  }
}

// A redisplay shows the cached picture without preparing the source again:
// no decode (the source was let go after the composition), nothing staged.
// What the preparation tells (a calendar font over its limit) stays told
// once across it.
TEST_F(EngineTest, ARedisplayPreparesNoSourceAndKeepsItsNoticesToldOnce) {
  Answer(true);
  const std::string source = Source("photo.jpg", 400, 300);
  engine.Cache().KeepPixels = 0;
  settings.Value("ImageSize", "320x240")  // drawn at about the picture's size
      .Value("ImageCalendar", "中心")
      .Value("ImageCalendarSize", "100x80")
      .Value("ImageCalendarFontSize", "5000");
  state.SourceFileName = source;
  engine.CreateImage("", false, true);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("5000"), std::string::npos) << messages[0];
  EXPECT_EQ(engine.Cache().DecodeCount(), 1u);
  EXPECT_EQ(engine.picShow.PixelWidth(), 0);
  const std::vector<uint8_t> composed = state.ComposedPicture.Bytes();
  const engine::CompositionResult shown = engine.CreateImage("", false, false);
  EXPECT_TRUE(shown.Ran);
  EXPECT_EQ(engine.Cache().DecodeCount(), 1u) << "the redisplay decoded the source";
  EXPECT_EQ(engine.picShow.PixelWidth(), 0) << "the redisplay staged the source";
  EXPECT_TRUE(state.ComposedPicture.Bytes() == composed);
  engine.CreateImage("", false, true);
  EXPECT_EQ(messages.size(), 1u) << "told again after the redisplay";
  EXPECT_EQ(engine.Cache().DecodeCount(), 2u);
}

// The prepared picture holds what a file of the output format holds: for
// JPEG and GIF the picture as such a file of it decodes (a JPEG large enough
// to be done in bands on several processors included), each with its loss;
// for every lossless format the very pixels.
TEST_F(EngineTest, PreparationGivesTheBoxWhatAFileOfTheOutputFormatHolds) {
  const std::string source = Source("photo.png", 400, 300, true);
  const auto prepare = [&](const char* format, std::vector<uint8_t>& box) {
    ASSERT_EQ(engine
                  .PrepareSource(engine.picShow, source,
                                 {.placement = {.Style = 1, .newWidth = 700, .newHeight = 600, .CutOffset = 5},
                                  .FileFormat = format})
                  .outcome,
              engine::PreparedSource::Outcome::Prepared);
    ASSERT_EQ(engine.picShow.PixelWidth(), 700);
    ASSERT_EQ(engine.picShow.PixelHeight(), 600);
    box.clear();
    for (int y = 0; y < 600; ++y) {
      const uint8_t* row = engine.picShow.Image()->RowTop(y);
      box.insert(box.end(), row, row + 700 * 4);
    }
  };
  std::vector<uint8_t> kept;
  prepare("png", kept);
  // The files the lossy formats would write of those pixels, decoded.
  std::vector<uint8_t> jpegFile, gifFile;
  ASSERT_TRUE(modSavePic::EncodeScratchPicture(engine.picShow.Image(), ".jpg", 100, jpegFile));
  ASSERT_TRUE(modSavePic::EncodeScratchPicture(engine.picShow.Image(), ".gif", 100, gifFile));
  ASSERT_EQ(imageio::Sniff(jpegFile.data(), jpegFile.size()), imageio::Format::Jpeg);
  ASSERT_EQ(imageio::Sniff(gifFile.data(), gifFile.size()), imageio::Format::Gif);

  const std::pair<const char*, const std::vector<uint8_t>*> cases[] = {
      {"jpg", &jpegFile}, {"gif", &gifFile}, {"png", nullptr},
      {"bmp", nullptr},   {"tif", nullptr},  {"tga", nullptr}};
  for (const auto& [format, file] : cases) {
    SCOPED_TRACE(format);
    std::vector<uint8_t> box;
    prepare(format, box);
    if (file == nullptr) {
      EXPECT_TRUE(box == kept) << "a lossless format changed the pixels";
      continue;
    }
    EXPECT_FALSE(box == kept) << "the format's loss is missing";
    imageio::Picture decoded;
    ASSERT_TRUE(imageio::Decode(*file, decoded));
    ASSERT_EQ(decoded.width, 700);
    ASSERT_EQ(decoded.height, 600);
    int differ = 0;
    for (size_t i = 0; i < box.size(); i += 4) {
      differ += std::memcmp(&box[i], &decoded.bgra[i], 3) != 0;
    }
    EXPECT_EQ(differ, 0) << "pixels unlike the file's";
  }
}

TEST_F(EngineTest, PreparationDrawsTheTextureMaskAndCalendarWhereTheyBelong) {
  // A black source over a black frame: everything drawn later shows.
  const std::string source = pictures.File("black.png");
  {
    c32bppDIB black;
    ASSERT_TRUE(black.InitializeDIB(60, 60));
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 60; ++x) black.SetPixel(x, y, 0, 255, false);
    }
    ASSERT_TRUE(black.SaveToFile_PNG(source, false));
  }
  settings.Value("ImageFrameColor", "0");
  auto prepare = [&](int w, int h) {
    engine.PrepareSource(engine.picShow, source,
                         {.placement = {.Style = 1, .newWidth = w, .newHeight = h}, .FileFormat = "png"});
  };
  // Horizontal lines every 2 pixels at alpha 100.
  settings.Value("ImageDraw", "抽丝效果1").Value("ImageDrawValue", "100");
  prepare(40, 40);
  EXPECT_GT(engine.picShow.Point(20, 0), 0);
  EXPECT_EQ(engine.picShow.Point(20, 1), 0);
  EXPECT_GT(engine.picShow.Point(20, 2), 0);
  settings.Value("ImageDraw", "无");

  // A mask of opaque red with a see-through middle, stretched over the box
  // less the frame width (10) on each side.
  ASSERT_EQ(testutil::Run("mkdir -p " + testutil::ShellQuote(program.File("Mask"))), 0);
  {
    c32bppDIB mask;
    ASSERT_TRUE(mask.InitializeDIB(20, 20));
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 20; ++x) {
        const bool middle = x >= 5 && x < 15 && y >= 5 && y < 15;
        mask.SetPixel(x, y, 0x0000FF, middle ? 0 : 255, false);
      }
    }
    ASSERT_TRUE(mask.SaveToFile_PNG(program.File("Mask/frame.png"), false));
  }
  settings.Set("ImageMask", "frame.png", "无|frame.png").Value("ImageFrameWidth", "10");
  prepare(60, 60);
  EXPECT_EQ(engine.picShow.Point(5, 30), 0);          // the frame width stays unmasked
  EXPECT_EQ(engine.picShow.Point(12, 30), 0x0000FF);  // the mask's opaque edge
  EXPECT_EQ(engine.picShow.Point(30, 30), 0);         // its see-through middle
  settings.Set("ImageMask", "../Mask/frame.png", "无|../Mask/frame.png");
  prepare(60, 60);
  EXPECT_EQ(engine.picShow.Point(12, 30), 0);  // refused
  settings.Set("ImageMask", "无", "无");

  // Calendar of 100 x 80 at each anchor of a 240 x 240 box: everything drawn
  // lies inside its rectangle (one pixel more for the shadow).
  settings.Value("ImageCalendarSize", "100x80").Value("ImageCalendarFontSize", "8.25");
  struct Anchor {
    const char* where;
    int left, top;
  } anchors[] = {{"左下角", 20, 140}, {"中心", 70, 80}, {"右上角", 120, 20}, {"下面", 70, 140}};
  for (const Anchor& a : anchors) {
    settings.Value("ImageCalendar", a.where);
    prepare(240, 240);
    int inside = 0, outside = 0;
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 240; ++x) {
        if (engine.picShow.Point(x, y) == 0) continue;
        const bool in = x >= a.left && x <= a.left + 101 && y >= a.top && y <= a.top + 81;
        (in ? inside : outside) += 1;
      }
    }
    EXPECT_GT(inside, 50) << a.where;
    EXPECT_EQ(outside, 0) << a.where;
  }
  // A calendar size beyond any output is refused before anything is drawn.
  settings.Value("ImageCalendarSize", "100000x100000");
  prepare(40, 40);
  EXPECT_EQ(engine.picShow.Point(20, 20), 0);
}

// The Mask folders add up, as the choice list lists them: a mask is drawn
// from the first folder that holds a file of its path (the user's own
// before an installed one of the same name), one that only a later folder
// holds from that folder, and the mask that decides the output's size is the
// one drawn. Each mask is one opaque colour of its own size.
TEST_F(EngineTest, AMaskIsDrawnFromTheFirstMaskFolderThatHoldsIt) {
  testutil::TempDir later;
  const std::string first = program.File("Mask"), second = later.File("Mask");
  ASSERT_EQ(testutil::Run("mkdir -p " + testutil::ShellQuote(first + "/sub") + " " + testutil::ShellQuote(second + "/sub")),
            0);
  const struct {
    std::string path;
    int width, height;
    int32_t colour;
  } files[] = {
      {first + "/m.png", 30, 20, 0x0000FF},        {second + "/m.png", 50, 40, 0xFF0000},
      {second + "/only.png", 70, 60, 0x00FF00},    {second + "/sub/m.png", 44, 36, 0x00FFFF},
  };
  for (const auto& f : files) {
    c32bppDIB mask;
    ASSERT_TRUE(mask.InitializeDIB(f.width, f.height));
    for (int y = 0; y < f.height; ++y) {
      for (int x = 0; x < f.width; ++x) mask.SetPixel(x, y, f.colour, 255, false);
    }
    ASSERT_TRUE(mask.SaveToFile_PNG(f.path, false)) << f.path;
  }
  engine.MaskFolders = {first, second};
  state.SourceFileName = Source("photo.png", 400, 300);
  settings.Value("ImageSizeControl", "大头帖尺寸优先").Value("ImageFormat", "bmp");
  const struct {
    const char* value;
    int width, height;
    int32_t colour;
  } cases[] = {{"m.png", 30, 20, 0x0000FF}, {"only.png", 70, 60, 0x00FF00}, {"sub/m.png", 44, 36, 0x00FFFF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    settings.Set("ImageMask", c.value, "无|m.png|only.png|sub/m.png");
    engine.CreateImage("", false, true);
    c32bppDIB out;
    ASSERT_TRUE(Composed(out));
    EXPECT_EQ(out.Width(), c.width);
    EXPECT_EQ(out.Height(), c.height);
    const Px middle = At(out, c.width / 2, c.height / 2);
    EXPECT_EQ(middle.color, c.colour);
    EXPECT_EQ(middle.alpha, 255);
  }
}

TEST_F(EngineTest, StretchAndCropOffsetChooseHowTheSourceIsCut) {
  // A source whose left half is red and right half blue, 200 x 100 into a
  // 100 x 100 output without frame: the centre cut shows both halves, the
  // start cut only red, a crop offset of 100 only blue, stretch both.
  const std::string source = pictures.File("halves.png");
  {
    c32bppDIB s;
    ASSERT_TRUE(s.InitializeDIB(200, 100));
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 200; ++x) s.SetPixel(x, y, x < 100 ? 0x0000FF : 0xFF0000, 255, false);
    }
    ASSERT_TRUE(s.SaveToFile_PNG(source, false));
  }
  settings.Value("ImageSize", "32x32").Value("ImageFrameWidth", "0").Value("ImageRadiusSize", "0");
  settings.Value("ImageBackShapeFrameWidth", "无").Value("ImageFormat", "bmp");
  struct Case {
    const char* cut;
    int32_t crop;
    int32_t left, right;  // colours at x = 2 and x = 29
  } cases[] = {
      {"中心", -1, 0x0000FF, 0xFF0000}, {"高", -1, 0x0000FF, 0x0000FF}, {"低", -1, 0xFF0000, 0xFF0000},
      {"中心", 100, 0xFF0000, 0xFF0000}, {"拉伸", 100, 0x0000FF, 0xFF0000},
  };
  for (const Case& c : cases) {
    settings.Value("ImageCut", c.cut);
    state.CropOffset = c.crop;
    state.SourceFileName = source;
    engine.CreateImage("", false, true);
    c32bppDIB out;
    ASSERT_TRUE(Composed(out));
    EXPECT_EQ(out.GetPixel(2, 16), c.left) << c.cut << " " << c.crop;
    EXPECT_EQ(out.GetPixel(29, 16), c.right) << c.cut << " " << c.crop;
  }
}

// A size or a font size over its limit, as a hand-edited settings file can
// hold: the composition keeps the value there was and says so once, not on
// every redraw while the value stays.
TEST_F(EngineTest, AValueOverItsLimitKeepsThePreviousValueAndIsToldOnce) {
  Answer(true);
  const std::string source = Source("s.png", 60, 40);
  ComposeAndSave(source);
  ASSERT_EQ(state.OutputWidth, 240);
  EXPECT_TRUE(messages.empty());

  settings.Value("ImageSize", "20000x100");
  ComposeAndSave(source);
  EXPECT_EQ(state.OutputWidth, 240);
  EXPECT_EQ(state.OutputHeight, 240);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("20000x100"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("240x240"), std::string::npos) << messages[0];
  c32bppDIB out;
  ASSERT_TRUE(Composed(out));
  EXPECT_EQ(out.Width(), 240);
  EXPECT_EQ(out.Height(), 240);

  EXPECT_EQ(ComposeAndSave(source).Notices.size(), 1u);
  EXPECT_EQ(messages.size(), 1u);

  settings.Value("ImageSize", "300x300");
  EXPECT_TRUE(ComposeAndSave(source).Notices.empty());
  EXPECT_EQ(state.OutputWidth, 300);
  settings.Value("ImageSize", "16384x16384");
  ComposeAndSave(source);
  EXPECT_EQ(state.OutputWidth, 300);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[1].find("16384x16384"), std::string::npos) << messages[1];

  // The calendar's font follows the output's size too (300 x 300: at most
  // 225 points).
  settings.Value("ImageSize", "300x300").Value("ImageCalendar", "中心").Value("ImageCalendarFontSize", "5000");
  ComposeAndSave(source);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_NE(messages[2].find("5000"), std::string::npos) << messages[2];
  EXPECT_NE(messages[2].find("225"), std::string::npos) << messages[2];
  settings.Value("ImageCalendarFontSize", "225");
  ComposeAndSave(source);
  EXPECT_EQ(messages.size(), 3u);
  // Sizes that are no size keep the default without a word (the most
  // negative one was converted out of range on its way to the pixel height).
  for (const char* size : {"-2147483648", "-5", "0", "abc", "1e400"}) {
    settings.Value("ImageCalendarFontSize", size);
    ComposeAndSave(source);
    EXPECT_EQ(state.OutputWidth, 300) << size;
    EXPECT_EQ(messages.size(), 3u) << size;
  }
  // 400 nines read as infinity: over the limit.
  settings.Value("ImageCalendarFontSize", std::string(400, '9'));
  ComposeAndSave(source);
  EXPECT_EQ(messages.size(), 4u);
}

}  // namespace
