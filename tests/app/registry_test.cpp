// The settings file: values by key path and name, the file's permissions,
// batched saves, damaged files and failed saves, and an outside reader.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/modRegistry.h"
#include "platform/base/fileio.h"
#include "support/declared_pictures.h"
#include "support/numbered.h"
#include "support/testutil.h"

namespace {

using modRegistry::HKEY_CURRENT_USER;
const std::string kKey = "Software\\Tolvane\\Deverovu\\Settings";

// Every test works on a settings file in its own temporary folder.
class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = dir_.path() + "/config/deverovu";
    app::SetSettingsFolder(folder_);
  }
  void TearDown() override {
    fileio::SetWriteFailureHook(nullptr);
    app::SetSettingsFolder("");
  }
  std::string FilePath() const { return folder_ + "/settings.ini"; }
  std::string FileText() const {
    std::vector<uint8_t> bytes;
    testutil::ReadFile(FilePath(), bytes);
    return std::string(bytes.begin(), bytes.end());
  }
  // Starts over from the file on disk, as a new process would.
  void Reopen() const { app::SetSettingsFolder(folder_); }

  testutil::TempDir dir_;
  std::string folder_;
};

TEST_F(SettingsFile, ValuesReadBackAsStoredOrAsTheDefault) {
  using modRegistry::GetStringValue;
  using modRegistry::SetStringValue;
  SetStringValue(HKEY_CURRENT_USER, kKey, "ImageSize", "320x480");
  SetStringValue(HKEY_CURRENT_USER, kKey, "Empty", "");
  SetStringValue(HKEY_CURRENT_USER, kKey, "Cut", std::string("before\0after", 12));
  SetStringValue(HKEY_CURRENT_USER, kKey, "ImageText", "Deverovu\\n你自己的个性化图片工具");
  SetStringValue(HKEY_CURRENT_USER, kKey, "Spaces", "  two leading, two trailing  ");
  SetStringValue(HKEY_CURRENT_USER, kKey, "Lines", "a\nb\r\nc\td");
  SetStringValue(HKEY_CURRENT_USER, "Software\\Other", "ImageSize", "1x1");
  Reopen();
  struct Case {
    std::string key, name, expected;
  } cases[] = {
      {kKey, "ImageSize", "320x480"},
      {kKey, "Empty", ""},  // an empty value is a value, not the default
      {kKey, "Cut", "before"},
      {kKey, "ImageText", "Deverovu\\n你自己的个性化图片工具"},
      {kKey, "Spaces", "  two leading, two trailing  "},
      {kKey, "Lines", "a\nb\r\nc\td"},
      {kKey, "imagesize", "default"},  // names are matched exactly
      {kKey, "Missing", "default"},
      {"Software\\Missing", "ImageSize", "default"},
      {"Software\\Other", "ImageSize", "1x1"},
      {"Software", "ImageSize", "default"},  // levels are separate keys
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetStringValue(HKEY_CURRENT_USER, c.key, c.name, "default"), c.expected) << c.key << " " << c.name;
  }
  EXPECT_EQ(GetStringValue(HKEY_CURRENT_USER, kKey, "Missing"), "");
  // Only the current user's root is kept.
  constexpr uint32_t kLocalMachine = 0x80000002u;
  modRegistry::SetStringValue(kLocalMachine, kKey, "Machine", "x");
  EXPECT_EQ(GetStringValue(kLocalMachine, kKey, "ImageSize", "d"), "d");
  EXPECT_EQ(GetStringValue(HKEY_CURRENT_USER, kKey, "Machine", "d"), "d");
}

