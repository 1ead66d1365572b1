#include "platform/base/modCommon.h"

#include <fcntl.h>
#include <langinfo.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string_view>

#include "platform/base/vb.h"

namespace modCommon {

namespace {

std::string& TitleStore() {
  static std::string title = "Deverovu";
  return title;
}

std::string& TempFolderStore() {
  static std::string folder;
  return folder;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The first `count` characters of a UTF-8 text (a byte that cannot start a
// character counts as one character of its own).
std::string FirstCharacters(std::string_view text, size_t count) {
  size_t i = 0;
  for (size_t n = 0; n < count && i < text.size(); ++n) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t len = 1;
    if (lead >= 0xF0 && lead < 0xF8) {
      len = 4;
    } else if (lead >= 0xE0) {
      len = lead < 0xF0 ? 3 : 1;
    } else if (lead >= 0xC0) {
      len = 2;
    }
    // Only whole, well-formed continuation runs make a multi-byte character.
    size_t k = 1;
    while (k < len && i + k < text.size() && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80) ++k;
    i += (k == len) ? len : 1;
  }
  return std::string(text.substr(0, i));
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return "/";
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// One folder of the user's XDG folder list ("DESKTOP", "DOCUMENTS" ...):
// the configured path when it exists as a folder, otherwise empty text.
std::string XdgUserFolder(const std::string& name, const std::string& home) {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  const std::string config =
      (configHome != nullptr && configHome[0] == '/') ? std::string(configHome) : home + "/.config";
  std::ifstream in(config + "/user-dirs.dirs");
  const std::string key = "XDG_" + name + "_DIR=";
  std::string line, value;
  bool found = false;
  while (std::getline(in, line)) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] == '#' || line.compare(i, key.size(), key) != 0) continue;
    std::string_view v = std::string_view(line).substr(i + key.size());
    if (v.size() < 2 || v.front() != '"') continue;
    const size_t close = v.find('"', 1);
    if (close == std::string_view::npos) continue;
    v = v.substr(1, close - 1);
    // The format allows a path relative to $HOME ("$HOME/Desktop") or an
    // absolute one; later lines win, as in the shell that sources the file.
    if (v.substr(0, 5) == "$HOME" && (v.size() == 5 || v[5] == '/')) {
      value = home + std::string(v.substr(5));
    } else if (!v.empty() && v.front() == '/') {
      value = std::string(v);
    } else {
      continue;
    }
    found = true;
  }
  if (found) {
    value = WithoutTrailingSlashes(value);
    if (IsDirectory(value)) return value;
    return {};
  }
  // No entry: the default of the XDG folder list for the desktop.
  if (name == "DESKTOP" && IsDirectory(home + "/Desktop")) return home + "/Desktop";
  return {};
}

std::string XdgFolderOrHome(const std::string& name) {
  const std::string home = WithoutTrailingSlashes(HomeFolder());
  std::string folder = XdgUserFolder(name, home);
  return folder.empty() ? home : folder;
}

// ---- the private folder on a signal that ends the program ------------------
//
// A log-out (SIGHUP), `timeout` or `kill` (SIGTERM) and Ctrl+C (SIGINT) end
// the process without running its exit functions. The handler empties and
// removes the private folder with async-signal-safe calls only, then lets
// the signal's default action end the process, so that the exit status still
// tells which signal it was.

char gSignalFolder[PATH_MAX];
volatile sig_atomic_t gSignalFolderSet = 0;
pid_t gSignalFolderOwner = 0;

struct LinuxDirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

// Removes every file in the folder, then the folder (async-signal-safe).
void RemoveFolderNow(const char* folder) {
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    alignas(8) char buffer[4096];
    for (;;) {
      const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + at);
        const char* name = entry->d_name;
        if (!(name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))) {
          ::unlinkat(fd, name, 0);
        }
        at += entry->d_reclen;
      }
    }
    ::close(fd);
  }
  ::rmdir(folder);
}

// A child forked without exec shares the folder's name but not the folder's
// life: only the process that made it removes it (async-signal-safe).
void RemoveOwnFolderNow() {
  if (gSignalFolderSet != 0 && ::getpid() == gSignalFolderOwner) RemoveFolderNow(gSignalFolder);
}

void RemovePrivateFolderOnSignal(int signalNumber) {
  const int savedErrno = errno;
  RemoveOwnFolderNow();
  errno = savedErrno;
  // The handler was reset to the default action on entry and the signal is
  // blocked until the handler returns: raised again, it ends the process.
  ::raise(signalNumber);
}

// Points the handler at the folder; installs it for the ending signals whose
// action is still the default (an ignored SIGHUP under nohup stays ignored,
// and a handler someone else installed stays theirs).
void WatchFolderOnSignals(const std::string& folder) {
  gSignalFolderSet = 0;
  if (folder.size() >= sizeof gSignalFolder) return;
  std::memcpy(gSignalFolder, folder.c_str(), folder.size() + 1);
  gSignalFolderOwner = ::getpid();
  gSignalFolderSet = 1;
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction current {};
    if (::sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
        (current.sa_flags & SA_SIGINFO) != 0) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = RemovePrivateFolderOnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signalNumber, &action, nullptr);
  }
}

