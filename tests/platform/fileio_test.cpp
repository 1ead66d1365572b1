// The atomic file write: the new content lands whole under the target's name
// or not at all; a failure leaves the old file (content and permission bits)
// and no temporary file behind.
#include "platform/base/fileio.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <new>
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

// The content under the name is whole: a big write in many pieces reads back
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
    testutil::Progress();
  }
}

// Reading on in an open file from the bytes already held (its first ones):
// up to the count asked for, or to the end of a shorter file; a count that
// is held already reads nothing.
TEST(FileReads, ReadingOnFromTheBytesHeld) {
  testutil::TempDir dir;
  const std::string path = dir.File("ten");
  ASSERT_TRUE(fileio::AtomicWriteBytes(path, Bytes("0123456789")));
  int fd = -1;
  ASSERT_TRUE(fileio::OpenForReading(path, fd));
  struct Case {
    const char* held;
    uint64_t upTo;
    const char* want;
  };
  for (const Case& c : {Case{"", 4, "0123"}, Case{"0123", 9, "012345678"}, Case{"012", 10, "0123456789"},
                        Case{"012", 64, "0123456789"}, Case{"01234", 3, "01234"}, Case{"", 0, ""}}) {
    SCOPED_TRACE(std::string(c.held) + " to " + std::to_string(c.upTo));
    std::vector<uint8_t> data = Bytes(c.held);
    ASSERT_TRUE(fileio::ReadMore(path, fd, c.upTo, data));
    EXPECT_EQ(data, Bytes(c.want));
  }
  ::close(fd);
}

namespace {

// The descriptors the process holds open now.
int OpenDescriptors() {
  int n = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) n += entry.path().empty() ? 0 : 1;
  return n;
}

// A writer that runs out of memory throws, as a failed allocation does (the
// BMP writer's row buffer, a camera snapshot's): the save fails like any
// other failure, told once with the reason the user reads, and leaves
// nothing behind: no temporary file, no open descriptor, the old file as it
// was. Whether it throws before or after writing, in every kind of save.
TEST(AtomicWrite, AWriterThatThrowsLeavesNoFileAndNoDescriptor) {
  using Save = std::function<fileio::IoResult(const std::string&, const std::function<bool(int)>&)>;
  std::string saved;
  struct Way {
    const char* what;
    bool oldFile;
    Save save;
  } const ways[] = {
      {"a new file", false, [](const std::string& t, const auto& w) { return fileio::AtomicWrite(t, w); }},
      {"a replaced file", true, [](const std::string& t, const auto& w) { return fileio::AtomicWrite(t, w); }},
      {"a saved file", true, [](const std::string& t, const auto& w) { return fileio::SaveFile(t, w); }},
      {"a file under a free name", true,
       [&saved](const std::string& t, const auto& w) {
         return fileio::SaveNewFile([t](int n) { return t + std::to_string(n); }, 3, w, saved);
       }},
  };
  struct Writer {
    const char* what;
    std::function<bool(int)> write;
  } const writers[] = {
      {"throws at once", [](int) -> bool { throw std::bad_alloc(); }},
      {"throws after writing",
       [](int fd) -> bool {
         const auto data = Bytes("half a picture");
         if (!fileio::WriteAll(fd, data.data(), data.size())) return false;
         throw std::bad_alloc();
       }},
  };
  std::vector<fileio::Failure> told;
  fileio::SetFailureObserver([&](const fileio::Failure& f) { told.push_back(f); });
  for (const Way& way : ways) {
    for (const Writer& writer : writers) {
      SCOPED_TRACE(std::string(way.what) + ", the writer " + writer.what);
      testutil::TempDir dir;
      const std::string target = dir.File("picture.bmp");
      if (way.oldFile) {
        ASSERT_TRUE(testutil::WriteFile(target, Bytes("old")));
        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
      }
      const std::set<std::string> before = Names(dir.path());
      const int descriptors = OpenDescriptors();
      told.clear();
      fileio::IoResult result;
      bool escaped = false;
      try {
        result = way.save(target, writer.write);
      } catch (const std::bad_alloc&) {
        escaped = true;
      }
      EXPECT_FALSE(escaped) << "the failure left the save as an exception";
      EXPECT_EQ(result.reason, fileio::Reason::OutOfMemory);
      EXPECT_EQ(result.Text(), "内存不够");
      EXPECT_EQ(told.size(), 1u) << "the failure is told once";
      EXPECT_EQ(Names(dir.path()), before) << "a temporary file was left";
      EXPECT_EQ(OpenDescriptors(), descriptors) << "a descriptor was left open";
      if (way.oldFile) {
        EXPECT_EQ(Content(target), "old");
        EXPECT_EQ(Mode(target), 0640u);
      }
    }
  }
  fileio::SetFailureObserver(nullptr);
}

