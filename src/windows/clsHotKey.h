// System-wide hot keys for one window: a virtual-key code with any of Ctrl,
// Alt and Shift, reported through HotKeyPress with the entry's index.
//
// Entries occupy slots 1 to count in the order they were added; slot 0 is a
// placeholder (code 0, no flags). Presses are reported while the hot keys
// are started (StartHotKeys, which arms the host's timer for 10 ms) and not
// stopped. Each entry is grabbed under its own id from a counter.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/global_keys.h"
#include "platform/toolkit/toolkit_timer.h"

class clsHotKey {
 public:
  // Grabs through `keys`, or the X11 grabs of the default display when null.
  explicit clsHotKey(std::unique_ptr<desktop::GlobalKeys> keys = nullptr);
  ~clsHotKey();
  clsHotKey(const clsHotKey&) = delete;
  clsHotKey& operator=(const clsHotKey&) = delete;

  // Arms `timer` (id `timerId`): 10 ms later presses start being reported.
  // Nothing happens while there is no entry.
  void StartHotKeys(toolkit::TimerService& timer, int timerId = 1);
  void StopHotKeys();
  // The new entry's index, or -1 when the combination already has an entry
  // or cannot be grabbed (LastError() then says why).
  int32_t AddHotKey(int32_t hotKey, bool hCtrl, bool hAlt, bool hShift);
  bool DelHotKey(int32_t hotKey, bool hCtrl, bool hAlt, bool hShift);
  // Stops, releases every entry; false in every case.
  bool ClsAllHotKey();
  // The count, or -1 for an index outside 0 to count (outputs untouched).
  int32_t GetHotKeySetting(int32_t hotKeyIndex, int32_t& hotKey, bool& hCtrl, bool& hAlt,
                           bool& hShift) const;

  int32_t frmHwnd() const { return hwnd_; }
  void frmHwnd(int32_t vNewValue) { hwnd_ = vNewValue; }
  int32_t HotKeysCount() const { return static_cast<int32_t>(entries_.size()) - 1; }
  const std::string& LastError() const { return error_; }
  bool Reporting() const { return polling_ && !stopPolling_; }

  std::function<void(int32_t index, int32_t hotKey, bool hCtrl, bool hAlt, bool hShift)> HotKeyPress;

  // What StopHotKeys and ClsAllHotKey run to let pending events through.
  std::function<void()> pumpEvents;

 private:
  struct Entry {
    int32_t code = 0;
    int32_t id = 0;
    bool ctrl = false, alt = false, shift = false;
  };
  int32_t FindHotKey(int32_t hotKey, bool hCtrl, bool hAlt, bool hShift) const;
  void ResetTables();
  void OnPress(int32_t id);
  void Pump();

  std::unique_ptr<desktop::GlobalKeys> keys_;
  std::vector<Entry> entries_;
  bool stopPolling_ = true;
  bool polling_ = false;
  std::string tag_;
  int32_t hwnd_ = 0;
  int32_t nextId_ = 1;
  toolkit::TimerService* timer_ = nullptr;
  int timerId_ = 0;
  std::string error_;
};
