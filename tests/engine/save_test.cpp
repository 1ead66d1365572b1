// Saving a composition in every format, checked by outside tools, and the
// ways a save can fail.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <utility>

#include "effects/GDIPlusAPI.h"
#include "engine/engine_fixture.h"
#include "platform/base/fileio.h"
#include "platform/base/modCommon.h"
#include "platform/pictureio/imageio.h"
#include "support/watchdog.h"

namespace {

using enginetest::EngineTest;
using testutil::FilesIn;

// The composed result as a decoded picture (premultiplied, top row first).
imageio::Picture HeldPicture(const std::vector<uint8_t>& bytes) {
  c32bppDIB s;
  imageio::Picture p;
  if (!s.LoadPicture_Stream(bytes, 0, 0, 0, 0, false, 32)) return p;
  p.width = s.Width();
  p.height = s.Height();
  p.premultiplied = true;
  for (int y = 0; y < p.height; ++y) {
    const uint8_t* row = s.RowTop(y);
    p.bgra.insert(p.bgra.end(), row, row + static_cast<size_t>(p.width) * 4);
  }
  return p;
}

// Colour PSNR of a held opaque picture against a reference.
double HeldPsnr(const imageio::Picture& held, const imgtest::Rgba& ref) {
  imgtest::Rgba mine;
  mine.width = held.width;
  mine.height = held.height;
  for (size_t i = 0; i < held.bgra.size(); i += 4) {
    mine.px.insert(mine.px.end(), {held.bgra[i + 2], held.bgra[i + 1], held.bgra[i], held.bgra[i + 3]});
  }
  return imgtest::Psnr(mine, ref);
}

bool ToolAccepts(const std::string& tool, const std::string& path) {
  std::string out;
  return testutil::Run(tool + " " + testutil::ShellQuote(path) + " >/dev/null 2>&1", &out) == 0;
}

// Settings that switch every layer this engine draws itself on.
const std::map<std::string, std::string> kEveryLayer = {
    {"ImageShadowStyle", "扩散"}, {"ImageOpacity", "80"},       {"ImageBorderFrameWidth", "2"},
    {"ImageRotate", "镜象"},       {"ImageDraw", "抽丝效果3"},  {"ImageDrawValue", "40"},
    {"ImagePNGOpacity", "50"},     {"ImageCalendar", "中心"},   {"ImageCalendarSize", "150x135"},
    {"ImageRadiusTL", "斜角"},     {"ImageRadiusBR", "直角"},   {"ImageBackShapeFrameWidth", "4"},
};

class SaveFormats : public EngineTest {
 protected:
  // Composes and saves; checks the file with the tools of its format and
  // against the pixels the engine holds.
  void CheckFormat(const std::string& source, const std::string& format, const std::string& what) {
    SCOPED_TRACE(what + " as " + format);
    settings.Value("ImageFormat", format);
    ASSERT_EQ(ComposeAndSave(source).Outcome, engine::SaveOutcome::Saved);
    const std::string& out = state.OutputFileName;
    ASSERT_TRUE(out.size() > format.size() && out.substr(out.size() - format.size()) == format);
    EXPECT_TRUE(ToolAccepts("identify", out));
    const std::map<std::string, std::string> checker = {{"png", "pngcheck -q"}, {"tif", "tiffinfo"}, {"gif", "giftext"}};
    if (const auto it = checker.find(format); it != checker.end()) {
      EXPECT_TRUE(ToolAccepts(it->second, out)) << it->second;
    }
    // ImageMagick reads a bottom-up TGA as stored unless told to apply the
    // file's orientation.
    std::string readable = out;
    if (format == "tga") {
      readable = out + ".png";
      ASSERT_TRUE(imgtest::Convert(out, "-auto-orient", testutil::ShellQuote(readable)));
    }
    imgtest::Rgba ref;
    ASSERT_TRUE(imgtest::Reference(readable, ref));
    const imageio::Picture held = HeldPicture(state.ComposedPicture.Bytes());
    ASSERT_EQ(ref.width, state.OutputWidth);
    ASSERT_EQ(ref.height, state.OutputHeight);
    if (format == "jpg") {
      EXPECT_GT(HeldPsnr(held, ref), 27);  // quality 85 of a noisy pattern
    } else if (format == "gif") {
      EXPECT_GT(HeldPsnr(held, ref), 22);  // reduced to a palette
    } else {
      // Lossless; PNG keeps straight colours, one step of rounding.
      EXPECT_EQ(imgtest::Compare(held, ref, format == "png" ? 1 : 0), "");
    }
  }
};

TEST_F(SaveFormats, EverySourceInEveryFormatWithDefaultsAndWithEveryLayer) {
  if (!imgtest::HaveImageMagick()) GTEST_SKIP() << "ImageMagick missing";
  const std::string sources[] = {Source("photo.jpg", 400, 300), Source("alpha.png", 300, 300, true),
                                 Source("tall.png", 90, 400), Source("wide.png", 500, 80)};
  for (const std::string& source : sources) {
    for (const char* format : {"png", "jpg", "bmp", "tga", "gif", "tif"}) {
      settings = enginetest::DefaultSettings();
      settings.Value("ImageSize", "120x200");
      CheckFormat(source, format, source + " defaults");
      for (const auto& [key, value] : kEveryLayer) settings.Value(key, value);
      CheckFormat(source, format, source + " every layer");
    }
  }
}

TEST_F(SaveFormats, EachLayerOnItsOwn) {
  if (!imgtest::HaveImageMagick()) GTEST_SKIP() << "ImageMagick missing";
  const std::string source = Source("photo.jpg", 400, 300);
  for (const auto& [key, value] : kEveryLayer) {
    for (const char* format : {"png", "bmp"}) {
      settings = enginetest::DefaultSettings();
      settings.Value(key, value);
      if (key == "ImageDraw") settings.Value("ImageDrawValue", "40");
      CheckFormat(source, format, key + "=" + value);
    }
  }
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}

// A BMP is 32-bit and takes the 300-DPI stamp only when asked, in the
// composition and in the redisplay from the cache alike; stamped or not, the
// file is written once, exactly its bytes, and never read back.
TEST_F(EngineTest, BmpIs32BitAndTakesThe300DpiStampOnlyWhenAsked) {
  const std::string source = Source("photo.png", 100, 100);
  settings.Value("ImageFormat", "bmp");
  size_t written = 0;
  std::vector<std::string> read;
  fileio::SetWriteFailureHook([&](size_t bytes) {
    written += bytes;
    return true;
  });
  fileio::SetReadFailureHook([&](const std::string& path) {
    read.push_back(path);
    return true;
  });
  struct HooksOff {
    ~HooksOff() {
      fileio::SetWriteFailureHook(nullptr);
      fileio::SetReadFailureHook(nullptr);
    }
  } hooksOff;
  for (const char* stamp : {"是", "否"}) {
    settings.Value("ImageBMP300DPI", stamp);
    for (bool refresh : {true, false}) {  // the redisplay from the cache too
      SCOPED_TRACE(std::string(stamp) + (refresh ? ", composed" : ", redisplayed"));
      state.SourceFileName = source;
      written = 0;
      read.clear();
      engine.CreateImage("", true, refresh);
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(testutil::ReadFile(state.OutputFileName, bytes));
      ASSERT_GT(bytes.size(), 54u);
      EXPECT_EQ(bytes[28], 32);
      const uint32_t expected = std::string(stamp) == "是" ? 11811 : 0;
      EXPECT_EQ(Le32(bytes, 38), expected);
      EXPECT_EQ(Le32(bytes, 42), expected);
      EXPECT_EQ(written, bytes.size()) << "the file was not written once";
      EXPECT_EQ(std::count(read.begin(), read.end(), state.OutputFileName), 0) << "the file was read back";
    }
  }
}

using Kind = imgtest::PictureKind;

// The file a redisplay that saves wrote before the formats were one table:
// PNG, JPEG, TGA and BMP from the kept picture's BMP read back (which
// changes the alpha of a few pictures), GIF and TIFF from a picture object
// decoded from the kept BMP's bytes.
std::vector<uint8_t> RedisplayedTheOldWay(const std::vector<uint8_t>& kept, const std::string& format,
                                          const std::string& path) {
  c32bppDIB shown;
  EXPECT_TRUE(shown.LoadPicture_Stream(kept, 0, 0, 0, 0, false, 32));
  shown.SetAlpha(true);
  return imgtest::WrittenByItsOwnOperation(shown, kept, format, path);
}

// A redisplay that saves writes, in every format, the very file it wrote
// before the formats were one table, for every kind of kept picture: those
// whose BMP reads back as it is and those whose alpha (and with it the
// colours) reading back changes.
TEST_F(EngineTest, ARedisplayThatSavesWritesWhatItWroteBefore) {
  Answer(true);
  settings.Value("ImageSize", "37x29").Value("ImageQuality", "85").Value("OutputInfo", "否");
  const std::string out = pictures.File("kept.picture");
  unsigned seed = 300;
  for (const Kind kind : {Kind::Premultiplied, Kind::ColourAboveAlpha, Kind::AllClear, Kind::Opaque}) {
    for (const char* format : {"png", "jpg", "tga", "gif", "tif", "bmp"}) {
      SCOPED_TRACE(std::string(format) + ", kind " + std::to_string(static_cast<int>(kind)));
      settings.Value("ImageFormat", format);
      c32bppDIB picture;
      imgtest::RandomPicture(picture, 37, 29, kind, seed++);
      std::vector<uint8_t> kept;
      ASSERT_TRUE(picture.SaveToStream(kept));
      ASSERT_TRUE(state.ComposedPicture.Take(picture));
      const engine::CompositionResult result = engine.CreateImage(out, true, false);
      ASSERT_EQ(result.Outcome, engine::SaveOutcome::Saved);
      std::vector<uint8_t> now;
      ASSERT_TRUE(testutil::ReadFile(out, now));
      // A TGA with alpha carries the second it was written, which the two
      // writes need not share.
      now = imgtest::WithoutTgaTimeStamp(std::move(now));
      const std::vector<uint8_t> before =
          imgtest::WithoutTgaTimeStamp(RedisplayedTheOldWay(kept, format, pictures.File("before")));
      EXPECT_TRUE(now == before) << now.size() << " and " << before.size() << " bytes";
    }
  }
}

TEST_F(EngineTest, ATargetNameIsTakenAsItStandsAndSavedEvenWithoutSource) {
  settings.Value("ImageFormat", "png");
  const std::string target = pictures.File("chosen.name");
  const engine::CompositionResult result = engine.CreateImage(target, true, true);
  EXPECT_EQ(state.OutputFileName, target);
  EXPECT_EQ(result.Outcome, engine::SaveOutcome::Saved);
  imageio::Picture p;
  ASSERT_TRUE(imageio::DecodeFile(target, p));
  EXPECT_EQ(p.format, imageio::Format::Png);
  EXPECT_EQ(result.OutputInfo.find(" [" + target + "]") != std::string::npos, true);
}

struct Failure {
  const char* what;
  const char* format;
};

class SaveFailures : public EngineTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SaveFailures, ARefusedOverwriteLeavesTheOldFileAndSaysSo) {
  settings.Value("ImageFormat", GetParam()).Value("ImageOverwrite", "否");
  const std::string source = Source("photo.png", 100, 80);
  const std::string out = pictures.File(std::string("photo_240x240_dv.") + GetParam());
  const std::vector<uint8_t> old = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};
  ASSERT_TRUE(testutil::WriteFile(out, old));
  Answer(false);
  engine::CompositionResult result = ComposeAndSave(source);
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(lastQuestion, out + "\n存在同名文件，是否覆盖已经存在的文件？");
  EXPECT_FALSE(questionDefaultYes);
  EXPECT_EQ(result.Outcome, engine::SaveOutcome::Declined);
  EXPECT_EQ(result.SaveFailure, "");
  std::vector<uint8_t> now;
  ASSERT_TRUE(testutil::ReadFile(out, now));
  EXPECT_EQ(now, old);
  // The line says that the file there is the one kept.
  EXPECT_EQ(result.OutputInfo, "未保存 [" + out + "]: 保留了已有的同名文件");
  EXPECT_EQ(FilesIn(pictures.path()).size(), 2u);
  // Yes replaces it.
  Answer(true);
  result = ComposeAndSave(source);
  EXPECT_EQ(result.Outcome, engine::SaveOutcome::Saved);
  ASSERT_TRUE(testutil::ReadFile(out, now));
  EXPECT_NE(now, old);
  EXPECT_EQ(result.OutputInfo.rfind("[" + out + "]"), result.OutputInfo.size() - out.size() - 2);
  EXPECT_NE(result.OutputInfo.rfind("未保存", 0), 0u);
}

