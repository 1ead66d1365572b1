// Command-line helpers shared by the tools in this folder: strict whole
// numbers, the --help answer and the system's reason for an output that
// cannot be written.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Sanitizer builds: fontconfig keeps its parsed configuration and font
// patterns to the end of the process on purpose (nothing of ours); the leak
// check is told so, as it is in the test programs.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
#endif

namespace toolargs {

// A whole decimal number in [lo, hi], nothing before or after it.
inline bool ParseInt(const char* text, long lo, long hi, int& out) {
  if (text == nullptr || *text == '\0' || std::strchr(" \t\n+", *text) != nullptr) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

// True when any argument asks for help (-h or --help).
inline bool WantsHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  }
  return false;
}

// Why a file cannot be written at `path`, in the system's words (a folder
// in the way, a read-only file, a missing or read-only folder, no
// permission, a full disk);
// empty when a file can be created beside it. A file is created and removed
// in the target's folder to find out.
inline std::string WriteProblem(const std::string& path) {
  if (path.empty()) return std::strerror(ENOENT);
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    // Outputs replace files atomically: a device or pipe is never replaced.
    if (!S_ISREG(st.st_mode)) return "Not a regular file";
    // A file nobody may write is kept, even where the folder would allow
    // replacing it.
    if ((st.st_mode & 0222) == 0) return std::strerror(EACCES);
  }
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string name = dir + "/.write-check-XXXXXX";
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  ::unlink(name.c_str());
  return "";
}

}  // namespace toolargs
