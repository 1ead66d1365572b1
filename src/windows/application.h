// The program put together: everything main() starts except the window's
// widgets. One Application holds, made in this order,
//   - the interface texts, found beside the program, else in "deverovu"
//     under $XDG_DATA_HOME, the installation's data folder or an
//     $XDG_DATA_DIRS folder, and the Mask folders of all of them, together
//     the program's one Mask folder (app::TextSources);
//   - the settings store: the user's settings file (app::SettingsFolder()),
//     which every settings read and write of the program reaches while the
//     application exists;
//   - the settings list and the timers;
//   - the main form with its composition engine, shown by a window host.
// The form's load then fills the list from the store and gives the engine
// the Mask folders the list's mask choices come from.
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
#include "windows/frmTip.h"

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
// upgrade (the stored "Version" older than the version number), deletes the
// settings, loads the form and shows the notes window before the rest; the
// workspace then shows the notes' choice. "Version" is recorded; a bad
// command line shows its warning and ends the program; a source named on
// the command line is taken; the form loads unless it did. So a normal
// start composes the source in its load, and a first start only keeps it
// for the next composition.
class ProgramStart {
 public:
  // `closed` says whether the main window was closed meanwhile.
  ProgramStart(MainForm& form, app::CommandLine command, std::string versionNumber, std::function<bool()> closed);
  ProgramStart(const ProgramStart&) = delete;
  ProgramStart& operator=(const ProgramStart&) = delete;

  // Runs the start. `showNotes` shows the notes window for `notes` over the
  // form and returns when it is closed. Returns the exit status when the
  // program ends here, nullopt when its event loop is to run.
  std::optional<int> Run(const std::function<void(TipForm& notes)>& showNotes);

  // The desktop session ends now (a log-out, a shutdown, a kill): what
  // closing at this point keeps is kept.
  //   - While the notes window shows: the notes close (their choice goes to
  //     the settings list) and the start records "Version" as it does once
  //     they are closed; with a bad command line that start would then end
  //     at its warning and keep nothing more, else the main window closes
  //     and keeps the settings and its placement.
  //   - While the warning about a bad command line shows: nothing; that
  //     start ends without keeping anything.
  //   - Otherwise: the main window closes, unless it has (before its load
  //     has read the settings there is nothing to keep). Once the notes
  //     are closed "Version" is recorded, so the settings kept from then on
  //     (the workspace redrawn with the notes' choice included) are not
  //     reset by the next start.
  // When the settings file could not be written, one line on standard
  // error names it and why (modRegistry::TakeUnsavedSettings: not when a
  // close told the same failure already).
  void SessionEnd();

 private:
  enum class Phase { Starting, Notes, Warning, Started };
  void RecordVersion();

  MainForm& form_;
  const app::CommandLine command_;
  const std::string versionNumber_;
  const std::function<bool()> closed_;
  std::optional<TipForm> notes_;
  Phase phase_ = Phase::Starting;
};

}  // namespace windows
