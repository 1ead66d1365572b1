// The notes window of a first start, in this process over a main window of
// its own, on the private X server with its window manager. A close that
// comes while the window is still being shown (showing it runs events: its
// list paints itself as it maps) closes it. A closed window is off the
// screen as soon as its close returns, before the start goes on to write
// the settings and compose: that work holds the window's loop (for seconds,
// when the settings file waits for a busy disk), and a window whose going
// were only sent with the next request would stay on the screen, closed,
// until the work ends.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "support/program_run.h"
#include "support/testutil.h"
#include "support/watchdog.h"
#include "support/xsession.h"
#include "windows/frmMain.h"
#include "windows/frmTip.h"

namespace {

constexpr const char* kNotesTitle = "^新的版本设置被激活$";

class NotesWindowClose : public ::testing::Test {
 protected:
  void SetUp() override {
    const testutil::XSession& x = testutil::SharedXSession();
    if (!x.ok) GTEST_SKIP() << "no display for window tests: " << x.error;
    if (!testutil::HaveTool("xdotool")) GTEST_SKIP() << "xdotool is needed";
    static const bool initialised = gtk_init_check(nullptr, nullptr);
    if (!initialised) GTEST_SKIP() << "GTK could not open " << x.display;
    ASSERT_TRUE(testutil::WaitForWindowManager());
    ::setenv("DEVEROVU_CONFIG_DIR", dir.File("config").c_str(), 1);
    main = std::make_unique<windows::frmMain>();
  }

  // Shows the main window and waits until the window manager shows it.
  void ShowMain() {
    main->ShowWindow();
    ASSERT_TRUE(testutil::WaitUntil(
        [&] {
          while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
          return !testutil::WaitWindow("^Deverovu$", 0).empty();
        },
        10));
  }

  // Shows the notes window until it is closed, as its close box closes it:
  // as soon as the toolkit maps it (`early`, before its loop runs), or once
  // the window manager shows it. False when the notes window is still on
  // the screen as the close returns, as another client of the display sees
  // it.
  bool CloseOnce(bool early) {
    GSourceFunc close = +[](gpointer e) -> gboolean {
      testutil::Progress();
      GtkWidget* notes = nullptr;
      GList* list = gtk_window_list_toplevels();
      for (GList* l = list; l != nullptr; l = l->next)
        if (std::strcmp(gtk_widget_get_name(GTK_WIDGET(l->data)), "frmTip") == 0) notes = GTK_WIDGET(l->data);
      g_list_free(list);
      const bool ready = notes != nullptr && gtk_widget_get_mapped(notes) &&
                         (*static_cast<bool*>(e) || !testutil::WaitWindow(kNotesTitle, 0).empty());
      if (!ready) return G_SOURCE_CONTINUE;
      gtk_window_close(GTK_WINDOW(notes));
      return G_SOURCE_REMOVE;
    };
    // Polled whenever events run, from the start; or every 100 ms.
    if (early) {
      g_idle_add(close, &early);
    } else {
      g_timeout_add(100, close, &early);
    }
    windows::TipForm notes;
    windows::ShowTipWindow(*main, notes);
    return testutil::WaitWindowGone(kNotesTitle, 0);
  }

  testutil::TempDir dir;
  testutil::KeptEnv kept{"DEVEROVU_CONFIG_DIR"};
  testutil::ExpectDialog notesWindow{kNotesTitle};
  std::unique_ptr<windows::frmMain> main;  // made once the toolkit is up
};

TEST_F(NotesWindowClose, ACloseThatComesAsTheWindowMapsClosesIt) {
  ShowMain();
  EXPECT_TRUE(CloseOnce(true));
}

TEST_F(NotesWindowClose, TheClosedWindowIsOffTheScreenWhenItsCloseReturns) {
  ShowMain();
  EXPECT_TRUE(CloseOnce(false));
}

// Without the main window on the screen, the notes lie over nothing.
TEST_F(NotesWindowClose, TheClosedWindowIsOffTheScreenWithoutTheMainWindow) {
  EXPECT_TRUE(CloseOnce(false));
}

}  // namespace