// A name of exactly `bytes` bytes (UTF-8, Chinese characters and a tail of
// letters) ending in ".png".
std::string NameOfBytes(size_t bytes) {
  std::string name;
  while (name.size() + 3 + 4 <= bytes - 8) name += "图";
  while (name.size() + 4 < bytes) name += 'a';
  return name + ".png";
}

// A name as long as the file system takes (255 bytes) is saved like any
// other, in every kind of save: the temporary file beside it has a short
// name of its own. One byte more is told as too long, and nothing is made.
TEST(SaveFile, NamesAsLongAsTheFileSystemTakes) {
  struct Way {
    const char* what;
    bool oldFile;
    std::function<fileio::IoResult(const std::string&, const std::vector<uint8_t>&)> save;
  } const ways[] = {
      {"a new file", false, [](const std::string& t, const auto& d) { return fileio::AtomicWriteBytes(t, d); }},
      {"a replaced file", true, [](const std::string& t, const auto& d) { return fileio::SaveFileBytes(t, d); }},
      {"a file under a free name", false,
       [](const std::string& t, const auto& d) {
         std::string saved;
         const fileio::IoResult r = fileio::SaveNewFile(
             [t](int) { return t; }, 1, [&d](int fd) { return fileio::WriteAll(fd, d.data(), d.size()); }, saved);
         return r && saved == t ? r : (r ? fileio::IoResult::Because(fileio::Reason::IoError) : r);
       }},
  };
  for (const size_t bytes : {247u, 248u, 251u, 254u, 255u, 256u}) {
    for (const Way& way : ways) {
      SCOPED_TRACE(std::to_string(bytes) + " bytes, " + way.what);
      testutil::TempDir dir;
      const std::string name = NameOfBytes(bytes);
      ASSERT_EQ(name.size(), bytes);
      const std::string target = dir.File(name);
      if (way.oldFile && bytes <= 255) {
        ASSERT_TRUE(testutil::WriteFile(target, Bytes("old")));
      }
      const fileio::IoResult result = way.save(target, Bytes("new"));
      if (bytes <= 255) {
        EXPECT_TRUE(result) << result.Text();
        EXPECT_EQ(Content(target), "new");
        EXPECT_EQ(Names(dir.path()), std::set<std::string>{name});
      } else {
        EXPECT_EQ(result.Text(), "文件名过长");
        EXPECT_TRUE(Names(dir.path()).empty());
      }
    }
  }
}

// What a symbolic link text leads to, and the file's content and mode.
std::string LinkText(const std::string& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec)) ? fs::read_symlink(path, ec).string() : "<no link>";
}

