// What a composition tells the user: sizes it could not make (the name of
// the file states the size that was made), values over their limits told
// once, and saves that fail told once, with their reason in the interface's
// language.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "engine/engine_fixture.h"
#include "platform/base/fileio.h"
#include "platform/base/modCommon.h"
#include "platform/pictureio/imageio.h"

namespace {

using enginetest::EngineTest;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The size of the picture in a file, as the platform decoder reads it.
std::pair<int, int> FileSize(const std::string& path) {
  imageio::Picture p;
  if (!imageio::DecodeFile(path, p)) return {0, 0};
  return {p.width, p.height};
}

class SizeMessages : public EngineTest {
 protected:
  SizeMessages() { Answer(true); }
  // A composition that has no size before it, as at the start.
  engine::CompositionResult FirstComposition(const std::string& source) {
    state.OutputWidth = state.OutputHeight = 0;
    return ComposeAndSave(source);
  }
  // The composition made the file `name` at w x h, and its newest message,
  // the count-th, names every one of `told`.
  void ExpectMadeAndTold(const engine::CompositionResult& result, const std::string& name, int w, int h,
                         size_t count, std::initializer_list<std::string> told) {
    EXPECT_EQ(result.OutputFileName, pictures.File(name));
    EXPECT_EQ(FileSize(result.OutputFileName), std::make_pair(w, h));
    ASSERT_EQ(messages.size(), count);
    for (const std::string& part : told) EXPECT_TRUE(Contains(messages.back(), part)) << messages.back();
  }
};

// A size over the limits at the start composes at 240 x 240, says so, and
// the file's name states that size; after a size was made, an over-limit
// value keeps that size and the name states it.
TEST_F(SizeMessages, TheFileNameStatesTheSizeMadeWhenTheValueIsRefused) {
  const std::string source = Source("photo.png", 60, 40);
  for (const char* value : {"16384x16384", "8193x4097"}) {
    SCOPED_TRACE(value);
    messages.clear();
    settings.Value("ImageSize", value);
    const engine::CompositionResult result = FirstComposition(source);
    const std::string made = pictures.File("photo_240x240_dv.png");
    EXPECT_EQ(result.OutputFileName, made);
    EXPECT_EQ(result.Outcome, engine::SaveOutcome::Saved);
    EXPECT_EQ(FileSize(made), std::make_pair(240, 240));
    EXPECT_FALSE(modCommon::FileExists(pictures.File(std::string("photo_") + value + "_dv.png")));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(Contains(messages[0], value)) << messages[0];
    EXPECT_TRUE(Contains(messages[0], "240x240")) << messages[0];
    ASSERT_EQ(::unlink(made.c_str()), 0);
  }
  settings.Value("ImageSize", "300x200");
  EXPECT_EQ(ComposeAndSave(source).OutputFileName, pictures.File("photo_300x200_dv.png"));
  settings.Value("ImageSize", "16384x16384");
  const engine::CompositionResult kept = ComposeAndSave(source);
  EXPECT_EQ(kept.OutputFileName, pictures.File("photo_300x200_dv.png"));
  EXPECT_EQ(FileSize(kept.OutputFileName), std::make_pair(300, 200));
}

// A percentage written with an exponent is read whole: "1e23%" is far over
// the limits, not 1 %. It is told, and the size there was (240 x 240 at
// the start) is made and named.
TEST_F(SizeMessages, APercentageInExponentFormMeetsTheLimits) {
  const std::string source = Source("photo.png", 400, 300);
  settings.Value("ImageSize", "1e23%");
  ExpectMadeAndTold(FirstComposition(source), "photo_240x240_dv.png", 240, 240, 1,
                    {"“图片尺寸”的值 1e23% 超出上限", "240x240"});

  settings.Value("ImageSize", "1.5E1%");  // 15 %
  EXPECT_EQ(ComposeAndSave(source).OutputFileName, pictures.File("photo_1.5E1%_dv.png"));
  EXPECT_EQ(state.OutputWidth, 60);
  EXPECT_EQ(state.OutputHeight, 45);
  settings.Value("ImageSize", "1E23%");
  ExpectMadeAndTold(ComposeAndSave(source), "photo_60x45_dv.png", 60, 45, 2, {"1E23% 超出上限"});
}

// A first size that cannot be read at all (or reads as no size) falls back
// to 240 x 240 with a message naming the value, and the file is written
// under that size. The same value once a size exists keeps that size
// without a word, as a piece that does not read always did.
TEST_F(SizeMessages, AnUnreadableFirstSizeFallsBackToTheDefaultAndIsTold) {
  const std::string source = Source("photo.png", 60, 40);
  for (const char* value : {"0x0", "x", "abc", "-5x100", "300", "0%", "0.1%", ""}) {
    SCOPED_TRACE(std::string("\"") + value + "\"");
    messages.clear();
    settings.Value("ImageSize", value);
    const engine::CompositionResult result = FirstComposition(source);
    EXPECT_EQ(state.OutputWidth, 240);
    EXPECT_EQ(state.OutputHeight, 240);
    EXPECT_EQ(result.Outcome, engine::SaveOutcome::Saved) << result.SaveFailure;
    const std::string made = pictures.File("photo_240x240_dv.png");
    EXPECT_EQ(result.OutputFileName, made);
    EXPECT_EQ(FileSize(made), std::make_pair(240, 240));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(Contains(messages[0], "“图片尺寸”")) << messages[0];
    EXPECT_TRUE(Contains(messages[0], std::string(" ") + value + " ")) << messages[0];
    EXPECT_TRUE(Contains(messages[0], "240x240")) << messages[0];
    // Composed again, now with a size to keep: nothing more is said.
    ComposeAndSave(source);
    EXPECT_EQ(messages.size(), 1u);
    ::unlink(made.c_str());
  }
}

// A mask that decides the size and is larger than the budget: the message
// names the mask and its size, not the size setting it did not come from.
TEST_F(SizeMessages, AMaskOverTheBudgetIsNamedWithItsSize) {
  engine.MaxOutputPixels = 10000;
  ::mkdir(program.File("Mask").c_str(), 0755);
  ASSERT_TRUE(enginetest::WritePicture(program.File("Mask/big.png"), 200, 150, true));
  settings.Set("ImageMask", "big.png", "无|big.png", "大头帖效果");
  settings.Value("ImageSizeControl", "大头帖尺寸优先");
  FirstComposition(Source("photo.png", 60, 40));
  EXPECT_EQ(state.OutputWidth, 240);
  EXPECT_EQ(state.OutputHeight, 240);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(Contains(messages[0], "“大头帖效果”")) << messages[0];
  EXPECT_TRUE(Contains(messages[0], "big.png")) << messages[0];
  EXPECT_TRUE(Contains(messages[0], "200x150")) << messages[0];
  EXPECT_FALSE(Contains(messages[0], "图片尺寸")) << messages[0];
}

// A value over its limit is told once while it stays: a redraw from the
// cache, which draws no layer, does not make the next full composition
// tell it again.
TEST_F(SizeMessages, ToldOnceAcrossARedrawFromTheCache) {
  const std::string source = Source("photo.png", 60, 40);
  settings.Value("ImageTextPos", "中心").Value("ImageTextFontSize", "5000");
  ComposeAndSave(source);
  ComposeAndSave(source);
  EXPECT_EQ(messages.size(), 1u);
  engine.CreateImage("", false, false);
  EXPECT_EQ(messages.size(), 1u);
  ComposeAndSave(source);
  EXPECT_EQ(messages.size(), 1u);
  // Back within the limit and over it again: told again.
  settings.Value("ImageTextFontSize", "10");
  ComposeAndSave(source);
  settings.Value("ImageTextFontSize", "5000");
  ComposeAndSave(source);
  EXPECT_EQ(messages.size(), 2u);
}

// A JPEG or GIF output is composed from the source as a file of that format
// keeps it. When that cannot be made (the memory for the encoding runs out:
// the encoder fails, or throws), the source would be missing from the
// picture layer and a picture of the frame colour alone written in its
// place. No picture is made instead: that is told once, naming the
// output's size and the file, and nothing is written or kept. The step
// working again, the same composition makes its picture. A lossless format
// takes no such step, and composes.
TEST_F(SizeMessages, AnOutputWhoseSourceCannotTakeItsFormatsLossIsToldOnce) {
  struct Case {
    const char* format;
    bool throws;  // the step throws std::bad_alloc (else it fails)
    bool made;    // the composition makes its picture all the same
  } const cases[] = {{"jpg", false, false}, {"jpg", true, false}, {"gif", false, false},
                     {"gif", true, false},  {"png", false, true}, {"tif", true, true}};
  int row = 0;
  for (const Case& c : cases) {
    const std::string name = "photo" + std::to_string(++row);
    SCOPED_TRACE(name + " " + c.format + (c.throws ? " throws" : " fails"));
    settings.Value("ImageFormat", c.format);
    const std::string source = Source(name + ".png", 100, 80);
    const std::string output = pictures.File(name + "_240x240_dv." + c.format);
    int asked = 0;
    engine.FormatLossHook = [&asked, &c] {
      ++asked;
      if (c.throws) throw std::bad_alloc();
      return false;
    };
    messages.clear();
    for (int time = 1; time <= 2; ++time) {
      const engine::CompositionResult result = ComposeAndSave(source);
      if (c.made) {
        EXPECT_EQ(result.Outcome, engine::SaveOutcome::Saved) << result.SaveFailure;
        EXPECT_TRUE(messages.empty());
        continue;
      }
      EXPECT_EQ(result.Outcome, engine::SaveOutcome::NotAsked);
      EXPECT_TRUE(result.ComposedPicture->empty());
      EXPECT_EQ(result.OutputInfo, "未保存 [" + output + "]");
      EXPECT_FALSE(modCommon::FileExists(output));
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], engine::UnlaidSourceMessage(source, {240, 240}));
      // A redisplay in between recomposes nothing and leaves it told.
      if (time == 1) engine.CreateImage("", false, false);
    }
    EXPECT_EQ(asked, c.made ? 0 : 2);
    engine.FormatLossHook = nullptr;
    EXPECT_EQ(ComposeAndSave(source).Outcome, engine::SaveOutcome::Saved);
    EXPECT_EQ(FileSize(output), std::make_pair(240, 240));
    EXPECT_EQ(messages.size(), c.made ? 0u : 1u);
  }
}

