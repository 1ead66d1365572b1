/*
 * Implements the folder search in two passes. FindFiles first gathers the folders to visit, then
 * lists each one's names through ReadNames and filters them with WildcardMatch and the attribute
 * test. The kept paths and the total size are replaced together at the end of the search.
 * WildcardMatch compares case-folded UTF-32 code points, so "?" consumes one character rather than
 * one byte. Files reads the kept list by a 1-based index.
 */
#include "app/clsFindFileApi.h"

#include <dirent.h>
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "platform/base/vb.h"

namespace app {

namespace {

// Case folding happens before the conversion, so letters compare without case. Working in code
// points lets one "?" match a multi-byte character. Both glib buffers are freed once their
// contents are copied out.
std::u32string Folded(std::string_view text) {
  gchar* folded = g_utf8_casefold(text.data(), static_cast<gssize>(text.size()));
  glong n = 0;
  gunichar* chars = g_utf8_to_ucs4_fast(folded, -1, &n);
  std::u32string out(reinterpret_cast<const char32_t*>(chars), static_cast<size_t>(n));
  g_free(chars);
  g_free(folded);
  return out;
}

// The sorted names of a folder's entries, "." and ".." and names that are
// not UTF-8 left out.
std::vector<std::string> ReadNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    if (!g_utf8_validate_len(name.data(), name.size(), nullptr)) continue;
    names.emplace_back(name);
  }
  ::closedir(dir);
  // Sorting std::string values gives byte order, so the order within a folder does not depend on
  // the order readdir returns.
  std::sort(names.begin(), names.end());
  return names;
}

std::string WithSlash(const std::string& folder) {
  // Keeps a path that already ends in "/" from getting a doubled slash when names are appended.
  return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // "*.*" is accepted before the UTF-8 check, so it matches any name; the other patterns reject a
  // name that is not valid UTF-8.
  if (pattern == "*.*") return true;
  if (!g_utf8_validate_len(pattern.data(), pattern.size(), nullptr) ||
      !g_utf8_validate_len(name.data(), name.size(), nullptr)) {
    return false;
  }
  const std::u32string p = Folded(pattern), s = Folded(name);
  // Greedy matching with one back-track point (the last "*").
  size_t pi = 0, si = 0, starP = std::u32string::npos, starS = 0;
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == U'?' || p[pi] == s[si])) {
      ++pi;
      ++si;
    } else if (pi < p.size() && p[pi] == U'*') {
      starP = pi++;
      starS = si;
    } else if (starP != std::u32string::npos) {
      pi = starP + 1;
      si = ++starS;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == U'*') ++pi;
  return pi == p.size();
}

void clsFindFileApi::FindFiles(const std::string& Path, const std::string& Wildcard, int32_t FindAttribute,
                               bool SubFolder) {
  // The folder list grows while it is walked, so the loop uses an index; a range-for loop would be
  // invalidated by push_back.
  std::vector<std::string> folders{Path};
  if (SubFolder) {
    for (size_t i = 0; i < folders.size(); ++i) {
      const std::string base = WithSlash(folders[i]);
      for (const std::string& name : ReadNames(folders[i])) {
        struct stat st;
        // lstat: a link to a folder is not entered.
        if (::lstat((base + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) folders.push_back(base + name);
      }
    }
  }
  std::vector<std::string> found;
  double total = 0;
  for (const std::string& folder : folders) {
    const std::string base = WithSlash(folder);
    for (const std::string& name : ReadNames(folder)) {
      if (!WildcardMatch(Wildcard, name)) continue;
      const std::string path = base + name;
      struct stat st;
      if (::stat(path.c_str(), &st) != 0) continue;  // a dangling link
      // stat follows links, so a link to a file or a folder is typed and sized by its target.
      const bool isFolder = S_ISDIR(st.st_mode);
      if (!isFolder && !S_ISREG(st.st_mode)) continue;
      int32_t attributes = isFolder ? kFolder : kFile;
      if (name.front() == '.') attributes |= kHidden;
      if ((st.st_mode & 0222) == 0) attributes |= kReadOnly;
      bool listed = false;
      // The other kind's type bit is masked out of the requirement. With FindAttribute 26
      // (8|16|2), a file needs 10 and a folder needs 18, so both hidden files and hidden folders
      // are listed.
      if ((FindAttribute & kFile) != 0 && !isFolder) {
        const int32_t need = FindAttribute & ~kFolder;
        listed = (attributes & need) == need;
      }
      if ((FindAttribute & kFolder) != 0 && isFolder) {
        const int32_t need = FindAttribute & ~kFile;
        listed = listed || (attributes & need) == need;
      }
      if (!listed) continue;
      found.push_back(path);
      // Folders add nothing to the total, as Size() documents.
      if (!isFolder) total += static_cast<double>(st.st_size);
    }
  }
  // Assigned only after the walk, so the kept paths and the size always come from the same search.
  files_ = std::move(found);
  size_ = total;
}

std::string clsFindFileApi::Files(double Index) const {
  // Index 1.5 rounds to 2 and 2.5 also to 2. The negated range test also rejects NaN, which
  // compares false.
  const double i = vb::RoundHalfEven(Index);
  if (!(i >= 1 && i <= static_cast<double>(files_.size()))) throw vb::Error(9, "Subscript out of range");
  return files_[static_cast<size_t>(i) - 1];
}

}  // namespace app
