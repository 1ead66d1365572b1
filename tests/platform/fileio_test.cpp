// The atomic file write: the new content lands whole under the target's name
// or not at all; a failure leaves the old file (content and permission bits)
// and no temporary file behind.
#include "platform/base/fileio.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/testutil.h"
#include "support/watchdog.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::string Content(const std::string& path) {
  std::vector<uint8_t> data;
  if (!testutil::ReadFile(path, data)) return "<unreadable>";
  return {data.begin(), data.end()};
}

mode_t Mode(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The names in a folder.
std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Sets the process's umask for a scope.
struct Umask {
  explicit Umask(mode_t m) : old(::umask(m)) {}
  ~Umask() { ::umask(old); }
  mode_t old;
};

// Removes the failure hooks at the end of a scope.
struct HookReset {
  ~HookReset() {
    fileio::SetWriteFailureHook(nullptr);
    fileio::SetFlushFailureHook(nullptr);
    fileio::SetReadFailureHook(nullptr);
  }
};

// Writing writes: a new file gets 0666 less the umask; a replaced file keeps
// its permission bits (a private file stays private).
TEST(AtomicWrite, ModeOfNewAndReplacedFiles) {
  struct Case {
    const char* what;
    mode_t umask;
    mode_t existing;  // 0: no file before
    mode_t want;
  };
  const Case cases[] = {
      {"new, umask 022", 022, 0, 0644},
      {"new, umask 077", 077, 0, 0600},
      {"new, umask 002", 002, 0, 0664},
      {"replacing 0600", 022, 0600, 0600},
      {"replacing 0640", 022, 0640, 0640},
      {"replacing 0755 under umask 077", 077, 0755, 0755},
      {"replacing read-only 0444", 022, 0444, 0444},
  };
  for (const Case& c : cases) {
    testutil::TempDir dir;
    const std::string target = dir.File("picture.png");
    if (c.existing != 0) {
      ASSERT_TRUE(testutil::WriteFile(target, Bytes("old content")));
      ASSERT_EQ(::chmod(target.c_str(), c.existing), 0);
    }
    {
      Umask mask(c.umask);
      ASSERT_TRUE(fileio::AtomicWriteBytes(target, Bytes("new"))) << c.what;
    }
    EXPECT_EQ(Content(target), "new") << c.what;
    EXPECT_EQ(Mode(target), c.want) << c.what << ": mode " << std::oct << Mode(target);
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"picture.png"}) << c.what << ": a temporary file was left";
  }
}

// Every way a write can fail: false, the old file as it was (content and
// mode), and nothing else left in the folder.
TEST(AtomicWrite, FailuresKeepTheOldFileAndLeaveNoTemporaryFile) {
  struct Case {
    const char* what;
    bool oldFile;  // a file "picture.png" (content "old", mode 0640) before
    // Prepares the folder before the write.
    std::function<void(const std::string& dir)> before;
    // Writes through the descriptor; may change the folder meanwhile.
    std::function<bool(int fd, const std::string& dir)> writer;
    std::set<std::string> namesAfter;
  };
  auto writeSome = [](int fd, const std::string&) {
    const auto data = Bytes("half a picture");
    return fileio::WriteAll(fd, data.data(), data.size());
  };
  const Case cases[] = {
      {"the writer fails", true, nullptr, [](int, const std::string&) { return false; }, {"picture.png"}},
      {"the writer fails after writing", true, nullptr,
       [&](int fd, const std::string& d) { return writeSome(fd, d) && false; }, {"picture.png"}},
      {"the disk is full at the second write", true,
       [](const std::string&) {
         int calls = 0;
         fileio::SetWriteFailureHook([calls](size_t) mutable { return ++calls < 2; });
       },
       [&](int fd, const std::string& d) { return writeSome(fd, d) && writeSome(fd, d); }, {"picture.png"}},
      {"the disk is full, no file before", false,
       [](const std::string&) { fileio::SetWriteFailureHook([](size_t) { return false; }); }, writeSome, {}},
      // Everything was written, but the disk does not confirm it: a write
      // whose content may be lost in a crash is a failed write.
      {"the flush to the disk fails", true,
       [](const std::string&) { fileio::SetFlushFailureHook([] { return false; }); }, writeSome, {"picture.png"}},
      {"the flush to the disk fails, no file before", false,
       [](const std::string&) { fileio::SetFlushFailureHook([] { return false; }); }, writeSome, {}},
      // A folder cannot be replaced by a file, not even by root.
      {"a folder of that name", false,
       [](const std::string& d) {
         fs::create_directory(d + "/picture.png");
         testutil::WriteFile(d + "/picture.png/inside", Bytes("kept"));
       },
       writeSome, {"picture.png"}},
      // The rename itself fails: the target became a folder while the
      // picture was written.
      {"the target becomes a folder meanwhile", true, nullptr,
       [&](int fd, const std::string& d) {
         fs::remove(d + "/picture.png");
         fs::create_directory(d + "/picture.png");
         testutil::WriteFile(d + "/picture.png/inside", Bytes("kept"));
         return writeSome(fd, d);
       },
       {"picture.png"}},
  };
  for (const Case& c : cases) {
    HookReset reset;
    testutil::TempDir dir;
    const std::string target = dir.File("picture.png");
    if (c.oldFile) {
      ASSERT_TRUE(testutil::WriteFile(target, Bytes("old")));
      ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    }
    if (c.before) c.before(dir.path());
    const bool ok = fileio::AtomicWrite(target, [&](int fd) { return c.writer(fd, dir.path()); }).ok();
    fileio::SetWriteFailureHook(nullptr);
    fileio::SetFlushFailureHook(nullptr);
    EXPECT_FALSE(ok) << c.what;
    EXPECT_EQ(Names(dir.path()), c.namesAfter) << c.what << ": a temporary file was left";
    if (fs::is_directory(target)) {
      EXPECT_EQ(Content(target + "/inside"), "kept") << c.what;
    } else if (c.oldFile) {
      EXPECT_EQ(Content(target), "old") << c.what;
      EXPECT_EQ(Mode(target), 0640u) << c.what;
    }
  }
}