TEST_P(SaveFailures, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  settings.Value("ImageFormat", GetParam());
  const std::string source = Source("photo.png", 100, 80);
  const std::string out = pictures.File(std::string("photo_240x240_dv.") + GetParam());
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  ASSERT_TRUE(testutil::WriteFile(out, old));
  Answer(true);
  fileio::SetWriteFailureHook([](size_t) { return false; });
  const engine::CompositionResult result = ComposeAndSave(source);
  fileio::SetWriteFailureHook(nullptr);
  EXPECT_EQ(result.Outcome, engine::SaveOutcome::Failed);
  // The reason goes with the result (and into the message box); the
  // workspace line only says that the file was not saved.
  EXPECT_EQ(result.SaveFailure, "设备上没有空间");
  EXPECT_EQ(result.OutputInfo, "未保存 [" + out + "]");
  std::vector<uint8_t> now;
  ASSERT_TRUE(testutil::ReadFile(out, now));
  EXPECT_EQ(now, old);
  EXPECT_EQ(FilesIn(pictures.path()).size(), 2u);
  EXPECT_TRUE(FilesIn(temp.path()).empty());
  EXPECT_FALSE(busy);
}

TEST_P(SaveFailures, AnOutputFolderThatCannotBeWrittenFailsTruthfully) {
  settings.Value("ImageFormat", GetParam()).Value("OutputToSource", "否");
  settings.Value("OutputFolder", pictures.File("no/such/folder"));
  Answer(true);
  const engine::CompositionResult result = ComposeAndSave(Source("photo.png", 100, 80));
  EXPECT_EQ(result.Outcome, engine::SaveOutcome::Failed);
  const std::string out = pictures.File("no/such/folder/photo_240x240_dv.") + GetParam();
  EXPECT_EQ(result.SaveFailure, "没有那个文件或目录");
  EXPECT_EQ(result.OutputInfo, "未保存 [" + out + "]");
  EXPECT_TRUE(FilesIn(temp.path()).empty());
}