// A symbolic link as the target stays a link, as text editors keep it: the
// file it leads to is replaced atomically and keeps its mode. A link leads
// on through a chain of links, each relative to the folder of the link that
// holds it (or absolute). A link that leads to no file (a missing one, a
// loop) is refused with that reason; one that leads to a read-only file or
// a folder with theirs; then nothing changes and nothing is made. The
// settings' atomic write keeps a link the same way.
TEST(SaveFile, ALinkStaysALinkAndTheFileItLeadsToIsReplaced) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // link (under the root) -> its text
    const char* replaced;                                     // the file that gets the content; "": none
    const char* reason;
  };
  const Case cases[] = {
      {"an absolute link", {{"work/out.png", "<root>/other/real.png"}}, "other/real.png", ""},
      {"a relative link", {{"work/out.png", "here.png"}}, "work/here.png", ""},
      {"a relative link into another folder", {{"work/out.png", "../other/real.png"}}, "other/real.png", ""},
      {"a chain: the second link relative to its own folder",
       {{"work/out.png", "../other/step.png"}, {"other/step.png", "real.png"}},
       "other/real.png",
       ""},
      {"a chain through an absolute link",
       {{"work/out.png", "<root>/other/step.png"}, {"other/step.png", "../work/here.png"}},
       "work/here.png",
       ""},
      {"a link to a missing file", {{"work/out.png", "missing.png"}}, "", "链接指向的文件不存在"},
      {"a chain that ends at a missing file",
       {{"work/out.png", "../other/step.png"}, {"other/step.png", "gone.png"}},
       "",
       "链接指向的文件不存在"},
      {"a loop", {{"work/out.png", "loop.png"}, {"work/loop.png", "out.png"}}, "", "链接指向的文件不存在"},
      {"a link to a read-only file", {{"work/out.png", "../other/locked.png"}}, "", "权限不够"},
      {"a link to a folder", {{"work/out.png", "../other"}}, "", "是一个目录"},
  };
  using Write = std::function<fileio::IoResult(const std::string&, const std::vector<uint8_t>&)>;
  const std::pair<const char*, Write> ways[] = {
      {"saved", [](const std::string& t, const auto& d) { return fileio::SaveFileBytes(t, d); }},
      {"written atomically", [](const std::string& t, const auto& d) { return fileio::AtomicWriteBytes(t, d); }},
  };
  for (const Case& c : cases) {
    for (const auto& [how, write] : ways) {
      SCOPED_TRACE(std::string(c.what) + ", " + how);
      // A read-only file is the save's to refuse; the plain atomic write
      // sets no such policy.
      if (std::string(c.reason) == "权限不够" && std::string(how) != "saved") continue;
      testutil::TempDir root;
      fs::create_directory(root.File("work"));
      fs::create_directory(root.File("other"));
      const std::map<std::string, mode_t> files = {
          {"other/real.png", 0640}, {"work/here.png", 0600}, {"other/locked.png", 0444}};
      for (const auto& [name, mode] : files) {
        ASSERT_TRUE(testutil::WriteFile(root.File(name), Bytes("old")));
        ASSERT_EQ(::chmod(root.File(name).c_str(), mode), 0);
      }
      std::map<std::string, std::string> linkTexts;
      for (const auto& [link, text] : c.links) {
        std::string t = text;
        if (t.rfind("<root>", 0) == 0) t = root.path() + t.substr(6);
        ASSERT_EQ(::symlink(t.c_str(), root.File(link).c_str()), 0) << link;
        linkTexts[link] = t;
      }
      const std::set<std::string> work = Names(root.File("work")), other = Names(root.File("other"));

      const fileio::IoResult result = write(root.File("work/out.png"), Bytes("new"));
      EXPECT_EQ(result.Text(), c.reason);
      for (const auto& [link, text] : linkTexts) {
        EXPECT_EQ(LinkText(root.File(link)), text) << link;
      }
      for (const auto& [name, mode] : files) {
        EXPECT_EQ(Content(root.File(name)), name == c.replaced ? "new" : "old") << name;
        EXPECT_EQ(Mode(root.File(name)), mode) << name;
      }
      EXPECT_EQ(Names(root.File("work")), work) << "a file was made or left";
      EXPECT_EQ(Names(root.File("other")), other) << "a file was made or left";
    }
  }
}

