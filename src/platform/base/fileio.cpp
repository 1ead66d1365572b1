#include "platform/base/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, uint64_t maxBytes) {
  if (path.empty()) return false;
  if (ReadHook() && !ReadHook()(path)) {
    errno = EACCES;
    return false;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    return false;
  }
  std::vector<uint8_t> data;
  try {
    data.resize(static_cast<size_t>(st.st_size));
  } catch (...) {
    ::close(fd);
    return false;
  }
  size_t got = 0;
  while (got < data.size()) {
    const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    if (n == 0) break;  // the file shrank meanwhile
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  data.resize(got);
  out.swap(data);
  return true;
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

bool AtomicWrite(const std::string& path, const std::function<bool(int fd)>& writer, int forcedMode) {
  if (path.empty() || path.back() == '/') return false;
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string tmpl = dir + "/." + base + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  const std::string tmp(name.data());
  mode_t mode = 0644;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    mode = st.st_mode & 07777;
  }
  if (forcedMode >= 0) {
    // mkostemp made the file 0600; narrowing or keeping that happens before
    // anything is written.
    mode = static_cast<mode_t>(forcedMode & 07777);
    if (::fchmod(fd, mode) != 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
  } else if (::stat(path.c_str(), &st) != 0) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = writer(fd);
  ok = ok && FlushToDisk(fd);
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::chmod(tmp.c_str(), mode) == 0;
  ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  // The rename lives in the folder: flush the folder too, so that after a
  // crash the name points at the new content rather than the old file (or at
  // nothing, for a new file). The new content is in place already; a folder
  // that cannot be flushed (a file system without the call) does not undo it.
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

bool AtomicWriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  return AtomicWrite(path, [&](int fd) { return WriteAll(fd, data, size); });
}

}  // namespace fileio
