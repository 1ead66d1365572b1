#include "platform/base/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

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

}  // namespace

void SetFailureObserver(std::function<void(const Failure&)> observer) { Observer() = std::move(observer); }

std::string ReasonText(Reason reason, int errnum) {
  switch (reason) {
    case Reason::None: return "";
    case Reason::NotFound: return "没有那个文件或目录";
    case Reason::NoPermission: return "权限不够";
    case Reason::NotAPicture: return "不是图片，或图片已损坏";
    case Reason::DiskFull: return "设备上没有空间";
    case Reason::ReadOnlyFileSystem: return "只读文件系统";
    case Reason::IsFolder: return "是一个目录";
    case Reason::NotRegularFile: return "不是普通文件";
    case Reason::TooLarge: return "文件过大";
    case Reason::NameTooLong: return "文件名过长";
    case Reason::OutOfMemory: return "无法分配内存";
    case Reason::IoError: return "输入/输出错误";
    case Reason::NotEncoded: return "无法编码图片";
    case Reason::NoFileName: return "没有文件名";
    case Reason::Declined: return "保留了已有的同名文件";
    case Reason::SystemError: break;
  }
  return "系统错误（错误号 " + std::to_string(errnum) + "）";
}

std::string IoResult::Text() const { return ReasonText(reason, errnum); }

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

bool IsReadOnly(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

IoResult OpenForReading(const std::string& path, int& fd) {
  fd = -1;
  if (path.empty()) return IoResult::Because(Reason::NoFileName);
  if (ReadHook() && !ReadHook()(path)) return FailErrno(false, path, EACCES);
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FailErrno(false, path, errno);
  return {};
}

IoResult CheckReadable(const std::string& path) {
  if (path.empty()) return IoResult::Because(Reason::NoFileName);
  struct stat st;
  // A pipe or a device is never opened: that could wait for ever.
  if (::stat(path.c_str(), &st) != 0) return FailErrno(false, path, errno);
  if (S_ISDIR(st.st_mode)) return FailErrno(false, path, EISDIR);
  if (!S_ISREG(st.st_mode)) return Fail(false, path, IoResult::Because(Reason::NotRegularFile));
  int fd = -1;
  const IoResult opened = OpenForReading(path, fd);
  if (fd >= 0) ::close(fd);
  return opened;
}

IoResult ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, uint64_t maxBytes) {
  int fd = -1;
  if (const IoResult opened = OpenForReading(path, fd); !opened) return opened;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    return FailErrno(false, path, e);
  }
  if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    if (S_ISREG(st.st_mode)) return FailErrno(false, path, EFBIG);
    return S_ISDIR(st.st_mode) ? FailErrno(false, path, EISDIR)
                               : Fail(false, path, IoResult::Because(Reason::NotRegularFile));
  }
  std::vector<uint8_t> data;
  try {
    data.resize(static_cast<size_t>(st.st_size));
  } catch (...) {
    ::close(fd);
    return FailErrno(false, path, ENOMEM);
  }
  size_t got = 0;
  while (got < data.size()) {
    const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      return FailErrno(false, path, e);
    }
    if (n == 0) break;  // the file shrank meanwhile
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  data.resize(got);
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
    done += static_cast<size_t>(n);
  }
  return true;
}

IoResult AtomicWrite(const std::string& path, const std::function<bool(int fd)>& writer, int forcedMode) {
  if (path.empty()) return IoResult::Because(Reason::NoFileName);
  if (path.back() == '/') return FailErrno(true, path, EISDIR);
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string tmpl = dir + "/." + base + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return FailErrno(true, path, errno);
  const std::string tmp(name.data());
  // Gives up: the temporary file goes, the old file stays as it was.
  const auto abandon = [&](int errnum, bool open) {
    if (open) ::close(fd);
    ::unlink(tmp.c_str());
    return FailErrno(true, path, errnum);
  };
  mode_t mode = 0644;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      ::unlink(tmp.c_str());
      return S_ISDIR(st.st_mode) ? FailErrno(true, path, EISDIR)
                                 : Fail(true, path, IoResult::Because(Reason::NotRegularFile));
    }
    mode = st.st_mode & 07777;
  }
  if (forcedMode >= 0) {
    // mkostemp made the file 0600; narrowing or keeping that happens before
    // anything is written.
    mode = static_cast<mode_t>(forcedMode & 07777);
    if (::fchmod(fd, mode) != 0) return abandon(errno, true);
  } else if (::stat(path.c_str(), &st) != 0) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  errno = 0;
  if (!writer(fd)) return abandon(errno, true);
  if (!FlushToDisk(fd)) return abandon(errno, true);
  if (::close(fd) != 0) return abandon(errno, false);
  if (::chmod(tmp.c_str(), mode) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) return abandon(errno, false);
  // The rename lives in the folder: flush the folder too, so that after a
  // crash the name points at the new content rather than the old file (or at
  // nothing, for a new file). The new content is in place already; a folder
  // that cannot be flushed (a file system without the call) does not undo it.
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return {};
}

IoResult AtomicWriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  return AtomicWrite(path, [&](int fd) { return WriteAll(fd, data, size); });
}

}  // namespace fileio
