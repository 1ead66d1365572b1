// The window tests' private X server: a window a test maps as soon as the
// session has started is managed by the window manager (framed, so that it
// shows, is placed and takes the focus). The window manager announces itself
// before it manages windows, and a window mapped in between stayed unmapped
// for good: on a loaded machine that time is long, and the first window of
// a test fell into it. And the server does not start afresh when its last
// client leaves: the session's own check for a window manager is such a
// client, and a window manager that connected while the server started
// afresh after it was turned away and ended ("Failed to open the display").
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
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

// A private screen whose last client leaves keeps what that client put on
// its root window: the next client finds the server as it was left. A
// server that started afresh when its last client left (dropping every root
// window property) turned away whoever connected meanwhile: the session's
// check for a window manager is such a client, and the window manager it
// then started was turned away and ended ("Failed to open the display"),
// as was its second start, in the gap the session's next check left. Here
// the window manager's connection is closed by a client that then leaves,
// the watchdog having looked elsewhere, so that none is left.
TEST(XSession, AServerWhoseLastClientLeftIsKeptAsItWasLeft) {
  const testutil::XSession& shared = testutil::SharedXSession();
  if (!shared.ok) GTEST_SKIP() << shared.error;
  testutil::PrivateScreen screen(320, 240);
  ASSERT_TRUE(screen.ok()) << screen.error();
  const std::string display = std::getenv("DISPLAY");
  testutil::WatchDisplay(shared.display);
  testutil::WaitForWatchdogLook();
  const auto atom = [](xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r != nullptr ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return a;
  };
  const auto rootOf = [](xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; };
  {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    const xcb_window_t root = rootOf(c);
    const xcb_atom_t kept = atom(c, "DEVEROVU_TEST_KEPT"), check = atom(c, "_NET_SUPPORTING_WM_CHECK");
    const uint32_t value = 12345;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, kept, XCB_ATOM_CARDINAL, 32, 1, &value);
    xcb_get_property_reply_t* wm =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    ASSERT_NE(wm, nullptr);
    ASSERT_EQ(xcb_get_property_value_length(wm), 4) << "the window manager names no window of its own";
    xcb_kill_client(c, *static_cast<const xcb_window_t*>(xcb_get_property_value(wm)));
    std::free(wm);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // the kill done
    xcb_disconnect(c);
  }
  // A server starting afresh turns clients away meanwhile: connect until
  // one is let in (the watchdog bounds it).
  xcb_connection_t* c = nullptr;
  for (;;) {
    testutil::Progress();
    c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c) == 0) break;
    xcb_disconnect(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  xcb_get_property_reply_t* kept = xcb_get_property_reply(
      c, xcb_get_property(c, 0, rootOf(c), atom(c, "DEVEROVU_TEST_KEPT"), XCB_ATOM_CARDINAL, 0, 1), nullptr);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(xcb_get_property_value_length(kept), 4) << "the root window's property was dropped: the server started afresh";
  std::free(kept);
  xcb_disconnect(c);
}

}  // namespace
