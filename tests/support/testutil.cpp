/*
 * Implements the shared test helpers: private temporary folders, saving and restoring environment
 * variables, child processes started with a pipe or forked to run a body and hand back a string,
 * shell commands through popen, netpbm parsing, ImageMagick queries and hand-built PNG bytes.
 * Several rest on others: TempDir's destructor, AsOrdinaryUser, Identify, FilePixel and
 * PictureFacts all go through Run and ShellQuote. InChild and AsOrdinaryUser share RunChild, which
 * ends with WaitForExit. Run calls Progress before and after each command, and RunChild calls it
 * on every poll round while it waits.
 */
#include "support/testutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/watchdog.h"

namespace testutil {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // A TMPDIR that is set but empty falls back to /tmp. mkdtemp overwrites the six X's in place, so
  // it needs a writable, NUL-terminated copy.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/dvtest.XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  // When mkdtemp fails, path_ stays empty and the destructor removes nothing.
  if (::mkdtemp(buf.data()) != nullptr) path_ = buf.data();
}

TempDir::~TempDir() {
  // The chmod comes first so that folders a test made read-only can still be emptied. Its errors
  // are discarded.
  if (!path_.empty()) Run("chmod -R u+w " + ShellQuote(path_) + " 2>/dev/null; rm -rf " + ShellQuote(path_));
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  // had_ tells a variable that was unset from one set to an empty value, so the destructor can
  // unset the first and restore the second.
  if (const char* old = std::getenv(name)) {
    had_ = true;
    old_ = old;
  }
  ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    ::setenv(name_, old_.c_str(), 1);
  } else {
    ::unsetenv(name_);
  }
}

KeptEnv::KeptEnv(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* v = std::getenv(name);
    // nullopt marks a name that was unset, so the destructor unsets it again rather than setting
    // it empty.
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
}

KeptEnv::~KeptEnv() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

int StartWithPipe(const std::string& tool, const std::vector<std::string>& args, const std::string& tmpdir,
                  bool ignoreHangUp, int& readFd) {
  int out[2];
  if (::pipe(out) != 0) return -1;
  // Everything the child needs is made before the fork.
  const std::string tmpdirEntry = "TMPDIR=" + tmpdir;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(tool.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(out[0]);
    ::close(out[1]);
    return -1;
  }
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    ::signal(SIGHUP, ignoreHangUp ? SIG_IGN : SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    ::putenv(const_cast<char*>(tmpdirEntry.c_str()));
    ::execv(tool.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::fcntl(out[0], F_SETFL, O_NONBLOCK);
  // The read end is non-blocking, so a caller's read returns EAGAIN instead of stopping when no
  // output is waiting.
  readFd = out[0];
  return pid;
}

bool WaitForExit(int pid, double seconds, int& status) {
  // Polls every 50 ms. With seconds = 2 that is 40 rounds, so 41 checks over about 2 s. With
  // seconds = 0 there is a single check before the kill.
  const int rounds = static_cast<int>(seconds * 20);
  for (int i = 0; i <= rounds; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return true;
    ::usleep(50 * 1000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return false;
}

namespace {

// Runs `body` in a forked child and reads what it returns while it runs;
// `status` receives the child's wait status. False when the child could
// not be started or did not end within `seconds` (it is then killed).
bool RunChild(const std::function<std::string()>& body, double seconds, std::string& answer, int& status,
              std::string& error) {
  answer.clear();
  int fds[2];
  // O_CLOEXEC keeps the write end out of any program that `body` executes. Only this child then
  // holds it, so the read sees end of file when the child ends.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    error = "no pipe";
    return false;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    error = "no child process";
    return false;
  }
  if (child == 0) {
    ::close(fds[0]);
    // The child's own watchdog: it never outlives the parent's wait.
    ::alarm(static_cast<unsigned>(seconds) + 5);
    // Runs in the forked copy; whatever `body` changes stays in the child.
    const std::string out = body();
    size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
      // A failed write ends the child with status 4, which InChild reports as an ended child
      // without an answer.
      if (n <= 0) ::_exit(4);
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  // The answer is read while the child runs, so that a long one cannot
  // stop it; the read ends when the child closes its end (by ending).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    Progress();
    pollfd p{fds[0], POLLIN, 0};
    // The 100 ms poll timeout bounds how long the deadline and Progress go unchecked. A timeout or
    // a poll error simply starts the next round.
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n > 0) {
      answer.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      ended = true;
    }
  }
  ::close(fds[0]);
  // After a timed-out read the child gets no grace: one check, then SIGKILL. After end of file it
  // may take up to `seconds` more to exit.
  if (!WaitForExit(child, ended ? seconds : 0, status) || !ended) {
    error = "the child did not finish in " + std::to_string(seconds) + " seconds";
    return false;
  }
  return true;
}

}  // namespace

bool InChild(const std::function<std::string()>& body, double seconds, std::string& out, std::string& error) {
  out.clear();
  error.clear();
  std::string answer;
  int status = 0;
  if (!RunChild(body, seconds, answer, status, error)) return false;
  // This also covers the SIGALRM from the child's own alarm and the SIGKILL sent by WaitForExit.
  if (WIFSIGNALED(status)) {
    error = "the child was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
            ::strsignal(WTERMSIG(status)) + ")";
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "the child ended without its answer";
    return false;
  }
  out = answer;
  return true;
}

bool AsOrdinaryUser(const std::vector<std::string>& grant, const std::function<std::string()>& body, double seconds,
                    std::string& out, std::string& error) {
  out.clear();
  error.clear();
  // Not root: `body` runs right here, with no time limit and no child, and cannot fail.
  if (::geteuid() != 0) {
    out = body();
    return true;
  }
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) {
    error = "no user \"nobody\" to run as";
    return false;
  }
  for (const std::string& folder : grant) {
    // The folder is changed first on its own, then everything under it with chown -R. Either
    // failing stops before any child starts.
    if (::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid) != 0 ||
        Run("chown -R " + std::to_string(nobody->pw_uid) + ":" + std::to_string(nobody->pw_gid) + " " +
            ShellQuote(folder)) != 0) {
      error = "cannot give " + folder + " to \"nobody\"";
      return false;
    }
  }
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  std::string answer;
  int status = 0;
  const bool finished = RunChild(
      [&] {
        // 3: could not give up root.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 || ::setuid(0) == 0) ::_exit(3);
        return body();
      },
      seconds, answer, status, error);
  if (!finished) return false;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = WIFEXITED(status) && WEXITSTATUS(status) == 3 ? "the child could not become \"nobody\""
                                                           : "the child ended without its answer";
    return false;
  }
  out = answer;
  return true;
}

