// The three owner-drawn controls in a real window, driven by real input
// through xdotool on a private X server; the window's pixels on screen must
// equal the controls' pictures.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controls/controls_gtk.h"
#include "platform/toolkit/toolkit_gtk.h"
#include "support/testutil.h"
#include "support/watchdog.h"
#include "support/xsession.h"

// The X window of a GDK window (declared here: the X11 headers' macros
// would clash with the controls' member names).
extern "C" unsigned long gdk_x11_window_get_xid(GdkWindow* window);

namespace {

using controls::ctlButton;
using controls::ctlScrollbar;
using controls::ctlText;

// Runs the main loop until the condition holds (false on timeout).
bool WaitFor(const std::function<bool()>& condition, double seconds = 10) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    testutil::Progress();  // a step that blocks stops these
    if (std::chrono::steady_clock::now() > deadline) return false;
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

int Xdo(const std::string& args) {
  return testutil::Run("xdotool " + args + " 2>/dev/null");
}

struct TestWindow {
  GtkWidget* window = nullptr;
  GtkWidget* fixed = nullptr;
  toolkit::PictureBox container{360, 200};
  std::unique_ptr<toolkit::PictureView> containerView;
  std::unique_ptr<toolkit::FormAdapter> form;
  toolkit::GlibTimers buttonTimers, barTimers;
  ctlButton button;
  ctlScrollbar bar;
  ctlText field;
  std::unique_ptr<controls::ButtonView> buttonView;
  std::unique_ptr<controls::ScrollbarView> barView;
  std::unique_ptr<controls::TextView> fieldView;
  int clicks = 0, dblClicks = 0, moves = 0;
  int barChanges = 0, barScrolls = 0;
  int fieldChanges = 0;
  std::vector<int> keys;

  TestWindow() {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "controls");
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(window), fixed);
    // The container's picture: a pattern the see-through button shows.
    container.SetScaleMode(toolkit::vbPixels);
    container.SetBackColor(gdi::RGB(230, 236, 240));
    for (int y = 0; y < 200; y += 4) container.Line(0, y, 359, y, gdi::RGB(200, 120, 60));
    containerView = std::make_unique<toolkit::PictureView>(container);
    gtk_fixed_put(GTK_FIXED(fixed), containerView->Widget(), 0, 0);

    buttonView = std::make_unique<controls::ButtonView>(button, 100, 30);
    button.SetTimers(&buttonTimers);
    button.SetContainer(&container, 20, 20);
    toolkit::PropertyBag bag;
    bag.WriteProperty("Caption", std::string("&Go"));
    bag.WriteProperty("Style", int64_t{10});
    bag.WriteProperty("ShowCorner", false);
    bag.WriteProperty("BackColorPressed", int64_t{8438015});
    bag.WriteProperty("BackColorHover", int64_t{12640511});
    bag.WriteProperty("BorderColorHover", int64_t{33023});
    bag.WriteProperty("Transparent", int64_t{35});
    bag.WriteProperty("Font", gdi::Font{"Trebuchet MS", 8.25});
    button.ReadProperties(bag);
    button.Click = [this] { ++clicks; };
    button.DblClick = [this] { ++dblClicks; };
    button.MouseMove = [this](int16_t&, int16_t&, float&, float&) { ++moves; };
    gtk_fixed_put(GTK_FIXED(fixed), buttonView->Widget(), 20, 20);

    barView = std::make_unique<controls::ScrollbarView>(bar, 18, 160);
    bar.SetTimers(&barTimers);
    toolkit::PropertyBag barBag;
    barBag.WriteProperty("Style", int64_t{1});
    bar.ReadProperties(barBag);
    bar.Change = [this] { ++barChanges; };
    bar.Scroll = [this] { ++barScrolls; };
    gtk_fixed_put(GTK_FIXED(fixed), barView->Widget(), 320, 20);

    fieldView = std::make_unique<controls::TextView>(field, 200, 24);
    field.SetContainer(&container, 20, 120);
    toolkit::PropertyBag fieldBag;
    fieldBag.WriteProperty("Enabled", true);
    fieldBag.WriteProperty("ForeColor", int64_t{0});
    fieldBag.WriteProperty("Font", gdi::Font{"Tahoma", 9});
    field.ReadProperties(fieldBag);
    field.SetStyle(4);
    field.SetValue(40);
    field.Change = [this] { ++fieldChanges; };
    field.KeyPress = [this](int16_t& k) { keys.push_back(k); };
    gtk_fixed_put(GTK_FIXED(fixed), fieldView->Widget(), 20, 120);

