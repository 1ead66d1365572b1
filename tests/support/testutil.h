// Helpers shared by the tests: private temporary folders, running outside
// tools, small surface fixtures and bytes of hand-built files.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testutil {

// A fresh folder under the system temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// Keeps environment variables as they are now and puts them back (set or
// unset) when the object ends, whatever the test set them to meanwhile.
class KeptEnv {
 public:
  explicit KeptEnv(std::initializer_list<const char*> names);
  ~KeptEnv();
  KeptEnv(const KeptEnv&) = delete;
  KeptEnv& operator=(const KeptEnv&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Starts `tool` with `args` as a child whose standard output is a pipe
// (`readFd`, not blocking, for the caller to read and close), whose TMPDIR
// is `tmpdir`, and which ends by SIGTERM, SIGINT and SIGHUP unless it
// catches them (SIGHUP ignored from the start when `ignoreHangUp`, as
// under nohup). Returns the child's process number, -1 when it could not
// be started.
int StartWithPipe(const std::string& tool, const std::vector<std::string>& args, const std::string& tmpdir,
                  bool ignoreHangUp, int& readFd);

// Waits up to `seconds` for the child `pid` to end and gives its status;
// a child still running then is killed (and reaped) and false returned.
bool WaitForExit(int pid, double seconds, int& status);

// Runs `body` in a child process forked from this one (so it starts with
// this process's state, and what it changes there stays there); `out`
// receives what `body` returns. False, with `error` saying why, when the
// child did not finish within `seconds` (it is then killed), was ended by a
// signal (named) or ended without an answer. A child's test failures are
// not seen: `body` reports what it found in its result.
bool InChild(const std::function<std::string()>& body, double seconds, std::string& out, std::string& error);

// Runs `body` as an ordinary user, whom permission bits bind: in this
// process when it is not root's; under root (whom no permission bit stops,
// as in the CI) in a child process that has become the user "nobody",
// after the folders `grant` (and everything in them) were given to that
// user. `out` receives what `body` returns. False, with `error` saying why,
// when the child could not become "nobody", did not finish within
// `seconds` (it is then killed) or ended without an answer. A child's test
// failures are not seen: `body` reports what it found in its result.
bool AsOrdinaryUser(const std::vector<std::string>& grant, const std::function<std::string()>& body, double seconds,
                    std::string& out, std::string& error);

// Runs a shell command; returns its exit status and fills `output` with
// what it wrote to standard output.
int Run(const std::string& command, std::string* output = nullptr);
// True when a program is on the PATH.
bool HaveTool(const std::string& program);
// Quotes a text for the shell.
std::string ShellQuote(const std::string& text);

bool ReadFile(const std::string& path, std::vector<uint8_t>& out);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& data);
// The names in a folder ("." and ".." left out); none for a folder that
// cannot be read.
std::vector<std::string> FilesIn(const std::string& folder);

// Reads a binary PAM/PPM/PGM file (as ImageMagick writes them): width,
// height, depth (channels) and 8-bit samples, top row first.
struct NetPbm {
  int width = 0, height = 0, depth = 0;
  std::vector<uint8_t> samples;
};
bool ReadNetPbm(const std::string& path, NetPbm& out);

// What ImageMagick reads from a picture file: its format ("PNG", "JPEG",
// ...), width and height; an empty format when it reads none.
struct FileFacts {
  std::string format;
  int width = 0, height = 0;
};
FileFacts Identify(const std::string& path);
// The colour ImageMagick decodes at a point of a picture file.
bool FilePixel(const std::string& path, int x, int y, int rgb[3]);

// The folder of the source tree (for data files) and of the build.
std::string SourceDir();
std::string BinaryDir();

// ImageMagick's reading of a picture file: its width and height, then for
// each point " r,g,b,a" (straight colour and alpha, 0 to 255), all on one
// line ("120 100 255,0,0,255"); "" when the file cannot be read.
std::string PictureFacts(const std::string& path, const std::vector<std::pair<int, int>>& points);
// Writes, with ImageMagick, the mask picture the mask tests use: 120 x 100
// pixels of opaque blue with a see-through disc of radius 35 at (60, 50).
bool WriteDiscMask(const std::string& path);

// Appends a 16- or 32-bit value, little-endian or big-endian, for files that
// tests build by hand.
inline void PutLe16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
inline void PutLe32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
inline void PutBe16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x >> 8));
  v.push_back(static_cast<uint8_t>(x));
}
inline void PutBe32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 3; i >= 0; --i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// PNG files built by hand: the signature, and a chunk appended with its
// length (`length` when given, to claim another), type, data and CRC.
inline const std::vector<uint8_t> kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
void PutPngChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data,
                 int64_t length = -1);
// A PNG of 8-bit samples whose header declares w x h pixels of `colourType`
// over a few bytes of image data: a picture no memory holds, in a small file.
std::vector<uint8_t> PngDeclaring(uint32_t w, uint32_t h, uint8_t colourType = 0);

}  // namespace testutil