std::string ShellQuote(const std::string& text) {
  // Wraps the text in single quotes and turns each embedded quote into '\'': it's becomes
  // 'it'\''s'.
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  out += "'";
  return out;
}

int Run(const std::string& command, std::string* output) {
  Progress();
  // Done calls Progress again on every way out, including the early return when popen fails.
  struct Done {
    ~Done() { Progress(); }
  } done;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
  const int status = ::pclose(pipe);
  if (output != nullptr) *output = text;
  // Gives -1 when popen fails or the command was ended by a signal. `output` is filled whatever
  // the exit status.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveTool(const std::string& program) {
  return Run("command -v " + ShellQuote(program) + " >/dev/null 2>&1") == 0;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  }
  return names;
}

namespace {
// Reads the next whitespace-separated token of a netpbm header, skipping comments.
std::string Token(const std::vector<uint8_t>& d, size_t& i) {
  // Whitespace and '#' comment lines are skipped repeatedly, since a comment may follow a comment.
  // At the end of the data the token is empty.
  for (;;) {
    while (i < d.size() && std::isspace(d[i])) ++i;
    if (i < d.size() && d[i] == '#') {
      while (i < d.size() && d[i] != '\n') ++i;
      continue;
    }
    break;
  }
  std::string t;
  while (i < d.size() && !std::isspace(d[i])) t.push_back(static_cast<char>(d[i++]));
  return t;
}
}  // namespace

bool ReadNetPbm(const std::string& path, NetPbm& out) {
  std::vector<uint8_t> d;
  if (!ReadFile(path, d) || d.size() < 3) return false;
  size_t i = 0;
  const std::string magic = Token(d, i);
  int maxval = 255;
  // PAM headers are KEY value lines up to ENDHDR; an empty key means the data ended before ENDHDR.
  if (magic == "P7") {
    for (;;) {
      const std::string key = Token(d, i);
      if (key.empty()) return false;
      if (key == "ENDHDR") break;
      if (key == "WIDTH") out.width = std::atoi(Token(d, i).c_str());
      else if (key == "HEIGHT") out.height = std::atoi(Token(d, i).c_str());
      else if (key == "DEPTH") out.depth = std::atoi(Token(d, i).c_str());
      else if (key == "MAXVAL") maxval = std::atoi(Token(d, i).c_str());
      else if (key == "TUPLTYPE") Token(d, i);
    }
    // Exactly one whitespace byte separates the header from the samples, both here and after the
    // P5/P6 maxval.
    ++i;  // the newline after ENDHDR
  } else if (magic == "P6" || magic == "P5") {
    out.depth = magic == "P6" ? 3 : 1;
    out.width = std::atoi(Token(d, i).c_str());
    out.height = std::atoi(Token(d, i).c_str());
    maxval = std::atoi(Token(d, i).c_str());
    ++i;
  } else {
    return false;
  }
  // Only 8-bit samples are accepted. atoi gives 0 for a non-number, which the size checks reject.
  if (maxval != 255 || out.width <= 0 || out.height <= 0 || out.depth <= 0) return false;
  // For example, a P6 picture 4 x 2 needs 4 * 2 * 3 = 24 sample bytes after the header. Bytes
  // beyond those are ignored.
  const size_t need = static_cast<size_t>(out.width) * out.height * out.depth;
  if (d.size() < i + need) return false;
  out.samples.assign(d.begin() + static_cast<ptrdiff_t>(i), d.begin() + static_cast<ptrdiff_t>(i + need));
  return true;
}

