// File helpers: whole-file reads with a size cap, and writes that never leave
// a half-written or lost file (a temporary file in the target's folder is
// renamed over the target only after everything was written).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fileio {

// Default cap for reading a picture file into memory.
constexpr uint64_t kMaxReadBytes = uint64_t{1} << 30;

// Reads a regular file. False when it cannot be opened, is not a regular
// file, is larger than maxBytes, or a read fails.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, uint64_t maxBytes = kMaxReadBytes);

bool IsRegularFile(const std::string& path);
bool Exists(const std::string& path);  // any kind of file system entry
// A read-only file: it exists and nobody may write it (no write permission
// bit set), the counterpart of a read-only attribute.
bool IsReadOnly(const std::string& path);

// Writes a file atomically. The writer callback receives the open descriptor
// of a temporary file created beside `path` and returns false on failure;
// then (or when writing, flushing or renaming fails) the temporary file is
// removed and the old file, if any, stays byte-identical. The new file keeps
// the old file's permission bits when it replaces one (otherwise it gets
// 0666 less the umask, as a newly created file would), unless `mode`
// (0 to 07777) is given: then it always gets that mode, which it holds from
// its creation on. The content is flushed to the disk before the rename and
// the folder after it.
bool AtomicWrite(const std::string& path, const std::function<bool(int fd)>& writer, int mode = -1);
bool AtomicWriteBytes(const std::string& path, const uint8_t* data, size_t size);
inline bool AtomicWriteBytes(const std::string& path, const std::vector<uint8_t>& data) {
  return AtomicWriteBytes(path, data.data(), data.size());
}
// Writes all bytes to a descriptor, retrying short writes.
bool WriteAll(int fd, const uint8_t* data, size_t size);

// Why reads and writes fail. ReadWholeFile and AtomicWrite record the path
// and the reason of each failure (the last one per thread) and tell the
// observer, if one is set, so that a caller can show the reason after its
// own message and a trace can list every failure.
struct Failure {
  bool write = false;
  std::string path;
  std::string reason;  // one short line, e.g. "只读文件系统"
};
// The last failed read or write of this thread (an empty path: none yet).
const Failure& LastFailure();
// The reason of the last failure when it concerned `path`, else "".
std::string FailureReasonFor(const std::string& path);
// Called with every failure, on the thread that failed; empty: nobody.
void SetFailureObserver(std::function<void(const Failure&)> observer);
// The reason text of a system error number, in the interface's language for
// the errors a picture tool meets (no space, no permission, read-only file
// system ...), else the system's own text.
std::string ErrorText(int errnum);

// Test hook: when set, called before every write in WriteAll with the number
// of bytes about to be written; returning false makes the write fail (as a
// full disk would).
void SetWriteFailureHook(std::function<bool(size_t)> hook);
// Test hook: when set, called by ReadWholeFile with the path before it opens
// the file; returning false makes the read fail as a file without read
// permission would (the tests run as root, whom no permission stops).
void SetReadFailureHook(std::function<bool(const std::string&)> hook);
// Test hook: when set, called by AtomicWrite before it flushes the new
// content to the disk; returning false makes the flush fail (as a disk that
// reports an error would), which fails the write.
void SetFlushFailureHook(std::function<bool()> hook);

}  // namespace fileio
