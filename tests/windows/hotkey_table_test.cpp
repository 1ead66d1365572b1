// The hot-key table over a scripted grab service: indexes, duplicates,
// refused grabs, removal, reporting only while started.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/toolkit/toolkit_timer.h"
#include "windows/clsHotKey.h"

namespace {

// Records grabs; a combination in `held` is refused as if another program
// held it.
struct FakeKeys : desktop::GlobalKeys {
  std::map<int32_t, std::pair<int32_t, uint32_t>>* grabs;
  std::set<std::pair<int32_t, uint32_t>> held;
  explicit FakeKeys(std::map<int32_t, std::pair<int32_t, uint32_t>>* g) : grabs(g) {}
  bool Grab(int32_t id, int32_t vk, uint32_t mods, std::string& error) override {
    if (held.count({vk, mods})) {
      error = "taken";
      return false;
    }
    (*grabs)[id] = {vk, mods};
    return true;
  }
  void Release(int32_t id) override { grabs->erase(id); }
};

struct Fixture : testing::Test {
  std::map<int32_t, std::pair<int32_t, uint32_t>> grabs;
  FakeKeys* keys = new FakeKeys(&grabs);
  clsHotKey hk{std::unique_ptr<desktop::GlobalKeys>(keys)};
  std::vector<std::vector<int32_t>> pressed;  // index, code, ctrl, alt, shift
  toolkit::ManualTimers timers;
  void SetUp() override {
    hk.pumpEvents = nullptr;
    hk.HotKeyPress = [this](int32_t i, int32_t c, bool ctl, bool alt, bool sh) {
      pressed.push_back({i, c, ctl, alt, sh});
    };
  }
  // Simulates a press of the grab that holds this combination.
  void Press(int32_t vk, uint32_t mods) {
    for (const auto& [id, g] : grabs)
      if (g == std::make_pair(vk, mods)) {
        keys->onPress(id);
        return;
      }
  }
};

using HotKeyTable = Fixture;

TEST_F(HotKeyTable, AddFindsDuplicatesAndGivesModifierWords) {
  EXPECT_EQ(hk.AddHotKey('K', true, false, false), 1);
  EXPECT_EQ(hk.AddHotKey('K', true, false, false), -1);
  EXPECT_EQ(hk.AddHotKey('K', true, true, true), 2);
  EXPECT_EQ(hk.AddHotKey('K', false, true, false), 3);
  EXPECT_EQ(hk.HotKeysCount(), 3);
  std::multiset<uint32_t> words;
  for (const auto& [id, g] : grabs) words.insert(g.second);
  EXPECT_EQ(words, (std::multiset<uint32_t>{2, 7, 1}));

  keys->held.insert({'Q', desktop::kModShift});
  EXPECT_EQ(hk.AddHotKey('Q', false, false, true), -1);
  EXPECT_FALSE(hk.LastError().empty());
  EXPECT_EQ(hk.HotKeysCount(), 3);
  EXPECT_EQ(grabs.size(), 3u);
}

TEST_F(HotKeyTable, RemovalShiftsLaterEntriesAndKeepsTheirPresses) {
  for (int32_t vk : {'A', 'B', 'C', 'D'}) ASSERT_GT(hk.AddHotKey(vk, true, false, false), 0);
  hk.StartHotKeys(timers);
  timers.Advance(10);
  EXPECT_FALSE(hk.DelHotKey('Z', true, false, false));
  EXPECT_EQ(hk.HotKeysCount(), 4);
  EXPECT_TRUE(hk.DelHotKey('B', true, false, false));
  EXPECT_EQ(hk.HotKeysCount(), 3);
  EXPECT_EQ(grabs.size(), 3u);
  Press('C', desktop::kModControl);
  Press('D', desktop::kModControl);
  Press('A', desktop::kModControl);
  EXPECT_EQ(pressed, (std::vector<std::vector<int32_t>>{{2, 'C', 1, 0, 0}, {3, 'D', 1, 0, 0}, {1, 'A', 1, 0, 0}}));

  int32_t code = 99;
  bool c = true, a = true, s = true;
  EXPECT_EQ(hk.GetHotKeySetting(-1, code, c, a, s), -1);
  EXPECT_EQ(hk.GetHotKeySetting(4, code, c, a, s), -1);
  EXPECT_EQ(code, 99);
  EXPECT_EQ(hk.GetHotKeySetting(0, code, c, a, s), 3);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(c || a || s);
  EXPECT_EQ(hk.GetHotKeySetting(3, code, c, a, s), 3);
  EXPECT_EQ(code, 'D');
  EXPECT_TRUE(c);

  EXPECT_FALSE(hk.ClsAllHotKey());
  EXPECT_EQ(hk.HotKeysCount(), 0);
  EXPECT_TRUE(grabs.empty());
  EXPECT_FALSE(hk.Reporting());
}

TEST_F(HotKeyTable, PressesAreReportedOnlyWhileStarted) {
  hk.StartHotKeys(timers);  // no entry: the timer stays untouched
  EXPECT_FALSE(timers.IsRunning(1));
  ASSERT_EQ(hk.AddHotKey('K', false, true, false), 1);
  Press('K', desktop::kModAlt);
  EXPECT_TRUE(pressed.empty());

  hk.StartHotKeys(timers);
  EXPECT_EQ(timers.Interval(1), 10u);
  Press('K', desktop::kModAlt);
  EXPECT_TRUE(pressed.empty());  // not yet: the timer has not fired
  timers.Advance(10);
  EXPECT_FALSE(timers.IsRunning(1));
  Press('K', desktop::kModAlt);
  Press('K', desktop::kModAlt);
  EXPECT_EQ(pressed.size(), 2u);  // two quick presses, two reports

  hk.StopHotKeys();
  Press('K', desktop::kModAlt);
  EXPECT_EQ(pressed.size(), 2u);

  // Stopped within the 10 ms: the tick comes and reports nothing.
  hk.StartHotKeys(timers);
  hk.StopHotKeys();
  timers.Advance(10);
  Press('K', desktop::kModAlt);
  EXPECT_EQ(pressed.size(), 2u);
  // Adding while started needs no restart.
  hk.StartHotKeys(timers);
  timers.Advance(10);
  ASSERT_EQ(hk.AddHotKey('L', false, true, false), 2);
  Press('L', desktop::kModAlt);
  EXPECT_EQ(pressed.back(), (std::vector<int32_t>{2, 'L', 0, 1, 0}));
}

TEST(HotKeyKeys, VirtualKeyCodesMapToKeys) {
  EXPECT_NE(desktop::KeysymFromVirtualKey('A'), 0u);
  EXPECT_NE(desktop::KeysymFromVirtualKey('9'), 0u);
  EXPECT_NE(desktop::KeysymFromVirtualKey(0x70), 0u);  // F1
  EXPECT_NE(desktop::KeysymFromVirtualKey(0x87), 0u);  // F24
  EXPECT_EQ(desktop::KeysymFromVirtualKey(0x88), 0u);
  EXPECT_EQ(desktop::KeysymFromVirtualKey(0), 0u);
}

}  // namespace

namespace {

// Without an X11 display (no display at all here, as under Wayland without
// X11) the hot keys report themselves unavailable instead of failing silently.
TEST(HotKeyKeys, UnavailableWithoutAnX11Display) {
  ASSERT_FALSE(desktop::X11GlobalKeys::Available());
  clsHotKey hk;
  EXPECT_EQ(hk.AddHotKey('K', true, false, false), -1);
  EXPECT_NE(hk.LastError().find("unavailable"), std::string::npos);
  EXPECT_EQ(hk.HotKeysCount(), 0);
}

}  // namespace