TEST_F(SettingsFile, StoredNumbersThatDoNotFitLeaveTheOldValue) {
  const struct {
    const char* stored;  // nullptr: nothing stored
    bool read;
    int32_t value;
  } cases[] = {
      {"1200", true, 1200},   {" -15 ", true, -15},  {"2.5", true, 2},    {"3.5", true, 4},
      {"1e3", true, 1000},    {"2147483647", true, 2147483647},         {"2147483648", false, 7},
      {"1e30", false, 7},     {"-1e30", false, 7},  {"1,5", false, 7},  {"", false, 7},
      {"twelve", false, 7},   {"0x10", false, 7},   {"inf", false, 7},  {"nan", false, 7},
      {nullptr, false, 7},
  };
  for (const auto& c : cases) {
    if (c.stored != nullptr) {
      modRegistry::SetStringValue(HKEY_CURRENT_USER, kKey, "WindowWidth", c.stored);
    } else {
      modRegistry::DeleteKey(HKEY_CURRENT_USER, kKey);
    }
    int32_t value = 7;
    EXPECT_EQ(modRegistry::GetNumberValue(HKEY_CURRENT_USER, kKey, "WindowWidth", value), c.read)
        << (c.stored ? c.stored : "(none)");
    EXPECT_EQ(value, c.value) << (c.stored ? c.stored : "(none)");
  }
}

TEST_F(SettingsFile, DeletingAKeyDropsItsValuesAndTheNextWriteMakesItAgain) {
  using modRegistry::GetStringValue;
  modRegistry::SetStringValue(HKEY_CURRENT_USER, kKey, "Version", "26000");
  modRegistry::SetStringValue(HKEY_CURRENT_USER, kKey, "ImageSize", "75x75");
  modRegistry::SetStringValue(HKEY_CURRENT_USER, "Software\\Tolvane\\Deverovu", "Upper", "kept");
  modRegistry::DeleteKey(HKEY_CURRENT_USER, kKey);
  modRegistry::DeleteKey(HKEY_CURRENT_USER, "Software\\Not\\There");
  Reopen();
  EXPECT_EQ(GetStringValue(HKEY_CURRENT_USER, kKey, "Version", "0"), "0");
  EXPECT_EQ(GetStringValue(HKEY_CURRENT_USER, kKey, "ImageSize", "240x240"), "240x240");
  EXPECT_EQ(GetStringValue(HKEY_CURRENT_USER, "Software\\Tolvane\\Deverovu", "Upper"), "kept");
  EXPECT_EQ(FileText().find("Settings]"), std::string::npos);
  modRegistry::SetStringValue(HKEY_CURRENT_USER, kKey, "Version", "26000");
  Reopen();
  EXPECT_EQ(GetStringValue(HKEY_CURRENT_USER, kKey, "Version", "0"), "26000");
  // A key with keys below it stays, as do they.
  modRegistry::DeleteKey(HKEY_CURRENT_USER, "Software\\Tolvane");
  modRegistry::DeleteKey(HKEY_CURRENT_USER, "Software\\Tolvane\\Deverovu");
  Reopen();
  EXPECT_EQ(GetStringValue(HKEY_CURRENT_USER, "Software\\Tolvane\\Deverovu", "Upper"), "kept");
  EXPECT_EQ(GetStringValue(HKEY_CURRENT_USER, kKey, "Version"), "26000");
}

