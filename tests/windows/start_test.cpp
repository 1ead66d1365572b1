// The program's start as main() runs it (windows::Application and
// windows::StartProgram), with a window host that shows nothing and a
// notes window that closes at once: what each kind of start composes. The
// settings file is the user's, found through the environment; the
// compositions are counted by the program's trace (DEVEROVU_TRACE), and
// the host notes the source each one was made from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"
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
  void ShowBusy(bool busy) override {
    if (busy && form != nullptr) composed.push_back(form->state.SourceFileName);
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

// The trace lines of compositions asked for in `err`.
int Compositions(const std::string& err) {
  std::istringstream lines(err);
  int n = 0;
  for (std::string line; std::getline(lines, line);) n += line.rfind("deverovu-trace: compose", 0) == 0;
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
    const std::optional<int> ended = windows::StartProgram(
        form, command, version,
        [&] {
          ++notesShown;
          composedBeforeNotes = host.composed;
        },
        [] { return false; });
    const std::string startErr = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(ended.has_value());
    EXPECT_EQ(notesShown, c.notes ? 1 : 0);
    // The load composes once, before the notes window on a first start.
    const std::vector<std::string> atStart = {c.pictureAtStart ? command.path : std::string()};
    EXPECT_EQ(host.composed, atStart);
    EXPECT_EQ(Compositions(startErr), 1) << startErr;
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
    std::vector<std::string> afterF5 = atStart;
    afterF5.push_back(command.path);
    EXPECT_EQ(host.composed, afterF5);
  }
  EXPECT_TRUE(messages.empty()) << messages.front();
}

}  // namespace