// No save replaces the source, whatever name leads to it: the output's name
// a link to the source (as a user who keeps the pictures elsewhere makes
// one, pointed at the source by mistake), or a name chosen that is the
// source itself or a hard link to it. The save is refused before any
// question is asked, in every format, and told once with the reason; the
// output line says that nothing was saved, and the source, the link and
// the folder stay as they were.
TEST_F(EngineTest, NoSaveReplacesTheSource) {
  const std::string source = Source("photo.jpg", 120, 80);
  const std::string derived = pictures.File("photo_240x240_dv.png");
  const std::string hard = pictures.File("hard.jpg");
  ASSERT_EQ(::symlink("photo.jpg", derived.c_str()), 0);
  ASSERT_EQ(::link(source.c_str(), hard.c_str()), 0);
  std::vector<uint8_t> before;
  ASSERT_TRUE(testutil::ReadFile(source, before));
  const auto names = [this] {
    std::vector<std::string> v = FilesIn(pictures.path());
    std::sort(v.begin(), v.end());
    return v;
  };
  const std::vector<std::string> files = names();
  struct Case {
    const char* what;
    std::string chosen;  // "": the name derived from the source
  };
  const Case cases[] = {
      {"the output's name a link to the source", ""},
      {"the source itself chosen", source},
      {"a hard link to the source chosen", hard},
  };
  Answer(true);
  for (const Case& c : cases) {
    for (const char* overwrite : {"是", "否"}) {
      for (const char* format : {"png", "jpg"}) {
        SCOPED_TRACE(std::string(c.what) + ", overwriting " + overwrite + ", " + format);
        settings.Value("ImageOverwrite", overwrite).Value("ImageFormat", format);
        // The derived name follows the format; only the PNG's is the link.
        if (c.chosen.empty() && std::string(format) != "png") continue;
        questions = 0;
        messages.clear();
        state.SourceFileName = source;
        const engine::CompositionResult result = engine.CreateImage(c.chosen, true, true);
        const std::string out = c.chosen.empty() ? derived : c.chosen;
        EXPECT_EQ(result.OutputFileName, out);
        EXPECT_EQ(result.Outcome, engine::SaveOutcome::Failed);
        EXPECT_EQ(result.SaveFailure, "不能覆盖来源图片。");
        EXPECT_EQ(result.OutputInfo, "未保存 [" + out + "]");
        EXPECT_EQ(questions, 0) << "asked about a file that is not replaced";
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(out), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find("不能覆盖来源图片。"), std::string::npos) << messages[0];
        std::vector<uint8_t> now;
        ASSERT_TRUE(testutil::ReadFile(source, now));
        EXPECT_TRUE(now == before) << "the source was replaced";
        EXPECT_EQ(names(), files) << "a file was made or left";
        EXPECT_TRUE(FilesIn(temp.path()).empty());
      }
    }
  }
  std::error_code ec;
  EXPECT_EQ(std::filesystem::read_symlink(derived, ec).string(), "photo.jpg");
}

