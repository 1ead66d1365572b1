// The colour picker and the folder browser of the list's editors, over the
// pickers port. The picker belongs to the owner window and is placed over
// it by the toolkit (transient-for), which stands in for centring it by hand.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/ports/pickers.h"

namespace listcontrol {

struct ColorDialogResult {
  uint32_t Color = 0;     // 0x00BBGGRR; 0 after a cancel
  bool Cancelled = true;  // also when the picker could not be shown
};

namespace modColorDialog {
// `centre` -1 places the picker over its owner, any other value lets the
// toolkit place it (both end up as a transient dialog of the owner).
ColorDialogResult ShowColor(ports::Pickers& pickers, ports::OwnerWindow owner, int16_t centre, uint32_t color);
}  // namespace modColorDialog

namespace modBrowseDirectorys {
// The chosen folder, "" when cancelled. `title` is the prompt.
std::string BrowseForFolder(ports::Pickers& pickers, ports::OwnerWindow owner, const std::string& title,
                            const std::string& initialFolder);
}  // namespace modBrowseDirectorys

}  // namespace listcontrol
