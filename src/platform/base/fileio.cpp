#include "platform/base/fileio.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

namespace fileio {

namespace {
std::function<bool(size_t)>& Hook() {
  static std::function<bool(size_t)> hook;
  return hook;
}
std::function<bool(const std::string&)>& ReadHook() {
  static std::function<bool(const std::string&)> hook;
  return hook;
}
std::function<bool()>& FlushHook() {
  static std::function<bool()> hook;
  return hook;
}
std::function<int(const std::string&)>& ReadErrorHook() {
  static std::function<int(const std::string&)> hook;
  return hook;
}

// Flushes a file's content to the disk.
bool FlushToDisk(int fd) {
  if (FlushHook() && !FlushHook()()) {
    errno = EIO;
    return false;
  }
  return ::fsync(fd) == 0;
}
}  // namespace

void SetWriteFailureHook(std::function<bool(size_t)> hook) { Hook() = std::move(hook); }
void SetReadFailureHook(std::function<bool(const std::string&)> hook) { ReadHook() = std::move(hook); }
void SetFlushFailureHook(std::function<bool()> hook) { FlushHook() = std::move(hook); }
void SetReadErrorHook(std::function<int(const std::string&)> hook) { ReadErrorHook() = std::move(hook); }

namespace {

std::function<void(const Failure&)>& Observer() {
  static std::function<void(const Failure&)> observer;
  return observer;
}

// Tells the observer of a failed read or write of `path`; returns the result.
IoResult Fail(bool write, const std::string& path, IoResult result) {
  if (Observer()) Observer()(Failure{write, path, result.Text()});
  return result;
}

IoResult FailErrno(bool write, const std::string& path, int errnum) {
  return Fail(write, path, IoResult::FromErrno(errnum));
}

// Why an existing entry cannot be read or replaced as a file: a folder, or
// anything else that is not a regular file (a device, a pipe, ...). None
// for a regular file.
IoResult NotAFileReason(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return {};
  return S_ISDIR(st.st_mode) ? IoResult::FromErrno(EISDIR) : IoResult::Because(Reason::NotRegularFile);
}

}  // namespace

void SetFailureObserver(std::function<void(const Failure&)> observer) { Observer() = std::move(observer); }

std::string ReasonText(Reason reason, int errnum, int64_t width, int64_t height) {
  switch (reason) {
    case Reason::None: return "";
    case Reason::NotFound: return "没有那个文件或目录";
    case Reason::NoPermission: return "权限不够";
    case Reason::NotAPicture: return "不是图片，或图片已损坏";
    case Reason::PictureTooLarge:
      return "图片（" + std::to_string(width) + "x" + std::to_string(height) + "）太大，内存不够读入";
    case Reason::DiskFull: return "设备上没有空间";
    case Reason::ReadOnlyFileSystem: return "只读文件系统";
    case Reason::IsFolder: return "是一个目录";
    case Reason::NotAFolder: return "不是目录";
    case Reason::NotRegularFile: return "不是普通文件";
    case Reason::TooLarge: return "文件过大";
    case Reason::NameTooLong: return "文件名过长";
    case Reason::OutOfMemory: return "内存不够";
    case Reason::NameTaken: return "文件已存在";
    case Reason::BrokenLink: return "链接指向的文件不存在";
    case Reason::IoError: return "输入/输出错误";
    case Reason::NotEncoded: return "无法编码图片";
    case Reason::NoFileName: return "没有文件名";
    case Reason::Declined: return "保留了已有的同名文件";
    case Reason::IsSource: return "不能覆盖来源图片。";
    case Reason::SystemError: break;
  }
  return "系统错误（错误号 " + std::to_string(errnum) + "）";
}

std::string IoResult::Text() const { return ReasonText(reason, errnum, width, height); }

IoResult IoResult::FromErrno(int errnum) {
  switch (errnum) {
    case ENOENT:
    case ENOTDIR: return {Reason::NotFound, errnum};
    case EACCES:
    case EPERM: return {Reason::NoPermission, errnum};
    case ENOSPC:
    case EDQUOT: return {Reason::DiskFull, errnum};
    case EROFS: return {Reason::ReadOnlyFileSystem, errnum};
    case EISDIR: return {Reason::IsFolder, errnum};
    case EFBIG: return {Reason::TooLarge, errnum};
    case ENAMETOOLONG: return {Reason::NameTooLong, errnum};
    case ENOMEM: return {Reason::OutOfMemory, errnum};
    case EEXIST: return {Reason::NameTaken, errnum};
    case ELOOP: return {Reason::BrokenLink, errnum};
    case 0:
    case EIO: return {Reason::IoError, errnum};
    default: return {Reason::SystemError, errnum};
  }
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

IoResult OpenForReading(const std::string& path, int& fd) {
  fd = -1;
  if (path.empty()) return IoResult::Because(Reason::NoFileName);
  if (ReadHook() && !ReadHook()(path)) return FailErrno(false, path, EACCES);
  // Only a regular file is read: opening a pipe waits for a writer that may
  // never come, and a device may never end. Neither is opened; the open
  // itself does not wait either, should the name change meanwhile.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return FailErrno(false, path, errno);
  if (const IoResult notAFile = NotAFileReason(st); !notAFile) return Fail(false, path, notAFile);
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return FailErrno(false, path, errno);
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &st) != 0 || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int e = errno;
    ::close(fd);
    fd = -1;
    return FailErrno(false, path, e);
  }
  if (const IoResult notAFile = NotAFileReason(st); !notAFile) {
    ::close(fd);
    fd = -1;
    return Fail(false, path, notAFile);
  }
  return {};
}

