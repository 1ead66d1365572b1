// The window tests' private X server: a window a test maps as soon as the
// session has started is managed by the window manager (framed, so that it
// shows, is placed and takes the focus). The window manager announces itself
// before it manages windows, and a window mapped in between stayed unmapped
// for good: on a loaded machine that time is long, and the first window of
// a test fell into it.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/watchdog.h"
#include "support/xsession.h"

namespace {

TEST(XSession, AWindowMappedAsSoonAsTheSessionHasStartedIsManaged) {
  const testutil::XSession& x = testutil::SharedXSession();
  if (!x.ok) GTEST_SKIP() << x.error;
  int screen = 0;
  xcb_connection_t* c = xcb_connect(x.display.c_str(), &screen);
  ASSERT_EQ(xcb_connection_has_error(c), 0);
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen && it.rem > 0; ++i) xcb_screen_next(&it);
  ASSERT_GT(it.rem, 0);
  const xcb_window_t root = it.data->root, window = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 0, 0, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_map_window(c, window);
  xcb_flush(c);
  // Framed within seconds (times the patience of a loaded machine): its
  // parent is the window manager's frame, no longer the root.
  bool framed = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(10 * testutil::kPatience);
  while (!framed && std::chrono::steady_clock::now() < until) {
    testutil::Progress();
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    framed = tree != nullptr && tree->parent != root;
    std::free(tree);
    if (!framed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(framed) << "the window manager never managed the window";
  xcb_disconnect(c);
}

}  // namespace
