// Deverovu: compose a new picture from one source picture.
//
// Start-up: one running instance, the command line, the program assembled
// with its main window (windows::Application: the interface texts and the
// Mask folder, the settings store, the settings list, the engine), then
// windows::ProgramStart: the settings reset after a first start or an
// upgrade (with the notes window), the recorded version, the source named
// on the command line, then the load.
#include <gtk/gtk.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/session_end.h"
#include "app/startup.h"
#include "platform/ports/ui_port.h"
#include "platform/toolkit/toolkit_gtk.h"
#include "windows/frmMain.h"
#include "windows/frmTip.h"

namespace {

// Message boxes name the product when they name no title.
int RunMessage(const std::string& text, const std::string& caption, uiport::Icon icon, GtkButtonsType buttons,
               int defaultResponse) {
  return toolkit::RunMessageBox(text, caption.empty() ? "Deverovu" : caption, icon, buttons, defaultResponse);
}

void InstallMessageBoxes() {
  uiport::Handlers h;
  h.askYesNo = [](const std::string& text, const std::string& caption, uiport::Icon icon, bool defaultYes) {
    return RunMessage(text, caption, icon, GTK_BUTTONS_YES_NO, defaultYes ? GTK_RESPONSE_YES : GTK_RESPONSE_NO) ==
           GTK_RESPONSE_YES;
  };
  h.showMessage = [](const std::string& text, const std::string& caption, uiport::Icon icon) {
    // Under the trace every message shown leaves one line with its text
    // (line breaks as " / "), so that window tests can read what it said.
    if (std::getenv("DEVEROVU_TRACE") != nullptr) {
      std::string line;
      for (const char c : text) {
        if (c == '\n') {
          line += " / ";
        } else {
          line += c;
        }
      }
      windows::MainForm::TraceLine("message " + line);
    }
    RunMessage(text, caption, icon, GTK_BUTTONS_OK, 0);
  };
  h.pumpEvents = [] { toolkit::PumpEvents(); };
  uiport::Install(std::move(h));
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  // A second start ends at once, silently.
  app::InstanceLock lock(app::InstanceLockPath());
  if (!lock.Acquired()) return 0;
  InstallMessageBoxes();

  const std::string versionNumber = app::FormVersionNumber(app::BuildVersion());
  std::vector<std::string> args(argv + 1, argv + argc);
  const app::CommandLine command = app::ParseCommandLine(args);

  windows::frmMain form;
  windows::ProgramStart start(form.Form(), command, versionNumber, [&form] { return form.Closed(); });
  // A log-out, a shutdown or a kill keeps what closing keeps at that point
  // of the start (once started, the settings and the placement).
  app::SessionEndWatch sessionEnd([&start](int) { start.SessionEnd(); });
  const std::optional<int> ended =
      start.Run([&form](windows::TipForm& notes) { windows::ShowTipWindow(form, notes); });
  if (ended) return *ended;
  gtk_main();
  return 0;
}
