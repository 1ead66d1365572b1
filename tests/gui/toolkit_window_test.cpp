// The window layer's helpers in a real window on the private X server: a
// layout's child that is given a new size and place while it is hidden comes
// back with them when it is shown again.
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

}  // namespace