// A new file under the first free name of nameFor(1) .. nameFor(tries):
// each name is tried, the last one too; a name that anything holds (a
// file, a folder, a link, even one that leads nowhere) is passed over and
// left as it was; when every name is taken the save fails and says so,
// with no name. Nothing but the new file is ever made.
TEST(SaveNewFile, TheFirstFreeNameOfTheTries) {
  struct Case {
    const char* what;
    int tries;
    std::set<int> taken;  // the numbers whose names hold a file before
    int saved;            // the number the picture is saved under; 0: none
    const char* reason;
  };
  const Case cases[] = {
      {"every name free", 3, {}, 1, ""},
      {"the first taken", 3, {1}, 2, ""},
      {"a gap after the first", 3, {1, 3}, 2, ""},
      {"only the second taken", 3, {2}, 1, ""},
      {"only the last free", 3, {1, 2}, 3, ""},
      {"only the last of many free", 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 12, ""},
      {"one try, free", 1, {}, 1, ""},
      {"one try, taken", 1, {1}, 0, "文件已存在"},
      {"every name taken", 3, {1, 2, 3}, 0, "文件已存在"},
      {"every name of many taken", 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0, "文件已存在"},
      {"no tries", 0, {}, 0, "没有文件名"},
  };
  // What holds a taken name, by its number: a file, a folder, a link to a
  // file, a link that leads nowhere.
  const auto take = [](const std::string& path, int n) {
    switch (n % 4) {
      case 1: return testutil::WriteFile(path, Bytes("old"));
      case 2: return fs::create_directory(path);
      case 3: return ::symlink("shot.bmp", path.c_str()) == 0;
      default: return ::symlink("nowhere/shot.bmp", path.c_str()) == 0;
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testutil::TempDir dir;
    const auto nameFor = [&dir](int n) {
      return dir.File("shot" + (n == 1 ? std::string() : " (" + std::to_string(n) + ")") + ".bmp");
    };
    for (const int n : c.taken) ASSERT_TRUE(take(nameFor(n), n)) << n;
    const std::set<std::string> before = Names(dir.path());
    std::string saved = "stale";
    int asked = 0;
    Umask mask(022);
    const fileio::IoResult result = fileio::SaveNewFile(
        [&](int n) {
          ++asked;
          return nameFor(n);
        },
        c.tries, [](int fd) { return fileio::WriteAll(fd, Bytes("new").data(), 3); }, saved);
    EXPECT_EQ(result.Text(), c.reason);
    EXPECT_EQ(saved, c.saved == 0 ? std::string() : nameFor(c.saved));
    std::set<std::string> after = before;
    if (c.saved != 0) {
      after.insert(fs::path(nameFor(c.saved)).filename().string());
      EXPECT_EQ(Content(nameFor(c.saved)), "new");
      EXPECT_EQ(Mode(nameFor(c.saved)), 0644u);
      EXPECT_LE(asked, c.saved + 1) << "names were asked for beyond the free one";
    }
    EXPECT_EQ(Names(dir.path()), after);
    // What held the taken names holds them still.
    for (const int n : c.taken) {
      if (n % 4 == 1) {
        EXPECT_EQ(Content(nameFor(n)), "old") << n;
      } else if (n % 4 == 2) {
        EXPECT_TRUE(fs::is_directory(nameFor(n))) << n;
      } else {
        EXPECT_EQ(LinkText(nameFor(n)), n % 4 == 3 ? "shot.bmp" : "nowhere/shot.bmp") << n;
      }
    }
  }
}

// The refusal of a save whose target is the source.
constexpr const char* kTheSource = "不能覆盖来源图片。";

// The picture being worked on is never replaced by anything written,
// whatever name leads to it: its own path, a link to it (absolute, or a
// relative chain through another folder), a hard link to it, or its file
// when the source itself is named through a link. It is the source before
// anything else: a read-only source is told as the source, not as a
// read-only file. The write is refused before anything is made, told once,
// and the source, the links and the folders stay as they were; so in a
// save, in the plain atomic write (as the text tables and tones are
// written) and in one with a mode of its own (as the settings are
// written). Any other file, a copy of the source among them, is written as
// ever.
TEST(SaveFile, TheSourceIsNeverReplacedWhateverNameLeadsToIt) {
  struct Case {
    const char* what;
    const char* source;  // the source the guard keeps, under the root
    const char* target;  // what is saved, under the root
    const char* reason;
    mode_t sourceMode = 0644;
  };
  const Case cases[] = {
      {"the source's own path", "work/photo.jpg", "work/photo.jpg", kTheSource},
      {"an absolute link to it", "work/photo.jpg", "work/absolute.png", kTheSource},
      {"a relative chain through another folder", "work/photo.jpg", "work/chain.png", kTheSource},
      {"a hard link to it", "work/photo.jpg", "other/hard.png", kTheSource},
      {"its file, the source named through a link", "other/named.jpg", "work/photo.jpg", kTheSource},
      {"the link that names the source", "other/named.jpg", "other/named.jpg", kTheSource},
      {"a read-only source by its own path", "work/photo.jpg", "work/photo.jpg", kTheSource, 0444},
      {"a read-only source through a link", "work/photo.jpg", "work/absolute.png", kTheSource, 0444},
      {"a read-only source through a hard link", "work/photo.jpg", "other/hard.png", kTheSource, 0444},
      {"a copy of it", "work/photo.jpg", "work/copy.jpg", ""},
      {"a new name beside it", "work/photo.jpg", "work/photo_240x240_dv.png", ""},
      {"a link to another file", "work/photo.jpg", "work/elsewhere.png", ""},
  };
  // The links: link (under the root) -> its text.
  const std::map<std::string, std::string> links = {
      {"work/absolute.png", "<root>/work/photo.jpg"}, {"work/chain.png", "../other/step.png"},
      {"other/step.png", "../work/photo.jpg"},        {"other/named.jpg", "../work/photo.jpg"},
      {"work/elsewhere.png", "../other/real.png"},
  };
  using Write = std::function<fileio::IoResult(const std::string&, const std::vector<uint8_t>&)>;
  const std::pair<const char*, Write> ways[] = {
      {"saved", [](const std::string& t, const auto& d) { return fileio::SaveFileBytes(t, d); }},
      {"written atomically", [](const std::string& t, const auto& d) { return fileio::AtomicWriteBytes(t, d); }},
      {"written with a mode of its own",
       [](const std::string& t, const auto& d) {
         return fileio::AtomicWrite(t, [&](int fd) { return fileio::WriteAll(fd, d.data(), d.size()); }, 0600);
       }},
  };
  std::vector<fileio::Failure> told;
  fileio::SetFailureObserver([&](const fileio::Failure& f) { told.push_back(f); });
  for (const Case& c : cases) {
    for (const auto& [how, write] : ways) {
      SCOPED_TRACE(std::string(c.what) + ", " + how);
      testutil::TempDir root;
      fs::create_directory(root.File("work"));
      fs::create_directory(root.File("other"));
      ASSERT_TRUE(testutil::WriteFile(root.File("work/photo.jpg"), Bytes("source")));
      ASSERT_EQ(::chmod(root.File("work/photo.jpg").c_str(), c.sourceMode), 0);
      ASSERT_TRUE(testutil::WriteFile(root.File("work/copy.jpg"), Bytes("source")));
      ASSERT_TRUE(testutil::WriteFile(root.File("other/real.png"), Bytes("old")));
      ASSERT_EQ(::link(root.File("work/photo.jpg").c_str(), root.File("other/hard.png").c_str()), 0);
      std::map<std::string, std::string> linkTexts;
      for (const auto& [link, text] : links) {
        const std::string t = text.rfind("<root>", 0) == 0 ? root.path() + text.substr(6) : text;
        ASSERT_EQ(::symlink(t.c_str(), root.File(link).c_str()), 0) << link;
        linkTexts[link] = t;
      }
      const std::set<std::string> work = Names(root.File("work")), other = Names(root.File("other"));
      const std::string target = root.File(c.target);
      const bool refused = *c.reason != '\0';

      fileio::SourceGuard guard([&] { return root.File(c.source); });
      told.clear();
      const fileio::IoResult saved = write(target, Bytes("new"));
      EXPECT_EQ(saved.Text(), c.reason);
      if (refused) {
        EXPECT_EQ(saved.reason, fileio::Reason::IsSource);
        EXPECT_EQ(told.size(), 1u) << "the refusal is told once";
        // Asked before a save, the check says the same.
        EXPECT_EQ(fileio::CheckReplaceable(target).reason, fileio::Reason::IsSource);
        EXPECT_EQ(Names(root.File("work")), work) << "a file was made or left";
        EXPECT_EQ(Names(root.File("other")), other) << "a file was made or left";
      } else {
        EXPECT_TRUE(told.empty());
        EXPECT_EQ(Content(target), "new");
      }
      EXPECT_EQ(Content(root.File("work/photo.jpg")), "source");
      EXPECT_EQ(Mode(root.File("work/photo.jpg")), c.sourceMode);
      for (const auto& [link, text] : linkTexts) EXPECT_EQ(LinkText(root.File(link)), text) << link;
      for (const std::string folder : {"work", "other"}) {
        for (const std::string& name : Names(root.File(folder))) EXPECT_NE(name[0], '.') << "left: " << name;
      }
    }
  }
  fileio::SetFailureObserver(nullptr);
}

// A guard asks for its source at the time of each save, so it keeps the
// source held now; guards side by side keep theirs; a guard without a
// source keeps nothing, and one that ended keeps nothing any more.
TEST(SaveFile, AGuardKeepsTheSourceHeldAtTheTimeOfTheSave) {
  testutil::TempDir dir;
  const std::string a = dir.File("a.jpg"), b = dir.File("b.jpg");
  ASSERT_TRUE(testutil::WriteFile(a, Bytes("a")));
  ASSERT_TRUE(testutil::WriteFile(b, Bytes("b")));
  int saves = 0;
  // Saves new content; what the save said, and the file's content is
  // checked: the new content when saved, the old one when refused.
  const auto save = [&](const std::string& path) {
    const std::string before = Content(path);
    const std::string content = "save " + std::to_string(++saves);
    const std::string said = fileio::SaveFileBytes(path, Bytes(content)).Text();
    EXPECT_EQ(Content(path), said.empty() ? content : before) << path;
    return said;
  };
  std::string held;
  {
    fileio::SourceGuard guard([&] { return held; });
    EXPECT_EQ(save(a), "") << "no source held";
    held = b;
    EXPECT_EQ(save(a), "");
    EXPECT_EQ(save(b), kTheSource);
    {
      fileio::SourceGuard another([&] { return a; });
      EXPECT_EQ(save(a), kTheSource);
      EXPECT_EQ(save(b), kTheSource);
    }
    EXPECT_EQ(save(a), "");
    held = a;
    EXPECT_EQ(save(b), "");
    EXPECT_EQ(save(a), kTheSource);
  }
  EXPECT_EQ(save(a), "");
  EXPECT_EQ(save(b), "");
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"a.jpg", "b.jpg"}));
}

