/*
 * Tests modCommon's small helpers: byte counts as text, regular-file and folder checks, slash and
 * text-part splitting, and the per-program private temporary folder with its temp files. It also
 * covers removal of that folder when a signal ends a child program, and the desktop and other
 * special folders read from the XDG user-dirs list. Each test builds its files in its own TempDir,
 * and the environment changes it makes are scoped. CreateTempFile takes the start of each name
 * from the title set by SetApplicationTitle, so the tests set a title before creating files and
 * put "Deverovu" back afterwards.
 */
#include "platform/base/modCommon.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "support/numbered.h"
#include "support/testutil.h"

namespace {

using testutil::FilesIn;
using testutil::TempDir;

// Fills the file with 0x5A bytes. Only the length matters, and a failed write returns false so
// callers can ASSERT on it.
bool MakeFile(const std::string& path, size_t bytes) {
  return testutil::WriteFile(path, std::vector<uint8_t>(bytes, 0x5A));
}


// Below 1024 the count is shown as whole bytes. Above that it is divided by 1024 for each unit up
// to GB, with two decimals. The unit comes from the byte count, not from the rounded value:
// 1048575 / 1024 = 1023.999 gives "1024.00KB", not "1.00MB". GB is the largest unit, so INT64_MAX
// / 2^30 = 2^33 comes out as 8589934592.00GB.
TEST(ModCommon, SizeTextUnitsAndRounding) {
  struct Case {
    int64_t bytes;
    const char* text;
  };
  const Case cases[] = {
      {0, "0B"},
      {1, "1B"},
      {1023, "1023B"},
      {1024, "1.00KB"},
      {1152, "1.13KB"},  // 1.125: the "0.00" pattern rounds the tie up
      {1536, "1.50KB"},
      {1029, "1.00KB"},  // 1.0048...
      {1035, "1.01KB"},  // 1.0107...
      {1048575, "1024.00KB"},
      {1048576, "1.00MB"},
      {1053818, "1.00MB"},  // 1.004999...: below the tie
      {1053819, "1.01MB"},  // 1.005000...: above it
      {1073741823, "1024.00MB"},
      {1073741824, "1.00GB"},
      {int64_t{5} * 1073741824 + 536870912, "5.50GB"},
      {INT64_MAX, "8589934592.00GB"},
  };
  for (const Case& c : cases) EXPECT_EQ(modCommon::SizeText(c.bytes), c.text) << c.bytes;
}

// Same text as SizeText, taken from the file's length on disk. A missing file, a folder or an
// empty path gives "0B".
TEST(ModCommon, FileSizeTextReadsLengthsBeyond32Bits) {
  TempDir dir;
  struct Case {
    size_t bytes;
    const char* text;
  };
  for (const Case& c : {Case{0, "0B"}, Case{1023, "1023B"}, Case{1024, "1.00KB"}, Case{1152, "1.13KB"},
                        Case{1536, "1.50KB"}, Case{1048576, "1.00MB"}}) {
    const std::string path = dir.File(testutil::Numbered("f", c.bytes));
    ASSERT_TRUE(MakeFile(path, c.bytes));
    EXPECT_EQ(modCommon::FileSizeText(path), c.text);
  }
  // A sparse file of 5 GiB: its length does not fit 32 bits.
  const std::string big = dir.File("big");
  const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  // ftruncate extends the file without writing data. Where the file system refuses the size, the 5
  // GiB check is skipped rather than failed.
  const bool sized = ::ftruncate(fd, off_t{5} * 1073741824) == 0;
  ::close(fd);
  if (sized) {
    EXPECT_EQ(modCommon::FileSizeText(big), "5.00GB");
  }
  EXPECT_EQ(modCommon::FileSizeText(dir.File("missing")), "0B");
  EXPECT_EQ(modCommon::FileSizeText(dir.path()), "0B");
  EXPECT_EQ(modCommon::FileSizeText(""), "0B");
}

// Only regular files count, reached through symbolic links. The name is matched exactly, so "*"
// and "?" are plain characters.
TEST(ModCommon, FileExistsIsALiteralRegularFileTest) {
  TempDir dir;
  ASSERT_TRUE(MakeFile(dir.File("a.png"), 3));
  ASSERT_TRUE(MakeFile(dir.File(".hidden"), 3));
  ASSERT_TRUE(MakeFile(dir.File("star*.png"), 3));
  ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
  ASSERT_EQ(::symlink(dir.File("a.png").c_str(), dir.File("link").c_str()), 0);
  // The link's target is never created, so following it finds nothing.
  ASSERT_EQ(::symlink(dir.File("nothing").c_str(), dir.File("dangling").c_str()), 0);
  ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0700), 0);

  struct Case {
    std::string path;
    bool file;
  };
  const Case cases[] = {
      {dir.File("a.png"), true},
      {dir.File(".hidden"), true},      // dot-files are not hidden from it
      {dir.File("star*.png"), true},    // "*" is part of the name
      {dir.File("*.png"), false},       // and no wildcard
      {dir.File("a.pn?"), false},
      {dir.File("pipe"), false},        // a FIFO is no file (opening it would block)
      {dir.File("link"), true},         // links are followed
      {dir.File("dangling"), false},
      {dir.File("sub"), false},         // folders are not files
      {dir.path(), false},
      {dir.File("missing"), false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(modCommon::FileExists(c.path), c.file) << c.path;
}

// A trailing slash on the path is accepted.
TEST(ModCommon, FolderExists) {
  TempDir dir;
  ASSERT_TRUE(MakeFile(dir.File("f"), 1));
  EXPECT_TRUE(modCommon::FolderExists(dir.path()));
  EXPECT_TRUE(modCommon::FolderExists(dir.path() + "/"));
  EXPECT_FALSE(modCommon::FolderExists(dir.File("f")));
  EXPECT_FALSE(modCommon::FolderExists(dir.File("missing")));
  EXPECT_TRUE(modCommon::FolderExists(""));  // "/" is appended: the root
}

// The two helpers differ only on empty input: AddBackslash returns "/", while AppendBackslash
// leaves an empty string as it is. Neither adds a second slash.
TEST(ModCommon, BackslashHelpersAppendSlash) {
  EXPECT_EQ(modCommon::AddBackslash("/pictures"), "/pictures/");
  EXPECT_EQ(modCommon::AddBackslash("/pictures/"), "/pictures/");
  EXPECT_EQ(modCommon::AddBackslash(""), "/");
  std::string p = "/pictures";
  modCommon::AppendBackslash(p);
  EXPECT_EQ(p, "/pictures/");
  modCommon::AppendBackslash(p);
  EXPECT_EQ(p, "/pictures/");
  std::string empty;
  modCommon::AppendBackslash(empty);
  EXPECT_EQ(empty, "");
}

// TextBefore cuts at the last separator when the flag is -1 and at the first one otherwise.
// Without a separator the whole text comes back. TextAfterLast returns what follows the last
// separator, and the whole text when there is none.
TEST(ModCommon, TextPartsTable) {
  struct Case {
    const char* fn;
    std::string text, sep;
    int16_t flag;
    std::string want;
  };
  const Case cases[] = {
      {"before", "a.b.c", ".", -1, "a.b"},
      {"before", "a.b.c", ".", 0, "a"},
      {"before", "a.b.c", ".", 1, "a"},  // only -1 means from the end
      {"before", "abc", ".", -1, "abc"},
      {"before", "x--y--z", "--", -1, "x--y"},
      {"before", "", ".", -1, ""},
      {"before", "图片.png", ".", -1, "图片"},
      {"after", "/Mask/x.png", "/", 0, "x.png"},
      {"after", "x.png", "/", 0, "x.png"},
      {"after", "/Mask/", "/", 0, ""},
      {"after", "x--y", "--", 0, "-y"},  // counted from the separator's second character
      {"after", "/面具/星.png", "/", 0, "星.png"},
  };
  // The fn field picks the function each row exercises. The flag is passed only to TextBefore.
  for (const Case& c : cases) {
    const std::string got = std::string(c.fn) == "before" ? modCommon::TextBefore(c.text, c.sep, c.flag)
                                                          : modCommon::TextAfterLast(c.text, c.sep);
    EXPECT_EQ(got, c.want) << c.fn << "(" << c.text << ", " << c.sep << ")";
  }
}

// With "." it returns the last path component with only its final extension removed, so
// "/a/b.c.png" gives "b.c". A leading dot counts as an extension, so ".hidden" gives "". With "/"
// it returns the part before the last slash, so "/a" gives "".
TEST(ModCommon, GetPathPartTable) {
  struct Case {
    std::string path, sep, want;
  };
  const Case cases[] = {
      {"/a/b.c.png", ".", "b.c"},
      {"/a/b.png", "/", "/a"},
      {"/a/b.png", ".", "b"},
      // Never a name holding a folder: the last component without extension.
      {"/a.b/file", ".", "file"},
      {"/a/b", ".", "b"},
      {"b", ".", "b"},
      {"b.png", ".", "b"},
      {"/a/.hidden", ".", ""},
      {"/a/b.", ".", "b"},
      {"/a/b/", ".", ""},
      {"", ".", ""},
      {"/图片/照片.jpg", ".", "照片"},
      {"/a/b/c", "/", "/a/b"},
      {"/a", "/", ""},
      {"noslash", "/", "noslash"},
      {"", "/", ""},
  };
  for (const Case& c : cases) {
    const std::string got = modCommon::GetPathPart(c.path, c.sep);
    EXPECT_EQ(got, c.want) << c.path << " with " << c.sep;
    // Every "." result is also checked to hold no slash.
    if (c.sep == ".") {
      EXPECT_EQ(got.find('/'), std::string::npos);
    }
  }
}

// The folder must be non-empty, end in a slash and exist, and two calls must return the same
// string.
TEST(ModCommon, TempFolderEndsInSlash) {
  const std::string t = modCommon::TempFolder();
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t.back(), '/');
  EXPECT_TRUE(modCommon::FolderExists(t));
  EXPECT_EQ(modCommon::TempFolder(), t);
}