TEST(AtomicWrite, UnusablePaths) {
  testutil::TempDir dir;
  const auto data = Bytes("x");
  EXPECT_FALSE(fileio::AtomicWriteBytes("", data));
  EXPECT_FALSE(fileio::AtomicWriteBytes(dir.path() + "/", data));
  EXPECT_FALSE(fileio::AtomicWriteBytes(dir.File("no such folder/picture.png"), data));
  EXPECT_TRUE(Names(dir.path()).empty());
}

// A folder the user may not write: the write fails before anything is
// created. Root writes into any folder, so the write runs as an ordinary
// user.
TEST(AtomicWrite, ReadOnlyFolder) {
  testutil::TempDir dir;
  const std::string folder = dir.File("locked");
  fs::create_directory(folder);
  const std::string target = folder + "/picture.png";
  ASSERT_TRUE(testutil::WriteFile(target, Bytes("old")));
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  std::string answer, error;
  ASSERT_TRUE(testutil::AsOrdinaryUser(
      {folder},
      [&] {
        ::chmod(folder.c_str(), 0555);
        return fileio::AtomicWriteBytes(target, Bytes("new")).Text();
      },
      60, answer, error))
      << error;
  EXPECT_EQ(answer, "权限不够") << "the write into the read-only folder";
  EXPECT_EQ(Content(target), "old");
  EXPECT_EQ(Names(folder), std::set<std::string>{"picture.png"});
  ::chmod(folder.c_str(), 0755);
}

// A temporary file that cannot be made is told as the target's own reason,
// not as the temporary file's: an existing file in a folder that takes no
// new name (a system folder) is no permission, not "not found"; a name in
// a missing folder is not found.
TEST(AtomicWrite, ATemporaryFileThatCannotBeMadeIsToldAsTheTargetsReason) {
  testutil::TempDir dir;
  struct Case {
    std::string path;
    fileio::Reason reason;
  } const cases[] = {
      {"/proc/self/comm", fileio::Reason::NoPermission},
      {"/proc/no such entry", fileio::Reason::NotFound},
      {dir.File("no such folder/picture.png"), fileio::Reason::NotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fileio::AtomicWriteBytes(c.path, Bytes("new")).reason, c.reason) << c.path;
  }
  EXPECT_TRUE(Names(dir.path()).empty());
}