// The program's private folder for temporary files inside the system
// temporary folder: made once (mode 0700) and made again when it was removed
// or replaced by something that is not our own private folder. It is removed
// at exit when empty, and with whatever it holds when a signal ends the
// program.
std::string PrivateTempFolder() {
  static std::mutex lock;
  static std::string folder;
  std::lock_guard<std::mutex> guard(lock);
  if (!folder.empty()) {
    struct stat st;
    if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 0077) == 0) {
      return folder + "/";
    }
    folder.clear();
  }
  const std::string base = TempFolder();
  if (base.empty()) return {};
  std::string pattern = base + "deverovu-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  folder = pattern;
  WatchFolderOnSignals(folder);
  static bool registered = false;
  if (!registered) {
    registered = true;
    // Removed at exit when the program left nothing in it.
    std::atexit([] { ::rmdir(folder.c_str()); });
  }
  return folder + "/";
}

// Decimal text of `numerator` / `denominator` with two decimals, rounded half
// away from zero (the "0.00" pattern), exact for every 64-bit count.
std::string TwoDecimals(uint64_t numerator, uint64_t denominator) {
  const unsigned __int128 scaled = static_cast<unsigned __int128>(numerator) * 200 + denominator;
  const auto hundredths = static_cast<uint64_t>(scaled / (static_cast<unsigned __int128>(denominator) * 2));
  const char* radix = ::nl_langinfo(RADIXCHAR);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%llu%s%02llu", static_cast<unsigned long long>(hundredths / 100),
                (radix != nullptr && *radix != '\0') ? radix : ".", static_cast<unsigned long long>(hundredths % 100));
  return buf;
}

}  // namespace

const std::string& ApplicationTitle() { return TitleStore(); }
void SetApplicationTitle(const std::string& title) { TitleStore() = title; }

std::string GetSpecialFolder(const void* /*window*/, const std::string& folderNumber) {
  double value = 0;
  int32_t number = 0;
  if (!vb::TryParseNumber(folderNumber, value) || !vb::TryToInt32(value, number)) return {};
  switch (number) {
    case 0:   // the desktop
    case 16:  // the desktop folder
      return XdgFolderOrHome("DESKTOP");
    case 5:  // documents
      return XdgFolderOrHome("DOCUMENTS");
    case 39:  // pictures
      return XdgFolderOrHome("PICTURES");
    case 40:  // the user's profile
      return WithoutTrailingSlashes(HomeFolder());
    default:
      return {};
  }
}

int16_t GetWindowsVersion() { return kWindowsVersionClass; }

std::string CreateTempFile(const std::string& prefix, std::string& folder) {
  std::string lead = FirstCharacters(prefix.empty() ? ApplicationTitle() + "TMP" : prefix, 3);
  // A prefix is part of one file name: it may not leave the folder.
  for (char& c : lead) {
    if (c == '/' || c == '\0') c = '_';
  }
  std::string dir = folder;
  if (!IsDirectory(dir)) {
    dir = PrivateTempFolder();
    if (dir.empty()) return {};
    folder = dir;
  } else {
    AppendBackslash(dir);
  }
  std::string name = dir + lead + "XXXXXX.TMP";
  const int fd = ::mkstemps(name.data(), 4);
  if (fd < 0) return {};
  ::fchmod(fd, 0600);
  ::close(fd);
  return name;
}

void AppendBackslash(std::string& path) {
  if (!path.empty() && path.back() != '/') path.push_back('/');
}

std::string AddBackslash(const std::string& text) {
  if (!text.empty() && text.back() == '/') return text;
  return text + "/";
}

std::string SizeText(int64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + "B";
  const auto n = static_cast<uint64_t>(bytes);
  if (n < 1048576) return TwoDecimals(n, 1024) + "KB";
  if (n < 1073741824) return TwoDecimals(n, 1048576) + "MB";
  return TwoDecimals(n, 1073741824) + "GB";
}

std::string FileSizeText(const std::string& path) {
  struct stat st;
  int64_t n = 0;
  if (!path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) n = st.st_size;
  return SizeText(n);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const std::string& path) {
  std::string p = path;
  if (p.empty() || p.back() != '/') p.push_back('/');
  return IsDirectory(p);
}

std::string TextAfterLast(const std::string& text, const std::string& separator) {
  if (separator.empty()) return text;
  const size_t p = text.rfind(separator);
  if (p == std::string::npos) return text;
  return text.substr(p + 1);
}

std::string TextBefore(const std::string& text, const std::string& separator, int16_t fromEnd) {
  if (separator.empty()) return text;
  const size_t p = fromEnd == -1 ? text.rfind(separator) : text.find(separator);
  if (p == std::string::npos) return text;
  return text.substr(0, p);
}

std::string GetPathPart(const std::string& path, const std::string& separator) {
  if (separator.empty()) return path;
  if (separator == ".") {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
  }
  const size_t p = path.rfind(separator);
  if (p == std::string::npos) return path;
  return path.substr(0, p);
}

std::string TempFolder() {
  std::string& kept = TempFolderStore();
  if (kept.empty()) {
    const char* env = std::getenv("TMPDIR");
    std::string folder = (env != nullptr && env[0] == '/') ? std::string(env) : std::string("/tmp");
    AppendBackslash(folder);
    kept = folder;
  }
  return kept;
}

void RemovePrivateTempFolder() { RemoveOwnFolderNow(); }

}  // namespace modCommon
