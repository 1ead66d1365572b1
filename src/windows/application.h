// The program put together: everything main() starts except the window's
// widgets. One Application holds, made in this order,
//   - the interface texts and the one Mask folder, found beside the program,
//     else in "deverovu" under $XDG_DATA_HOME or an $XDG_DATA_DIRS folder;
//   - the settings store: the user's settings file (app::SettingsFolder()),
//     which every settings read and write of the program reaches while the
//     application exists;
//   - the settings list and the timers;
//   - the main form with its composition engine, shown by a window host.
// The form's load then fills the list from the store and gives the engine
// the Mask folder the list's mask choices come from.
//
// The GTK main window (frmMain) is the host of the running program; a host
// that shows nothing gives the same application without a display.
#pragma once

#include "app/modRegistry.h"
#include "listcontrol/ctlListbox.h"
#include "platform/toolkit/toolkit_gtk.h"
#include "windows/frmMain_logic.h"

namespace windows {

class Application {
 public:
  // `host` is only kept here: it may be an object still being made.
  explicit Application(FormHost& host);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  MainForm& Form() { return form_; }
  listcontrol::ctlListbox& List() { return list_; }
  toolkit::GlibTimers& Timers() { return timers_; }
  // The settings file the application reads and writes.
  const std::string& SettingsFile() const { return store_.FilePath(); }

 private:
  // Installs the texts before anything reads them.
  struct Texts {
    Texts();
  };

  Texts texts_;
  app::KeyFileSettingsStore store_;
  listcontrol::ctlListbox list_;
  toolkit::GlibTimers timers_;
  MainForm form_;
};

}  // namespace windows