TEST_F(SettingsFile, IsPrivateToTheUserAndSavedOncePerBatch) {
  {
    modRegistry::BatchScope batch;
    for (int i = 0; i < 93; ++i) modRegistry::SetStringValue(HKEY_CURRENT_USER, kKey, testutil::Numbered("V", i), "x");
    {
      modRegistry::BatchScope inner;
      modRegistry::SetStringValue(HKEY_CURRENT_USER, kKey, "Inner", "y");
    }
    EXPECT_FALSE(fileio::Exists(FilePath())) << "saved before the outermost batch ended";
  }
  ASSERT_TRUE(fileio::Exists(FilePath()));
  struct stat st;
  ASSERT_EQ(::stat(folder_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(FilePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  Reopen();
  EXPECT_EQ(modRegistry::GetStringValue(HKEY_CURRENT_USER, kKey, "V92"), "x");
  EXPECT_EQ(modRegistry::GetStringValue(HKEY_CURRENT_USER, kKey, "Inner"), "y");

  // The same through a store in memory: one flush for the whole batch.
  ports::MemorySettingsStore memory;
  modRegistry::UseStore(&memory);
  {
    modRegistry::BatchScope batch;
    for (int i = 0; i < 93; ++i) modRegistry::SetStringValue(HKEY_CURRENT_USER, kKey, testutil::Numbered("V", i), "m");
  }
  modRegistry::SetStringValue(HKEY_CURRENT_USER, kKey, "Single", "s");
  modRegistry::UseStore(nullptr);
  EXPECT_EQ(memory.Flushes(), 2);
  EXPECT_EQ(memory.Values(kKey).size(), 94u);
}

TEST_F(SettingsFile, AFailedSaveLeavesTheOldFileByteIdentical) {
  modRegistry::SetStringValue(HKEY_CURRENT_USER, kKey, "ImageSize", "240x240");
  const std::string before = FileText();
  ASSERT_FALSE(before.empty());
  fileio::SetWriteFailureHook([](size_t) { return false; });
  modRegistry::SetStringValue(HKEY_CURRENT_USER, kKey, "ImageSize", std::string(100000, 'x'));
  fileio::SetWriteFailureHook(nullptr);
  EXPECT_TRUE(FileText() == before) << "the old file changed";
  // No temporary file is left beside it.
  std::string listing;
  testutil::Run("ls -A " + testutil::ShellQuote(folder_), &listing);
  EXPECT_EQ(listing, "settings.ini\n");
  // The unsaved change is saved by the next successful write.
  modRegistry::SetStringValue(HKEY_CURRENT_USER, kKey, "Other", "o");
  Reopen();
  EXPECT_TRUE(modRegistry::GetStringValue(HKEY_CURRENT_USER, kKey, "ImageSize") == std::string(100000, 'x'));
}

// A settings file that cannot be read (no read permission; the hook stands
// in for it, since root reads every file) is never replaced: the defaults
// are read, the session's changes are not saved, and the file stays as it
// was. The session runs in a child process: the program reports a settings
// file's trouble once per process, and the other cases here want their own
// report.
TEST_F(SettingsFile, AnUnreadableFileIsNeverReplaced) {
  ASSERT_EQ(testutil::Run("mkdir -p " + testutil::ShellQuote(folder_)), 0);
  const std::string text = "[" + kKey + "]\nImageSize=32x32\n";
  ASSERT_TRUE(testutil::WriteFile(FilePath(), std::vector<uint8_t>(text.begin(), text.end())));
  const std::string file = FilePath();
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int reads = 0;
    fileio::SetReadFailureHook([&](const std::string& path) { return path != file || (++reads, false); });
    const bool defaults = modRegistry::GetStringValue(HKEY_CURRENT_USER, kKey, "ImageSize", "240x240") == "240x240";
    modRegistry::SetStringValue(HKEY_CURRENT_USER, kKey, "ImageSize", "75x75");
    {
      modRegistry::BatchScope batch;
      modRegistry::SetStringValue(HKEY_CURRENT_USER, kKey, "Other", "o");
    }
    const bool saved = modRegistry::Store().Flush();
    // The changes are not kept, and that is told with the read's reason.
    const std::optional<modRegistry::UnsavedSettings> told = modRegistry::TakeUnsavedSettings();
    const bool toldWhy = told && told->file == file && told->why.reason == fileio::Reason::NoPermission;
    ::_exit(reads == 0 ? 10 : !defaults ? 11 : saved ? 12 : !toldWhy ? 13 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 10) << "the file was never read";
  EXPECT_NE(WEXITSTATUS(status), 11) << "the unreadable file's value was read";
  EXPECT_NE(WEXITSTATUS(status), 12) << "a save was reported as done";
  EXPECT_NE(WEXITSTATUS(status), 13) << "the unsaved changes were not told as not readable";
  EXPECT_EQ(FileText(), text) << "the unreadable file was replaced";
  std::string listing;
  testutil::Run("ls -A " + testutil::ShellQuote(folder_), &listing);
  EXPECT_EQ(listing, "settings.ini\n");
}

TEST_F(SettingsFile, ADamagedFileIsMovedAsideReportedOnceAndNeverOverwritten) {
  ASSERT_EQ(testutil::Run("mkdir -p " + testutil::ShellQuote(folder_)), 0);
  const std::string damaged = "[Software\\Tolvane\nthis is no key file\n\x01\x02";
  ASSERT_TRUE(testutil::WriteFile(FilePath(), std::vector<uint8_t>(damaged.begin(), damaged.end())));
  testing::internal::CaptureStderr();
  EXPECT_EQ(modRegistry::GetStringValue(HKEY_CURRENT_USER, kKey, "ImageSize", "240x240"), "240x240");
  modRegistry::SetStringValue(HKEY_CURRENT_USER, kKey, "ImageSize", "75x75");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("damaged"), std::string::npos) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "reported more than once: " << err;
  std::string listing;
  testutil::Run("cd " + testutil::ShellQuote(folder_) + " && ls settings.ini.bad-*", &listing);
  ASSERT_FALSE(listing.empty());
  std::vector<uint8_t> aside;
  ASSERT_TRUE(testutil::ReadFile(folder_ + "/" + listing.substr(0, listing.find('\n')), aside));
  EXPECT_EQ(std::string(aside.begin(), aside.end()), damaged);
  Reopen();
  EXPECT_EQ(modRegistry::GetStringValue(HKEY_CURRENT_USER, kKey, "ImageSize"), "75x75");
}

// A damaged settings file in a folder the user may not write (no write
// permission, as an ordinary user meets it: "nobody" under root) cannot be
// moved aside: it stays as it was, the settings start from their defaults,
// and the changes are not kept, which is told with the true reason, in the
// box as on standard error: "权限不够", not an input/output error.
TEST_F(SettingsFile, ADamagedFileThatCannotBeMovedAsideIsToldWithTheTrueReason) {
  ASSERT_EQ(testutil::Run("mkdir -p " + testutil::ShellQuote(folder_)), 0);
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((dir_.path() + "/config").c_str(), 0755), 0);
  const std::string damaged = "[Software\\Tolvane\nthis is no key file\n";
  ASSERT_TRUE(testutil::WriteFile(FilePath(), std::vector<uint8_t>(damaged.begin(), damaged.end())));
  std::string answer, error;
  ASSERT_TRUE(testutil::AsOrdinaryUser(
      {folder_},
      [&] {
        if (::chmod(folder_.c_str(), 0555) != 0) return std::string("chmod failed");
        Reopen();
        const std::string value = modRegistry::GetStringValue(HKEY_CURRENT_USER, kKey, "ImageSize", "240x240");
        modRegistry::SetStringValue(HKEY_CURRENT_USER, kKey, "ImageSize", "75x75");
        const std::optional<modRegistry::UnsavedSettings> told = modRegistry::TakeUnsavedSettings();
        if (!told) return value + " | not told";
        const std::string box = app::UnsavedSettingsMessage(told->file, told->why);
        return value + " | " + box.substr(box.rfind('\n') + 1) + " | " + app::UnsavedSettingsLine(told->file, told->why);
      },
      30, answer, error))
      << error;
  ::chmod(folder_.c_str(), 0755);
  EXPECT_EQ(answer, "240x240 | 原因:  权限不够 | 更改的设置没有保存到 " + FilePath() + "，原因: 权限不够");
  EXPECT_EQ(FileText(), damaged);
  std::string listing;
  testutil::Run("ls -A " + testutil::ShellQuote(folder_), &listing);
  EXPECT_EQ(listing, "settings.ini\n");
}

// The settings file is never written over the picture being worked on: a
// settings.ini that became a symbolic link or a hard link to the source
// photo while the program ran is not written (the change stays unsaved and
// the write says so), and the photo stays byte for byte. A link to any
// other file is followed as a save follows it: that file gets the settings
// and the link stays.
TEST_F(SettingsFile, ASettingsFileThatLeadsToTheSourceIsNeverWritten) {
  struct Case {
    const char* what;
    bool symbolic;
    bool toTheSource;
  } const cases[] = {
      {"a symbolic link to the source", true, true},
      {"a hard link to the source", false, true},
      {"a symbolic link to another file", true, false},
  };
  const std::vector<uint8_t> photoBytes = testutil::SmallJpeg(16, 12);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    folder_ = dir_.path() + "/config" + std::to_string(++n);
    Reopen();
    const std::string photo = dir_.File("photo" + std::to_string(n) + ".jpg");
    const std::string other = dir_.File("other" + std::to_string(n) + ".ini");
    ASSERT_TRUE(testutil::WriteFile(photo, photoBytes));
    ASSERT_TRUE(testutil::WriteFile(other, {}));
    const fileio::SourceGuard guard([&] { return photo; });
    modRegistry::SetStringValue(HKEY_CURRENT_USER, kKey, "ImageSize", "240x240");
    ASSERT_NE(FileText().find("ImageSize=240x240"), std::string::npos);
    const std::string to = c.toTheSource ? photo : other;
    ASSERT_EQ(::unlink(FilePath().c_str()), 0);
    ASSERT_EQ(c.symbolic ? ::symlink(to.c_str(), FilePath().c_str()) : ::link(to.c_str(), FilePath().c_str()), 0);

    modRegistry::SetStringValue(HKEY_CURRENT_USER, kKey, "ImageSize", "75x75");
    EXPECT_EQ(modRegistry::Store().Flush(), !c.toTheSource) << "what the write said";
    std::vector<uint8_t> now;
    ASSERT_TRUE(testutil::ReadFile(photo, now));
    EXPECT_TRUE(now == photoBytes) << "the photo was written over";
    if (!c.toTheSource) {
      std::vector<uint8_t> written;
      ASSERT_TRUE(testutil::ReadFile(other, written));
      EXPECT_NE(std::string(written.begin(), written.end()).find("ImageSize=75x75"), std::string::npos);
    }
    if (c.symbolic) {
      std::error_code ec;
      EXPECT_EQ(std::filesystem::read_symlink(FilePath(), ec).string(), to) << "the link did not stay";
    }
    std::string listing;
    testutil::Run("ls -A " + testutil::ShellQuote(folder_), &listing);
    EXPECT_EQ(listing, "settings.ini\n") << "a file was left beside it";
  }
}

