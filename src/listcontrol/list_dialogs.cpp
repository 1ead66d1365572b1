/*
 * Hands the editors' colour and folder requests to the pickers port and turns its optional answers
 * into plain results. Colours are cut to their low 24 bits both going in and coming out, so the
 * top byte never crosses the port.
 */
#include "listcontrol/list_dialogs.h"

namespace listcontrol {

ColorDialogResult modColorDialog::ShowColor(ports::Pickers& pickers, ports::OwnerWindow owner, int16_t centre,
                                            uint32_t color) {
  (void)centre;
  const std::optional<uint32_t> picked = pickers.PickColor(owner, "", color & 0x00FFFFFFu);
  ColorDialogResult result;
  if (picked) {
    result.Color = *picked & 0x00FFFFFFu;
    result.Cancelled = false;
  }
  return result;
}

std::string modBrowseDirectorys::BrowseForFolder(ports::Pickers& pickers, ports::OwnerWindow owner,
                                                 const std::string& title, const std::string& initialFolder) {
  return pickers.PickFolder(owner, title, initialFolder).value_or(std::string());
}

}  // namespace listcontrol