// A file that will not be replaced is not asked about: a read-only output,
// with overwriting off, is refused with its reason and no question, and
// stays as it was.
TEST_P(SaveFailures, NoQuestionAboutAFileThatIsNotReplaced) {
  settings.Value("ImageFormat", GetParam()).Value("ImageOverwrite", "否");
  const std::string source = Source("photo.png", 100, 80);
  const std::string out = pictures.File(std::string("photo_240x240_dv.") + GetParam());
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  ASSERT_TRUE(testutil::WriteFile(out, old));
  ASSERT_EQ(::chmod(out.c_str(), 0444), 0);
  Answer(true);
  const engine::CompositionResult result = ComposeAndSave(source);
  EXPECT_EQ(questions, 0) << lastQuestion;
  EXPECT_EQ(result.Outcome, engine::SaveOutcome::Failed);
  EXPECT_EQ(result.SaveFailure, "权限不够");
  EXPECT_EQ(messages.size(), 1u);
  std::vector<uint8_t> now;
  ASSERT_TRUE(testutil::ReadFile(out, now));
  EXPECT_EQ(now, old);
  EXPECT_EQ(FilesIn(pictures.path()).size(), 2u);
}

// A composition reports what it made and what became of its file; showing
// that picture again without saving reports the same save, and a new
// composition that does not save reports none.
TEST_F(EngineTest, TheResultCarriesAFailedSaveAndTheRedisplayKeepsIt) {
  settings.Value("ImageSize", "120x90");
  const std::string source = Source("photo.png", 100, 80);
  Answer(true);
  fileio::SetWriteFailureHook([](size_t) { return false; });
  const engine::CompositionResult failed = ComposeAndSave(source);
  fileio::SetWriteFailureHook(nullptr);
  const std::string out = pictures.File("photo_120x90_dv.png");
  EXPECT_TRUE(failed.Ran);
  EXPECT_EQ(failed.OutputWidth, 120);
  EXPECT_EQ(failed.OutputHeight, 90);
  EXPECT_EQ(failed.OutputFileName, out);
  EXPECT_EQ(failed.Outcome, engine::SaveOutcome::Failed);
  EXPECT_EQ(failed.SaveFailure, "设备上没有空间");
  EXPECT_EQ(failed.OutputInfo, "未保存 [" + out + "]");
  // The picture is the one the window keeps, not a copy of it.
  EXPECT_EQ(failed.ComposedPicture, &state.ComposedPicture);
  imageio::Picture held = HeldPicture(state.ComposedPicture.Bytes());
  EXPECT_EQ(held.width, 120);
  EXPECT_EQ(held.height, 90);
  EXPECT_FALSE(modCommon::FileExists(out));

  const engine::CompositionResult shown = engine.CreateImage("", false, false);
  EXPECT_TRUE(shown.Ran);
  EXPECT_EQ(shown.Outcome, engine::SaveOutcome::Failed);
  EXPECT_EQ(shown.SaveFailure, "设备上没有空间");
  EXPECT_EQ(shown.OutputInfo, failed.OutputInfo);
  EXPECT_EQ(shown.OutputWidth, 120);

  const engine::CompositionResult unsaved = engine.CreateImage("", false, true);
  EXPECT_EQ(unsaved.Outcome, engine::SaveOutcome::NotAsked);
  EXPECT_EQ(unsaved.SaveFailure, "");
  EXPECT_EQ(unsaved.OutputInfo, "");
}

