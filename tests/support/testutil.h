// Helpers shared by the tests: private temporary folders, running outside
// tools, and small surface fixtures.
#pragma once

#include <cstdint>
#include <string>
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

// Runs a shell command; returns its exit status and fills `output` with
// what it wrote to standard output.
int Run(const std::string& command, std::string* output = nullptr);
// True when a program is on the PATH.
bool HaveTool(const std::string& program);
// Quotes a text for the shell.
std::string ShellQuote(const std::string& text);

bool ReadFile(const std::string& path, std::vector<uint8_t>& out);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& data);

// Reads a binary PAM/PPM/PGM file (as ImageMagick writes them): width,
// height, depth (channels) and 8-bit samples, top row first.
struct NetPbm {
  int width = 0, height = 0, depth = 0;
  std::vector<uint8_t> samples;
};
bool ReadNetPbm(const std::string& path, NetPbm& out);

// The folder of the source tree (for data files) and of the build.
std::string SourceDir();
std::string BinaryDir();

}  // namespace testutil