FileStamp StampOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<int64_t>(st.st_size),
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
          static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

IoResult CheckReadable(const std::string& path) {
  int fd = -1;
  const IoResult opened = OpenForReading(path, fd);
  if (fd >= 0) ::close(fd);
  return opened;
}

IoResult ReadMore(const std::string& path, int fd, uint64_t upTo, std::vector<uint8_t>& bytes) {
  size_t done = bytes.size();
  if (upTo <= done) return {};
  // A read that goes on from what is held takes one buffer of the file's
  // size, so that no later read copies what was read (a first read takes
  // what it asks, as most files are read in two). Where that buffer cannot
  // be had, the buffer grows as the reads ask.
  struct stat st;
  if (done > 0 && ::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) >= upTo &&
      static_cast<uint64_t>(st.st_size) <= kMaxReadBytes && bytes.capacity() < static_cast<size_t>(st.st_size)) {
    try {
      bytes.reserve(static_cast<size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
    }
  }
  try {
    bytes.resize(static_cast<size_t>(upTo));
  } catch (const std::bad_alloc&) {
    bytes.resize(done);
    return FailErrno(false, path, ENOMEM);
  }
  while (done < bytes.size()) {
    if (const int injected = ReadErrorHook() ? ReadErrorHook()(path) : 0; injected != 0) {
      bytes.resize(done);
      return FailErrno(false, path, injected);
    }
    const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      bytes.resize(done);
      return FailErrno(false, path, e);
    }
    if (n == 0) break;  // the file ends here
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  return {};
}