// A save that fails is recorded with why, and given to be told once: a run
// whose saves keep failing alike tells it once; a save that succeeds, or a
// failure of another kind, makes the next failure one to tell again. The
// changes stay in memory meanwhile and the next save that works writes
// them all. The failures: the folder cannot be made (its parent is a
// regular file, as ~/.config may be: told as no folder, not as a missing
// name; then the folder itself a regular file), a full disk (the write
// hook), settings.ini a hard or a symbolic link to the picture being worked
// on (the source guard).
TEST_F(SettingsFile, AFailedSaveIsToldOnceWithTheFileAndWhy) {
  const std::string parent = dir_.path() + "/config";
  const std::string photo = dir_.File("photo.jpg");
  ASSERT_TRUE(testutil::WriteFile(photo, testutil::SmallJpeg(16, 12)));
  const fileio::SourceGuard guard([&] { return photo; });
  const auto blockFolder = [&] { ASSERT_TRUE(testutil::WriteFile(parent, {'x'})); };
  const auto freeFolder = [&] { ASSERT_EQ(::unlink(parent.c_str()), 0); };
  const auto fileForFolder = [&] {
    ASSERT_EQ(::mkdir(parent.c_str(), 0700), 0);
    ASSERT_TRUE(testutil::WriteFile(folder_, {'x'}));
  };
  const auto folderForFile = [&] {
    ASSERT_EQ(::unlink(folder_.c_str()), 0);
    ASSERT_EQ(::rmdir(parent.c_str()), 0);
  };
  const auto fillDisk = [] { fileio::SetWriteFailureHook([](size_t) { return false; }); };
  const auto emptyDisk = [] { fileio::SetWriteFailureHook(nullptr); };
  const auto hardLink = [&] {
    ASSERT_EQ(::unlink(FilePath().c_str()), 0);
    ASSERT_EQ(::link(photo.c_str(), FilePath().c_str()), 0);
  };
  const auto symbolicLink = [&] {
    ASSERT_EQ(::unlink(FilePath().c_str()), 0);
    ASSERT_EQ(::symlink(photo.c_str(), FilePath().c_str()), 0);
  };
  const auto ownFile = [&] { ASSERT_EQ(::unlink(FilePath().c_str()), 0); };
  const auto nothing = [] {};
  struct Step {
    const char* what;
    std::function<void()> before, after;
    fileio::Reason saved;  // what the save met
    bool told;             // whether it is to be told
  } const steps[] = {
      {"the folder's parent is a file", blockFolder, nothing, fileio::Reason::NotAFolder, true},
      {"the same failure again", nothing, freeFolder, fileio::Reason::NotAFolder, false},
      {"the folder is a file, the same failure", fileForFolder, folderForFile, fileio::Reason::NotAFolder, false},
      {"the folder can be made", nothing, nothing, fileio::Reason::None, false},
      {"a full disk", fillDisk, emptyDisk, fileio::Reason::DiskFull, true},
      {"a hard link to the source after another failure", hardLink, nothing, fileio::Reason::IsSource, true},
      {"a symbolic link to the source, the same failure", symbolicLink, ownFile, fileio::Reason::IsSource, false},
      {"a save that works", nothing, nothing, fileio::Reason::None, false},
      {"the hard link to the source again", hardLink, ownFile, fileio::Reason::IsSource, true},
  };
  auto* store = dynamic_cast<app::KeyFileSettingsStore*>(&modRegistry::Store());
  ASSERT_NE(store, nullptr);
  EXPECT_FALSE(modRegistry::TakeUnsavedSettings().has_value()) << "told before any save";
  int n = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.before();
    if (HasFatalFailure()) return;
    const std::string value = testutil::Numbered("v", ++n);
    modRegistry::SetStringValue(HKEY_CURRENT_USER, kKey, testutil::Numbered("Step", n), value);
    EXPECT_EQ(store->SaveFailure().reason, step.saved);
    const std::optional<modRegistry::UnsavedSettings> told = modRegistry::TakeUnsavedSettings();
    ASSERT_EQ(told.has_value(), step.told);
    if (told) {
      EXPECT_EQ(told->file, FilePath());
      EXPECT_EQ(told->why.reason, step.saved);
    }
    // Taken once: asked again, nothing is left to tell.
    EXPECT_FALSE(modRegistry::TakeUnsavedSettings().has_value());
    step.after();
    if (HasFatalFailure()) return;
  }
  // Every change of the failed saves is written by a save that works, and
  // the source is the photo still.
  EXPECT_TRUE(modRegistry::Store().Flush());
  Reopen();
  for (int i = 1; i <= n; ++i) {
    EXPECT_EQ(modRegistry::GetStringValue(HKEY_CURRENT_USER, kKey, testutil::Numbered("Step", i)),
              testutil::Numbered("v", i));
  }
  std::vector<uint8_t> now;
  ASSERT_TRUE(testutil::ReadFile(photo, now));
  EXPECT_TRUE(now == testutil::SmallJpeg(16, 12)) << "the photo was written over";
}

