// The program's start as main() runs it (windows::Application and
// windows::ProgramStart), with a window host that shows nothing and a
// notes window that closes at once: what each kind of start composes, what
// the workspace shows once the notes are closed, and what the end of the
// desktop session keeps at each point of the start. The
// settings file is the user's, found through the environment; the
// compositions are counted by the program's trace (DEVEROVU_TRACE), and
// the host notes the source each one was made from.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "platform/draw/gdi.h"
#include "platform/ports/ui_port.h"
#include "support/program_run.h"
#include "support/testutil.h"
#include "windows/application.h"

namespace {

// A host that shows nothing and notes the source of every composition as
// it starts.
struct NotingHost : windows::FormHost {
  windows::MainForm* form = nullptr;
  std::vector<std::string> composed;
  // Called as every composition starts, after it was noted.
  std::function<void()> composing;
  void ShowBusy(bool busy) override {
    if (busy && form != nullptr) composed.push_back(form->state.SourceFileName);
    if (busy && composing) composing();
  }
};

class ProgramStart : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", dir.File("data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", dir.File("no-system-data").c_str(), 1);
    ::setenv("DEVEROVU_TRACE", "1", 1);
    uiport::Handlers h;
    h.showMessage = [this](const std::string& text, const std::string&, uiport::Icon) { messages.push_back(text); };
    uiport::Install(h);
  }
  void TearDown() override {
    uiport::Reset();
  }

  testutil::TempDir dir;
  std::vector<std::string> messages;

 private:
  testutil::KeptEnv kept_{"XDG_DATA_HOME", "XDG_DATA_DIRS", "DEVEROVU_CONFIG_DIR", "DEVEROVU_TRACE"};
};

// The trace lines in `err` of compositions asked for (`refresh` true), or of
// the composed picture drawn again (false).
int Compositions(const std::string& err, bool refresh = true) {
  const std::string tail = refresh ? " refresh=1" : " refresh=0";
  std::istringstream lines(err);
  int n = 0;
  for (std::string line; std::getline(lines, line);)
    n += line.rfind("deverovu-trace: compose", 0) == 0 && line.size() >= tail.size() &&
         line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
  return n;
}

