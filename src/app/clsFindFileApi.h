// Lists the entries of a folder, and optionally of every folder below it,
// whose names match a wildcard and whose attributes match a filter; keeps
// their full paths, their number and their total size until the next search.
//
// Attributes: read-only 1 (no write permission bit), hidden 2 (a name that
// begins with "."), file 8 (every entry that is not a folder), folder 16.
// The filter's bit 8 lists files and bit 16 folders; every other bit it
// holds must be present in a listed entry. Entries are regular files and
// folders, symbolic links to them included; other entries (devices, pipes,
// sockets, dangling links) and names that are not valid UTF-8 are passed
// over. Folders below are searched breadth first; a symbolic link to a
// folder is listed but never entered, so a link loop cannot trap the
// search. Within a folder, entries come sorted by name (byte order).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace app {

class clsFindFileApi {
 public:
  static constexpr int32_t kReadOnly = 1;
  static constexpr int32_t kHidden = 2;
  static constexpr int32_t kFile = 8;
  static constexpr int32_t kFolder = 16;

  // Searches `Path` (and with SubFolder every folder below it) for names
  // matching `Wildcard` and replaces the kept result. A missing folder, or
  // one that cannot be read, adds nothing.
  void FindFiles(const std::string& Path, const std::string& Wildcard, int32_t FindAttribute, bool SubFolder);
  // The number of entries the last search found.
  double Count() const { return static_cast<double>(files_.size()); }
  // The full path of entry Index (1-based, rounded half to even); an index
  // outside 1..Count raises vb::Error 9.
  std::string Files(double Index) const;
  // The total size in bytes of the files found (folders count 0).
  double Size() const { return size_; }
  const std::vector<std::string>& Paths() const { return files_; }

 private:
  std::vector<std::string> files_;
  double size_ = 0;
};

// Wildcard matching of a name as the folder search does it: "*" any run of
// characters, "?" one character, letters compared without case; "*.*"
// matches every name.
bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace app