INSTANTIATE_TEST_SUITE_P(Formats, SaveFailures, ::testing::Values("png", "jpg", "bmp", "tga", "gif", "tif"));

// A source that was read once and can no longer be read (removed, replaced
// by text, no longer readable for the user) makes no picture: a composition,
// with the derived name or a chosen one, tells why once while it stays so,
// writes nothing (the output there stays as it was, no new file, no
// temporary file) and shows no picture on the workspace, neither the old
// one nor one of the frame colour. The status line is still drawn. Once
// the source can be read again it composes and writes as before.
TEST_F(EngineTest, ASourceThatCanNoLongerBeReadMakesNoPictureAndWritesNothing) {
  Answer(true);
  settings.Value("ImageFrameColor", "0000FF");  // a picture of the frame colour would be red
  // The tests run as root, whom no permission stops: the file layer
  // refuses the source as the system would.
  std::string locked;
  fileio::SetReadFailureHook([&](const std::string& path) { return path != locked; });
  struct HookOff {
    ~HookOff() { fileio::SetReadFailureHook(nullptr); }
  } hookOff;
  struct Loss {
    const char* how;
    std::function<void(const std::string&)> lose;
    const char* reason;
  } const losses[] = {
      {"replaced by text",
       [](const std::string& p) { ASSERT_TRUE(testutil::WriteFile(p, {'n', 'o', ' ', 'p', 'i', 'c'})); },
       "不是图片，或图片已损坏"},
      {"emptied", [](const std::string& p) { ASSERT_TRUE(testutil::WriteFile(p, {})); }, "不是图片，或图片已损坏"},
      {"removed", [](const std::string& p) { ASSERT_EQ(::unlink(p.c_str()), 0); }, "没有那个文件或目录"},
      {"no longer readable", [&](const std::string& p) { locked = p; }, "权限不够"},
  };
  const auto middle = [this] { return engine.picBack.Point(400, 300); };
  for (const Loss& loss : losses) {
    SCOPED_TRACE(loss.how);
    const std::string source = Source("photo.png", 60, 40);
    const std::string out = pictures.File("photo_240x240_dv.png");
    ASSERT_EQ(ComposeAndSave(source).Outcome, engine::SaveOutcome::Saved);
    const int64_t picture = middle();
    ASSERT_FALSE(picture == 0xFFFFFF || picture == 0xC0C0C0) << std::hex << picture;
    std::vector<uint8_t> written;
    ASSERT_TRUE(testutil::ReadFile(out, written));
    messages.clear();
    loss.lose(source);
    const std::vector<std::string> files = FilesIn(pictures.path());

    for (const std::string& target : {std::string(), pictures.File("chosen.png")}) {
      SCOPED_TRACE(target.empty() ? "derived name" : "chosen name");
      const engine::CompositionResult result = engine.CreateImage(target, true, true);
      EXPECT_TRUE(result.Ran);
      EXPECT_EQ(result.Outcome, engine::SaveOutcome::NotAsked);
      EXPECT_TRUE(result.ComposedPicture->empty());
      EXPECT_TRUE(state.ComposedPicture.empty());
      EXPECT_FALSE(result.StatusFormatText.empty());
      EXPECT_TRUE(middle() == 0xFFFFFF || middle() == 0xC0C0C0) << std::hex << middle();
      EXPECT_EQ(FilesIn(pictures.path()), files);
      EXPECT_TRUE(FilesIn(temp.path()).empty());
      std::vector<uint8_t> now;
      EXPECT_TRUE(testutil::ReadFile(out, now));
      EXPECT_TRUE(now == written);
      EXPECT_FALSE(busy);
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(loss.reason), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find(source), std::string::npos) << messages[0];
    // Showing the cached picture again shows none and says nothing.
    engine.CreateImage("", false, false);
    EXPECT_TRUE(middle() == 0xFFFFFF || middle() == 0xC0C0C0) << std::hex << middle();
    EXPECT_EQ(messages.size(), 1u);

    // Readable again: composed and written, and a new loss is told again.
    locked.clear();
    ASSERT_EQ(ComposeAndSave(Source("photo.png", 60, 40)).Outcome, engine::SaveOutcome::Saved);
    EXPECT_EQ(middle(), picture);
    EXPECT_EQ(messages.size(), 1u);
    ASSERT_EQ(::unlink(source.c_str()), 0);
    engine.CreateImage("", true, true);
    EXPECT_EQ(messages.size(), 2u);
    ASSERT_EQ(::unlink(out.c_str()), 0);
  }
}