    form = std::make_unique<toolkit::FormAdapter>(GTK_WINDOW(window));
    form->Add(buttonView.get());
    form->Add(barView.get());
    form->Add(fieldView.get());
    gtk_widget_show_all(window);
  }
  ~TestWindow() {
    form.reset();
    gtk_widget_destroy(window);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  }

  // The root position of a point of a widget.
  std::string At(GtkWidget* w, int x, int y) {
    gint ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(w), &ox, &oy);
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    if (!gtk_widget_get_has_window(w)) {
      ox += a.x;
      oy += a.y;
    }
    return std::to_string(ox + x) + " " + std::to_string(oy + y);
  }
  void MoveTo(GtkWidget* w, int x, int y) { Xdo("mousemove --sync " + At(w, x, y)); }
  // Moves the pointer until the condition holds: the window manager may
  // still be placing the window when the first move is made.
  bool MoveUntil(GtkWidget* w, int x, int y, const std::function<bool()>& condition) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      MoveTo(w, x, y);
      if (WaitFor(condition, 2)) return true;
      Xdo("mousemove_relative --sync 1 1");
    }
    return false;
  }
};

class ControlsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    const testutil::XSession& x = testutil::SharedXSession();
    if (!x.ok) GTEST_SKIP() << "no display for window tests: " << x.error;
    if (!testutil::HaveTool("xdotool") || !testutil::HaveTool("import")) {
      GTEST_SKIP() << "xdotool and ImageMagick's import are needed";
    }
    static const bool initialised = gtk_init_check(nullptr, nullptr);
    if (!initialised) GTEST_SKIP() << "GTK could not open " << x.display;
  }
};

