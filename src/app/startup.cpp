/*
 * Start-up helpers that need no window. They build version texts from the build's
 * DEVEROVU_VERSION_* values, check the command line and turn it into a canonical file path, and
 * hold an flock lock on a file descriptor for the lock object's lifetime.
 */
#include "app/startup.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "app/product.h"

namespace app {

ProgramVersion BuildVersion() {
  return {DEVEROVU_VERSION_MAJOR, DEVEROVU_VERSION_MINOR, DEVEROVU_VERSION_PATCH};
}

std::string FormAppTitle(const std::string& productName, const ProgramVersion& v) {
  std::string t = productName + " " + std::to_string(v.major) + "." + std::to_string(v.minor);
  // {2, 6, 0} gives "Deverovu 2.6", and {2, 6, 3} gives "Deverovu 2.6.3".
  if (v.revision > 0) {
    // One character appended on its own: GCC 12 takes "x" + text for an
    // overlapping copy (-Wrestrict, GCC bug 105651).
    t += '.';
    t += std::to_string(v.revision);
  }
  return t;
}

std::string AppTitle() { return FormAppTitle(kAppProductName, BuildVersion()); }

std::string FormVersionNumber(const ProgramVersion& v) {
  char rev[32];
  // %03d pads the revision to three digits, so {2, 6, 5} gives "26" + "005" = "26005"; major and
  // minor are not padded.
  std::snprintf(rev, sizeof rev, "%03d", v.revision);
  return std::to_string(v.major) + std::to_string(v.minor) + rev;
}

// "26000" is older than "26001", and "2600" is older than "26000".
bool StoredVersionIsOlder(const std::string& stored, const std::string& current) {
  // std::string compares by unsigned character codes, a proper beginning first.
  return stored.compare(current) < 0;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine result;
  if (args.empty()) return result;
  // From here on every early return reports Bad; only a path that passes every check below gives
  // Source.
  result.kind = CommandLine::Bad;
  if (args.size() != 1 || args[0].empty()) return result;
  std::string path = args[0];
  // g_filename_from_uri fails for a URI it cannot map to a local file name, which gives Bad.
  if (path.rfind("file:", 0) == 0) {
    gchar* local = g_filename_from_uri(path.c_str(), nullptr, nullptr);
    if (!local) return result;
    path = local;
    g_free(local);
  }
  // realpath fails for a missing file; on success the links are resolved and the path is absolute.
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return result;
  std::string canonical = real;
  free(real);
  struct stat st;
  if (stat(canonical.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return result;
  result.kind = CommandLine::Source;
  result.path = canonical;
  return result;
}

std::string InstanceLockPath() {
  const char* over = std::getenv("DEVEROVU_LOCK_FILE");
  if (over && *over) return over;
  return std::string(g_get_user_runtime_dir()) + "/deverovu.lock";
}

InstanceLock::InstanceLock(const std::string& path) {
  // O_CLOEXEC keeps child processes from inheriting the descriptor, and with it the lock.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // LOCK_NB fails at once when another process holds the lock; the descriptor is then closed and
  // fd_ stays -1.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace app
