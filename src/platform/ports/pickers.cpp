/*
 * Parses the piped file-filter text and implements the scripted pickers. ParseFileFilter splits
 * the text into description and pattern pairs. Each ScriptedPickers method records its arguments
 * in `calls`, then returns the front of its answer queue, with an empty queue meaning cancelled.
 */
#include "platform/ports/pickers.h"

#include <cstdio>

namespace ports {

namespace {
// Empty pieces are kept: "a||b" gives "a", "", "b", a trailing separator gives an empty last
// piece, and "" gives one empty piece.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(sep, start);
    out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return out;
    start = at + 1;
  }
}
}  // namespace

std::vector<FileFilter> ParseFileFilter(const std::string& text) {
  std::vector<FileFilter> filters;
  if (text.empty()) return filters;
  const std::vector<std::string> pieces = Split(text, '|');
  // "Images|*.png;*.jpg|All|*.*" gives two filters; the condition drops an odd last piece.
  for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
    FileFilter f;
    f.name = pieces[i];
    for (std::string& p : Split(pieces[i + 1], ';')) {
      // Empty patterns such as those from ";;" are dropped, but a filter left with no patterns is
      // still kept.
      if (!p.empty()) f.patterns.push_back(std::move(p));
    }
    filters.push_back(std::move(f));
  }
  return filters;
}

namespace {
template <typename T>
std::optional<T> Next(std::deque<std::optional<T>>& queue) {
  if (queue.empty()) return std::nullopt;
  std::optional<T> v = std::move(queue.front());
  queue.pop_front();
  return v;
}
}  // namespace

std::optional<uint32_t> ScriptedPickers::PickColor(OwnerWindow, const std::string& title, uint32_t initial) {
  char hex[16];
  // Six upper-case hex digits, so 0x00FF8000 records "FF8000"; larger values give more digits,
  // which still fit the buffer.
  std::snprintf(hex, sizeof hex, "%06X", static_cast<unsigned>(initial));
  calls.push_back({"color", title, hex, {}, {}});
  return Next(colors);
}

std::optional<std::string> ScriptedPickers::PickFolder(OwnerWindow, const std::string& title,
                                                       const std::string& initialFolder) {
  calls.push_back({"folder", title, initialFolder, {}, {}});
  return Next(folders);
}

std::optional<std::string> ScriptedPickers::PickFile(OwnerWindow, const std::string& title,
                                                     const std::string& initialFolder,
                                                     const std::vector<FileFilter>& filters) {
  calls.push_back({"file", title, initialFolder, filters, {}});
  return Next(files);
}

std::optional<std::string> ScriptedPickers::SaveFile(OwnerWindow, const std::string& title,
                                                     const std::string& initialFolder, const std::string& initialName,
                                                     const std::vector<FileFilter>& filters) {
  // Save and open dialogs share `files`, so answers are taken in the order the calls happen.
  calls.push_back({"save", title, initialFolder, filters, initialName});
  return Next(files);
}

}  // namespace ports