// The content under the name is whole:// The content under the name is whole: a big write in many pieces reads back
// exactly, and a second write replaces the first completely (a shorter file
// leaves no tail of the longer one).
TEST(AtomicWrite, ReplacesTheWholeContent) {
  testutil::TempDir dir;
  const std::string target = dir.File("picture.bmp");
  std::vector<uint8_t> big(3 << 20);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7 + (i >> 11));
  ASSERT_TRUE(fileio::AtomicWrite(target, [&](int fd) {
    for (size_t at = 0; at < big.size(); at += 65536) {
      if (!fileio::WriteAll(fd, big.data() + at, std::min<size_t>(65536, big.size() - at))) return false;
    }
    return true;
  }));
  std::vector<uint8_t> back;
  ASSERT_TRUE(fileio::ReadWholeFile(target, back));
  EXPECT_TRUE(back == big);
  ASSERT_TRUE(fileio::AtomicWriteBytes(target, Bytes("short")));
  EXPECT_EQ(Content(target), "short");
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"picture.bmp"});
}

}  // namespace

// Every failed read or write returns its reason and tells the observer
// (the trace): a missing folder, a folder where the file should be, a full
// disk, a read of a missing file, of a folder and of a file the user may
// not read. The reason texts are the interface language's.
TEST(FileFailures, ReadsAndWritesReturnTheirReason) {
  testutil::TempDir dir;
  fs::create_directory(dir.File("folder"));
  ASSERT_TRUE(testutil::WriteFile(dir.File("locked.png"), Bytes("x")));
  std::vector<fileio::Failure> seen;
  fileio::SetFailureObserver([&](const fileio::Failure& f) { seen.push_back(f); });
  HookReset hookReset;
  struct Case {
    const char* what;
    std::string path;
    bool write;
    bool fullDisk;
    fileio::Reason reason;
    const char* text;
  } cases[] = {
      {"missing folder", dir.File("no such folder/p.png"), true, false, fileio::Reason::NotFound, "没有那个文件或目录"},
      {"folder in the way", dir.File("folder"), true, false, fileio::Reason::IsFolder, "是一个目录"},
      {"full disk", dir.File("p.png"), true, true, fileio::Reason::DiskFull, "设备上没有空间"},
      {"missing file", dir.File("gone.png"), false, false, fileio::Reason::NotFound, "没有那个文件或目录"},
      {"folder read", dir.File("folder"), false, false, fileio::Reason::IsFolder, "是一个目录"},
      {"no permission", dir.File("locked.png"), false, false, fileio::Reason::NoPermission, "权限不够"},
  };
  fileio::SetReadFailureHook([&](const std::string& path) { return path != dir.File("locked.png"); });
  for (const Case& c : cases) {
    seen.clear();
    fileio::SetWriteFailureHook(c.fullDisk ? std::function<bool(size_t)>([](size_t) { return false; }) : nullptr);
    std::vector<uint8_t> data;
    const fileio::IoResult result =
        c.write ? fileio::AtomicWriteBytes(c.path, Bytes("x")) : fileio::ReadWholeFile(c.path, data);
    EXPECT_FALSE(result) << c.what;
    EXPECT_EQ(result.reason, c.reason) << c.what;
    EXPECT_EQ(result.Text(), c.text) << c.what;
    ASSERT_EQ(seen.size(), 1u) << c.what;
    EXPECT_EQ(seen[0].path, c.path) << c.what;
    EXPECT_EQ(seen[0].write, c.write) << c.what;
    EXPECT_EQ(seen[0].reason, c.text) << c.what;
    // Whether a file could be read says the same, without reading it.
    if (!c.write) {
      EXPECT_EQ(fileio::CheckReadable(c.path).reason, c.reason) << c.what;
    }
  }
  fileio::SetFailureObserver(nullptr);
  // A success says nothing and tells nobody.
  seen.clear();
  const fileio::IoResult written = fileio::AtomicWriteBytes(dir.File("ok.png"), Bytes("x"));
  EXPECT_TRUE(written);
  EXPECT_EQ(written.Text(), "");
  EXPECT_TRUE(fileio::CheckReadable(dir.File("ok.png")));
  EXPECT_TRUE(seen.empty());
}