// A settings folder on a read-only file system (a read-only bind mount of
// it in a private mount namespace of a child process; root writes through
// permissions, not through that): the settings are read, the save fails
// with the system's own reason and is told so; the file stays.
TEST_F(SettingsFile, ASaveOnAReadOnlyFileSystemIsToldAsSuch) {
  modRegistry::SetStringValue(HKEY_CURRENT_USER, kKey, "ImageSize", "32x32");
  const std::string before = FileText();
  ASSERT_FALSE(before.empty());
  Reopen();
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, folder_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
      ::_exit(77);
    const bool read = modRegistry::GetStringValue(HKEY_CURRENT_USER, kKey, "ImageSize") == "32x32";
    modRegistry::SetStringValue(HKEY_CURRENT_USER, kKey, "ImageSize", "75x75");
    const std::optional<modRegistry::UnsavedSettings> told = modRegistry::TakeUnsavedSettings();
    ::_exit(!read ? 10 : !told ? 11 : told->why.reason != fileio::Reason::ReadOnlyFileSystem ? 12 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_NE(WEXITSTATUS(status), 10) << "the settings were not read";
  EXPECT_NE(WEXITSTATUS(status), 11) << "the failed save was not told";
  EXPECT_NE(WEXITSTATUS(status), 12) << "the failed save was told with another reason";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(FileText(), before);
}

// What the user is told: the message box names the file and the reason in
// the interface's language, each on a line of its own; the line for
// standard error says the same on one line.
TEST_F(SettingsFile, TheUnsavedSettingsAreToldWithTheFileAndTheReason) {
  const std::string file = "/home/用户/.config/deverovu/settings.ini";
  const struct {
    fileio::IoResult why;
    const char* reason;
  } cases[] = {
      {fileio::IoResult::Because(fileio::Reason::IsSource), "不能覆盖来源图片。"},
      {fileio::IoResult::Because(fileio::Reason::NotAFolder), "不是目录"},
      {fileio::IoResult::FromErrno(EROFS), "只读文件系统"},
      {fileio::IoResult::FromErrno(ENOSPC), "设备上没有空间"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    const std::string box = app::UnsavedSettingsMessage(file, c.why);
    EXPECT_NE(box.find("\n" + file + "\n"), std::string::npos) << box;
    EXPECT_EQ(box.substr(box.rfind('\n') + 1), std::string("原因:  ") + c.reason) << box;
    EXPECT_NE(box.find("设置没有保存"), std::string::npos) << box;
    const std::string line = app::UnsavedSettingsLine(file, c.why);
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_NE(line.find(file), std::string::npos) << line;
    EXPECT_NE(line.find(c.reason), std::string::npos) << line;
  }
  // A store in memory has no file to tell of.
  ports::MemorySettingsStore memory;
  modRegistry::UseStore(&memory);
  modRegistry::SetStringValue(HKEY_CURRENT_USER, kKey, "ImageSize", "75x75");
  EXPECT_FALSE(modRegistry::TakeUnsavedSettings().has_value());
  modRegistry::UseStore(nullptr);
}

TEST_F(SettingsFile, AValueThatIsNoTextReadsAsMissing) {
  ASSERT_EQ(testutil::Run("mkdir -p " + testutil::ShellQuote(folder_)), 0);
  const std::string text = "[" + kKey + "]\nBinary=\xff\xfe\nGood=ok\n";
  ASSERT_TRUE(testutil::WriteFile(FilePath(), std::vector<uint8_t>(text.begin(), text.end())));
  EXPECT_EQ(modRegistry::GetStringValue(HKEY_CURRENT_USER, kKey, "Binary", "d"), "d");
  EXPECT_EQ(modRegistry::GetStringValue(HKEY_CURRENT_USER, kKey, "Good", "d"), "ok");
  // Names the file cannot hold are refused rather than written damaged.
  ports::SettingsStore& store = modRegistry::Store();
  EXPECT_FALSE(store.SetString(kKey, "a=b", "x"));
  EXPECT_FALSE(store.SetString(kKey, "", "x"));
  EXPECT_FALSE(store.SetString("Key[1]", "a", "x"));
  EXPECT_FALSE(store.SetString(kKey, "line\nbreak", "x"));
  EXPECT_FALSE(store.SetString(kKey, "a", "\xff"));
}

TEST_F(SettingsFile, TheFolderFollowsTheEnvironmentUnlessSet) {
  app::SetSettingsFolder("");
  const char* saved = std::getenv("DEVEROVU_CONFIG_DIR");
  const std::string savedText = saved ? saved : "";
  ::setenv("DEVEROVU_CONFIG_DIR", folder_.c_str(), 1);
  EXPECT_EQ(app::SettingsFolder(), folder_);
  ::unsetenv("DEVEROVU_CONFIG_DIR");
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const std::string xdgText = xdg ? xdg : "";
  ::setenv("XDG_CONFIG_HOME", "/somewhere", 1);
  EXPECT_EQ(app::SettingsFolder(), "/somewhere/deverovu");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  ::setenv("HOME", ::getenv("HOME") ? ::getenv("HOME") : "/home/x", 1);
  EXPECT_EQ(app::SettingsFolder(), std::string(::getenv("HOME")) + "/.config/deverovu");
  if (xdg) ::setenv("XDG_CONFIG_HOME", xdgText.c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
  if (saved) ::setenv("DEVEROVU_CONFIG_DIR", savedText.c_str(), 1);
  app::SetSettingsFolder(folder_);
  EXPECT_EQ(app::SettingsFolder(), folder_);
}

// Python's configparser, which knows nothing of GLib, reads the file; the
// key file's escapes (\s \n \t \r \\, documented with the format) are undone
// in the script.
TEST_F(SettingsFile, AnOutsideReaderSeesTheSameValues) {
  if (!testutil::HaveTool("python3")) GTEST_SKIP() << "python3 missing";
  const std::vector<std::pair<std::string, std::string>> values = {
      {"ImageSize", "240x240"},
      {"ImageTextShadowStyle", "扩散"},
      {"ImageText", "Deverovu\\n你自己的个性化图片工具"},
      {"OutputFolder", "/home/用户/桌面"},
      {"Odd", "  a = b ; c # d [e]"},
      {"Empty", ""},
      {"Broken", "one\ntwo"},
  };
  for (const auto& [name, value] : values) modRegistry::SetStringValue(HKEY_CURRENT_USER, kKey, name, value);
  const std::string script = dir_.File("read.py");
  const std::string py =
      "import configparser, sys\n"
      "c = configparser.ConfigParser(interpolation=None, strict=True)\n"
      "c.optionxform = str\n"
      "c.read(sys.argv[1], encoding='utf-8')\n"
      "def unescape(v):\n"
      "    out, i = [], 0\n"
      "    while i < len(v):\n"
      "        if v[i] == '\\\\' and i + 1 < len(v):\n"
      "            out.append({'s': ' ', 'n': '\\n', 't': '\\t', 'r': '\\r', '\\\\': '\\\\'}[v[i + 1]]); i += 2\n"
      "        else:\n"
      "            out.append(v[i]); i += 1\n"
      "    return ''.join(out)\n"
      "for k, v in c[sys.argv[2]].items():\n"
      "    sys.stdout.write(k + '\\0' + unescape(v) + '\\0')\n";
  ASSERT_TRUE(testutil::WriteFile(script, std::vector<uint8_t>(py.begin(), py.end())));
  std::string out;
  ASSERT_EQ(testutil::Run("python3 " + testutil::ShellQuote(script) + " " + testutil::ShellQuote(FilePath()) + " " +
                              testutil::ShellQuote(kKey),
                          &out),
            0);
  std::vector<std::pair<std::string, std::string>> read;
  size_t pos = 0;
  while (pos < out.size()) {
    const size_t a = out.find('\0', pos), b = out.find('\0', a + 1);
    ASSERT_NE(b, std::string::npos);
    read.emplace_back(out.substr(pos, a - pos), out.substr(a + 1, b - a - 1));
    pos = b + 1;
  }
  EXPECT_EQ(read, values);
}

}  // namespace