// A pipe or a device as the source is never read: the composition does not
// wait for a writer that never comes (the watchdog ends a test that waits)
// and writes nothing.
TEST_F(EngineTest, APipeOrADeviceAsTheSourceIsNeverRead) {
  testutil::ArmWatchdog();
  Answer(true);
  const std::string pipe = pictures.File("pipe.png");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& source : {pipe, std::string("/dev/zero")}) {
    SCOPED_TRACE(source);
    for (const bool refresh : {true, false}) {
      state.SourceFileName = source;
      const engine::CompositionResult result = engine.CreateImage("", true, refresh);
      EXPECT_NE(result.Outcome, engine::SaveOutcome::Saved);
      EXPECT_EQ(FilesIn(pictures.path()), std::vector<std::string>{"pipe.png"});
      EXPECT_TRUE(FilesIn(temp.path()).empty());
      EXPECT_FALSE(busy);
      testutil::Progress();
    }
  }
  EXPECT_EQ(engine.SourceDecodes(pipe).reason, fileio::Reason::NotRegularFile);
}

// A source file larger than a picture file is ever read (here a PNG's
// start and then a hole, which takes no room on the disk) is refused as too
// large, not as damaged: at the source check and by the composition, which
// tells it once and writes nothing.
TEST_F(EngineTest, ASourceFileLargerThanAPictureFileIsReadIsToldAsTooLarge) {
  Answer(true);
  const std::string source = Source("huge.png", 8, 8);
  ASSERT_EQ(::truncate(source.c_str(), static_cast<off_t>(fileio::kMaxReadBytes + 1)), 0);
  EXPECT_EQ(engine.SourceDecodes(source).reason, fileio::Reason::TooLarge);
  state.SourceFileName = source;
  const engine::CompositionResult result = engine.CreateImage("", true, true);
  EXPECT_NE(result.Outcome, engine::SaveOutcome::Saved);
  EXPECT_EQ(FilesIn(pictures.path()), std::vector<std::string>{"huge.png"});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], engine::LostSourceMessage(source, "文件过大"));
}