// The system's error numbers a picture tool meets, grouped into the reasons
// the user is told in the interface's language (the one table of those
// texts); any other number is named.
TEST(FileFailures, ErrorNumbersMapToTheReasonsTheUserIsTold) {
  struct Row {
    int errnum;
    fileio::Reason reason;
    const char* text;
  } const rows[] = {
      {ENOENT, fileio::Reason::NotFound, "没有那个文件或目录"},
      {ENOTDIR, fileio::Reason::NotFound, "没有那个文件或目录"},
      {EACCES, fileio::Reason::NoPermission, "权限不够"},
      {EPERM, fileio::Reason::NoPermission, "权限不够"},
      {ENOSPC, fileio::Reason::DiskFull, "设备上没有空间"},
      {EDQUOT, fileio::Reason::DiskFull, "设备上没有空间"},
      {EROFS, fileio::Reason::ReadOnlyFileSystem, "只读文件系统"},
      {EIO, fileio::Reason::IoError, "输入/输出错误"},
      // A failure without an error number is still a failure, with a reason.
      {0, fileio::Reason::IoError, "输入/输出错误"},
      {EXDEV, fileio::Reason::SystemError, "系统错误（错误号 18）"},
  };
  for (const Row& r : rows) {
    const fileio::IoResult result = fileio::IoResult::FromErrno(r.errnum);
    EXPECT_EQ(result.reason, r.reason) << r.errnum;
    EXPECT_EQ(result.errnum, r.errnum);
    EXPECT_EQ(result.Text(), r.text) << r.errnum;
  }
  EXPECT_EQ(fileio::IoResult::Because(fileio::Reason::NotAPicture).Text(), "不是图片，或图片已损坏");
  // A writer that fails without saying why, even after a call that left an
  // error number behind.
  testutil::TempDir dir;
  for (const int left : {0, EAGAIN}) {
    const fileio::IoResult failed = fileio::AtomicWrite(dir.File("p.png"), [left](int) {
      errno = left;
      return false;
    });
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.Text(), left == 0 ? "输入/输出错误" : "系统错误（错误号 11）");
  }
  EXPECT_TRUE(fileio::IoResult{});
  EXPECT_EQ(fileio::IoResult{}.Text(), "");
}

namespace {

std::string ModeText(const std::string& path) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", Mode(path));
  return buf;
}

}  // namespace

// A saved file has one outcome for one target, as an ordinary user meets
// it (the table runs as "nobody" under root): a writable file is replaced
// and keeps its permission bits, a new one gets the usual bits; a file that
// is not to be written is refused with its own reason and left as it was,
// content and mode; so is anything that is no file.
TEST(SaveFile, OneOutcomeForEveryTarget) {
  testutil::TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string folder = dir.File("work");
  fs::create_directory(folder);
  const auto in = [&](const std::string& name) { return folder + "/" + name; };
  struct Case {
    const char* what;
    std::string target;
    mode_t before;      // an existing file "old" with this mode; 0: none
    const char* want;   // the reason, then what is at the target
  };
  const Case cases[] = {
      {"a new name", in("new.png"), 0, " | new 0644"},
      {"a writable file", in("mine.png"), 0640, " | new 0640"},
      {"a private file", in("private.png"), 0600, " | new 0600"},
      {"a read-only file", in("readonly.png"), 0444, "权限不够 | old 0444"},
      {"a file only others may write", in("theirs.png"), 0464, "权限不够 | old 0464"},
      {"a file in a folder that takes no new file", in("locked/kept.png"), 0644, "权限不够 | old 0644"},
      {"a new name in such a folder", in("locked/new.png"), 0, "权限不够 | none"},
      {"a missing folder", in("missing/new.png"), 0, "没有那个文件或目录 | none"},
      {"a folder", in("folder"), 0, "是一个目录 | folder"},
      {"a pipe", in("pipe"), 0, "不是普通文件 | pipe"},
      {"a system file", "/proc/version", 0, "权限不够 | system"},
      {"a writable system file", "/proc/self/comm", 0, "权限不够 | system"},
  };
  fs::create_directory(in("locked"));
  fs::create_directory(in("folder"));
  ASSERT_EQ(::mkfifo(in("pipe").c_str(), 0644), 0);
  for (const Case& c : cases) {
    if (c.before == 0) continue;
    ASSERT_TRUE(testutil::WriteFile(c.target, Bytes("old"))) << c.what;
    ASSERT_EQ(::chmod(c.target.c_str(), c.before), 0) << c.what;
  }
  // What is at a target: "new" or "old" content and its mode, or its kind.
  const auto at = [](const std::string& path) -> std::string {
    struct stat st;
    if (path.rfind("/proc/", 0) == 0) return "system";
    if (::lstat(path.c_str(), &st) != 0) return "none";
    if (S_ISDIR(st.st_mode)) return "folder";
    if (S_ISFIFO(st.st_mode)) return "pipe";
    return Content(path) + " " + ModeText(path);
  };
  std::string answer, error;
  ASSERT_TRUE(testutil::AsOrdinaryUser(
      {folder},
      [&] {
        Umask mask(022);
        ::chmod(in("locked").c_str(), 0555);
        std::string lines;
        for (const Case& c : cases) {
          const fileio::IoResult saved = fileio::SaveFileBytes(c.target, Bytes("new"));
          lines += std::string(c.what) + ": " + saved.Text() + " | " + at(c.target) + "\n";
        }
        return lines;
      },
      60, answer, error))
      << error;
  ::chmod(in("locked").c_str(), 0755);
  std::string want;
  for (const Case& c : cases) want += std::string(c.what) + ": " + c.want + "\n";
  EXPECT_EQ(answer, want);
  // Nothing else was left in the folders.
  EXPECT_EQ(Names(folder), (std::set<std::string>{"folder", "locked", "mine.png", "new.png", "pipe", "private.png",
                                                  "readonly.png", "theirs.png"}));
  EXPECT_EQ(Names(in("locked")), std::set<std::string>{"kept.png"});
}