// ---------------------------------------------------------------------------
// Saves that fail

class SaveFailureMessages : public EngineTest, public ::testing::WithParamInterface<const char*> {
 protected:
  SaveFailureMessages() { Answer(true); }
  void TearDown() override {
    fileio::SetWriteFailureHook(nullptr);
    EngineTest::TearDown();
  }
  // Composes and saves; the one message, which is about the output file.
  std::string FailedSave(const std::string& source, const std::string& out) {
    messages.clear();
    const engine::CompositionResult result = ComposeAndSave(source);
    EXPECT_EQ(result.Outcome, engine::SaveOutcome::Failed);
    EXPECT_EQ(result.OutputFileName, out);
    std::vector<std::string> aboutOut;
    for (const std::string& m : messages) {
      if (Contains(m, out)) aboutOut.push_back(m);
    }
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(aboutOut.size(), 1u);
    // The workspace line states the file was not saved, without telling the
    // failure a second time.
    if (!result.OutputInfo.empty()) {
      EXPECT_EQ(result.OutputInfo, "未保存 [" + out + "]");
    }
    return aboutOut.empty() ? std::string() : aboutOut[0];
  }
};

// Every format tells a failed save in one message box that names the file
// and the reason in the interface's language, whether the workspace shows
// the output information or not.
TEST_P(SaveFailureMessages, AFailedSaveIsToldOnceWithItsReason) {
  const std::string format = GetParam();
  settings.Value("ImageFormat", format);
  const std::string source = Source("photo.png", 100, 80);
  const std::string out = pictures.File("photo_240x240_dv." + format);
  for (const char* info : {"是", "否"}) {
    SCOPED_TRACE(std::string("OutputInfo ") + info);
    settings.Value("OutputInfo", info);
    settings.Value("OutputToSource", "是");
    fileio::SetWriteFailureHook([](size_t) { return false; });
    std::string message = FailedSave(source, out);
    fileio::SetWriteFailureHook(nullptr);
    EXPECT_TRUE(Contains(message, "设备上没有空间")) << message;

    settings.Value("OutputToSource", "否").Value("OutputFolder", pictures.File("no such folder"));
    message = FailedSave(source, pictures.File("no such folder/photo_240x240_dv." + format));
    EXPECT_TRUE(Contains(message, "没有那个文件或目录")) << message;
    EXPECT_EQ(messages.size(), 1u);
  }
  // A redraw of the cached picture saves nothing and says nothing.
  messages.clear();
  engine.CreateImage("", false, false);
  EXPECT_TRUE(messages.empty());
}