// A first start (no settings yet) and the first after an upgrade compose
// no picture before F5: their load runs before the command line is read,
// so its one composition has no source, and the picture named on the
// command line waits for F5, which composes it once. A normal start
// composes that picture once, in its load, and nothing else.
TEST_F(ProgramStart, AFirstStartComposesNoPictureBeforeF5AndANormalStartComposesItOnce) {
  const std::string version = app::FormVersionNumber(app::BuildVersion());
  struct Case {
    const char* what;
    std::optional<std::string> storedVersion;  // nullopt: no settings file
    bool named;                                // a picture on the command line
    bool notes;                                // the notes window shows
    bool pictureAtStart;                       // the start's composition is of the picture
  } cases[] = {
      {"first start", std::nullopt, true, true, false},
      {"first start after an upgrade", "25999", true, true, false},
      {"normal start", version, true, false, true},
      {"normal start without a picture", version, false, false, false},
      {"first start without a picture", std::nullopt, false, true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string work = dir.File("start" + std::to_string(n++));
    ASSERT_EQ(testutil::Run("mkdir -p " + testutil::ShellQuote(work + "/config")), 0);
    const std::string picture = work + "/photo.png";
    ASSERT_EQ(testutil::Run("convert -size 64x48 xc:red " + testutil::ShellQuote(picture)), 0);
    if (c.storedVersion) {
      ASSERT_TRUE(testutil::WriteSettings(work + "/config/settings.ini", {{"Version", *c.storedVersion}}));
    }
    ::setenv("DEVEROVU_CONFIG_DIR", (work + "/config").c_str(), 1);
    app::CommandLine command;
    if (c.named) command = app::ParseCommandLine({picture});
    ASSERT_EQ(command.kind, c.named ? app::CommandLine::Source : app::CommandLine::NoSource);

    NotingHost host;
    windows::Application application(host);
    windows::MainForm& form = application.Form();
    host.form = &form;
    form.Resize(800, 648);
    int notesShown = 0;
    std::vector<std::string> composedBeforeNotes;
    testing::internal::CaptureStderr();
    windows::ProgramStart start(form, command, version, [] { return false; });
    const std::optional<int> ended = start.Run([&](windows::TipForm&) {
      ++notesShown;
      composedBeforeNotes = host.composed;
    });
    const std::string startErr = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(ended.has_value());
    EXPECT_EQ(notesShown, c.notes ? 1 : 0);
    // The load composes once, before the notes window on a first start; once
    // the notes are closed, their choice is shown on that composition drawn
    // again (without a source: the command line's is taken afterwards).
    const std::vector<std::string> atStart = {c.pictureAtStart ? command.path : std::string()};
    std::vector<std::string> shown = atStart;
    if (c.notes) shown.emplace_back();
    EXPECT_EQ(host.composed, shown);
    EXPECT_EQ(Compositions(startErr), 1) << startErr;
    EXPECT_EQ(Compositions(startErr, false), c.notes ? 1 : 0) << startErr;
    if (c.notes) {
      EXPECT_EQ(composedBeforeNotes, atStart);
    }
    EXPECT_EQ(form.state.SourceFileName, command.path);
    EXPECT_EQ(testutil::StoredSetting(application.SettingsFile(), "Version"), version);

    // F5 composes the source once.
    testing::internal::CaptureStderr();
    form.mnuRefresh_Click();
    const std::string refreshErr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Compositions(refreshErr), 1) << refreshErr;
    std::vector<std::string> afterF5 = shown;
    afterF5.push_back(command.path);
    EXPECT_EQ(host.composed, afterF5);
  }
  EXPECT_TRUE(messages.empty()) << messages.front();
}

// The workspace's picture, row by row.
std::vector<uint8_t> WorkspacePixels(windows::MainForm& form) {
  std::vector<uint8_t> pixels;
  const gdi::HBITMAP bmp = form.engine.picBack.Image();
  if (bmp == nullptr) return pixels;
  const size_t rowBytes = static_cast<size_t>(bmp->width) * 4;
  for (int32_t y = 0; y < bmp->height; ++y) pixels.insert(pixels.end(), bmp->RowTop(y), bmp->RowTop(y) + rowBytes);
  return pixels;
}

// The box "启用即时保存" ticked in the notes window of a first start: once the
// notes are closed the workspace shows what a start with instant saving
// stored on shows (its status line says "即时保存: 是"), without F5.
TEST_F(ProgramStart, TheNotesChoiceShowsOnTheWorkspaceAtOnce) {
  const std::string version = app::FormVersionNumber(app::BuildVersion());
  std::vector<uint8_t> workspace[2];
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "first start, the box ticked" : "normal start, instant saving stored on");
    const std::string config = dir.File(first ? "first" : "normal");
    if (!first) {
      ASSERT_TRUE(testutil::WriteSettings(config + "/settings.ini", {{"Version", version}, {"DeverovuSaveNow", "是"}}));
    }
    ::setenv("DEVEROVU_CONFIG_DIR", config.c_str(), 1);
    NotingHost host;
    windows::Application application(host);
    windows::MainForm& form = application.Form();
    form.Resize(800, 648);
    windows::ProgramStart start(form, app::CommandLine{}, version, [] { return false; });
    int notesShown = 0;
    testing::internal::CaptureStderr();
    const std::optional<int> ended = start.Run([&](windows::TipForm& notes) {
      ++notesShown;
      notes.Check1Value = true;
      notes.Unload(form.Listbox1);  // as the window's close does
    });
    testing::internal::GetCapturedStderr();
    ASSERT_FALSE(ended.has_value());
    EXPECT_EQ(notesShown, first ? 1 : 0);
    EXPECT_EQ(form.Listbox1.ListFromKey("DeverovuSaveNow"), "是");
    workspace[first ? 0 : 1] = WorkspacePixels(form);
  }
  ASSERT_FALSE(workspace[0].empty());
  EXPECT_TRUE(workspace[0] == workspace[1]) << "the workspace does not show the notes' choice";
}

