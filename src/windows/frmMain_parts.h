// What the main window's procedures share across their files
// (frmMain_logic.cpp, frmMain_intake.cpp, frmMain_crop.cpp): the interface
// texts by number, rounding, the ready flag's scope and path parts.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "app/interface_texts.h"

namespace windows::formparts {

inline std::string T(int id) { return app::InterfaceText(id); }

// A real value as a whole number, halves to the even neighbour.
inline int32_t RoundEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// Sets a ready flag false for a scope and puts back the value found.
class ReadyScope {
 public:
  explicit ReadyScope(bool& ready) : ready_(ready), saved_(ready) { ready_ = false; }
  ~ReadyScope() { ready_ = saved_; }
  ReadyScope(const ReadyScope&) = delete;
  ReadyScope& operator=(const ReadyScope&) = delete;

 private:
  bool& ready_;
  bool saved_;
};

// The folder of a path ("/" for a file at the root, "" without a folder).
inline std::string FolderPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace windows::formparts
