// The user-interface port of the libraries: the few dialogs and the wait
// cursor that picture saving needs, and the event pump that long pixel work
// runs between its steps, without depending on any window code.
//
// The program installs handlers that show real dialogs; tests install
// scripted answers. Without a handler nothing is shown: a question is
// answered with its default button (No), a message is dropped, and the wait
// cursor and the event pump do nothing (there are no windows to serve).
#pragma once

#include <functional>
#include <string>

namespace uiport {

enum class Icon { None, Information, Question, Exclamation, Critical };

struct Handlers {
  // Asks a yes/no question; true for Yes. `defaultYes` false means the No
  // button is the default one.
  std::function<bool(const std::string& text, const std::string& caption, Icon icon, bool defaultYes)> askYesNo;
  // Shows a message with an OK button.
  std::function<void(const std::string& text, const std::string& caption, Icon icon)> showMessage;
  // Switches the wait cursor on (true) or back to the default pointer.
  std::function<void(bool busy)> setWaitCursor;
  // Lets the windows draw and answer input once (one bounded pass over the
  // pending window events).
  std::function<void()> pumpEvents;
};

// Replaces the handlers (empty members fall back to the defaults above).
void Install(Handlers handlers);
// Restores the defaults.
void Reset();

bool AskYesNo(const std::string& text, const std::string& caption = std::string(), Icon icon = Icon::Question,
              bool defaultYes = false);
void ShowMessage(const std::string& text, const std::string& caption = std::string(), Icon icon = Icon::None);
void SetWaitCursor(bool busy);
void PumpEvents();

// Shows the wait cursor for its lifetime.
class WaitCursor {
 public:
  WaitCursor() { SetWaitCursor(true); }
  ~WaitCursor() { SetWaitCursor(false); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace uiport
