#include "windows/application.h"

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

std::optional<int> StartProgram(MainForm& form, const app::CommandLine& command, const std::string& versionNumber,
                                const std::function<void()>& showNotes, const std::function<bool()>& closed,
                                const std::function<void()>& beforeWarning) {
  constexpr uint32_t HKCU = modRegistry::HKEY_CURRENT_USER;
  const std::string stored = modRegistry::GetStringValue(HKCU, app::kSettingsKeyPath, "Version", "0");
  if (app::StoredVersionIsOlder(stored, versionNumber)) {
    modRegistry::DeleteKey(HKCU, app::kSettingsKeyPath);
    form.Load();
    if (closed()) return 0;
    showNotes();
    if (closed()) return 0;
  }
  modRegistry::SetStringValue(HKCU, app::kSettingsKeyPath, "Version", versionNumber);

  if (command.kind == app::CommandLine::Bad) {
    if (beforeWarning) beforeWarning();
    uiport::ShowMessage("错误的指令。", app::kAppProductName, uiport::Icon::Exclamation);
    return 1;  // no window's close handling runs
  }
  if (command.kind == app::CommandLine::Source) form.TakeStartSource(command.path);
  if (!form.Loaded()) form.Load();
  if (closed()) return 0;
  return std::nullopt;
}

}  // namespace windows
