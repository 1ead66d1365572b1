// File helpers: whole-file reads with a size cap, and writes that never leave
// a half-written or lost file (a temporary file in the target's folder is
// renamed over the target only after everything was written). Reads and
// writes return why they failed, in the reasons the user is told.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fileio {

// Default cap for reading a picture file into memory.
constexpr uint64_t kMaxReadBytes = uint64_t{1} << 30;

// Why reading or writing a file failed, as the user is told it.
enum class Reason : uint8_t {
  None,                // it worked
  NotFound,            // ENOENT, ENOTDIR (a read: a name below a file names no file)
  NoPermission,        // EACCES, EPERM, a read-only file
  NotAPicture,         // no reader decodes it, or the picture is damaged
  PictureTooLarge,     // the picture it declares (width x height) needs more memory than a picture may have
  DiskFull,            // ENOSPC, EDQUOT
  ReadOnlyFileSystem,  // EROFS
  IsFolder,            // EISDIR
  NotAFolder,          // a folder to be made is, or lies below, something that is no folder
  NotRegularFile,      // a device, a pipe, ...
  TooLarge,            // EFBIG, or beyond a read's size cap
  NameTooLong,         // ENAMETOOLONG
  OutOfMemory,         // ENOMEM, or a writer that could not get memory
  NameTaken,           // EEXIST: every name a new file could take is taken
  BrokenLink,          // ELOOP, or a symbolic link that leads to no file
  IoError,             // EIO, or a failure without an error number
  NotEncoded,          // the picture could not be encoded
  NoFileName,          // no file name was given
  Declined,            // the user chose to keep the file already there
  IsSource,            // the target is the picture being worked on (SourceGuard): never replaced
  SystemError,         // any other system error (errnum says which)
};

// The result of a read or a write: ok, or why not. It travels back with
// the call that failed.
struct IoResult {
  Reason reason = Reason::None;
  int errnum = 0;  // the system's error number behind the reason; 0: none
  // PictureTooLarge: the picture's size as its file declares it.
  int64_t width = 0, height = 0;
  bool ok() const { return reason == Reason::None; }
  explicit operator bool() const { return ok(); }
  // The reason in the interface's language (one short line, "" when ok).
  std::string Text() const;
  // The reason of a system error number (0 is an input/output error).
  static IoResult FromErrno(int errnum);
  static IoResult Because(Reason reason) { return {reason, 0}; }
  bool operator==(const IoResult&) const = default;
};

// The text of a reason, from the one table of these texts; a SystemError
// names its number, a PictureTooLarge its size (width x height).
std::string ReasonText(Reason reason, int errnum = 0, int64_t width = 0, int64_t height = 0);

// Reads a regular file whole; fails when it cannot be opened, is not a
// regular file, is larger than maxBytes, or a read fails.
IoResult ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, uint64_t maxBytes = kMaxReadBytes);
// Reads on in an open file whose first bytes.size() bytes `bytes` already
// holds, until it holds `upTo` bytes or the file ends (fewer then: the file
// is shorter, or shrank meanwhile). The caller bounds `upTo` by the file's
// size. A read that goes on from bytes held makes `bytes` one buffer of the
// file's size (up to kMaxReadBytes), so that reads after it copy nothing.
// Fails when a read fails or memory for the bytes cannot be had (`bytes`
// keeps what it held), told to the failure observer with `path`.
IoResult ReadMore(const std::string& path, int fd, uint64_t upTo, std::vector<uint8_t>& bytes);
// Opens an existing regular file for reading (the read failure hook
// applies); `fd` is -1 on failure. A pipe or a device is refused at once,
// without being opened (opening a pipe would wait for a writer). The
// caller closes it.
IoResult OpenForReading(const std::string& path, int& fd);
// What tells one version of a file from another: the file itself (its
// device and inode) and its size, modification and change times. A file
// rewritten with its size and modification time put back (as `cp -p` or
// `touch -r` leave it) has another change time; one replaced by rename has
// another inode.
struct FileStamp {
  uint64_t device = 0, inode = 0;
  int64_t size = -1;
  int64_t mtimeNs = -1, ctimeNs = -1;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of a file's status as stat or fstat gives it.
FileStamp StampOf(const struct stat& st);

// Whether a regular file could be read now, without reading it.
IoResult CheckReadable(const std::string& path);

bool IsRegularFile(const std::string& path);
bool Exists(const std::string& path);  // any kind of file system entry

// The file a write of `path` replaces: `path` itself, or, when it is a
// symbolic link, the file the link leads to, followed through a chain of
// links (a relative link is read from the folder of the link that holds
// it). A name that does not exist is its own file. A link that leads to no
// file (to a missing name, or round in a loop) is Reason::BrokenLink.
IoResult ResolveLinks(const std::string& path, std::string& file);

// The picture being worked on, which nothing the program writes replaces:
// while a guard lives, every write (AtomicWrite, and with it every save and
// the settings file; CheckReplaceable asks first) whose target is, after
// its links, the very file its source names (the same device and inode, so
// a hard link or a link chain to it counts, and a source named through a
// link too) is refused as Reason::IsSource before anything is written. The
// source's name is asked for at the time of each save ("" for none), so
// that the guard follows the source as it changes. Guards may live side
// by side; each keeps its own source.
class SourceGuard {
 public:
  explicit SourceGuard(std::function<std::string()> source);
  ~SourceGuard();
  SourceGuard(const SourceGuard&) = delete;
  SourceGuard& operator=(const SourceGuard&) = delete;

