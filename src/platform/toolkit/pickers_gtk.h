// The pickers on GTK: the colour chooser without alpha with its editor shown,
// and file choosers for folders and files; each is a modal dialog transient
// for its owner window, so the window manager places it over the owner.
// A picker asked for without a title takes the toolkit's own words, in the
// desktop's language: "Select a Color" for the colour chooser, "Open" for
// the folder and file choosers, "Save" for the save dialog.
#pragma once

#include <gtk/gtk.h>

#include "platform/ports/pickers.h"

namespace toolkit {

class GtkPickers : public ports::Pickers {
 public:
  // `anchor`: a widget whose top-level window owns pickers called without
  // an owner.
  explicit GtkPickers(GtkWidget* anchor = nullptr) : anchor_(anchor) {}
  std::optional<uint32_t> PickColor(ports::OwnerWindow owner, const std::string& title, uint32_t initial) override;
  std::optional<std::string> PickFolder(ports::OwnerWindow owner, const std::string& title,
                                        const std::string& initialFolder) override;
  std::optional<std::string> PickFile(ports::OwnerWindow owner, const std::string& title,
                                      const std::string& initialFolder,
                                      const std::vector<ports::FileFilter>& filters) override;
  std::optional<std::string> SaveFile(ports::OwnerWindow owner, const std::string& title,
                                      const std::string& initialFolder, const std::string& initialName,
                                      const std::vector<ports::FileFilter>& filters) override;

 private:
  GtkWindow* Owner(ports::OwnerWindow owner) const;
  GtkWidget* anchor_;
};

// A file pattern that matches in any letter case ("*.png" -> "*.[pP][nN][gG]");
// "*.*" matches every file.
std::string CaseFreePattern(const std::string& pattern);
// A colour channel 0..1 as a byte: x 255 + 0.5, truncated.
uint8_t ChannelByte(double v);

}  // namespace toolkit
