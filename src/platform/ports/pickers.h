// Pickers: the colour, folder and file choosers a control opens for its
// owner window. Each call is modal and returns the choice, or nothing when
// the user cancelled (a picker that cannot be shown counts as cancelled).
// ScriptedPickers answers from a queue and records every call, for tests;
// the window implementation is toolkit code (platform/toolkit/pickers_gtk.h).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace ports {

// The window a picker belongs to (the toolkit's top-level window; null for
// none). The picker is placed over it.
struct OwnerWindow {
  void* native = nullptr;
};

// One line of a file filter: a description and its patterns ("*.png",
// "*.*" for every file); patterns match in any letter case.
struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;
  bool operator==(const FileFilter&) const = default;
};

// Parses "Description|pattern;pattern|Description|pattern" (an odd last
// piece counts as a description without patterns and is dropped).
std::vector<FileFilter> ParseFileFilter(const std::string& text);

class Pickers {
 public:
  virtual ~Pickers() = default;
  // Colour 0x00BBGGRR.
  virtual std::optional<uint32_t> PickColor(OwnerWindow owner, const std::string& title, uint32_t initial) = 0;
  // The folder picker shows the path of the selected folder as it moves.
  virtual std::optional<std::string> PickFolder(OwnerWindow owner, const std::string& title,
                                                const std::string& initialFolder) = 0;
  virtual std::optional<std::string> PickFile(OwnerWindow owner, const std::string& title,
                                              const std::string& initialFolder,
                                              const std::vector<FileFilter>& filters) = 0;
  // A save dialog: starts in `initialFolder` with `initialName` filled in;
  // the path as chosen (the caller adds a missing extension).
  virtual std::optional<std::string> SaveFile(OwnerWindow owner, const std::string& title,
                                              const std::string& initialFolder, const std::string& initialName,
                                              const std::vector<FileFilter>& filters) = 0;
};

// Answers from queues (an empty queue answers "cancelled") and records the
// calls.
class ScriptedPickers : public Pickers {
 public:
  struct Call {
    std::string kind;  // "color", "folder", "file", "save"
    std::string title;
    std::string initial;  // folder or file path, or the colour in hex (BBGGRR)
    std::vector<FileFilter> filters;
    std::string name;  // the name a save dialog fills in
  };
  std::deque<std::optional<uint32_t>> colors;
  std::deque<std::optional<std::string>> folders;
  std::deque<std::optional<std::string>> files;
  std::vector<Call> calls;

  std::optional<uint32_t> PickColor(OwnerWindow owner, const std::string& title, uint32_t initial) override;
  std::optional<std::string> PickFolder(OwnerWindow owner, const std::string& title,
                                        const std::string& initialFolder) override;
  std::optional<std::string> PickFile(OwnerWindow owner, const std::string& title, const std::string& initialFolder,
                                      const std::vector<FileFilter>& filters) override;
  // Answers from `files` as well.
  std::optional<std::string> SaveFile(OwnerWindow owner, const std::string& title, const std::string& initialFolder,
                                      const std::string& initialName, const std::vector<FileFilter>& filters) override;
};

}  // namespace ports
