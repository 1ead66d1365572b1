// A save that fails tells why, in the program as a user starts it: the
// output file's name is taken by a folder, or by a read-only file, the
// start's composition (instant saving on) cannot write it, and one message
// box names the file and the reason in Chinese (the trace lists the failure
// and the message); what was there stays as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/program_fixture.h"
#include "support/xsession.h"

namespace {

// What a symbolic link says; "" when the name is no link.
std::string LinkText(const std::string& path) {
  std::error_code ec;
  return std::filesystem::read_symlink(path, ec).string();
}

class ProgramSaveTest : public testutil::ProgramWindowFixture {
 protected:
  // The start's save of `out` fails with `reason`: one error box names the
  // file and the reason (the trace lists the failure and the message, the
  // `count`th time for this file and reason); it is answered, and the main
  // window is back with its panel at rest.
  void ExpectSaveFailureBox(testutil::ProgramRun& run, const std::string& out, const std::string& reason,
                            int count = 1) {
    const std::string box = testutil::WaitWindow("^错误$", testutil::kStartSeconds);
    ASSERT_FALSE(box.empty()) << "no message about the failed save";
    EXPECT_TRUE(run.WaitLines("write failed [" + out + "]: " + reason, count, 10)) << "no failure line in the trace";
    EXPECT_TRUE(run.WaitLines("message 在保存图片的过程中发生错误: /  / " + out + " / 原因:  " + reason, count, 10))
        << "the box does not name the file and the reason";
    AnswerErrorBox(run, box);
  }
  // Answers the error box `box`: the main window is back, its panel at rest.
  void AnswerErrorBox(testutil::ProgramRun& run, const std::string& box) {
    testutil::Xdo("windowactivate --sync " + box);
    testutil::Xdo("key Return");
    ASSERT_TRUE(testutil::WaitWindowGone("^错误$", 10));
    window = testutil::WaitWindow("^Deverovu 2.6$", 15);
    ASSERT_FALSE(window.empty());
    EXPECT_TRUE(run.WaitPanel("hidden", 1, 8));
  }
};

TEST_F(ProgramSaveTest, AFailedSaveNamesItsReason) {
  const std::string source = Plain("plain.png", "#3060C0");
  const std::string out = dir.File("plain_240x240_dv.png");
  ASSERT_TRUE(std::filesystem::create_directory(out));
  ASSERT_TRUE(testutil::WriteSettings(settings, {{"DeverovuSaveNow", "是"}, {"ImageFormat", "png"}}));
  // The error box is this test's to answer.
  testutil::ExpectDialog errorBox("^错误$");
  testutil::ProgramRun run(dir.File("config"), dir.File("lock"), dir.File("data"), {source});
  ExpectSaveFailureBox(run, out, "是一个目录");
  if (HasFatalFailure()) return;
  // Told once: no other message follows.
  EXPECT_TRUE(testutil::WaitWindow("^错误$", 1).empty()) << "the failure was told again";
  EXPECT_EQ(run.Lines("message "), 1);
  EXPECT_TRUE(std::filesystem::is_directory(out));
  Close(run);
}

// A read-only output file is kept in every format, with overwriting on
// ("覆盖存在" 是, so nobody is asked): the start's save is refused with the
// file's own reason, told once, and the file keeps its content and mode.
TEST_F(ProgramSaveTest, AReadOnlyOutputIsKeptAndToldInEveryFormat) {
  const std::string source = Plain("plain.png", "#3060C0");
  for (const std::string format : {"png", "jpg", "bmp", "tga", "gif", "tif"}) {
    SCOPED_TRACE(format);
    const std::string out = dir.File("plain_240x240_dv." + format);
    // The file there: another picture, read-only.
    ASSERT_EQ(testutil::Run("convert -size 50x40 xc:'#C03030' " + testutil::ShellQuote(format + ":" + out)), 0);
    ASSERT_EQ(::chmod(out.c_str(), 0444), 0);
    std::vector<uint8_t> before;
    ASSERT_TRUE(testutil::ReadFile(out, before));
    ASSERT_TRUE(testutil::WriteSettings(settings, {{"Version", "26000"},
                                                   {"OutputFolder", dir.path()},
                                                   {"DeverovuSaveNow", "是"},
                                                   {"ImageFormat", format},
                                                   {"ImageOverwrite", "是"}}));
    testutil::ExpectDialog errorBox("^错误$");
    testutil::ProgramRun run(dir.File("config"), dir.File("lock"), dir.File("data"), {source});
    ExpectSaveFailureBox(run, out, "权限不够");
    if (HasFatalFailure()) return;
    Close(run);
    EXPECT_EQ(run.Lines("message "), 1) << "the failure was told again";
    std::vector<uint8_t> after;
    ASSERT_TRUE(testutil::ReadFile(out, after));
    EXPECT_TRUE(after == before) << "the read-only file was replaced";
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
  }
  // No temporary file was left beside them.
  for (const std::string& name : testutil::FilesIn(dir.path())) EXPECT_NE(name[0], '.') << name;
}

// The output's name is a symbolic link, as a user who keeps the pictures in
// another folder makes one (overwriting on, saving on): the start's save
// writes the file the link leads to, which keeps its mode, and the link
// stays a link; nothing is asked or told. A link that leads nowhere is told
// once with that reason, and stays as it was.
TEST_F(ProgramSaveTest, AnOutputThatIsALinkWritesTheFileItLeadsTo) {
  const std::string source = Plain("plain.png", "#3060C0");
  const std::string out = dir.File("plain_240x240_dv.png");
  ASSERT_TRUE(std::filesystem::create_directory(dir.File("kept")));
  const std::string kept = dir.File("kept/picture.png");
  ASSERT_EQ(testutil::Run("convert -size 50x40 xc:'#C03030' " + testutil::ShellQuote(kept)), 0);
  ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
  ASSERT_EQ(::symlink("kept/picture.png", out.c_str()), 0);
  ASSERT_TRUE(testutil::WriteSettings(settings, {{"DeverovuSaveNow", "是"},
                                                 {"ImageFormat", "png"},
                                                 {"ImageOverwrite", "是"}}));
  {
    auto run = Start(source, 0x30, 0x60, 0xC0);
    if (HasFatalFailure() || window.empty()) return;
    Close(*run);
    EXPECT_EQ(run->Lines("message "), 0);
  }
  EXPECT_EQ(LinkText(out), "kept/picture.png");
  const testutil::FileFacts facts = testutil::Identify(kept);
  EXPECT_EQ(facts.format, "PNG");
  EXPECT_EQ(facts.width, 240);
  struct stat st {};
  ASSERT_EQ(::stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(testutil::FilesIn(dir.File("kept")), std::vector<std::string>{"picture.png"});

  // The file it led to is gone: the link leads nowhere.
  ASSERT_EQ(::unlink(kept.c_str()), 0);
  testutil::ExpectDialog errorBox("^错误$");
  testutil::ProgramRun run(dir.File("config"), dir.File("lock"), dir.File("data"), {source});
  ExpectSaveFailureBox(run, out, "链接指向的文件不存在");
  if (HasFatalFailure()) return;
  Close(run);
  EXPECT_EQ(run.Lines("message "), 1) << "the failure was told again";
  EXPECT_EQ(LinkText(out), "kept/picture.png");
  EXPECT_TRUE(testutil::FilesIn(dir.File("kept")).empty());
  for (const std::string& name : testutil::FilesIn(dir.path())) EXPECT_NE(name[0], '.') << name;
}

// The numbers after "=" in what xprop prints of a property ("_NET_WORKAREA
// (CARDINAL) = 0, 0, 1600, 1200"); none when it has none.
std::vector<int> PropertyNumbers(const std::string& xpropArgs) {
  std::string out;
  std::vector<int> numbers;
  if (testutil::Run("xprop " + xpropArgs + " 2>/dev/null", &out) != 0) return numbers;
  const size_t equals = out.find('=');
  if (equals == std::string::npos) return numbers;
  const char* p = out.c_str() + equals + 1;
  char* end = nullptr;
  for (long v = std::strtol(p, &end, 10); end != p; v = std::strtol(p, &end, 10)) {
    numbers.push_back(static_cast<int>(v));
    p = end;
    while (*p == ',' || *p == ' ') ++p;
  }
  return numbers;
}

// The box of a file whose name is too long for the file system fits the
// screen, as every message box does: the start's save of an output named
// with 256 bytes is refused with "文件名过长", and the box naming it (on one
// line about 2000 pixels wide) lies, with its frame, inside the work area
// of a screen 1600 pixels wide, and of one 400 wide; the name, which has no
// space, wraps between its characters and is told whole.
TEST_F(ProgramSaveTest, TheBoxOfALongNameFitsTheScreen) {
  for (const char* tool : {"xprop", "xwininfo", "Xvfb"})
    if (!testutil::HaveTool(tool)) GTEST_SKIP() << tool << " is needed";
  const std::string tail = "_240x240_dv.png";
  const std::string stem(256 - tail.size(), 'n');
  const std::string source = Plain(stem + ".png", "#3060C0");
  const std::string out = dir.File(stem + tail);
  ASSERT_TRUE(testutil::WriteSettings(settings, {{"DeverovuSaveNow", "是"}, {"ImageFormat", "png"}}));
  // Each start begins from these settings (a close keeps the window's place).
  std::vector<uint8_t> first;
  ASSERT_TRUE(testutil::ReadFile(settings, first));
  for (const auto& [width, height] : {std::pair{1600, 1200}, std::pair{400, 800}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    ASSERT_TRUE(testutil::WriteFile(settings, first));
    testutil::PrivateScreen screen(width, height);
    ASSERT_TRUE(screen.ok()) << screen.error();
    testutil::ExpectDialog errorBox("^错误$");
    testutil::ProgramRun run(dir.File("config"), dir.File("lock"), dir.File("data"), {source});
    const std::string box = testutil::WaitWindow("^错误$", testutil::kStartSeconds);
    ASSERT_FALSE(box.empty()) << "no message about the failed save";
    EXPECT_TRUE(run.WaitLines("message 在保存图片的过程中发生错误: /  / " + out + " / 原因:  文件名过长", 1, 10))
        << "the box does not name the file and the reason";
    const std::vector<int> area = PropertyNumbers("-root _NET_WORKAREA");
    ASSERT_GE(area.size(), 4u);
    EXPECT_EQ(area[2], width);
    // The box where the window manager has put it, with its frame, once it
    // stays there.
    testutil::ScreenRect client, last{-1, -1, -1, -1};
    std::vector<int> frame;
    ASSERT_TRUE(testutil::WaitUntil(
        [&] {
          frame = PropertyNumbers("-id " + box + " _NET_FRAME_EXTENTS");
          if (!testutil::ClientRect(box, client) || frame.size() != 4) return false;
          const bool still = client.x == last.x && client.y == last.y && client.width == last.width &&
                             client.height == last.height;
          last = client;
          return still;
        },
        10, 200));
    const int left = client.x - frame[0], right = client.x + client.width + frame[1];
    const int top = client.y - frame[2], bottom = client.y + client.height + frame[3];
    EXPECT_GE(left, area[0]) << "the box spans " << left << ".." << right;
    EXPECT_LE(right, area[0] + area[2]) << "the box spans " << left << ".." << right << " on a screen " << width
                                        << " wide";
    EXPECT_GE(top, area[1]);
    EXPECT_LE(bottom, area[1] + area[3]) << "the box spans rows " << top << ".." << bottom;
    AnswerErrorBox(run, box);
    Close(run);
  }
}

// No save replaces the source. The steps: the folder holds
// photo.jpg and photo_240x240_dv.png, a link to it; saving on, overwriting
// on, the output beside the source, 240x240 PNG; the program started with
// photo.jpg. The start's save is refused and told once ("不能覆盖来源图片。"),
// and the source stays byte for byte. So are the preview save (保存预览图象)
// to the source's name and Save As to the link's.
TEST_F(ProgramSaveTest, NoSaveReplacesTheSource) {
  const std::string source = Plain("photo.jpg", "#3060C0", 1200, 800);
  const std::string out = dir.File("photo_240x240_dv.png");
  ASSERT_EQ(::symlink("photo.jpg", out.c_str()), 0);
  std::vector<uint8_t> before;
  ASSERT_TRUE(testutil::ReadFile(source, before));
  const auto sourceKept = [&] {
    std::vector<uint8_t> now;
    return testutil::ReadFile(source, now) && now == before;
  };
  ASSERT_TRUE(testutil::WriteSettings(settings, {{"DeverovuSaveNow", "是"},
                                                 {"ImageOverwrite", "是"},
                                                 {"OutputToSource", "是"},
                                                 {"ImageSize", "240x240"},
                                                 {"ImageFormat", "png"}}));
  const std::string refused = "不能覆盖来源图片。";
  testutil::ExpectDialog errorBox("^错误$");
  testutil::ProgramRun run(dir.File("config"), dir.File("lock"), dir.File("data"), {source});
  ExpectSaveFailureBox(run, out, refused);
  if (HasFatalFailure()) return;
  EXPECT_EQ(run.Lines("message "), 1) << "the refusal was told again";
  EXPECT_TRUE(sourceKept()) << "the start's save replaced the source";

  // The preview save, the source's name typed into its dialog.
  testutil::PickMenuItem(window, testutil::kFileMenuX, 5);
  ASSERT_TRUE(testutil::AnswerFileDialog(window, "photo.jpg", false));
  ExpectSaveFailureBox(run, source, refused);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(sourceKept()) << "the preview save replaced the source";

  // Save As, the link's name typed into its dialog.
  testutil::Xdo("windowactivate --sync " + window);
  testutil::Xdo("key F4");
  ASSERT_TRUE(testutil::AnswerFileDialog(window, "photo_240x240_dv.png", false));
  ExpectSaveFailureBox(run, out, refused, 2);
  if (HasFatalFailure()) return;
  Close(run);
  EXPECT_EQ(run.Lines("message "), 3) << "a refusal was told again";
  EXPECT_TRUE(sourceKept()) << "Save As replaced the source";
  EXPECT_EQ(LinkText(out), "photo.jpg");
  for (const std::string& name : testutil::FilesIn(dir.path())) EXPECT_NE(name[0], '.') << name;
}

// The settings file made a link to the source photo while the program
// runs (photo.jpg, the picture it was started with; a symbolic link, then a
// hard link): the window closed writes the settings, which is refused and
// listed in the trace ("不能覆盖来源图片。"). Before the window goes, one
// error box says that the settings were not saved, naming the file and the
// reason (a screenshot of the screen with it is kept in build/artefacts/);
// once it is answered the program ends as a close ends it. The photo stays
// byte for byte and the link stays.
TEST_F(ProgramSaveTest, TheSettingsAreNeverWrittenOverTheSource) {
  const std::string source = Plain("photo.jpg", "#3060C0");
  std::vector<uint8_t> before;
  ASSERT_TRUE(testutil::ReadFile(source, before));
  const std::string artefacts = testutil::BinaryDir() + "/artefacts";
  std::filesystem::create_directories(artefacts);
  for (const bool symbolic : {true, false}) {
    SCOPED_TRACE(symbolic ? "a symbolic link" : "a hard link");
    ASSERT_TRUE(testutil::WriteSettings(settings, {{"Version", "26000"}, {"OutputFolder", dir.path()}}));
    const auto run = Start(source, 0x30, 0x60, 0xC0);
    if (HasFatalFailure() || window.empty()) return;
    ASSERT_EQ(::unlink(settings.c_str()), 0);
    ASSERT_EQ(symbolic ? ::symlink(source.c_str(), settings.c_str()) : ::link(source.c_str(), settings.c_str()), 0);
    testutil::ExpectDialog errorBox("^错误$");
    FocusWorkspace();
    testutil::Xdo("key Escape");
    const std::string box = testutil::WaitWindow("^错误$", 15);
    ASSERT_FALSE(box.empty()) << "the close did not say that the settings were not saved";
    EXPECT_TRUE(run->WaitLines("message 在保存设置的过程中发生错误，更改的设置没有保存: /  / " + settings +
                                   " / 原因:  不能覆盖来源图片。",
                               1, 10))
        << "the box does not name the file and the reason";
    EXPECT_EQ(run->Lines("write failed [" + settings + "]: 不能覆盖来源图片。"), 1);
    // The window is still there under the box.
    EXPECT_FALSE(testutil::WaitWindow("^Deverovu 2.6$", 1).empty());
    testutil::Run("import -window root " +
                  testutil::ShellQuote(artefacts + (symbolic ? "/settings-unsaved.png" : "/settings-unsaved-hard-link.png")));
    testutil::Xdo("windowactivate --sync " + box);
    testutil::Xdo("key Return");
    EXPECT_EQ(run->Wait(10), 0);
    EXPECT_EQ(run->Lines("message "), 1) << "told more than once";
    std::vector<uint8_t> now;
    ASSERT_TRUE(testutil::ReadFile(source, now));
    EXPECT_TRUE(now == before) << "the settings were written over the photo";
    if (symbolic) {
      EXPECT_EQ(LinkText(settings), source);
    } else {
      struct stat a {}, b {};
      ASSERT_EQ(::stat(settings.c_str(), &a), 0);
      ASSERT_EQ(::stat(source.c_str(), &b), 0);
      EXPECT_EQ(a.st_ino, b.st_ino) << "the hard link did not stay";
    }
    ASSERT_EQ(::unlink(settings.c_str()), 0);
  }
}

// The line under the picture after a failed save names the file
// ("未保存 [path]"): for an output named with 255 bytes (a folder of that
// name is in the way) it wraps inside the workspace. On a plain white
// workspace, the line's ink in the band above the status line keeps clear
// of the settings panel's tab at the left edge (8 pixels) and of the right
// edge, a line of the name as far from the one side as from the other, and
// ends above the status line: no glyph is cut.
TEST_F(ProgramSaveTest, TheUnsavedLineOfALongNameStaysInsideTheWorkspace) {
  const std::string tail = "_240x240_dv.png";
  const std::string stem(255 - tail.size(), 'n');
  const std::string source = Plain(stem + ".png", "#3060C0");
  const std::string out = dir.File(stem + tail);
  ASSERT_TRUE(std::filesystem::create_directory(out));
  ASSERT_TRUE(testutil::WriteSettings(settings, {{"DeverovuSaveNow", "是"},
                                                 {"ImageFormat", "png"},
                                                 {"CreateCheckerBoard", "外框颜色"},
                                                 {"ImageFrameColor", "FFFFFF"}}));
  testutil::ExpectDialog errorBox("^错误$");
  testutil::ProgramRun run(dir.File("config"), dir.File("lock"), dir.File("data"), {source});
  ExpectSaveFailureBox(run, out, "是一个目录");
  if (HasFatalFailure()) return;
  int width = 0, height = 0;
  ASSERT_TRUE(testutil::WindowSize(window, width, height));
  // The workspace's rows in the window, and the band the line lies in: from
  // below the picture's reflection down to the status line.
  const int workspaceBottom = height - testutil::kBottomBarHeight;
  const int statusTop = workspaceBottom - 25;
  const int bandTop = workspaceBottom - 110;
  constexpr int kTabWidth = 8;
  struct Ink {
    int left = INT32_MAX, right = -1, top = INT32_MAX, bottom = -1;
  } ink;
  testutil::Shot shot;
  const std::string kept = testutil::BinaryDir() + "/artefacts/unsaved-long-name.png";
  testutil::Run("mkdir -p " + testutil::ShellQuote(testutil::BinaryDir() + "/artefacts"));
  // Once the workspace shows the line (the box over it has gone).
  ASSERT_TRUE(testutil::WaitUntil(
      [&] {
        ink = Ink{};
        if (!testutil::TakeShot(window, shot, kept)) return false;
        for (int y = bandTop; y < statusTop; ++y) {
          for (int x = 0; x < shot.picture.width; ++x) {
            int rgb[3];
            // The text is dark grey; the white workspace, the panel's tab
            // and the reflection of the blue picture are lighter.
            if (!shot.At(x, y, rgb) || std::max({rgb[0], rgb[1], rgb[2]}) >= 150) continue;
            ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
          }
        }
        return ink.right >= 0 && ink.bottom - ink.top > 3 * 9;
      },
      10))
      << "no line of several rows of text under the picture (" << kept << ")";
  EXPECT_GE(ink.left, kTabWidth + 4) << "the line's first glyph is cut at the workspace's left edge (" << kept << ")";
  EXPECT_LE(ink.right, width - 5) << "the line runs off the workspace's right edge (" << kept << ")";
  EXPECT_LE(std::abs(ink.left - (width - 1 - ink.right)), 8) << "the wrapped lines are not centred (" << kept << ")";
  EXPECT_LT(ink.bottom, statusTop - 1) << "the line runs into the status line (" << kept << ")";
  Close(run);
}

}  // namespace