// The three starting folders are empty, missing and a relative name, and each one ends with the
// file in a private folder under TempFolder. The name is the 3-character lead, 6 more characters
// and ".TMP". lstat does not follow links, so a link standing in place of the file or the folder
// would fail the S_ISREG and S_ISDIR checks.
TEST(ModCommon, CreateTempFileInPrivateFolder) {
  modCommon::SetApplicationTitle("Deverovu");
  std::set<std::string> seen;
  for (const std::string& start : {std::string(), std::string("/no/such/folder"), std::string("not a folder")}) {
    std::string folder = start;
    const std::string path = modCommon::CreateTempFile("", folder);
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(seen.insert(path).second) << "name used twice: " << path;
    // The folder variable names the folder that received the file.
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(path.compare(0, folder.size(), folder), 0);
    EXPECT_EQ(path.compare(0, modCommon::TempFolder().size(), modCommon::TempFolder()), 0);
    const std::string name = path.substr(folder.size());
    EXPECT_EQ(name.substr(0, 3), "Dev");
    EXPECT_EQ(name.size(), 3u + 6u + 4u);
    EXPECT_EQ(name.substr(name.size() - 4), ".TMP");

    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    ::unlink(path.c_str());
  }
}

// The lead is the first three characters of the prefix. With no prefix it comes from the title
// followed by "TMP", so "Ab" gives "AbT". A "/" in the prefix becomes "_". The name's length is
// the lead's bytes plus 10, covering the 6 characters and ".TMP"; for "图片转" that is 9 + 10.
TEST(ModCommon, CreateTempFileNamesAndFolders) {
  TempDir dir;
  struct Case {
    std::string title, prefix, lead;
  };
  const Case cases[] = {
      {"Deverovu", "", "Dev"},
      {"Ab", "", "AbT"},             // title + "TMP", three characters
      {"", "", "TMP"},
      {"x", "PICTURE", "PIC"},
      {"x", "图片转换", "图片转"},    // characters, not bytes
      {"图片", "", "图片T"},
      {"x", "a/b", "a_b"},           // a prefix cannot leave the folder
      {"x", "..", ".."},
  };
  for (const Case& c : cases) {
    modCommon::SetApplicationTitle(c.title);
    std::string folder = dir.path();
    const std::string path = modCommon::CreateTempFile(c.prefix, folder);
    ASSERT_FALSE(path.empty()) << c.prefix;
    EXPECT_EQ(folder, dir.path());  // an existing folder is used as it is
    const std::string name = path.substr(dir.path().size() + 1);
    EXPECT_EQ(path.substr(0, dir.path().size() + 1), dir.path() + "/");
    EXPECT_EQ(name.substr(0, c.lead.size()), c.lead) << c.prefix;
    EXPECT_EQ(name.size(), c.lead.size() + 10);
    EXPECT_TRUE(modCommon::FileExists(path));
  }
  modCommon::SetApplicationTitle("Deverovu");
  // A folder that cannot be written gives no file.
  const std::string locked = dir.File("locked");
  ASSERT_EQ(::mkdir(locked.c_str(), 0500), 0);
  // A writable folder here means the tests run with rights that ignore the mode, so the check is
  // skipped.
  if (::access(locked.c_str(), W_OK) != 0) {  // not when the tests run as root
    std::string folder = locked;
    EXPECT_EQ(modCommon::CreateTempFile("abc", folder), "");
  }
}