// A file is the source only on the source's own file system: a file with
// the same inode number on another one is another file, and is written as
// ever. Two fresh memory file systems number their first files alike; they
// are mounted in a child of its own mount namespace (so they go with it),
// which writes to the one a file of the same number as the source's on the
// other, and then to the source.
TEST(SaveFile, AFileOfTheSourcesInodeNumberOnAnotherFileSystemIsAnotherFile) {
  testutil::TempDir dir;
  const std::string sourceFolder = dir.File("source-fs"), otherFolder = dir.File("other-fs");
  ASSERT_TRUE(fs::create_directory(sourceFolder));
  ASSERT_TRUE(fs::create_directory(otherFolder));
  std::string answer, error;
  ASSERT_TRUE(testutil::InChild(
      [&]() -> std::string {
        const int spaces = ::geteuid() == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS;
        if (::unshare(spaces) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", sourceFolder.c_str(), "tmpfs", 0, "size=1m") != 0 ||
            ::mount("tmpfs", otherFolder.c_str(), "tmpfs", 0, "size=1m") != 0) {
          return "skip: no file system of its own can be mounted here";
        }
        const std::string source = sourceFolder + "/photo.jpg", other = otherFolder + "/photo.png";
        if (!testutil::WriteFile(source, Bytes("source")) || !testutil::WriteFile(other, Bytes("old"))) {
          return std::string("the files could not be made");
        }
        struct stat a {}, b {};
        if (::stat(source.c_str(), &a) != 0 || ::stat(other.c_str(), &b) != 0) return std::string("no status");
        if (a.st_ino != b.st_ino) return "skip: the two file systems numbered their files otherwise";
        if (a.st_dev == b.st_dev) return std::string("one device");
        const fileio::SourceGuard guard([&] { return source; });
        std::string lines;
        lines += "saved other: " + fileio::SaveFileBytes(other, Bytes("new")).Text() + "\n";
        lines += "written other: " + fileio::AtomicWriteBytes(other, Bytes("newer")).Text() + "\n";
        lines += "other: " + Content(other) + "\n";
        lines += "saved source: " + fileio::SaveFileBytes(source, Bytes("new")).Text() + "\n";
        lines += "written source: " + fileio::AtomicWriteBytes(source, Bytes("new")).Text() + "\n";
        lines += "source: " + Content(source) + "\n";
        return lines;
      },
      30, answer, error))
      << error;
  if (answer.rfind("skip: ", 0) == 0) GTEST_SKIP() << answer.substr(6);
  EXPECT_EQ(answer, std::string("saved other: \nwritten other: \nother: newer\n") + "saved source: " + kTheSource +
                        "\nwritten source: " + kTheSource + "\nsource: source\n");
}

