#include "windows/application.h"

#include <cstdio>
#include <utility>

#include "app/interface_texts.h"
#include "app/product.h"
#include "app/settings_catalogue.h"
#include "app/startup.h"
#include "platform/ports/ui_port.h"

namespace windows {

Application::Texts::Texts() { app::LoadInterfaceTexts(); }

Application::Application(FormHost& host)
    : store_(app::SettingsFolder() + "/settings.ini"), form_(list_, timers_, host) {
  modRegistry::UseStore(&store_);
  form_.AppTitle = app::FormAppTitle(app::kAppProductName, app::BuildVersion());
}

Application::~Application() {
  timers_.KillAll();
  modRegistry::UseStore(nullptr);
}

ProgramStart::ProgramStart(MainForm& form, app::CommandLine command, std::string versionNumber,
                           std::function<bool()> closed)
    : form_(form), command_(std::move(command)), versionNumber_(std::move(versionNumber)), closed_(std::move(closed)) {}

void ProgramStart::RecordVersion() {
  modRegistry::SetStringValue(modRegistry::HKEY_CURRENT_USER, app::kSettingsKeyPath, "Version", versionNumber_);
}

std::optional<int> ProgramStart::Run(const std::function<void(TipForm& notes)>& showNotes) {
  constexpr uint32_t HKCU = modRegistry::HKEY_CURRENT_USER;
  const std::string stored = modRegistry::GetStringValue(HKCU, app::kSettingsKeyPath, "Version", "0");
  if (app::StoredVersionIsOlder(stored, versionNumber_)) {
    modRegistry::DeleteKey(HKCU, app::kSettingsKeyPath);
    form_.Load();
    if (closed_()) return 0;
    notes_.emplace();
    phase_ = Phase::Notes;
    showNotes(*notes_);
    phase_ = Phase::Starting;
    // Recorded as soon as the notes are closed: whatever ends the program
    // from here on (the end of the session during the redraw below, a close)
    // keeps the settings with it, and the next start does not reset them.
    RecordVersion();
    if (closed_()) return 0;
    // The notes wrote their choice into the list: the workspace's status
    // line names it at once.
    form_.ShowSettingsAgain();
  } else {
    RecordVersion();
  }

  if (command_.kind == app::CommandLine::Bad) {
    phase_ = Phase::Warning;
    uiport::ShowMessage("错误的指令。", app::kAppProductName, uiport::Icon::Exclamation);
    return 1;  // no window's close handling runs
  }
  phase_ = Phase::Started;
  if (command_.kind == app::CommandLine::Source) form_.TakeStartSource(command_.path);
  if (!form_.Loaded()) form_.Load();
  if (closed_()) return 0;
  return std::nullopt;
}

void ProgramStart::SessionEnd() {
  if (phase_ == Phase::Warning) return;
  if (phase_ == Phase::Notes) {
    notes_->Unload(form_.Listbox1);
    RecordVersion();
  }
  if (phase_ != Phase::Notes || command_.kind != app::CommandLine::Bad) {
    if (!closed_()) form_.SessionEnd();
  }
  // No window can be asked now: settings that could not be saved are told
  // in one line on standard error (unless a close has told it already).
  if (const std::optional<modRegistry::UnsavedSettings> unsaved = modRegistry::TakeUnsavedSettings()) {
    std::fprintf(stderr, "deverovu: %s\n", app::UnsavedSettingsLine(unsaved->file, unsaved->why).c_str());
    std::fflush(stderr);
  }
}

}  // namespace windows
