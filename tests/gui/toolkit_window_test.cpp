// The window layer's helpers in a real window on the private X server: a
// layout's child that is given a new size and place while it is hidden comes
// back with them when it is shown again, and, when asked, under the
// children put after it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/toolkit/toolkit_gtk.h"
#include "support/mainloop.h"
#include "support/watchdog.h"
#include "support/xsession.h"

namespace {

class ToolkitWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    const testutil::XSession& x = testutil::SharedXSession();
    if (!x.ok) GTEST_SKIP() << "no display for window tests: " << x.error;
    static const bool initialised = gtk_init_check(nullptr, nullptr);
    if (!initialised) GTEST_SKIP() << "GTK could not open " << x.display;
  }
};

// A drawing area in a layout, shown at 100 x 80; hidden, it is given
// 300 x 200 at (10, 20), as the main window lays out its workspace while
// the window grows under the maker's page; shown again it has that size and
// place. A child that stays shown takes a new size at once as before.
TEST_F(ToolkitWindow, AChildShownAgainTakesTheSizeAndPlaceGivenWhileHidden) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
  GtkWidget* layout = gtk_layout_new(nullptr, nullptr);
  gtk_container_add(GTK_CONTAINER(window), layout);
  GtkWidget* child = gtk_drawing_area_new();
  gtk_widget_set_size_request(child, 100, 80);
  gtk_layout_put(GTK_LAYOUT(layout), child, 0, 0);
  gtk_widget_show_all(window);
  const auto allocated = [child](int x, int y, int width, int height) {
    GtkAllocation a;
    gtk_widget_get_allocation(child, &a);
    return gtk_widget_get_mapped(child) && a.x == x && a.y == y && a.width == width && a.height == height;
  };
  ASSERT_TRUE(testutil::RunMainLoopUntil([&] { return allocated(0, 0, 100, 80); }, 5000));

  toolkit::SetShown(child, false);
  testutil::RunMainLoopUntil([] { return !gtk_events_pending(); }, 1000);
  gtk_widget_set_size_request(child, 300, 200);
  gtk_layout_move(GTK_LAYOUT(layout), child, 10, 20);
  testutil::RunMainLoopUntil([] { return !gtk_events_pending(); }, 1000);
  toolkit::SetShown(child, true);
  EXPECT_TRUE(testutil::RunMainLoopUntil([&] { return allocated(10, 20, 300, 200); }, 5000));
  GtkAllocation a;
  gtk_widget_get_allocation(child, &a);
  EXPECT_EQ(a.width, 300);
  EXPECT_EQ(a.height, 200);

  // Shown all along: a new size and place take effect as they are given.
  toolkit::SetShown(child, true);
  gtk_widget_set_size_request(child, 150, 120);
  gtk_layout_move(GTK_LAYOUT(layout), child, 5, 6);
  EXPECT_TRUE(testutil::RunMainLoopUntil([&] { return allocated(5, 6, 150, 120); }, 5000));
  gtk_widget_destroy(window);
  testutil::RunMainLoopUntil([] { return !gtk_events_pending(); }, 1000);
}

// Three areas of one colour each, put in a layout in this order over each
// other, each 40 pixels further right: red, green, blue. The one put later
// lies on top where they overlap. An area hidden and shown again in the
// order they were put (the workspace after the maker's page, under the crop
// view and the panel) goes back to its place, under those put after it; the
// last one comes back on top. An area shown for the first time after the
// others were shown takes its place too.
TEST_F(ToolkitWindow, AChildShownAgainStaysUnderTheChildrenPutAfterIt) {
  struct Case {
    const char* name;
    int reshown;      // the area hidden and shown again
    bool firstShown;  // shown for the first time after the others
  } cases[] = {
      {"first", 0, false}, {"middle", 1, false}, {"last", 2, false}, {"first, shown late", 0, true},
  };
  static const double colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 100);
    GtkWidget* layout = gtk_layout_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(window), layout);
    GtkWidget* areas[3];
    for (int i = 0; i < 3; ++i) {
      areas[i] = gtk_drawing_area_new();
      gtk_widget_set_size_request(areas[i], 80, 60);
      gtk_layout_put(GTK_LAYOUT(layout), areas[i], 40 * i, 0);
      g_signal_connect(areas[i], "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer colour) -> gboolean {
                         const double* rgb = static_cast<const double*>(colour);
                         cairo_set_source_rgb(cr, rgb[0], rgb[1], rgb[2]);
                         cairo_paint(cr);
                         return TRUE;
                       }),
                       const_cast<double*>(colours[i]));
    }
    // Never shown before: the area has no window yet.
    if (c.firstShown) gtk_widget_set_no_show_all(areas[c.reshown], TRUE);
    gtk_widget_show_all(window);
    // Each overlap shows the area put later: green on red, blue on green.
    const auto pixel = [window](int x, int y, int rgb[3]) {
      GdkPixbuf* p = gdk_pixbuf_get_from_window(gtk_widget_get_window(window), x, y, 1, 1);
      if (p == nullptr) return false;
      const guchar* px = gdk_pixbuf_get_pixels(p);
      for (int i = 0; i < 3; ++i) rgb[i] = px[i];
      g_object_unref(p);
      return true;
    };
    int a[3] = {-1, -1, -1}, b[3] = {-1, -1, -1};
    const auto layered = [&] {
      return pixel(60, 30, a) && pixel(100, 30, b) && a[0] == 0 && a[1] == 255 && a[2] == 0 && b[0] == 0 &&
             b[1] == 0 && b[2] == 255;
    };
    // Whether the re-shown area's own colour is on screen, at a place where
    // it lies alone (the left of the first two, the right of the last).
    const int alone = c.reshown == 2 ? 150 : 20 + 40 * c.reshown;
    const auto drawn = [&](bool shown) {
      int rgb[3];
      if (!pixel(alone, 30, rgb)) return false;
      bool own = true;
      for (int i = 0; i < 3; ++i) own = own && rgb[i] == static_cast<int>(colours[c.reshown][i] * 255);
      return own == shown;
    };
    if (!c.firstShown) {
      ASSERT_TRUE(testutil::RunMainLoopUntil([&] { return layered() && drawn(true); }, 5000));
      toolkit::SetShown(areas[c.reshown], false);
    }
    ASSERT_TRUE(testutil::RunMainLoopUntil([&] { return drawn(false); }, 5000));
    toolkit::SetShown(areas[c.reshown], true, toolkit::Stacking::PutOrder);
    ASSERT_TRUE(testutil::RunMainLoopUntil([&] { return drawn(true); }, 5000));
    EXPECT_TRUE(layered()) << "red-green overlap " << a[0] << "," << a[1] << "," << a[2] << "; green-blue overlap "
                           << b[0] << "," << b[1] << "," << b[2];
    gtk_widget_destroy(window);
    testutil::RunMainLoopUntil([] { return !gtk_events_pending(); }, 1000);
  }
}

}  // namespace