// After the private folder is deleted and a regular file is put at its name, the next call must
// make a different folder rather than reuse the name.
TEST(ModCommon, PrivateFolderIsRemadeWhenRemoved) {
  std::string folder;
  const std::string first = modCommon::CreateTempFile("one", folder);
  ASSERT_FALSE(first.empty());
  const std::string private1 = folder;
  ASSERT_EQ(::unlink(first.c_str()), 0);
  ASSERT_EQ(::rmdir(private1.c_str()), 0);
  // Something else now sits at the old name: it is not used.
  ASSERT_TRUE(MakeFile(private1.substr(0, private1.size() - 1), 1));
  folder.clear();
  const std::string second = modCommon::CreateTempFile("two", folder);
  ASSERT_FALSE(second.empty());
  EXPECT_NE(folder, private1);
  EXPECT_TRUE(modCommon::FileExists(second));
  ::unlink(second.c_str());
  ::unlink(private1.substr(0, private1.size() - 1).c_str());
}

// A program holding a file in its private temporary folder, ended by a
// log-out (SIGHUP), `timeout` or `kill` (SIGTERM) or Ctrl+C (SIGINT): the
// folder goes with it, and the exit status still names the signal. A SIGHUP
// the caller ignores (nohup) stays ignored.
TEST(ModCommon, PrivateFolderIsRemovedWhenASignalEndsTheProgram) {
  // The child program writes its private folder's path as one line, then keeps running until a
  // signal reaches it.
  const std::string tool = testutil::BinaryDir() + "/tests/temp-holder";
  ASSERT_EQ(::access(tool.c_str(), X_OK), 0) << tool;
  struct Case {
    int signalNumber;
    bool ignoreHangUp;
  } cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGHUP, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::strsignal(c.signalNumber) + std::string(c.ignoreHangUp ? " (ignored)" : ""));
    TempDir dir;
    int readFd = -1;
    const pid_t pid = testutil::StartWithPipe(tool, {}, dir.path(), c.ignoreHangUp, readFd);
    ASSERT_GE(pid, 0);
    // The folder's line, within 20 seconds.
    std::string line;
    // A negative read waits 100 ms before trying again, so 200 tries bound the wait at about 20
    // seconds. A read of 0 means the pipe closed.
    for (int i = 0; i < 200 && line.find('\n') == std::string::npos; ++i) {
      char buffer[512];
      const ssize_t n = ::read(readFd, buffer, sizeof buffer);
      if (n > 0) line.append(buffer, static_cast<size_t>(n));
      if (n == 0) break;
      if (n < 0) ::usleep(100 * 1000);
    }
    ::close(readFd);
    const std::string folder = line.substr(0, line.find('\n'));
    const bool held = !folder.empty() && modCommon::FolderExists(folder) && !FilesIn(folder).empty();
    EXPECT_TRUE(held) << "no private folder with a file: " << line;
    // The folder must lie inside the test's TempDir, so the emptiness check at the end proves the
    // child removed it.
    EXPECT_EQ(folder.compare(0, dir.path().size(), dir.path()), 0) << folder;

    ::kill(pid, c.signalNumber);
    // A hang-up the child ignores must leave it running with its folder intact after 300 ms.
    // SIGTERM then ends it, which is why the expected signal becomes SIGTERM.
    if (c.ignoreHangUp) {
      ::usleep(300 * 1000);
      EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "an ignored hang-up ended the program";
      EXPECT_TRUE(modCommon::FolderExists(folder));
      ::kill(pid, SIGTERM);
    }
    int status = 0;
    // A child that does not end within the wait fails this case, and the remaining checks are
    // skipped.
    if (!testutil::WaitForExit(pid, 10, status)) {
      ADD_FAILURE() << "the program did not end";
      continue;
    }
    const int expected = c.ignoreHangUp ? SIGTERM : c.signalNumber;
    // The child must end by the signal itself rather than by a normal exit, even though it removed
    // its folder first.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == expected) << "status " << status;
    EXPECT_TRUE(FilesIn(dir.path()).empty()) << "left behind in " << dir.path() << ": " << folder;
  }
}

