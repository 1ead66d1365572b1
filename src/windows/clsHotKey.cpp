/*
 * Keeps a table of system-wide key combinations grabbed through a GlobalKeys object and reports
 * their presses through HotKeyPress. Adding grabs a combination under a fresh id and appends it;
 * deleting and clearing release grabs and shrink the table. Presses from the grabber are matched
 * by id back to their slot. They are passed on only while Reporting() holds, which StartHotKeys
 * turns on through a one-shot timer and StopHotKeys or ClsAllHotKey turn off.
 */
#include "windows/clsHotKey.h"

#include <gtk/gtk.h>

#include "platform/toolkit/toolkit_gtk.h"

clsHotKey::clsHotKey(std::unique_ptr<desktop::GlobalKeys> keys) : keys_(std::move(keys)) {
  if (!keys_) keys_ = std::make_unique<desktop::X11GlobalKeys>();
  keys_->onPress = [this](int32_t id) { OnPress(id); };
  // Pumping is skipped when GDK has no default display, so the class also runs without one.
  pumpEvents = [] {
    if (gdk_display_get_default() != nullptr) toolkit::PumpEvents();
  };
  ResetTables();
}

// Polling stops and the timer is killed before the grabs are released; the press handler is
// cleared last, so the grabber holds no call into this object after it.
clsHotKey::~clsHotKey() {
  stopPolling_ = true;
  if (timer_ != nullptr) timer_->Kill(timerId_);
  for (size_t i = 1; i < entries_.size(); ++i) keys_->Release(entries_[i].id);
  ResetTables();
  keys_->onPress = nullptr;
}

// Slot 0 is the placeholder, so the count is always the size minus one.
void clsHotKey::ResetTables() { entries_.assign(1, Entry{}); }

void clsHotKey::Pump() {
  if (pumpEvents) pumpEvents();
}

int32_t clsHotKey::FindHotKey(int32_t hotKey, bool hCtrl, bool hAlt, bool hShift) const {
  for (size_t i = 1; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.code == hotKey && e.ctrl == hCtrl && e.alt == hAlt && e.shift == hShift)
      return static_cast<int32_t>(i);
  }
  return -1;
}

// The id comes from nextId_ before the grab, so a grab that fails still uses one up. On success
// the entry goes last, so the returned count equals its index: the third entry added returns 3.
int32_t clsHotKey::AddHotKey(int32_t hotKey, bool hCtrl, bool hAlt, bool hShift) {
  error_.clear();
  if (FindHotKey(hotKey, hCtrl, hAlt, hShift) != -1) {
    error_ = "the combination is registered already";
    return -1;
  }
  Entry e{hotKey, nextId_++, hCtrl, hAlt, hShift};
  uint32_t mods = 0;
  if (hCtrl) mods |= desktop::kModControl;
  if (hAlt) mods |= desktop::kModAlt;
  if (hShift) mods |= desktop::kModShift;
  if (!keys_->Grab(e.id, hotKey, mods, error_)) return -1;
  entries_.push_back(e);
  return HotKeysCount();
}

bool clsHotKey::DelHotKey(int32_t hotKey, bool hCtrl, bool hAlt, bool hShift) {
  const int32_t k = FindHotKey(hotKey, hCtrl, hAlt, hShift);
  if (k == -1) return false;
  keys_->Release(entries_[k].id);
  // Erasing shifts every later entry down one slot, so their indices change.
  entries_.erase(entries_.begin() + k);
  return true;
}

bool clsHotKey::ClsAllHotKey() {
  stopPolling_ = true;
  polling_ = false;
  Pump();
  for (size_t i = 1; i < entries_.size(); ++i) keys_->Release(entries_[i].id);
  ResetTables();
  return false;
}

int32_t clsHotKey::GetHotKeySetting(int32_t index, int32_t& hotKey, bool& hCtrl, bool& hAlt,
                                    bool& hShift) const {
  if (index < 0 || index > HotKeysCount()) return -1;
  const Entry& e = entries_[index];
  hotKey = e.code;
  hCtrl = e.ctrl;
  hAlt = e.alt;
  hShift = e.shift;
  return HotKeysCount();
}

void clsHotKey::StartHotKeys(toolkit::TimerService& timer, int timerId) {
  if (HotKeysCount() == 0) return;
  stopPolling_ = false;
  // A timer armed earlier under another service or id is killed, so only one stays pending.
  if (timer_ != nullptr && (timer_ != &timer || timerId_ != timerId)) timer_->Kill(timerId_);
  timer_ = &timer;
  timerId_ = timerId;
  timer.Kill(timerId);
  tag_.clear();
  // The callback kills its own timer and its body runs once per start; polling turns on only if no
  // stop came within the 10 ms.
  timer.Start(timerId, 10, [this] {
    timer_->Kill(timerId_);
    if (tag_ == "1") return;
    tag_ = '1';  // a character: GCC 12 warns falsely on a one-character literal (-Wrestrict, GCC bug 105329)
    polling_ = !stopPolling_;
  });
}

void clsHotKey::StopHotKeys() {
  stopPolling_ = true;
  polling_ = false;
  Pump();
}

void clsHotKey::OnPress(int32_t id) {
  if (!Reporting()) return;
  for (size_t i = 1; i < entries_.size(); ++i) {
    if (entries_[i].id == id) {
      // The entry is copied because the handler may change the table.
      const Entry e = entries_[i];
      if (HotKeyPress) HotKeyPress(static_cast<int32_t>(i), e.code, e.ctrl, e.alt, e.shift);
      return;
    }
  }
}
