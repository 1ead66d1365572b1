// Start-up rules of the program that need no window: the title and version
// texts, the stored-version check, the command line and the single-instance
// lock.
#pragma once

#include <string>
#include <vector>

namespace app {

struct ProgramVersion {
  int major = 0, minor = 0, revision = 0;
};

// The version the build was configured with.
ProgramVersion BuildVersion();
// "Deverovu 2.6" (the revision only when above 0).
std::string FormAppTitle(const std::string& productName, const ProgramVersion& v);
// The title of this build: the product name and the build's version. The
// window title and every text that names the program use it.
std::string AppTitle();
// Major and minor in decimal, then the revision with at least three digits:
// 2.6.0 gives "26000".
std::string FormVersionNumber(const ProgramVersion& v);
// True when the stored "Version" text is smaller than the current version
// number as text (character codes decide; a proper beginning is smaller).
bool StoredVersionIsOlder(const std::string& stored, const std::string& current);

// The command line after the toolkit took its own options.
struct CommandLine {
  enum Kind { NoSource, Source, Bad } kind = NoSource;
  std::string path;  // canonical absolute path of the source
};
// No argument: no source. Exactly one argument naming a regular file (a
// local file:// URI is accepted): that file. Anything else is bad.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The path of the lock that keeps one instance running:
// $DEVEROVU_LOCK_FILE when set and not empty, else deverovu.lock in the XDG
// runtime folder (the user cache folder when there is none).
std::string InstanceLockPath();

// Holds an exclusive lock on a file for its lifetime.
class InstanceLock {
 public:
  explicit InstanceLock(const std::string& path);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  // False when another process holds the lock (or the file cannot be made).
  bool Acquired() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace app
