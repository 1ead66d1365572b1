/*
 * Keeps one shared set of handlers in a function-local static that is created on first use. Each
 * call forwards to its installed handler. When that handler is empty, AskYesNo returns defaultYes
 * and the other calls do nothing.
 */
#include "platform/ports/ui_port.h"

namespace uiport {

namespace {
Handlers& Current() {
  static Handlers handlers;
  return handlers;
}
}  // namespace

void Install(Handlers handlers) { Current() = std::move(handlers); }
void Reset() { Current() = Handlers{}; }

bool AskYesNo(const std::string& text, const std::string& caption, Icon icon, bool defaultYes) {
  const auto& h = Current().askYesNo;
  if (!h) return defaultYes;
  return h(text, caption, icon, defaultYes);
}

void ShowMessage(const std::string& text, const std::string& caption, Icon icon) {
  const auto& h = Current().showMessage;
  if (h) h(text, caption, icon);
}

void SetWaitCursor(bool busy) {
  const auto& h = Current().setWaitCursor;
  if (h) h(busy);
}

void PumpEvents() {
  const auto& h = Current().pumpEvents;
  if (h) h();
}

}  // namespace uiport