// The end of the desktop session (a log-out, a shutdown, a kill) while the
// start waits in the notes window or in the warning about a bad command
// line, or while the workspace is drawn again with the closed notes'
// choice, keeps what closing at that point keeps: the closed notes give
// their choice to the list and the start records "Version"; then the main
// window closes and keeps the settings and its placement, unless the start
// ends at the warning, which keeps nothing more, or would end there once
// the notes it waits in are closed. So a first start never keeps settings
// without "Version", which the next start would throw away again.
TEST_F(ProgramStart, ASessionEndDuringTheStartKeepsWhatClosingThereKeeps) {
  const std::string version = app::FormVersionNumber(app::BuildVersion());
  enum class During { Notes, Redraw, Warning };
  // "Version" alone.
  const std::map<std::string, std::string> versionOnly = {
      {"Version", version}, {"DeverovuSaveNow", "<missing>"}, {"ImageSize", "<missing>"}, {"WindowState", "<missing>"}};
  struct Case {
    const char* what;
    bool firstStart;
    bool badCommand;
    During during;
    // What the settings file holds once the session has ended.
    std::map<std::string, std::string> kept;
  } cases[] = {
      {"first start, the notes show",
       true,
       false,
       During::Notes,
       {{"Version", version}, {"DeverovuSaveNow", "是"}, {"ImageSize", "240x240"}, {"WindowState", "0"}}},
      {"first start, the workspace redrawn after the notes",
       true,
       false,
       During::Redraw,
       {{"Version", version}, {"DeverovuSaveNow", "是"}, {"ImageSize", "240x240"}, {"WindowState", "0"}}},
      {"first start with a bad command line, the notes show", true, true, During::Notes, versionOnly},
      // The warning has not shown yet: the main window closes as it would
      // there.
      {"first start with a bad command line, the workspace redrawn after the notes",
       true,
       true,
       During::Redraw,
       {{"Version", version}, {"DeverovuSaveNow", "是"}, {"ImageSize", "240x240"}, {"WindowState", "0"}}},
      {"first start with a bad command line, the warning shows", true, true, During::Warning, versionOnly},
      {"normal start with a bad command line, the warning shows",
       false,
       true,
       During::Warning,
       {{"Version", version}, {"ImageCut", "高"}, {"ImageSize", "<missing>"}, {"WindowState", "<missing>"}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string config = dir.File("session" + std::to_string(n++));
    const std::string file = config + "/settings.ini";
    if (!c.firstStart) {
      ASSERT_TRUE(testutil::WriteSettings(file, {{"Version", version}, {"ImageCut", "高"}}));
    }
    ::setenv("DEVEROVU_CONFIG_DIR", config.c_str(), 1);
    NotingHost host;
    windows::Application application(host);
    windows::MainForm& form = application.Form();
    form.Resize(800, 648);
    app::CommandLine command;
    if (c.badCommand) command.kind = app::CommandLine::Bad;
    windows::ProgramStart start(form, command, version, [] { return false; });
    // The session ends where the case says; what the file holds then.
    std::map<std::string, std::string> kept;
    int ends = 0;
    const auto sessionEnd = [&] {
      ++ends;
      start.SessionEnd();
      for (const auto& [name, value] : c.kept) kept[name] = testutil::StoredSetting(file, name);
    };
    uiport::Handlers h;
    h.showMessage = [&](const std::string& text, const std::string&, uiport::Icon) {
      if (text == "错误的指令。" && c.during == During::Warning) sessionEnd();
    };
    uiport::Install(h);
    bool notesClosed = false;
    host.composing = [&] {
      if (notesClosed && c.during == During::Redraw && ends == 0) sessionEnd();
    };
    testing::internal::CaptureStderr();
    start.Run([&](windows::TipForm& notes) {
      notes.Check1Value = true;  // ticked; the window stays open
      if (c.during == During::Notes) sessionEnd();
      notes.Unload(form.Listbox1);
      notesClosed = true;
    });
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(ends, 1);
    EXPECT_EQ(kept, c.kept);
  }
}

// The end of the session with a settings file that cannot be written: one
// line on standard error names the file and the reason; nothing is shown
// (no window may be asked then). When the session ends while the close's
// message box tells the same failure, it is not told again. The faults
// come while the program runs: its settings folder replaced by a regular
// file, settings.ini made a hard link to the source.
TEST_F(ProgramStart, ASessionEndThatCannotSaveTheSettingsSaysSoInOneLine) {
  const std::string version = app::FormVersionNumber(app::BuildVersion());
  enum class Fault { None, FolderIsAFile, LinkToSource };
  struct Case {
    const char* what;
    Fault fault;
    bool duringCloseBox;  // the session ends while the close's box shows
    const char* reason;   // the line's reason; nullptr: no line
  } const cases[] = {
      {"the folder is a file", Fault::FolderIsAFile, false, "不是目录"},
      {"a hard link to the source", Fault::LinkToSource, false, "不能覆盖来源图片。"},
      {"a hard link to the source, told by the close", Fault::LinkToSource, true, nullptr},
      {"a file that can be written", Fault::None, false, nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string work = dir.File("unsaved" + std::to_string(n++));
    const std::string config = work + "/config", file = config + "/settings.ini";
    ASSERT_TRUE(testutil::WriteSettings(file, {{"Version", version}}));
    const std::string picture = work + "/photo.png";
    ASSERT_EQ(testutil::Run("convert -size 64x48 xc:red " + testutil::ShellQuote(picture)), 0);
    ::setenv("DEVEROVU_CONFIG_DIR", config.c_str(), 1);
    NotingHost host;
    windows::Application application(host);
    windows::MainForm& form = application.Form();
    form.Resize(800, 648);
    windows::ProgramStart start(form, app::ParseCommandLine({picture}), version, [] { return false; });
    testing::internal::CaptureStderr();
    ASSERT_FALSE(start.Run([](windows::TipForm&) {}).has_value());
    testing::internal::GetCapturedStderr();
    switch (c.fault) {
      case Fault::None: break;
      case Fault::FolderIsAFile:
        ASSERT_EQ(::rename(config.c_str(), (work + "/moved").c_str()), 0);
        ASSERT_TRUE(testutil::WriteFile(config, {'x'}));
        break;
      case Fault::LinkToSource:
        ASSERT_EQ(::unlink(file.c_str()), 0);
        ASSERT_EQ(::link(picture.c_str(), file.c_str()), 0);
        break;
    }
    int boxes = 0;
    uiport::Handlers h;
    h.showMessage = [&](const std::string&, const std::string&, uiport::Icon) {
      ++boxes;
      start.SessionEnd();
    };
    uiport::Install(h);
    testing::internal::CaptureStderr();
    if (c.duringCloseBox) {
      EXPECT_TRUE(form.Unload());
    } else {
      start.SessionEnd();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(boxes, c.duringCloseBox ? 1 : 0);
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("deverovu: ", 0) == 0) lines.push_back(line);
    if (c.reason == nullptr) {
      EXPECT_TRUE(lines.empty()) << err;
    } else {
      ASSERT_EQ(lines.size(), 1u) << err;
      EXPECT_NE(lines[0].find(file), std::string::npos) << lines[0];
      EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    }
    if (c.fault == Fault::None) {
      EXPECT_EQ(testutil::StoredSetting(file, "WindowState"), "0");
    }
  }
}

}  // namespace