// The owner, group and mode of a file.
struct Ownership {
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  bool operator==(const Ownership&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Ownership& o) {
  return os << o.uid << ":" << o.gid << " " << std::oct << o.mode << std::dec;
}
Ownership OwnershipOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return {};
  return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

// A file that root replaces keeps its owner and group, and with them its
// set-user-id and set-group-id bits: in a save, through a link, and in a
// write with a mode of its own (as the settings are written).
TEST(AtomicWrite, AReplacedFileKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  struct Case {
    const char* what;
    mode_t mode;
    bool throughALink;
    int ownMode;  // -1: the file's own
    mode_t want;
  };
  const Case cases[] = {
      {"set-user-id", 04755, false, -1, 04755},
      {"set-group-id, group-writable", 02775, false, -1, 02775},
      {"both set-id bits", 06755, false, -1, 06755},
      {"a private file", 0640, false, -1, 0640},
      {"set-user-id, through a link", 04755, true, -1, 04755},
      {"written with a mode of its own", 0644, false, 0600, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testutil::TempDir dir;
    const std::string file = dir.File("picture.png");
    ASSERT_TRUE(testutil::WriteFile(file, Bytes("old")));
    ASSERT_EQ(::chown(file.c_str(), 1234, 2345), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    std::string target = file;
    if (c.throughALink) {
      target = dir.File("out.png");
      ASSERT_EQ(::symlink("picture.png", target.c_str()), 0);
    }
    const fileio::IoResult written =
        c.ownMode < 0 ? fileio::SaveFileBytes(target, Bytes("new"))
                      : fileio::AtomicWrite(target, [](int fd) { return fileio::WriteAll(fd, Bytes("new").data(), 3); },
                                            c.ownMode);
    ASSERT_TRUE(written) << written.Text();
    EXPECT_EQ(Content(file), "new");
    EXPECT_EQ(OwnershipOf(file), (Ownership{1234, 2345, c.want}));
    EXPECT_EQ(Names(dir.path()).size(), c.throughALink ? 2u : 1u) << "a temporary file was left";
  }
}

// A user who may not give a file away saves over another user's file (one
// the user may write, in a folder the user may write) as the user's own:
// the new file keeps the old group where the user belongs to it (the
// user's own group or another of the user's groups), and never
// carries a set-user-id bit to another owner nor a set-group-id bit to
// another group. The saves run in a child that has become an ordinary user.
TEST(AtomicWrite, ASetIdBitNeverGoesToAnotherOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "files of other users are made by root";
  constexpr uid_t kUser = 4321;
  constexpr gid_t kGroup = 4321;     // the user's own group
  constexpr gid_t kAnotherOf = 5432;  // another group the user belongs to
  struct Case {
    const char* name;
    Ownership before, after;
  };
  const Case cases[] = {
      {"theirs, set-user-id.png", {1234, 2345, 04777}, {kUser, kGroup, 0777}},
      {"theirs, set-group-id.png", {1234, 2345, 02777}, {kUser, kGroup, 0777}},
      {"theirs, both.png", {1234, 2345, 06777}, {kUser, kGroup, 0777}},
      {"theirs, of the user's group.png", {1234, kGroup, 06777}, {kUser, kGroup, 02777}},
      {"theirs, of another group of the user's.png", {1234, kAnotherOf, 02775}, {kUser, kAnotherOf, 02775}},
      {"the user's, of another group.png", {kUser, 2345, 06777}, {kUser, kGroup, 04777}},
      {"theirs, no set-id bit.png", {1234, 2345, 0666}, {kUser, kGroup, 0666}},
  };
  testutil::TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string shared = dir.File("shared");
  ASSERT_TRUE(fs::create_directory(shared));
  ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
  std::set<std::string> names;
  for (const Case& c : cases) {
    const std::string path = shared + "/" + c.name;
    ASSERT_TRUE(testutil::WriteFile(path, Bytes("old")));
    ASSERT_EQ(::chown(path.c_str(), c.before.uid, c.before.gid), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.before.mode), 0);
    ASSERT_EQ(OwnershipOf(path), c.before);
    names.insert(c.name);
  }
  std::string answer, error;
  ASSERT_TRUE(testutil::InChild(
      [&] {
        if (::setgroups(1, &kAnotherOf) != 0 || ::setresgid(kGroup, kGroup, kGroup) != 0 ||
            ::setresuid(kUser, kUser, kUser) != 0) {
          return std::string("could not become an ordinary user");
        }
        std::string lines;
        for (const Case& c : cases) {
          const fileio::IoResult saved = fileio::SaveFileBytes(shared + "/" + c.name, Bytes("new"));
          lines += std::string(c.name) + ": " + saved.Text() + "\n";
        }
        return lines;
      },
      60, answer, error))
      << error;
  std::string want;
  for (const Case& c : cases) want += std::string(c.name) + ": \n";
  EXPECT_EQ(answer, want);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Content(shared + "/" + c.name), "new");
    EXPECT_EQ(OwnershipOf(shared + "/" + c.name), c.after);
  }
  EXPECT_EQ(Names(shared), names) << "a temporary file was left";
}

