#include "windows/application.h"

#include "app/interface_texts.h"
#include "app/product.h"
#include "app/startup.h"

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

}  // namespace windows