 private:
  uint64_t id_;
};

// Whether a save may replace what is at `path`: yes for a free name and for
// a regular file this user may write. Refused, with the target's own
// reason: the source a SourceGuard keeps (as the source, whatever else it
// is: a read-only source too), a read-only file (no write
// permission bit set; root keeps it too, as a read-only attribute binds
// everybody), a file this user may not write (another user's, one on a
// read-only file system), a folder, a device or a pipe, a symbolic link
// that leads to no file. A link that leads to a file is judged by that
// file. Nothing is touched. A caller that asks before it replaces a file
// asks this first: no question about a file that will not be replaced.
IoResult CheckReplaceable(const std::string& path);
// The one way a saved file (a picture the user keeps) reaches its name:
// CheckReplaceable, then AtomicWrite (the new file keeps the permission bits,
// owner and group of the file it replaces; a new file gets the usual ones).
// A refused or failed save leaves what was there as it was, content and
// mode.
IoResult SaveFile(const std::string& path, const std::function<bool(int fd)>& writer);
IoResult SaveFileBytes(const std::string& path, const uint8_t* data, size_t size);
inline IoResult SaveFileBytes(const std::string& path, const std::vector<uint8_t>& data) {
  return SaveFileBytes(path, data.data(), data.size());
}
// Saves a new file under the first of the names nameFor(1) .. nameFor(tries)
// that is free, all in one folder; never replaces a file, nor follows a
// link that holds a name. The content is written whole beside them first
// (as AtomicWrite does, with the usual mode of a new file) and only then
// given the name. `saved` receives the name, or is empty on failure (every
// name taken is Reason::NameTaken).
IoResult SaveNewFile(const std::function<std::string(int n)>& nameFor, int tries,
                     const std::function<bool(int fd)>& writer, std::string& saved);

// Writes a file atomically. The writer callback receives the open descriptor
// of a temporary file created beside `path` (under a short name of its own,
// so that a name as long as the file system takes can be written) and
// returns false on failure (with errno saying why); then (or when writing,
// flushing or renaming fails) the temporary file is removed, its descriptor
// closed, and the old file, if any, stays byte-identical. A writer that
// throws std::bad_alloc fails the same way, as Reason::OutOfMemory; any
// other exception of the writer leaves after the same cleanup and goes on
// to the caller. A symbolic link as `path` stays a link: the file it leads
// to is written, beside that file (ResolveLinks). The new file keeps the
// old file's permission bits when it replaces one (otherwise it gets 0666
// less the umask, as a newly created file would), unless `mode` (0 to
// 07777) is given: then it always gets that mode, which it holds from its
// creation on. A replacing file also keeps the old file's owner and group
// where this user may give them (root may; another user may keep a group
// of their own); a set-user-id bit goes only to a file of the old owner,
// a set-group-id bit only to one of the old group. The content is flushed
// to the disk before the rename and the folder after it. A write beyond
// the process's file size limit (ulimit -f) fails as Reason::TooLarge
// rather than ending the program (the limit's signal is ignored from the
// first write on, unless someone handles it). A temporary file that cannot
// be made is told as the target's own reason (an existing target that
// cannot be written says why; a missing folder is not found). The source
// a SourceGuard keeps is never written: a target that is its file, by any
// name, is refused as Reason::IsSource before anything is made. It sets no
// policy about read-only targets: saves go through SaveFile.
IoResult AtomicWrite(const std::string& path, const std::function<bool(int fd)>& writer, int mode = -1);
IoResult AtomicWriteBytes(const std::string& path, const uint8_t* data, size_t size);
inline IoResult AtomicWriteBytes(const std::string& path, const std::vector<uint8_t>& data) {
  return AtomicWriteBytes(path, data.data(), data.size());
}
// Writes all bytes to a descriptor, retrying short writes.
bool WriteAll(int fd, const uint8_t* data, size_t size);

// Every failed read or write is told to the observer, if one is set (the
// program's trace lists them): the path and the reason.
struct Failure {
  bool write = false;
  std::string path;
  std::string reason;  // one short line, e.g. "只读文件系统"
};
// Called with every failure, on the thread that failed; empty: nobody.
void SetFailureObserver(std::function<void(const Failure&)> observer);

// Test hook: when set, called before every write in WriteAll with the number
// of bytes about to be written; returning false makes the write fail (as a
// full disk would).
void SetWriteFailureHook(std::function<bool(size_t)> hook);
// Test hook: when set, called with the path before a file is opened for
// reading (ReadWholeFile, OpenForReading, CheckReadable); returning false
// makes the read fail as a file without read permission would (the tests
// run as root, whom no permission stops).
void SetReadFailureHook(std::function<bool(const std::string&)> hook);
// Test hook: when set, called with the path before every read of an open
// file's bytes (ReadMore); an error number other than 0 makes that read fail
// with it (as a disk that reports an input/output error would: EIO).
void SetReadErrorHook(std::function<int(const std::string&)> hook);
// Test hook: when set, called by AtomicWrite before it flushes the new
// content to the disk; returning false makes the flush fail (as a disk that
// reports an error would), which fails the write.
void SetFlushFailureHook(std::function<bool()> hook);

}  // namespace fileio