// Under a file size limit (ulimit -f 20), a write larger than the limit
// fails as too large ("文件过大") in every kind of save rather than ending
// the program by the limit's signal (SIGXFSZ): the old file stays as it
// was and nothing is left beside it. A save within the limit is made as
// ever. The saves run in a child that starts with the signal's default
// action, as the program does.
TEST(AtomicWrite, AWriteBeyondTheFileSizeLimitFailsAsTooLarge) {
  testutil::TempDir dir;
  const std::string old = dir.File("picture.png");
  ASSERT_TRUE(testutil::WriteFile(old, Bytes("old content")));
  const std::vector<uint8_t> big(64 << 10, 0x5A), small(4 << 10, 0xA5);
  const auto writeAll = [](const std::vector<uint8_t>& data) {
    return [&data](int fd) { return fileio::WriteAll(fd, data.data(), data.size()); };
  };
  struct Way {
    const char* what;
    std::function<fileio::IoResult(const std::vector<uint8_t>&)> save;
  };
  const Way ways[] = {
      {"a saved file", [&](const auto& data) { return fileio::SaveFileBytes(old, data); }},
      {"a new file", [&](const auto& data) { return fileio::AtomicWriteBytes(dir.File("new.png"), data); }},
      {"a file under a free name",
       [&](const auto& data) {
         std::string saved;
         return fileio::SaveNewFile([&](int n) { return dir.File("shot" + std::to_string(n) + ".bmp"); }, 2,
                                    writeAll(data), saved);
       }},
      {"the settings",
       [&](const auto& data) { return fileio::AtomicWrite(dir.File("settings.ini"), writeAll(data), 0600); }},
  };
  std::string answer, error;
  ASSERT_TRUE(testutil::InChild(
      [&] {
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{20 << 10, 20 << 10};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
        std::string lines;
        for (const Way& way : ways) lines += std::string(way.what) + ": " + way.save(big).Text() + "\n";
        lines += "within the limit: " + fileio::SaveFileBytes(dir.File("small.png"), small).Text() + "\n";
        return lines;
      },
      60, answer, error))
      << error;
  std::string want;
  for (const Way& way : ways) want += std::string(way.what) + ": 文件过大\n";
  EXPECT_EQ(answer, want + "within the limit: \n");
  EXPECT_EQ(Content(old), "old content");
  std::vector<uint8_t> back;
  ASSERT_TRUE(testutil::ReadFile(dir.File("small.png"), back));
  EXPECT_TRUE(back == small);
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"picture.png", "small.png"})) << "a temporary file was left";
}