// HOME and XDG_CONFIG_HOME point into the TempDir for this test. The folder number is given as
// text and surrounding spaces are trimmed: 16 and 0 give the desktop, 39 the pictures folder, and
// 5 and 40 fall back to home.
TEST(ModCommon, SpecialFolderDesktop) {
  TempDir dir;
  const std::string home = dir.File("home");
  ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((home + "/.config").c_str(), 0700), 0);
  testutil::ScopedEnv envHome("HOME", home);
  testutil::ScopedEnv envConfig("XDG_CONFIG_HOME", home + "/.config");

  // No folder list and no Desktop folder: the home folder.
  EXPECT_EQ(modCommon::GetSpecialFolder(nullptr, "16"), home);
  EXPECT_EQ(modCommon::GetSpecialFolder(nullptr, "40"), home);
  // The default desktop folder when it exists.
  ASSERT_EQ(::mkdir((home + "/Desktop").c_str(), 0700), 0);
  EXPECT_EQ(modCommon::GetSpecialFolder(nullptr, "16"), home + "/Desktop");
  EXPECT_EQ(modCommon::GetSpecialFolder(nullptr, " 16 "), home + "/Desktop");
  EXPECT_EQ(modCommon::GetSpecialFolder(nullptr, "0"), home + "/Desktop");

  // The folder list decides; a later entry wins; comments are skipped.
  ASSERT_EQ(::mkdir((home + "/桌面").c_str(), 0700), 0);
  // The commented line comes first and is skipped, and of the two desktop entries the later one
  // wins. $HOME is expanded, and the trailing slash of "$HOME/桌面/" is not kept in the result.
  const std::string list = "# XDG_DESKTOP_DIR=\"/etc\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                           "XDG_DESKTOP_DIR=\"$HOME/桌面/\"\nXDG_PICTURES_DIR=\"" +
                           dir.path() + "\"\n";
  ASSERT_TRUE(testutil::WriteFile(home + "/.config/user-dirs.dirs", std::vector<uint8_t>(list.begin(), list.end())));
  EXPECT_EQ(modCommon::GetSpecialFolder(nullptr, "16"), home + "/桌面");
  EXPECT_EQ(modCommon::GetSpecialFolder(nullptr, "39"), dir.path());
  EXPECT_EQ(modCommon::GetSpecialFolder(nullptr, "5"), home);  // no entry, no folder: home

  // A configured desktop that does not exist: home.
  const std::string gone = "XDG_DESKTOP_DIR=\"$HOME/gone\"\n";
  ASSERT_TRUE(testutil::WriteFile(home + "/.config/user-dirs.dirs", std::vector<uint8_t>(gone.begin(), gone.end())));
  EXPECT_EQ(modCommon::GetSpecialFolder(nullptr, "16"), home);

  // Empty text, non-numbers, trailing characters, a number too large and an unsupported number
  // such as 36 all give "".
  for (const char* bad : {"", "abc", "16x", "99999999999", "36"}) {
    EXPECT_EQ(modCommon::GetSpecialFolder(nullptr, bad), "") << bad;
  }
}

// The version is always 0 and equals kWindowsVersionClass.
TEST(ModCommon, WindowsVersionClassIsConstant) {
  EXPECT_EQ(modCommon::GetWindowsVersion(), 0);
  EXPECT_EQ(modCommon::GetWindowsVersion(), modCommon::kWindowsVersionClass);
}

}  // namespace
