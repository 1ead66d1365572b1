#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <libintl.h>

#include <algorithm>
#include <clocale>
#include <functional>
#include <string>
#include <vector>

#include "platform/toolkit/toolkit_control.h"
#include "platform/toolkit/toolkit_events.h"
#include "platform/toolkit/toolkit_gtk.h"
#include "platform/toolkit/toolkit_propertybag.h"
#include "platform/toolkit/toolkit_timer.h"
#include "support/mainloop.h"
#include "support/numbered.h"

namespace {

using toolkit::ClickSequencer;
using Kind = toolkit::ClickSequencer::Kind;

TEST(ToolkitEvents, ButtonsShiftAndKeyState) {
  EXPECT_EQ(toolkit::MapGdkButton(1), 1);
  EXPECT_EQ(toolkit::MapGdkButton(2), 4);
  EXPECT_EQ(toolkit::MapGdkButton(3), 2);
  EXPECT_EQ(toolkit::MapGdkButton(8), 0);
  EXPECT_EQ(toolkit::MapGdkShift(GDK_SHIFT_MASK), 1);
  EXPECT_EQ(toolkit::MapGdkShift(GDK_CONTROL_MASK | GDK_MOD1_MASK), 6);
  EXPECT_EQ(toolkit::MapGdkShift(GDK_BUTTON1_MASK | GDK_LOCK_MASK), 0);
  EXPECT_EQ(toolkit::MapGdkButtons(GDK_BUTTON1_MASK | GDK_BUTTON3_MASK), 3);
  EXPECT_EQ(toolkit::MapGdkButtons(GDK_BUTTON2_MASK), 4);
  EXPECT_EQ(toolkit::MapGdkKeyState(GDK_BUTTON1_MASK | GDK_SHIFT_MASK), toolkit::MK_LBUTTON | toolkit::MK_SHIFT);
  EXPECT_EQ(toolkit::MapGdkKeyState(GDK_CONTROL_MASK), toolkit::MK_CONTROL);
  EXPECT_EQ(toolkit::MapGdkKeyState(GDK_BUTTON2_MASK | GDK_BUTTON3_MASK), toolkit::MK_MBUTTON | toolkit::MK_RBUTTON);
  EXPECT_EQ(toolkit::MapGdkKeyState(0), 0);
}

TEST(ToolkitEvents, KeyCodes) {
  const struct {
    unsigned keyval;
    int code, ascii;
  } cases[] = {
      {GDK_KEY_Return, 13, 13}, {GDK_KEY_KP_Enter, 13, 13}, {GDK_KEY_space, 32, 32},  {GDK_KEY_Left, 37, 0},
      {GDK_KEY_Up, 38, 0},      {GDK_KEY_Right, 39, 0},     {GDK_KEY_Down, 40, 0},    {GDK_KEY_a, 65, 'a'},
      {GDK_KEY_A, 65, 'A'},     {GDK_KEY_z, 90, 'z'},       {GDK_KEY_5, 53, '5'},     {GDK_KEY_F1, 112, 0},
      {GDK_KEY_F10, 121, 0},    {GDK_KEY_Escape, 27, 27},   {GDK_KEY_BackSpace, 8, 8}, {GDK_KEY_Delete, 46, 0},
      {GDK_KEY_Tab, 9, 9},      {GDK_KEY_ISO_Left_Tab, 9, 0}, {GDK_KEY_Shift_L, 16, 0}, {GDK_KEY_Page_Down, 34, 0},
      {GDK_KEY_KP_3, 99, '3'},  {0x4e2d /* not a keysym letter */, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toolkit::MapGdkKey(c.keyval), c.code) << std::hex << c.keyval;
    if (c.keyval != 0x4e2d) {
      EXPECT_EQ(toolkit::MapGdkKeyAscii(c.keyval), c.ascii) << std::hex << c.keyval;
    }
  }
  EXPECT_EQ(toolkit::MapGdkKeyAscii(0x1004e2d), 0x4e2d);  // a Unicode keysym gives its character
}

TEST(ToolkitEvents, RealLeaves) {
  EXPECT_TRUE(toolkit::IsRealLeave(GDK_CROSSING_NORMAL, GDK_NOTIFY_ANCESTOR));
  EXPECT_TRUE(toolkit::IsRealLeave(GDK_CROSSING_NORMAL, GDK_NOTIFY_NONLINEAR));
  EXPECT_FALSE(toolkit::IsRealLeave(GDK_CROSSING_NORMAL, GDK_NOTIFY_INFERIOR));
  EXPECT_FALSE(toolkit::IsRealLeave(GDK_CROSSING_GRAB, GDK_NOTIFY_ANCESTOR));
  EXPECT_FALSE(toolkit::IsRealLeave(GDK_CROSSING_UNGRAB, GDK_NOTIFY_ANCESTOR));
  EXPECT_FALSE(toolkit::IsRealLeave(GDK_CROSSING_GTK_GRAB, GDK_NOTIFY_ANCESTOR));
}

std::vector<ClickSequencer::Event> Join(std::vector<std::vector<ClickSequencer::Event>> parts) {
  std::vector<ClickSequencer::Event> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(ClickSequencer, SingleDoubleAndTripleClicks) {
  ClickSequencer s(400, 5);
  using E = ClickSequencer::Event;
  EXPECT_EQ(Join({s.Press(1, 100, 10, 10), s.Release(1, true)}),
            (std::vector<E>{{Kind::MouseDown, 1}, {Kind::MouseUp, 1}, {Kind::Click, 1}}));
  // The second press within the time and distance: DblClick, no second Click.
  EXPECT_EQ(Join({s.Press(1, 300, 12, 9), s.Release(1, true)}),
            (std::vector<E>{{Kind::DblClick, 1}, {Kind::MouseUp, 1}}));
  // A third press starts over.
  EXPECT_EQ(Join({s.Press(1, 400, 12, 9), s.Release(1, true)}),
            (std::vector<E>{{Kind::MouseDown, 1}, {Kind::MouseUp, 1}, {Kind::Click, 1}}));
  // Too late, too far, or another button: single presses.
  EXPECT_EQ(s.Press(1, 900, 12, 9), (std::vector<E>{{Kind::MouseDown, 1}}));
  s.Release(1, true);
  EXPECT_EQ(s.Press(1, 950, 30, 9), (std::vector<E>{{Kind::MouseDown, 1}}));
  s.Release(1, true);
  EXPECT_EQ(s.Press(2, 960, 30, 9), (std::vector<E>{{Kind::MouseDown, 2}}));
  // Right button: no Click, but a double press is a DblClick of button 2.
  EXPECT_EQ(s.Release(2, true), (std::vector<E>{{Kind::MouseUp, 2}}));
  EXPECT_EQ(s.Press(2, 1000, 30, 9), (std::vector<E>{{Kind::DblClick, 2}}));
  // Released outside: no Click. A release without a press: nothing.
  s.Release(2, true);
  EXPECT_EQ(Join({s.Press(1, 5000, 0, 0), s.Release(1, false)}),
            (std::vector<E>{{Kind::MouseDown, 1}, {Kind::MouseUp, 1}}));
  EXPECT_TRUE(s.Release(1, true).empty());
  // Reset forgets the previous press.
  s.Press(1, 6000, 0, 0);
  s.Release(1, true);
  s.Reset();
  EXPECT_EQ(s.Press(1, 6100, 0, 0), (std::vector<E>{{Kind::MouseDown, 1}}));
}

// The toolkit's words as titles: in the desktop's language, the access key
// taken out wherever the language writes it ("Save _As", "另存为(_A)").
TEST(ToolkitTitle, TheToolkitsWordsWithoutTheirAccessKeys) {
  struct Case {
    const char* context;
    const char* text;
    const char* english;
    const char* chinese;
  } const cases[] = {
      {"Stock label", "_Open", "Open", "打开"},
      {"Stock label", "Save _As", "Save As", "另存为"},
      {"Stock label", "_Save", "Save", "保存"},
      {nullptr, "Select a Color", "Select a Color", "选择颜色"},
  };
  {
    // The toolkit's source texts where no translation is asked for.
    const testutil::KeptEnv kept{"LANGUAGE"};
    g_unsetenv("LANGUAGE");
    const std::string messages = setlocale(LC_MESSAGES, nullptr);
    setlocale(LC_MESSAGES, "C");
    for (const Case& c : cases) EXPECT_EQ(toolkit::ToolkitTitle(c.context, c.text), c.english) << c.text;
    setlocale(LC_MESSAGES, messages.c_str());
  }
  // In UTF-8, as the toolkit asks for its texts when it starts.
  bind_textdomain_codeset("gtk30", "UTF-8");
  const testutil::ChineseToolkitTexts chinese;
  if (!chinese.ok) GTEST_SKIP() << "no Chinese toolkit texts";
  for (const Case& c : cases) EXPECT_EQ(toolkit::ToolkitTitle(c.context, c.text), c.chinese) << c.text;
}

TEST(ManualTimers, TicksInTimeOrderWithRestartAndKill) {
  toolkit::ManualTimers t;
  std::vector<std::string> log;
  t.Start(1, 30, [&] { log.push_back(testutil::Numbered("a", t.Now())); });
  t.Start(2, 20, [&] {
    log.push_back(testutil::Numbered("b", t.Now()));
    if (t.Now() >= 40) t.Kill(2);
  });
  t.Advance(60);
  EXPECT_EQ(log, (std::vector<std::string>{"b20", "a30", "b40", "a60"}));
  EXPECT_FALSE(t.IsRunning(2));
  EXPECT_EQ(t.TickCount(1), 2u);
  // Restarting an id replaces its interval and due time.
  t.Start(1, 100, [&] { log.push_back(testutil::Numbered("c", t.Now())); });
  t.Advance(99);
  EXPECT_EQ(log.size(), 4u);
  t.Advance(1);
  EXPECT_EQ(log.back(), "c160");
  // A tick that restarts its own timer.
  int n = 0;
  t.Start(5, 10, [&] {
    ++n;
    t.Start(5, 50, [&] { ++n; });
  });
  t.KillAll();
  t.Advance(1000);
  EXPECT_EQ(n, 0);
  t.Start(5, 10, [&] {
    ++n;
    t.Start(5, 50, [&] { ++n; });
  });
  t.Advance(110);
  EXPECT_EQ(n, 3);  // at 10, 60, 110
  EXPECT_EQ(t.Interval(5), 50u);
}

TEST(PropertyBag, DefaultsAndReadBack) {
  toolkit::PropertyBag bag;
  bag.WriteProperty("A", int64_t{5}, int64_t{5});
  EXPECT_FALSE(bag.Contains("A"));
  EXPECT_EQ(bag.ReadLong("A", 9), 9);
  bag.WriteProperty("A", int64_t{6}, int64_t{5});
  EXPECT_EQ(bag.ReadLong("A", 9), 6);
  // A later write equal to the default drops the key.
  bag.WriteProperty("A", int64_t{5}, int64_t{5});
  EXPECT_FALSE(bag.Contains("A"));
  // Booleans and numbers read across: True is -1, non-zero is True.
  bag.WriteProperty("B", true);
  EXPECT_EQ(bag.ReadLong("B", 0), -1);
  bag.WriteProperty("N", int64_t{2});
  EXPECT_TRUE(bag.ReadBool("N", false));
  bag.WriteProperty("F", gdi::Font{"Verdana", 8});
  EXPECT_EQ(bag.ReadFont("F", gdi::Font{}).name, "Verdana");
  EXPECT_EQ(bag.ReadString("F", "none"), "none");  // wrong kind: the default
  // A value of another kind than the default is always stored.
  bag.WriteProperty("G", gdi::Font{}, std::string("Verdana"));
  EXPECT_TRUE(bag.Contains("G"));
  bag.WriteProperty("P", toolkit::PictureRef{});
  EXPECT_TRUE(bag.Contains("P"));
  EXPECT_EQ(bag.ReadPicture("P"), nullptr);
  EXPECT_EQ(bag.WriteOrder().front(), "A");
}

TEST(WindowRegion, RoundedCutsTheCornerPixels) {
  toolkit::WindowRegion r{true, 10, 5};
  EXPECT_FALSE(r.Contains(0, 0));
  EXPECT_FALSE(r.Contains(9, 4));
  EXPECT_TRUE(r.Contains(1, 0));
  EXPECT_TRUE(r.Contains(0, 1));
  EXPECT_FALSE(r.Contains(10, 2));
  toolkit::WindowRegion plain{false, 10, 5};
  EXPECT_TRUE(plain.Contains(0, 0));
}

}  // namespace

#include "platform/toolkit/toolkit_gtk.h"

namespace {

// Runs the default main context until the condition holds or a generous
// bound of iterations passes.
bool Spin(const std::function<bool()>& done) {
  for (int i = 0; i < 20000 && !done(); ++i) g_main_context_iteration(nullptr, TRUE);
  return done();
}

TEST(GlibTimers, TicksRestartsAndRemovesItsSources) {
  std::vector<int> log;
  {
    toolkit::GlibTimers timers;
    // A delay timer that hands over to a repeat timer, as the scroll bar does.
    timers.Start(1, 1, [&] {
      log.push_back(1);
      timers.Kill(1);
      timers.Start(2, 1, [&] {
        log.push_back(2);
        if (std::count(log.begin(), log.end(), 2) == 3) timers.Kill(2);
      });
    });
    EXPECT_TRUE(timers.IsRunning(1));
    ASSERT_TRUE(Spin([&] { return !timers.IsRunning(1) && !timers.IsRunning(2); }));
    EXPECT_EQ(log, (std::vector<int>{1, 2, 2, 2}));
    // Timers still running when the owner goes are removed with it.
    timers.Start(7, 1, [&] { log.push_back(7); });
    timers.Start(8, 100000, [&] { log.push_back(8); });
  }
  // A sentinel timeout longer than timer 7's interval: had timer 7
  // survived, it would tick before the sentinel fires.
  bool sentinel = false;
  g_timeout_add(30, [](gpointer flag) -> gboolean {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
  }, &sentinel);
  ASSERT_TRUE(Spin([&] { return sentinel; }));
  EXPECT_EQ(std::count(log.begin(), log.end(), 7), 0);
}

TEST(EventPump, RefusedDuringPaintOrSizeAllocation) {
  int idles = 0;
  g_idle_add([](gpointer n) -> gboolean {
    ++*static_cast<int*>(n);
    return G_SOURCE_REMOVE;
  }, &idles);
  {
    toolkit::NoPumpScope paint;
    EXPECT_FALSE(toolkit::PumpEvents());
    {
      toolkit::NoPumpScope nested;
      EXPECT_FALSE(toolkit::PumpEvents());
    }
    EXPECT_FALSE(toolkit::PumpEvents());
    EXPECT_EQ(idles, 0);
  }
  // Outside, one pass runs what is pending.
  EXPECT_TRUE(toolkit::PumpEvents());
  EXPECT_EQ(idles, 1);
}

}  // namespace