// One outcome for one target, whatever the format, as an ordinary user
// meets it (the table runs as "nobody" under root): a writable file is
// replaced and keeps its permission bits; a file that is not to be written
// (read-only, in a folder that takes no new file, a system file) is refused
// once with its own reason and left as it was, content and mode. A name as
// long as the file system takes (255 bytes) is saved like any other. A
// symbolic link stays a link and the file it leads to is replaced, keeping
// its mode; a link that leads nowhere is refused with that reason.
class SaveTargets : public SaveFailureMessages {
 protected:
  // What a save to `out` did: the outcome and its reason, the messages that
  // name the file, and what is at the target ("old"/"new" content and its
  // mode, "none", or "system" for a file of the system), after "link to "
  // when the target is a symbolic link.
  std::string Saved(const std::string& source, const std::string& out) {
    messages.clear();
    state.SourceFileName = source;
    const engine::CompositionResult result = engine.CreateImage(out, true, true);
    int told = 0;
    for (const std::string& m : messages) told += Contains(m, out) && Contains(m, result.SaveFailure) ? 1 : 0;
    std::string line = result.Outcome == engine::SaveOutcome::Saved ? "saved" : "not saved: " + result.SaveFailure;
    line += ", told " + std::to_string(told) + " of " + std::to_string(messages.size()) + " | ";
    struct stat st {};
    if (out.rfind("/proc/", 0) == 0) return line + "system";
    if (::lstat(out.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) line += "link to ";
    if (::stat(out.c_str(), &st) != 0) return line + "none";
    std::vector<uint8_t> bytes;
    testutil::ReadFile(out, bytes);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", st.st_mode & 07777);
    return line + (bytes == std::vector<uint8_t>{'o', 'l', 'd'} ? "old " : "new ") + mode;
  }
};

TEST_P(SaveTargets, OneOutcomeForOneTarget) {
  const std::string format = GetParam();
  settings.Value("ImageFormat", format).Value("ImageOverwrite", "是");
  const std::string folder = pictures.File("out"), locked = folder + "/locked";
  ASSERT_EQ(::chmod(pictures.path().c_str(), 0755), 0);
  ::mkdir(folder.c_str(), 0755);
  ::mkdir(locked.c_str(), 0755);
  struct Case {
    const char* what;
    std::string target;
    mode_t before;       // an existing file "old" with this mode; 0: none
    const char* want;    // what became of it, as Saved() says
    std::string linkTo;  // the target is a symbolic link with this text
  };
  const std::string name = "/photo." + format;
  // A name of 255 bytes, the longest the file system takes.
  std::string longName = "/";
  longName.append(251 - format.size(), 'p');
  longName += "长.";
  longName += format;
  const Case cases[] = {
      {"a new name", folder + "/new" + name, 0, "saved, told 0 of 0 | new 0644", ""},
      {"a writable file", folder + "/mine" + name, 0640, "saved, told 0 of 0 | new 0640", ""},
      {"a read-only file", folder + "/readonly" + name, 0444, "not saved: 权限不够, told 1 of 1 | old 0444", ""},
      {"a file in a folder that takes no new file", locked + name, 0644,
       "not saved: 权限不够, told 1 of 1 | old 0644", ""},
      {"a system file", "/proc/version", 0, "not saved: 权限不够, told 1 of 1 | system", ""},
      {"a writable system file", "/proc/self/comm", 0, "not saved: 权限不够, told 1 of 1 | system", ""},
      {"a name of 255 bytes", folder + "/long" + longName, 0, "saved, told 0 of 0 | new 0644", ""},
      {"a link to a writable file", folder + "/linked" + name, 0, "saved, told 0 of 0 | link to new 0640",
       "../mine" + name},
      {"a link that leads nowhere", folder + "/dangling" + name, 0,
       "not saved: 链接指向的文件不存在, told 1 of 1 | link to none", "../gone" + name},
  };
  ASSERT_EQ(longName.size(), 256u);  // with its slash
  for (const Case& c : cases) {
    if (c.target.rfind(folder, 0) == 0) ::mkdir(c.target.substr(0, c.target.rfind('/')).c_str(), 0755);
    if (!c.linkTo.empty()) {
      ASSERT_EQ(::symlink(c.linkTo.c_str(), c.target.c_str()), 0) << c.what;
    }
    if (c.before == 0) continue;
    ASSERT_TRUE(testutil::WriteFile(c.target, {'o', 'l', 'd'})) << c.what;
    ASSERT_EQ(::chmod(c.target.c_str(), c.before), 0) << c.what;
  }
  std::string answer, error;
  ASSERT_TRUE(testutil::AsOrdinaryUser(
      {temp.path(), program.path(), pictures.path()},
      [&] {
        const mode_t mask = ::umask(022);
        ::chmod(locked.c_str(), 0555);
        const std::string source = Source("photo.png", 100, 80);
        std::string lines;
        for (const Case& c : cases) lines += std::string(c.what) + ": " + Saved(source, c.target) + "\n";
        ::umask(mask);
        return lines;
      },
      120, answer, error))
      << error;
  ::chmod(locked.c_str(), 0755);
  std::string want;
  for (const Case& c : cases) want += std::string(c.what) + ": " + c.want + "\n";
  EXPECT_EQ(answer, want);
  // No temporary file was left beside any of them.
  EXPECT_EQ(testutil::FilesIn(locked), std::vector<std::string>{"photo." + format});
  for (const char* sub : {"new", "mine", "readonly", "linked", "dangling"}) {
    EXPECT_EQ(testutil::FilesIn(folder + "/" + sub), std::vector<std::string>{"photo." + format}) << sub;
  }
  EXPECT_EQ(testutil::FilesIn(folder + "/long"), std::vector<std::string>{longName.substr(1)});
}

// Root, whom no permission bit stops, keeps a read-only file too, in every
// format, and is told the same about a system file as anybody.
TEST_P(SaveTargets, AReadOnlyFileIsKeptWhoeverSaves) {
  const std::string format = GetParam();
  settings.Value("ImageFormat", format).Value("ImageOverwrite", "是");
  const std::string source = Source("photo.png", 100, 80);
  const std::string out = pictures.File("readonly." + format);
  ASSERT_TRUE(testutil::WriteFile(out, {'o', 'l', 'd'}));
  ASSERT_EQ(::chmod(out.c_str(), 0444), 0);
  EXPECT_EQ(Saved(source, out), "not saved: 权限不够, told 1 of 1 | old 0444");
  EXPECT_EQ(Saved(source, "/proc/version"), "not saved: 权限不够, told 1 of 1 | system");
}

// A stamped BMP is one write, stamp and all: a disk that fills while its
// pixels are written leaves the file that was there as it was (no file
// written without its stamp), and the failure is told once.
TEST_F(SaveFailureMessages, AStampedBmpThatCannotBeWrittenIsToldOnce) {
  settings.Value("ImageFormat", "bmp").Value("ImageBMP300DPI", "是");
  const std::string source = Source("photo.png", 100, 80);
  const std::string out = pictures.File("photo_240x240_dv.bmp");
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  ASSERT_TRUE(testutil::WriteFile(out, old));
  const std::vector<std::string> files = testutil::FilesIn(pictures.path());
  // The headers go; the 240 x 240 32-bit pixels find the disk full.
  fileio::SetWriteFailureHook([](size_t size) { return size != 240 * 240 * 4; });
  const std::string message = FailedSave(source, out);
  fileio::SetWriteFailureHook(nullptr);
  EXPECT_TRUE(Contains(message, "设备上没有空间")) << message;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(testutil::ReadFile(out, bytes));
  EXPECT_EQ(bytes, old);
  EXPECT_EQ(testutil::FilesIn(pictures.path()), files);
}

INSTANTIATE_TEST_SUITE_P(Formats, SaveFailureMessages, ::testing::Values("png", "jpg", "bmp", "tga", "gif", "tif"));
INSTANTIATE_TEST_SUITE_P(Formats, SaveTargets, ::testing::Values("png", "jpg", "bmp", "tga", "gif", "tif"));

}  // namespace
