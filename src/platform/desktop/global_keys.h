// System-wide key grabs: a key (a Windows-style virtual-key code) with a
// modifier word (1 Alt, 2 Ctrl, 4 Shift) is taken from every other program,
// and each press is reported with the id it was grabbed under.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace desktop {

constexpr uint32_t kModAlt = 0x0001;
constexpr uint32_t kModControl = 0x0002;
constexpr uint32_t kModShift = 0x0004;

class GlobalKeys {
 public:
  virtual ~GlobalKeys() = default;
  // Grabs the key; false with a reason in `error` when the desktop has no
  // global keys, the key code has no key, or another program holds it.
  virtual bool Grab(int32_t id, int32_t virtualKey, uint32_t modifiers, std::string& error) = 0;
  // Releases exactly the grabs made under `id`.
  virtual void Release(int32_t id) = 0;
  // Called with the id of every press of a grabbed key.
  std::function<void(int32_t id)> onPress;
};

// The X11 key symbol of a virtual-key code (letters, digits, F1-F24, the
// number pad and the common named keys); 0 when there is none.
unsigned long KeysymFromVirtualKey(int32_t virtualKey);

// Grabs on the root window of the default GDK display. Each key is grabbed
// with every combination of Caps Lock and Num Lock, so it works whatever
// their state; presses arrive through a GDK event filter on the main
// context. On a display that is not X11 (Wayland without X11) every Grab
// fails as unavailable.
class X11GlobalKeys : public GlobalKeys {
 public:
  X11GlobalKeys();
  ~X11GlobalKeys() override;
  X11GlobalKeys(const X11GlobalKeys&) = delete;
  X11GlobalKeys& operator=(const X11GlobalKeys&) = delete;

  static bool Available();
  bool Grab(int32_t id, int32_t virtualKey, uint32_t modifiers, std::string& error) override;
  void Release(int32_t id) override;

 private:
  struct Key {
    unsigned keycode;
    unsigned mask;  // X modifier mask without the lock bits
  };
  static int Filter(void* xevent, void* event, void* self);
  unsigned LockMasks(unsigned& numLock) const;
  void Ungrab(const Key& key);
  std::map<int32_t, Key> keys_;
  bool filter_ = false;
};

}  // namespace desktop