// A chain of links is followed as far as the system follows one (40
// links): the file at its end is the one replaced, and a save through the
// chain writes it. One link more is a link that leads to no file, for the
// system too, and the save is refused with nothing changed. The chain goes
// back and forth between two folders, its links absolute and relative by
// turns.
TEST(ResolveLinks, ChainsAsLongAsTheSystemFollows) {
  for (const int length : {1, 2, 4, 5, 6, 12, 39, 40, 41}) {
    SCOPED_TRACE(std::to_string(length) + " links");
    testutil::TempDir root;
    fs::create_directory(root.File("a"));
    fs::create_directory(root.File("b"));
    const std::string file = root.File("b/picture.png");
    ASSERT_TRUE(testutil::WriteFile(file, Bytes("old")));
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    // Link k lies in folder "a" when k is odd, else in "b"; the last one
    // leads to the file.
    const auto linkName = [](int k) { return std::string(k % 2 ? "a" : "b") + "/link" + std::to_string(k) + ".png"; };
    std::map<std::string, std::string> texts;
    for (int k = 1; k <= length; ++k) {
      const std::string to = k == length ? std::string("b/picture.png") : linkName(k + 1);
      texts[linkName(k)] = k % 2 ? root.File(to) : "../" + to;
      ASSERT_EQ(::symlink(texts[linkName(k)].c_str(), root.File(linkName(k)).c_str()), 0);
    }
    const std::string first = root.File(linkName(1));
    struct stat bySystem, real;
    ASSERT_EQ(::stat(file.c_str(), &real), 0);
    const bool systemFollows = ::stat(first.c_str(), &bySystem) == 0;
    EXPECT_EQ(systemFollows, length <= 40);
    const std::set<std::string> a = Names(root.File("a")), b = Names(root.File("b"));

    std::string resolved;
    const fileio::IoResult result = fileio::ResolveLinks(first, resolved);
    struct stat st {};
    const bool found = ::lstat(resolved.c_str(), &st) == 0;
    const fileio::IoResult saved = fileio::SaveFileBytes(first, Bytes("new"));
    if (length <= 40) {
      EXPECT_TRUE(result) << result.Text();
      ASSERT_TRUE(found) << resolved;
      EXPECT_TRUE(st.st_dev == real.st_dev && st.st_ino == real.st_ino) << resolved << " is not the file";
      EXPECT_TRUE(saved) << saved.Text();
      EXPECT_EQ(Content(file), "new");
      EXPECT_EQ(Mode(file), 0640u);
    } else {
      EXPECT_EQ(result.reason, fileio::Reason::BrokenLink);
      EXPECT_EQ(saved.Text(), "链接指向的文件不存在");
      EXPECT_EQ(Content(file), "old");
    }
    for (const auto& [link, text] : texts) EXPECT_EQ(LinkText(root.File(link)), text) << link;
    EXPECT_EQ(Names(root.File("a")), a);
    EXPECT_EQ(Names(root.File("b")), b);
  }
}

}  // namespace