// Compares the window's pixels on screen with a control's picture.
void ExpectScreenMatches(TestWindow& w, GtkWidget* widget, const toolkit::PictureBox& picture, const std::string& name) {
  testutil::TempDir dir;
  const std::string file = dir.File("shot.ppm");
  const unsigned long xid = gdk_x11_window_get_xid(gtk_widget_get_window(w.window));
  ASSERT_EQ(testutil::Run("import -depth 8 -window " + std::to_string(xid) + " " + testutil::ShellQuote(file) + " 2>/dev/null"),
            0);
  testutil::NetPbm shot;
  ASSERT_TRUE(testutil::ReadNetPbm(file, shot));
  ASSERT_EQ(shot.depth, 3);
  gint x0 = 0, y0 = 0;
  ASSERT_TRUE(gtk_widget_translate_coordinates(widget, w.window, 0, 0, &x0, &y0));
  const int W = picture.PixelWidth(), H = picture.PixelHeight();
  ASSERT_LE(x0 + W, shot.width);
  ASSERT_LE(y0 + H, shot.height);
  int mismatches = 0;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const uint8_t* s = &shot.samples[(static_cast<size_t>(y0 + y) * shot.width + (x0 + x)) * 3];
      const gdi::COLORREF want = gdi::GetPixel(picture.hDC(), x, y);
      if (s[0] != gdi::GetRValue(want) || s[1] != gdi::GetGValue(want) || s[2] != gdi::GetBValue(want)) {
        if (++mismatches <= 5) {
          ADD_FAILURE() << name << " differs at " << x << "," << y << ": screen " << int(s[0]) << "," << int(s[1])
                        << "," << int(s[2]) << " picture " << std::hex << want;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << name;
}

// Waits until every view has put its latest picture on screen.
void Settle(TestWindow& w) {
  const uint64_t b = w.buttonView->DrawCount(), s = w.barView->DrawCount(), t = w.fieldView->DrawCount();
  gtk_widget_queue_draw(w.window);
  ASSERT_TRUE(WaitFor([&] {
    return w.buttonView->DrawCount() > b && w.barView->DrawCount() > s && w.fieldView->DrawCount() > t;
  }));
  WaitFor([] { return !gtk_events_pending(); }, 2);
  gdk_display_sync(gdk_display_get_default());
}

TEST_F(ControlsWindow, RealInputDrivesTheControlsAndTheScreenShowsTheirPictures) {
  TestWindow w;
  ASSERT_TRUE(WaitFor([&] { return gtk_widget_get_mapped(w.window) && w.buttonView->DrawCount() > 0; }));
  const unsigned long xid = gdk_x11_window_get_xid(gtk_widget_get_window(w.window));
  if (!WaitFor([&] { return w.form->Active(); }, 3)) {
    // Without a window manager the window takes the input focus directly.
    Xdo("windowfocus --sync " + std::to_string(xid));
  }
  ASSERT_TRUE(WaitFor([&] { return w.button.WindowActive(); })) << "the window never became active";
  GtkWidget* b = w.buttonView->Area();

  // Hover: the face changes and MouseMove arrives.
  ASSERT_TRUE(w.MoveUntil(b, 50, 15, [&] { return w.button.DrawingMode() == ctlButton::kHover; }));
  EXPECT_GT(w.moves, 0);
  // The container's stripes show through the see-through button.
  const gdi::HDC face = w.button.Surface().hDC();
  EXPECT_NE(gdi::GetPixel(face, 50, 4), gdi::GetPixel(face, 50, 5));
  Settle(w);
  ExpectScreenMatches(w, b, w.button.Surface(), "hovered button");

  // Press, drag outside and release there: no Click, the focused face stays.
  Xdo("mousedown 1");
  ASSERT_TRUE(WaitFor([&] { return w.button.DrawingMode() == ctlButton::kPressed; }));
  w.MoveTo(b, 150, 60);
  ASSERT_TRUE(WaitFor([&] { return w.button.DrawingMode() == ctlButton::kFocused; }));
  Xdo("mouseup 1");
  ASSERT_TRUE(WaitFor([&] { return !w.button.MouseIsDown(); }));
  EXPECT_EQ(w.clicks, 0);
  EXPECT_EQ(w.button.DrawingMode(), ctlButton::kFocused);

  // A click inside, then a double click: one more Click and one DblClick.
  // Each starts away from the previous press, so that no press pairs with
  // an earlier one.
  w.MoveTo(b, 20, 15);
  Xdo("click 1");
  ASSERT_TRUE(WaitFor([&] { return w.clicks == 1; }));
  w.MoveTo(b, 80, 15);
  Xdo("click --repeat 2 --delay 40 1");
  ASSERT_TRUE(WaitFor([&] { return w.dblClicks == 1 && !w.button.MouseIsDown(); }));
  EXPECT_EQ(w.clicks, 2);
  // The access key clicks too.
  Xdo("key alt+g");
  ASSERT_TRUE(WaitFor([&] { return w.clicks == 3; }));

  // Hold the scroll bar's second arrow: one step, then repeats.
  GtkWidget* s = w.barView->Area();
  w.MoveTo(s, 9, 150);
  Xdo("mousedown 1");
  ASSERT_TRUE(WaitFor([&] { return w.bar.Value() >= 4; }));
  EXPECT_TRUE(w.bar.SecondPressed());
  Xdo("mouseup 1");
  ASSERT_TRUE(WaitFor([&] { return w.bar.PressedPart() == ctlScrollbar::kNone; }));
  const int32_t held = w.bar.Value();
  EXPECT_EQ(w.barChanges, held);
  EXPECT_FALSE(w.barTimers.IsRunning(ctlScrollbar::kRepeatTimer));

  // Drag the thumb down by 40 pixels.
  const gdi::RECT thumb = w.bar.ThumbRect();
  w.MoveTo(s, 9, thumb.top + 2);
  Xdo("mousedown 1");
  ASSERT_TRUE(WaitFor([&] { return w.bar.ThumbPressed(); }));
  w.MoveTo(s, 9, thumb.top + 42);
  ASSERT_TRUE(WaitFor([&] { return w.barScrolls > 0 && w.bar.ThumbPosition() == thumb.top + 40; }));
  Xdo("mouseup 1");
  ASSERT_TRUE(WaitFor([&] { return w.barChanges == held + 1; }));
  EXPECT_GT(w.bar.Value(), held);
  Settle(w);
  ExpectScreenMatches(w, s, w.bar.Surface(), "scroll bar");

  // Type into the text field: a click opens the edit box, Enter closes it.
  GtkWidget* t = w.fieldView->Area();
  w.MoveTo(t, 100, 12);
  Xdo("click 1");
  ASSERT_TRUE(WaitFor([&] { return w.field.EditBox().visible && w.field.EditBox().hasFocus; }));
  Xdo("type --delay 15 hello");
  ASSERT_TRUE(WaitFor([&] { return w.field.Text() == "hello"; }));
  EXPECT_EQ(w.fieldChanges, 5);
  Xdo("key Return");
  ASSERT_TRUE(WaitFor([&] { return !w.field.EditBox().visible; }));
  EXPECT_EQ(w.keys, (std::vector<int>{'h', 'e', 'l', 'l', 'o', 13}));
  EXPECT_EQ(w.field.Text(), "hello");

  // Everything on screen is the controls' pictures.
  w.MoveTo(b, 50, 15);
  ASSERT_TRUE(WaitFor([&] { return w.button.DrawingMode() == ctlButton::kHover; }));
  Settle(w);
  ExpectScreenMatches(w, b, w.button.Surface(), "button");
  ExpectScreenMatches(w, s, w.bar.Surface(), "scroll bar");
  ExpectScreenMatches(w, t, w.field.Surface(), "text field");
}

}  // namespace