FileFacts Identify(const std::string& path) {
  FileFacts f;
  std::string out;
  if (Run("identify -format '%m %w %h' " + ShellQuote(path) + " 2>/dev/null", &out) != 0) return f;
  char format[32] = {};
  // The format stays empty unless all three fields were read, so a partial answer counts as
  // unreadable.
  if (std::sscanf(out.c_str(), "%31s %d %d", format, &f.width, &f.height) == 3) f.format = format;
  return f;
}

bool FilePixel(const std::string& path, int x, int y, int rgb[3]) {
  TempDir dir;
  const std::string ppm = dir.File("c.ppm");
  // Crops the single pixel at (x, y). +repage drops the crop offset, and -depth 8 gives the maxval
  // 255 that ReadNetPbm requires.
  if (Run("convert " + ShellQuote(path) + " -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
          " +repage -depth 8 " + ShellQuote(ppm) + " 2>/dev/null") != 0)
    return false;
  NetPbm p;
  if (!ReadNetPbm(ppm, p) || p.samples.size() < 3) return false;
  for (int i = 0; i < 3; ++i) rgb[i] = p.samples[i];
  return true;
}

#ifndef DEVEROVU_SOURCE_DIR_DEFAULT
#define DEVEROVU_SOURCE_DIR_DEFAULT "."
#endif
#ifndef DEVEROVU_BINARY_DIR_DEFAULT
#define DEVEROVU_BINARY_DIR_DEFAULT "."
#endif

std::string SourceDir() {
  const char* v = std::getenv("DEVEROVU_SOURCE_DIR");
  // A set but empty variable wins over the build default and yields "".
  return v ? v : DEVEROVU_SOURCE_DIR_DEFAULT;
}

std::string BinaryDir() {
  const char* v = std::getenv("DEVEROVU_BINARY_DIR");
  return v ? v : DEVEROVU_BINARY_DIR_DEFAULT;
}

std::string PictureFacts(const std::string& path, const std::vector<std::pair<int, int>>& points) {
  std::string format = "%w %h";
  for (const auto& [x, y] : points) {
    // For the point (3, 4) this appends " %[fx:round(255*p{3,4}.r)],…" for r, g, b and a, each
    // scaled from 0..1 to 0..255.
    const std::string p = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
    format += " %[fx:round(255*" + p + ".r)],%[fx:round(255*" + p + ".g)],%[fx:round(255*" + p + ".b)],%[fx:round(255*" +
              p + ".a)]";
  }
  std::string out;
  // [0] makes ImageMagick read only the first frame.
  if (Run("convert " + ShellQuote(path) + "[0] -format " + ShellQuote(format) + " info: 2>/dev/null", &out) != 0) return "";
  return out;
}

bool WriteDiscMask(const std::string& path) {
  // The black circle, centred at 60,50 and passing through 60,15, has radius 35. CopyOpacity takes
  // the second picture's grey as alpha, so black becomes see-through.
  return Run("convert -size 120x100 xc:blue \\( -size 120x100 xc:white -fill black -draw 'circle 60,50 60,15' \\) "
             "-alpha off -compose CopyOpacity -composite " +
             ShellQuote(path)) == 0;
}

void PutPngChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data, int64_t length) {
  // A negative length writes the real data size. A given length is written instead, while the data
  // bytes stay as they are.
  PutBe32(png, length < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(length));
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  // The CRC covers the type and data from `start`, but not the length field.
  PutBe32(png, static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

std::vector<uint8_t> PngDeclaring(uint32_t w, uint32_t h, uint8_t colourType) {
  std::vector<uint8_t> png = kPngSignature, header;
  PutBe32(header, w);
  PutBe32(header, h);
  // Bit depth 8, then the colour type, then compression, filter and interlace methods, all 0.
  header.insert(header.end(), {8, colourType, 0, 0, 0});
  PutPngChunk(png, "IHDR", header);
  // The image data stays a few bytes whatever w and h declare.
  PutPngChunk(png, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
  PutPngChunk(png, "IEND", {});
  return png;
}

}  // namespace testutil