IoResult ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, uint64_t maxBytes) {
  int fd = -1;
  if (const IoResult opened = OpenForReading(path, fd); !opened) return opened;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0) return FailErrno(false, path, errno);
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size > maxBytes) return FailErrno(false, path, EFBIG);
  std::vector<uint8_t> data;
  if (const IoResult read = ReadMore(path, fd, size, data); !read) return read;
  out.swap(data);
  return {};
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  if (Hook() && !Hook()(size)) {
    errno = ENOSPC;
    return false;
  }
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {  // nothing taken and no reason: it would never end
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

namespace {

// The folder and the last part of a path ("." for a bare name).
void SplitPath(const std::string& path, std::string& dir, std::string& base) {
  const size_t slash = path.rfind('/');
  dir = slash == std::string::npos ? std::string(".") : (slash == 0 ? "/" : path.substr(0, slash));
  base = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Why the temporary file beside `path` could not be made (`errnum`), told
// as the target's own reason: an existing target that this user may not
// write says so itself (no permission, a read-only file system, ...); a
// folder that holds the target but takes no new name in it (a system
// folder such as /proc) refuses its replacement, which is no permission;
// anything else is the folder's reason, which is the target's for a new
// file (a missing folder, a full disk, ...).
IoResult TemporaryFileReason(const std::string& path, int errnum) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return IoResult::FromErrno(errnum);
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return IoResult::FromErrno(errno);
  if (errnum == ENOENT || errnum == ENOTDIR) return IoResult::FromErrno(EACCES);
  return IoResult::FromErrno(errnum);
}

// The mode a newly created file gets: 0666 less the umask.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Flushes a folder, so that a name just made in it survives a crash. A
// folder that cannot be flushed (a file system without the call) undoes
// nothing.
void FlushFolder(const std::string& dir) {
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

// The name of a temporary file: short, so that it fits in any folder that
// takes the name it stands for, whatever that name's length; mkostemp
// fills in the X's.
constexpr const char* kTemporaryName = "/.deverovu-XXXXXX";

// A temporary file while it is made: its descriptor is closed and the file
// removed when the object ends (on every way out, an exception included),
// unless it was given its real name meanwhile (Keep).
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() { Remove(); }

  // Creates it in `dir`; false (errno says why) when it cannot be made.
  bool Make(const std::string& dir) {
    const std::string pattern = dir + kTemporaryName;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) return false;
    name_.assign(name.data());
    return true;
  }
  int fd() const { return fd_; }
  const std::string& name() const { return name_; }
  // Closes the descriptor (once); false, with errno, when closing reports
  // an error (the descriptor is gone all the same).
  bool Close() {
    if (fd_ < 0) return true;
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0;
  }
  // The file now has its real name: it stays.
  void Keep() { name_.clear(); }
  void Remove() {
    const int e = errno;
    Close();
    if (!name_.empty()) ::unlink(name_.c_str());
    name_.clear();
    errno = e;
  }

 private:
  int fd_ = -1;
  std::string name_;
};

// The owner and group of a file a write replaces.
struct Owner {
  uid_t uid;
  gid_t gid;
};

// Gives the new file `fd` the owner and group of the file it replaces where
// this user may: root gives both; another user keeps a group of their own.
// Returns `mode` less a set-user-id bit when the new file's owner is not the
// old one, and less a set-group-id bit when its group is not the old one: a
// program set to run as one user never runs as another. Giving a file away
// clears its set-id bits, so the mode is set after this.
mode_t TakeOwner(int fd, const Owner& owner, mode_t mode) {
  if (::fchown(fd, owner.uid, owner.gid) != 0) ::fchown(fd, static_cast<uid_t>(-1), owner.gid);
  struct stat st;
  if (::fstat(fd, &st) != 0) return mode & ~(S_ISUID | S_ISGID);
  if (st.st_uid != owner.uid) mode &= ~S_ISUID;
  if (st.st_gid != owner.gid) mode &= ~S_ISGID;
  return mode;
}

// A write beyond the process's file size limit (ulimit -f) fails with
// EFBIG only while the limit's signal is ignored; by default the signal
// ends the process in the middle of the write and leaves the temporary file
// behind. The signal is ignored from the first write on, unless someone
// handles it. Looked at before every write, as a process forked from this
// one may have set the default back.
void IgnoreFileSizeSignal() {
  struct sigaction current {};
  if (::sigaction(SIGXFSZ, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 ||
      current.sa_handler != SIG_DFL) {
    return;
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

// Makes the temporary file `tmp` in `dir`, fills it with what `writer`
// writes, gives it the replaced file's owner and group (`owner`, none for a
// new file) and `mode` (from its creation on when `early`, else once it is
// written, before anything may see it under a real name), flushes it to the
// disk and closes it. On failure the result says why, told as `path`'s own
// (the temporary file's failure to be made too), and `tmp` goes when it
// ends. A writer that runs out of memory (std::bad_alloc) is such a
// failure.
IoResult WriteTemporary(const std::string& path, const std::string& dir, const std::function<bool(int fd)>& writer,
                        mode_t mode, bool early, const std::optional<Owner>& owner, TemporaryFile& tmp) {
  IgnoreFileSizeSignal();
  if (!tmp.Make(dir)) return Fail(true, path, TemporaryFileReason(path, errno));
  // A failure without an error number is an input/output error, never a
  // success.
  const auto failed = [&](int errnum) { return FailErrno(true, path, errnum); };
  // mkostemp made the file 0600, owned by this user.
  const auto ownerAndMode = [&] {
    return ::fchmod(tmp.fd(), owner ? TakeOwner(tmp.fd(), *owner, mode) : mode) == 0;
  };
  if (early && !ownerAndMode()) return failed(errno);
  errno = 0;
  bool written = false;
  try {
    written = writer(tmp.fd());
  } catch (const std::bad_alloc&) {
    return failed(ENOMEM);
  }
  if (!written) return failed(errno);
  if (!early && !ownerAndMode()) return failed(errno);
  if (!FlushToDisk(tmp.fd())) return failed(errno);
  if (!tmp.Close()) return failed(errno);
  return {};
}

// The folder part of a path ("." for a bare name).
std::string FolderOf(const std::string& path) {
  std::string dir, base;
  SplitPath(path, dir, base);
  return dir;
}

// How many links a chain may hold before it counts as a loop (the system's
// own limit when it follows a path).
constexpr int kMaxLinks = 40;

}  // namespace

IoResult ResolveLinks(const std::string& path, std::string& file) {
  file = path;
  for (int links = 0;; ++links) {
    struct stat st;
    if (::lstat(file.c_str(), &st) != 0) {
      // A name that does not exist is its own file (whether it can be made
      // shows when it is); one a link leads to is a link that leads nowhere.
      if (links == 0) return {};
      return errno == ENOENT || errno == ENOTDIR ? IoResult::Because(Reason::BrokenLink) : IoResult::FromErrno(errno);
    }
    if (!S_ISLNK(st.st_mode)) return {};
    if (links == kMaxLinks) return IoResult::Because(Reason::BrokenLink);
    std::vector<char> text(PATH_MAX + 1);
    const ssize_t n = ::readlink(file.c_str(), text.data(), text.size());
    if (n < 0) return IoResult::FromErrno(errno);
    if (n == 0 || static_cast<size_t>(n) >= text.size()) return IoResult::Because(Reason::BrokenLink);
    const std::string to(text.data(), static_cast<size_t>(n));
    file = to.front() == '/' ? to : FolderOf(file) + "/" + to;
  }
}

namespace {

// The sources the living guards keep, each under its guard's number.
struct Guards {
  std::mutex lock;
  uint64_t next = 1;
  std::vector<std::pair<uint64_t, std::function<std::string()>>> sources;
};
Guards& TheGuards() {
  static Guards guards;
  return guards;
}

// Whether the file of this status is one that a guard keeps: the file its
// source names now, after the links.
bool IsAGuardedSource(const struct stat& target) {
  Guards& guards = TheGuards();
  std::lock_guard<std::mutex> hold(guards.lock);
  for (const auto& [id, source] : guards.sources) {
    const std::string path = source ? source() : std::string();
    struct stat st;
    if (!path.empty() && ::stat(path.c_str(), &st) == 0 && st.st_dev == target.st_dev &&
        st.st_ino == target.st_ino) {
      return true;
    }
  }
  return false;
}

}  // namespace

SourceGuard::SourceGuard(std::function<std::string()> source) {
  Guards& guards = TheGuards();
  std::lock_guard<std::mutex> hold(guards.lock);
  id_ = guards.next++;
  guards.sources.emplace_back(id_, std::move(source));
}

SourceGuard::~SourceGuard() {
  Guards& guards = TheGuards();
  std::lock_guard<std::mutex> hold(guards.lock);
  std::erase_if(guards.sources, [this](const auto& entry) { return entry.first == id_; });
}

IoResult AtomicWrite(const std::string& path, const std::function<bool(int fd)>& writer, int forcedMode) {
  if (path.empty()) return IoResult::Because(Reason::NoFileName);
  if (path.back() == '/') return FailErrno(true, path, EISDIR);
  // A link stays: the file it leads to is replaced, from its own folder.
  std::string file;
  if (const IoResult resolved = ResolveLinks(path, file); !resolved) return Fail(true, path, resolved);
  const std::string dir = FolderOf(file);
  mode_t mode = 0;
  std::optional<Owner> owner;
  struct stat st;
  if (::stat(file.c_str(), &st) == 0) {
    if (const IoResult notAFile = NotAFileReason(st); !notAFile) return Fail(true, path, notAFile);
    // The picture being worked on is never written, whatever writes (a
    // save, the settings, ...) and whatever name leads to it.
    if (IsAGuardedSource(st)) return Fail(true, path, IoResult::Because(Reason::IsSource));
    mode = st.st_mode & 07777;
    owner = Owner{st.st_uid, st.st_gid};
  } else {
    mode = NewFileMode();
  }
  const bool forced = forcedMode >= 0;
  if (forced) mode = static_cast<mode_t>(forcedMode & 07777);
  TemporaryFile tmp;
  if (const IoResult written = WriteTemporary(path, dir, writer, mode, forced, owner, tmp); !written) return written;
  if (::rename(tmp.name().c_str(), file.c_str()) != 0) return FailErrno(true, path, errno);
  tmp.Keep();
  // The rename lives in the folder: flush the folder too, so that after a
  // crash the name points at the new content rather than the old file (or at
  // nothing, for a new file).
  FlushFolder(dir);
  return {};
}

IoResult CheckReplaceable(const std::string& path) {
  if (path.empty()) return IoResult::Because(Reason::NoFileName);
  // A link is judged by the file it leads to, which a save replaces.
  std::string file;
  if (const IoResult resolved = ResolveLinks(path, file); !resolved) return Fail(true, path, resolved);
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) {
    // A free name; whether its folder takes a new file shows when it is made.
    if (errno == ENOENT) return {};
    return FailErrno(true, path, errno);
  }
  if (const IoResult notAFile = NotAFileReason(st); !notAFile) return Fail(true, path, notAFile);
  // The picture being worked on, whatever name leads to it.
  if (IsAGuardedSource(st)) return Fail(true, path, IoResult::Because(Reason::IsSource));
  // A read-only file, for everybody: root, whom no permission bit stops,
  // keeps it too.
  if ((st.st_mode & 0222) == 0) return FailErrno(true, path, EACCES);
  // A file that this user may not write (another's, or on a read-only file
  // system): replacing it through its folder would get round that.
  if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) return FailErrno(true, path, errno);
  return {};
}

IoResult SaveFile(const std::string& path, const std::function<bool(int fd)>& writer) {
  if (const IoResult replaceable = CheckReplaceable(path); !replaceable) return replaceable;
  return AtomicWrite(path, writer);
}

IoResult SaveFileBytes(const std::string& path, const uint8_t* data, size_t size) {
  return SaveFile(path, [&](int fd) { return WriteAll(fd, data, size); });
}

IoResult SaveNewFile(const std::function<std::string(int n)>& nameFor, int tries,
                     const std::function<bool(int fd)>& writer, std::string& saved) {
  saved.clear();
  const std::string first = tries > 0 ? nameFor(1) : std::string();
  if (first.empty()) return IoResult::Because(Reason::NoFileName);
  const std::string dir = FolderOf(first);
  TemporaryFile tmp;
  if (const IoResult written = WriteTemporary(first, dir, writer, NewFileMode(), true, std::nullopt, tmp); !written) {
    return written;
  }
  // A link to a name fails rather than replace a file (or follow a link)
  // that has it.
  IoResult result;
  bool linked = false;
  for (int n = 1; n <= tries && !linked; ++n) {
    const std::string name = n == 1 ? first : nameFor(n);
    if (::link(tmp.name().c_str(), name.c_str()) == 0) {
      saved = name;
      linked = true;
    } else if (errno != EEXIST) {
      result = FailErrno(true, name, errno);
      break;
    }
  }
  // Every name taken.
  if (!linked && result) result = FailErrno(true, first, EEXIST);
  tmp.Remove();
  if (result) FlushFolder(dir);
  return result;
}

IoResult AtomicWriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  return AtomicWrite(path, [&](int fd) { return WriteAll(fd, data, size); });
}

}  // namespace fileio
