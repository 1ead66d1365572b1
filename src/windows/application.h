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

#include <functional>
#include <optional>
#include <string>

#include "app/modRegistry.h"
#include "app/startup.h"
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

// The start of the program once it holds its instance lock and has read its
// command line, as main() runs it. A first start, or the first after an
// upgrade (the stored "Version" older than `versionNumber`), deletes the
// settings, loads the form and shows the notes window (`showNotes`, which
// returns when it is closed) before the rest; "Version" is recorded; a bad
// command line shows its warning and ends the program; a source named on
// the command line is taken; the form loads unless it did. So a normal
// start composes the source in its load, and a first start only keeps it
// for the next composition. `closed` says whether the window was closed
// meanwhile; `beforeWarning`, when given, runs right before the warning of a
// bad command line. Returns the exit status when the program ends here,
// nullopt when its event loop is to run.
std::optional<int> StartProgram(MainForm& form, const app::CommandLine& command, const std::string& versionNumber,
                                const std::function<void()>& showNotes, const std::function<bool()>& closed,
                                const std::function<void()>& beforeWarning = {});

}  // namespace windows