TEST_F(EngineTest, StatusLineNamesFormatSavingAndFolder) {
  engine::CompositionResult result = ComposeAndSave(Source("photo.png", 50, 50));
  EXPECT_EQ(result.StatusFormatText, "输出格式: png     即时保存: 否    即时处理: 是");
  EXPECT_EQ(result.StatusFolderText, "输出目录: " + pictures.path());
  settings.Value("OutputToSource", "否").Value("OutputFolder", "/somewhere");
  result = ComposeAndSave(state.SourceFileName);
  EXPECT_EQ(result.StatusFolderText, "输出目录: /somewhere");
}

// The status line's two texts never touch and stay on the workspace: at the
// window's default workspace (659 x 453), narrower and wider, with the
// built-in captions and with longer ones (as a language file gives). A
// folder too long for the room keeps its title and the end of its path; one
// with no room at all is left out. The boxes are the drawn texts' measured
// extents with their one-pixel halo, and every pixel the status line
// changes on the workspace lies inside them.
TEST_F(EngineTest, StatusLineTextsNeverOverlap) {
  enum Expect { kWhole, kShortened, kLeftOut };
  struct Case {
    const char* what;
    int width;
    bool longCaptions;
    std::string folder;
    Expect expect;
  };
  const std::string longFolder = "/home/someone/图片/2026 holidays/seaside pictures/edited for printing/out";
  const Case cases[] = {
      {"default width, long folder", 659, false, longFolder, kShortened},
      {"default width, longer captions", 659, true, longFolder, kShortened},
      {"wide workspace, short folder", 1280, false, "/data/out", kWhole},
      {"narrow workspace", 330, false, longFolder, kLeftOut},
  };
  const std::string source = Source("photo.png", 240, 240);
  // The workspace's pixels, top row first.
  const auto WorkspaceBytes = [this] {
    std::vector<uint8_t> out;
    const gdi::HBITMAP image = engine.picBack.Image();
    if (image == nullptr) return out;
    for (int32_t y = 0; y < engine.picBack.PixelHeight(); ++y)
      out.insert(out.end(), image->RowTop(y), image->RowTop(y) + static_cast<size_t>(engine.picBack.PixelWidth()) * 4);
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings = enginetest::DefaultSettings();
    if (c.longCaptions) {
      settings.Set("ImageFormat", "png", "jpg|png|bmp|tga|gif|tif", "Output format");
      settings.Set("DeverovuSaveNow", "否", "是|否", "Save at once");
      settings.Set("DeverovuNow", "是", "是|否", "Compose at once");
    }
    settings.Value("OutputToSource", "否").Value("OutputFolder", c.folder);
    ASSERT_TRUE(engine.picBack.SetSize(c.width, 453));
    state.SourceFileName = source;
    // The workspace without the status line (and rulers), then with it.
    settings.Value("OutputInfo", "否");
    ASSERT_TRUE(engine.CreateImage("", false, true).Ran);
    const std::vector<uint8_t> bare = WorkspaceBytes();
    settings.Value("OutputInfo", "是");
    const engine::CompositionResult result = engine.CreateImage("", false, true);
    ASSERT_TRUE(result.Ran);
    const std::vector<uint8_t> lined = WorkspaceBytes();
    ASSERT_EQ(bare.size(), lined.size());

    const auto& pieces = result.StatusPieces;
    ASSERT_EQ(pieces.size(), c.expect == kLeftOut ? 1u : 2u);
    EXPECT_EQ(pieces[0].text, result.StatusFormatText);
    EXPECT_EQ(pieces[0].x, 30);
    struct Box {
      int left, top, right, bottom;  // inclusive
    };
    std::vector<Box> boxes;
    for (const auto& p : pieces) {
      const int w = static_cast<int>(std::ceil(engine.picBack.TextWidth(p.text)));
      const int h = static_cast<int>(std::ceil(engine.picBack.TextHeight(p.text)));
      boxes.push_back({p.x - 1, p.y - 1, p.x + w, p.y + h});
      EXPECT_GE(boxes.back().left, 0) << p.text;
      EXPECT_LT(boxes.back().right, c.width) << p.text << " runs off the workspace";
    }
    if (boxes.size() == 2) {
      EXPECT_GT(boxes[1].left, boxes[0].right + 1) << "the folder text touches the format text";
      const std::string title = "输出目录: ";
      const std::string& folder = pieces[1].text;
      if (c.expect == kWhole) {
        EXPECT_EQ(folder, title + c.folder);
        EXPECT_EQ(pieces[1].x, 280);
      } else {
        const std::string start = title + "\u2026";
        const std::string end = folder.size() > start.size() ? folder.substr(start.size()) : "";
        EXPECT_EQ(folder.compare(0, start.size(), start), 0) << folder;
        EXPECT_GE(end.size(), 3u) << "the shortened folder keeps its end";
        EXPECT_TRUE(end.size() < c.folder.size() && c.folder.compare(c.folder.size() - end.size(), end.size(), end) == 0)
            << folder;
      }
    }
    // Every pixel the status line changed lies in a box.
    int outside = 0;
    const int stride = c.width * 4;
    for (size_t i = 0; i + 3 < lined.size(); i += 4) {
      if (std::equal(lined.begin() + i, lined.begin() + i + 4, bare.begin() + i)) continue;
      const int x = static_cast<int>(i % stride) / 4, y = static_cast<int>(i / stride);
      if (y < pieces[0].y - 20) continue;  // the rulers around the picture
      bool in = false;
      for (const Box& b : boxes) in = in || (x >= b.left - 1 && x <= b.right + 1 && y >= b.top - 1 && y <= b.bottom + 1);
      outside += !in;
    }
    EXPECT_EQ(outside, 0) << "pixels of the status line outside its text boxes";
  }
}

}  // namespace