// Root, whom no permission bit stops, keeps a read-only file too (as a
// read-only attribute binds everybody), and is told the same about system
// files as anybody.
TEST(SaveFile, AReadOnlyFileIsKeptWhoeverSaves) {
  testutil::TempDir dir;
  const std::string target = dir.File("readonly.png");
  ASSERT_TRUE(testutil::WriteFile(target, Bytes("old")));
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  for (const std::string& path : {target, std::string("/proc/version"), std::string("/proc/self/comm")}) {
    const fileio::IoResult saved = fileio::SaveFileBytes(path, Bytes("new"));
    EXPECT_EQ(saved.reason, fileio::Reason::NoPermission) << path;
    EXPECT_EQ(saved.Text(), "权限不够") << path;
  }
  // Read-only by their bits, both are refused before anything is made.
  for (const std::string& path : {target, std::string("/proc/version")}) {
    EXPECT_EQ(fileio::CheckReplaceable(path).reason, fileio::Reason::NoPermission) << path;
  }
  EXPECT_EQ(Content(target), "old");
  EXPECT_EQ(Mode(target), 0444u);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"readonly.png"});
}

// A pipe or a device is never read as a file: each read is refused at once
// with its reason, without waiting for a writer that never comes (the
// watchdog ends a read that waits).
TEST(FileReads, APipeOrADeviceIsRefusedAtOnce) {
  testutil::ArmWatchdog();
  testutil::TempDir dir;
  const std::string pipe = dir.File("picture.png");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& path : {pipe, std::string("/dev/zero"), std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    std::vector<uint8_t> data;
    EXPECT_EQ(fileio::ReadWholeFile(path, data).reason, fileio::Reason::NotRegularFile);
    EXPECT_TRUE(data.empty());
    int fd = 0;
    EXPECT_EQ(fileio::OpenForReading(path, fd).reason, fileio::Reason::NotRegularFile);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(fileio::CheckReadable(path).reason, fileio::Reason::NotRegularFile);
    bool whole = true;
    EXPECT_EQ(fileio::ReadFileStart(path, 16, data, whole).reason, fileio::Reason::NotRegularFile);
    EXPECT_TRUE(data.empty());
    testutil::Progress();
  }
}

// The start of a file: its first bytes, or all of a file no longer than
// asked for, and whether that was all of it; a missing file fails with its
// reason, as a whole read does.
TEST(FileReads, TheStartOfAFile) {
  testutil::TempDir dir;
  const std::string path = dir.File("ten");
  ASSERT_TRUE(fileio::AtomicWriteBytes(path, Bytes("0123456789")));
  struct Case {
    size_t bytes;
    const char* want;
    bool whole;
  };
  for (const Case& c : {Case{4, "0123", false}, Case{9, "012345678", false}, Case{10, "0123456789", true},
                        Case{64, "0123456789", true}, Case{0, "", false}}) {
    SCOPED_TRACE(c.bytes);
    std::vector<uint8_t> data = Bytes("old");
    bool whole = !c.whole;
    ASSERT_TRUE(fileio::ReadFileStart(path, c.bytes, data, whole));
    EXPECT_EQ(data, Bytes(c.want));
    EXPECT_EQ(whole, c.whole);
  }
  std::vector<uint8_t> data;
  bool whole = true;
  EXPECT_EQ(fileio::ReadFileStart(dir.File("missing"), 4, data, whole).reason,
            fileio::ReadWholeFile(dir.File("missing"), data).reason);
  EXPECT_FALSE(whole);
}