// The line under the picture after a failed save of an output named with 255
// bytes ("未保存 [path]", the path's name without a space) wraps inside the
// workspace: its text keeps clear of the workspace's sides (the settings
// panel's tab covers the left 8 pixels), a long name breaks between its
// characters, and every line of it shows, above the status line, in a
// workspace where it fits the band under the picture and in a narrow one
// where it does not. The text shown is measured by its ink: as much as the
// same text written on one line.
TEST_F(EngineTest, TheUnsavedLineOfALongNameWrapsInsideTheWorkspace) {
  const std::string tail = "_240x240_dv.png";
  const std::string stem(255 - tail.size(), 'n');
  const std::string source = Source(stem + ".png", 100, 80);
  const std::string out = pictures.File(stem + tail);
  ASSERT_TRUE(std::filesystem::create_directory(out));
  Answer(true);
  // A plain white workspace: the ink below the picture's reflection is the
  // line's (and, at the bottom, the status line's).
  settings.Value("CreateCheckerBoard", "外框颜色").Value("ImageFrameColor", "FFFFFF");
  // Darkness of a workspace row range, and the columns and rows with ink.
  struct Ink {
    int64_t darkness = 0;
    int left = INT32_MAX, right = -1, top = INT32_MAX, bottom = -1;
  };
  const auto InkOf = [](const toolkit::PictureBox& box, int fromRow, int toRow) {
    Ink ink;
    const gdi::HBITMAP image = box.Image();
    for (int y = fromRow; y < toRow; ++y) {
      const uint8_t* row = image->RowTop(y);
      for (int x = 0; x < box.PixelWidth(); ++x) {
        const int dark = 3 * 255 - row[4 * x] - row[4 * x + 1] - row[4 * x + 2];
        if (dark == 0) continue;
        ink.darkness += dark;
        ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
      }
    }
    return ink;
  };
  const std::string line = "未保存 [" + out + "]";
  // The same text on one line, as the line is drawn.
  toolkit::PictureBox whole;
  ASSERT_TRUE(whole.SetSize(4000, 40));
  whole.SetBackColor(0xFFFFFF);
  GDIPlusAPI::DrawTextInRect(whole.hDC(), 0, 0, 0, 0, line, 0, GDIPlusAPI::ColorARGB(255, 0x40, 0x40, 0x40),
                             "Trebuchet MS", 8, 0);
  const Ink one = InkOf(whole, 0, 40);
  ASSERT_LT(one.right, 3990) << "the reference line does not fit its canvas";
  for (const int width : {659, 330}) {
    SCOPED_TRACE("a workspace " + std::to_string(width) + " wide");
    constexpr int kHeight = 900;  // the band lies well below the picture and its reflection
    ASSERT_TRUE(engine.picBack.SetSize(width, kHeight));
    const engine::CompositionResult result = ComposeAndSave(source);
    ASSERT_EQ(result.Outcome, engine::SaveOutcome::Failed);
    ASSERT_EQ(result.OutputInfo, line);
    const int statusTop = result.StatusPieces.at(0).y;
    const Ink shown = InkOf(engine.picBack, kHeight / 2 + 250, statusTop - 1);
    EXPECT_GE(shown.left, 12) << "the line reaches under the panel's tab";
    EXPECT_LE(shown.right, width - 12) << "the line reaches the workspace's right side";
    EXPECT_GT(shown.bottom - shown.top, 3 * 9) << "the line did not wrap";
    EXPECT_NEAR(static_cast<double>(shown.darkness), static_cast<double>(one.darkness), one.darkness * 0.02)
        << "the workspace shows another amount of text than the line holds";
  }
}
