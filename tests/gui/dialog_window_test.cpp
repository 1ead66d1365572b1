// Closing a modal dialog that lies over its owner, on the private X server
// with its window manager and no compositing manager: the owner shows its
// own picture where the dialog was as soon as the close returns, and the
// close returns as soon as the window manager has taken the dialog's frame
// away (the window holds the loop meanwhile: every moment it waits, keys
// and clicks wait too). Dialogs speak the toolkit's language: their buttons
// and, when the program names none, their titles; message boxes and
// widened dialogs show their whole title.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/toolkit/pickers_gtk.h"
#include "platform/toolkit/toolkit_gtk.h"
#include "support/mainloop.h"
#include "support/program_run.h"
#include "support/testutil.h"
#include "support/title_bar.h"
#include "support/watchdog.h"
#include "support/xsession.h"

namespace {

class DialogWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    const testutil::XSession& x = testutil::SharedXSession();
    if (!x.ok) GTEST_SKIP() << "no display for window tests: " << x.error;
    if (!testutil::HaveTool("import")) GTEST_SKIP() << "ImageMagick's import is needed";
    static const bool initialised = gtk_init_check(nullptr, nullptr);
    if (!initialised) GTEST_SKIP() << "GTK could not open " << x.display;
    ASSERT_TRUE(testutil::WaitForWindowManager());
  }
};

bool Green(const int* c) { return testutil::Near(c, 0, 204, 0, 30); }

// The owner is one green area; a message box is centred on it. The close is
// given far more time than any window manager needs: it must not use it.
TEST_F(DialogWindow, ClosingADialogPaintsItsPlaceAndReturnsOnceItsFrameIsGone) {
  testutil::ExpectDialog box("^question$");
  GtkWidget* owner = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(owner), "owner");
  gtk_window_set_default_size(GTK_WINDOW(owner), 500, 400);
  GtkWidget* area = gtk_drawing_area_new();
  g_signal_connect(area, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                     cairo_set_source_rgb(cr, 0, 0.8, 0);
                     cairo_paint(cr);
                     return TRUE;
                   }),
                   nullptr);
  gtk_container_add(GTK_CONTAINER(owner), area);
  gtk_widget_show_all(owner);
  int rgb[3] = {0, 0, 0};
  GdkRectangle o{};
  ASSERT_TRUE(testutil::RunMainLoopUntil([&] {
    GdkWindow* ow = gtk_widget_get_window(owner);
    if (ow == nullptr || !gdk_window_is_viewable(ow)) return false;
    gdk_window_get_origin(ow, &o.x, &o.y);
    o.width = gdk_window_get_width(ow);
    o.height = gdk_window_get_height(ow);
    return testutil::ScreenPixelAt(o.x + o.width / 2, o.y + o.height / 2, rgb) && Green(rgb);
  }, 10000));

  GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(owner), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                             GTK_BUTTONS_OK, "A question over the owner");
  gtk_window_set_title(GTK_WINDOW(dialog), "question");
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_widget_show(dialog);
  // The dialog is on screen over the owner's middle.
  const int cx = o.x + o.width / 2, cy = o.y + o.height / 2;
  ASSERT_TRUE(testutil::RunMainLoopUntil([&] {
    GdkWindow* dw = gtk_widget_get_window(dialog);
    if (dw == nullptr || !gdk_window_is_viewable(dw)) return false;
    GdkRectangle d{};
    gdk_window_get_frame_extents(dw, &d);
    return d.x < cx && cx < d.x + d.width && d.y < cy && cy < d.y + d.height &&
           testutil::ScreenPixelAt(cx, cy, rgb) && !Green(rgb);
  }, 10000)) << "the dialog never covered the owner's middle";
  testutil::RunMainLoopUntil([] { return !gtk_events_pending(); }, 1000);

  const auto start = std::chrono::steady_clock::now();
  toolkit::DestroyDialog(dialog, 20000);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(took, 10) << "the close waited for its limit after the frame had gone";
  // No loop has run since the close: what is on screen there is the owner's
  // own painting.
  EXPECT_TRUE(testutil::ScreenPixelAt(cx, cy, rgb) && Green(rgb)) << rgb[0] << "," << rgb[1] << "," << rgb[2];
  gtk_widget_destroy(owner);
  testutil::RunMainLoopUntil([] { return !gtk_events_pending(); }, 1000);
}

// The file choosers on a desktop in Chinese: their buttons have the
// toolkit's own wording, as the toolkit's own dialogs show it, not the
// English of the toolkit's source texts.
TEST_F(DialogWindow, FileChoosersHaveTheToolkitsOwnButtonWords) {
  const testutil::ChineseToolkitTexts chinese;
  if (!chinese.ok) GTEST_SKIP() << "no Chinese toolkit texts";
  testutil::ExpectDialog chooser("^chooser \\[GtkFileChooserDialog\\]$");
  struct Seen {
    std::string cancel, accept;
  };
  // Opens one chooser, reads its two buttons from inside its own loop and
  // cancels it.
  const auto open = [](const std::function<void()>& run) {
    Seen seen;
    const guint look = g_timeout_add(100, +[](gpointer p) -> gboolean {
      auto* s = static_cast<Seen*>(p);
      GList* all = gtk_window_list_toplevels();
      GtkWidget* dialog = nullptr;
      for (GList* l = all; l != nullptr; l = l->next) {
        if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
          dialog = GTK_WIDGET(l->data);
        }
      }
      g_list_free(all);
      if (dialog == nullptr) return G_SOURCE_CONTINUE;
      const auto label = [&](int response) {
        GtkWidget* b = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
        return b != nullptr && gtk_button_get_label(GTK_BUTTON(b)) != nullptr
                   ? std::string(gtk_button_get_label(GTK_BUTTON(b)))
                   : std::string();
      };
      s->cancel = label(GTK_RESPONSE_CANCEL);
      s->accept = label(GTK_RESPONSE_ACCEPT);
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
      return G_SOURCE_REMOVE;
    }, &seen);
    run();
    g_source_remove_by_user_data(&seen);
    (void)look;
    return seen;
  };
  toolkit::GtkPickers pickers;
  const std::string cancel = g_dgettext("gtk30", "_Cancel");
  struct Case {
    const char* name;
    const char* accept;
    std::function<void()> run;
  } const cases[] = {
      {"folder", "_OK", [&] { pickers.PickFolder({}, "chooser", "/tmp"); }},
      {"open", "_Open", [&] { pickers.PickFile({}, "chooser", "/tmp", {}); }},
      {"save", "_Save", [&] { pickers.SaveFile({}, "chooser", "/tmp", "x.png", {}); }},
  };
  for (const Case& c : cases) {
    const Seen seen = open(c.run);
    EXPECT_EQ(seen.cancel, cancel) << c.name;
    EXPECT_EQ(seen.accept, g_dgettext("gtk30", c.accept)) << c.name;
    EXPECT_NE(seen.accept, c.accept) << c.name;
  }
}

// Pickers asked for without a title, on a desktop in Chinese: each is
// titled with the toolkit's own words for what it does, without the access
// key of the button those words come from, never with the program's name
// (which the window manager shows for a window without a title).
TEST_F(DialogWindow, PickersWithoutATitleTakeTheToolkitsWords) {
  const testutil::ChineseToolkitTexts chinese;
  if (!chinese.ok) GTEST_SKIP() << "no Chinese toolkit texts";
  testutil::ExpectDialog dialogs("^(选择颜色|打开|保存)( \\[GtkFileChooserDialog\\])?$");
  toolkit::GtkPickers pickers;
  struct Case {
    const char* name;
    const char* title;
    std::function<void()> run;
  } const cases[] = {
      {"colour", "选择颜色", [&] { pickers.PickColor({}, "", 0x123456); }},
      {"folder", "打开", [&] { pickers.PickFolder({}, "", "/tmp"); }},
      {"open", "打开", [&] { pickers.PickFile({}, "", "/tmp", {}); }},
      {"save", "保存", [&] { pickers.SaveFile({}, "", "/tmp", "x.png", {}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string title = "<none>";
    EXPECT_TRUE(testutil::LookAtModalDialog(
        c.run, [](GtkWidget* w) { return GTK_IS_DIALOG(w); },
        [&](GtkWidget* dialog) {
          const char* t = gtk_window_get_title(GTK_WINDOW(dialog));
          title = t != nullptr ? t : "<none>";
        },
        GTK_RESPONSE_CANCEL, 10000));
    EXPECT_EQ(title, c.title);
  }
  // A title asked for is kept.
  std::string title;
  testutil::ExpectDialog named("^输出目录 \\[GtkFileChooserDialog\\]$");
  testutil::LookAtModalDialog([&] { pickers.PickFolder({}, "输出目录", "/tmp"); },
                              [](GtkWidget* w) { return GTK_IS_DIALOG(w); },
                              [&](GtkWidget* dialog) { title = gtk_window_get_title(GTK_WINDOW(dialog)); },
                              GTK_RESPONSE_CANCEL, 10000);
  EXPECT_EQ(title, "输出目录");
}

// A dialog's frame shows its whole title, as much of it as the frame of a
// wide dialog of the same title shows: a message box, whose short text
// makes it narrow (the program's warning "错误的指令。", titled with the
// product's name), a question with a long title, and an empty dialog
// widened for a long title.
TEST_F(DialogWindow, DialogsShowTheirWholeTitle) {
  ASSERT_TRUE(testutil::WaitForWindowManager());
  struct Case {
    const char* title;
    std::function<void(const std::string&)> run;
  } const cases[] = {
      {"Deverovu",
       [](const std::string& title) {
         toolkit::RunMessageBox("错误的指令。", title, uiport::Icon::Exclamation, GTK_BUTTONS_OK, 0);
       }},
      {"保存图片的过程中发生错误，是否再试一次",
       [](const std::string& title) {
         toolkit::RunMessageBox("再试？", title, uiport::Icon::Question, GTK_BUTTONS_YES_NO, GTK_RESPONSE_NO);
       }},
      {"A dialog widened for a title that is long",
       [](const std::string& title) {
         GtkWidget* d = gtk_dialog_new();
         gtk_window_set_title(GTK_WINDOW(d), title.c_str());
         toolkit::WidenForTitle(d);
         gtk_widget_show_all(d);
         gtk_dialog_run(GTK_DIALOG(d));
         gtk_widget_destroy(d);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    testutil::ExpectDialog dialog(std::string("^") + c.title + "$");
    const int wideInk = testutil::WideTitleInk(c.title);
    ASSERT_GT(wideInk, 0);
    int width = 0;
    testutil::TitleBarAtRest bar;
    ASSERT_TRUE(testutil::LookAtModalDialog(
        [&] { c.run(c.title); },
        [&](GtkWidget* w) { return g_strcmp0(gtk_window_get_title(GTK_WINDOW(w)), c.title) == 0; },
        [&](GtkWidget* d) { width = gtk_widget_get_allocated_width(d); }, GTK_RESPONSE_CANCEL, 10000,
        [&](GtkWidget* d) { return bar(d); }));
    const int ink = bar.ink;
    EXPECT_GE(ink, wideInk - 2) << "the frame of a dialog " << width << " pixels wide cuts its title";
    EXPECT_TRUE(testutil::WaitTitleGone(c.title, 5000));
  }
}

// A message that names a long file: the name has no spaces, so the line
// breaks between two of its characters, never inside the bytes of one
// (names of one-, two-, three- and four-byte characters), and the box is no
// wider than the screen's work area (the private screen is 1024 pixels
// wide), whatever the name's length. Each of its lines is whole UTF-8,
// fits the label and shows no hyphen the name does not have, and the lines
// together are the text.
TEST_F(DialogWindow, ALongNameWithoutSpacesWrapsBetweenCharacters) {
  ASSERT_TRUE(testutil::WaitForWindowManager());
  testutil::ExpectDialog box("^wrapping$");
  const auto repeat = [](const std::string& unit, size_t bytes) {
    std::string out;
    while (out.size() + unit.size() <= bytes) out += unit;
    return out;
  };
  struct Case {
    const char* what;
    std::string name;
  } const cases[] = {
      {"ASCII", repeat("abcdefghijklmnopqrstuvwxyz0123456789_.", 255)},
      {"two-byte letters", repeat("éàüöñç", 255)},
      {"Chinese", repeat("图片文件名", 255)},
      {"mixed, four-byte characters too", repeat("x图é𠀀_", 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = "无法读取这个图片文件（文件名过长），来源图片没有改变：\n/tmp/" + c.name;
    int width = 0, screen = 0, lines = 0, nameLines = 0, labelWidth = 0, widest = 0, added = 0;
    bool whole = true;
    std::string joined;
    ASSERT_TRUE(testutil::LookAtModalDialog(
        [&] { toolkit::RunMessageBox(text, "wrapping", uiport::Icon::Exclamation, GTK_BUTTONS_OK, 0); },
        [](GtkWidget* w) { return g_strcmp0(gtk_window_get_title(GTK_WINDOW(w)), "wrapping") == 0; },
        [&](GtkWidget* d) {
          width = gtk_widget_get_allocated_width(d);
          GdkRectangle area{};
          GdkDisplay* display = gtk_widget_get_display(d);
          gdk_monitor_get_workarea(gdk_display_get_monitor_at_window(display, gtk_widget_get_window(d)), &area);
          screen = area.width;
          GList* children =
              gtk_container_get_children(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(d))));
          GtkLabel* label = children != nullptr ? GTK_LABEL(children->data) : nullptr;
          g_list_free(children);
          if (label == nullptr) return;
          labelWidth = gtk_widget_get_allocated_width(GTK_WIDGET(label));
          PangoLayout* layout = gtk_label_get_layout(label);
          const std::string all = pango_layout_get_text(layout);
          size_t end = 0;
          for (GSList* l = pango_layout_get_lines_readonly(layout); l != nullptr; l = l->next) {
            const auto* line = static_cast<PangoLayoutLine*>(l->data);
            const size_t start = static_cast<size_t>(line->start_index);
            // Between two lines only the text's own line end, if anything.
            const std::string gap = start >= end ? all.substr(end, start - end) : "<overlap>";
            whole = whole && (gap.empty() || gap == "\n");
            const std::string piece = all.substr(start, static_cast<size_t>(line->length));
            whole = whole && g_utf8_validate(piece.data(), static_cast<gssize>(piece.size()), nullptr);
            joined += gap + piece;
            end = start + piece.size();
            ++lines;
            if (start + piece.size() > text.size() - c.name.size()) ++nameLines;
            PangoRectangle ink{}, logical{};
            pango_layout_line_get_pixel_extents(const_cast<PangoLayoutLine*>(line), &ink, &logical);
            widest = std::max(widest, logical.width);
            // The line shows its characters and nothing more (no hyphen
            // where a name was broken): as wide as they are on their own.
            PangoLayout* alone = gtk_widget_create_pango_layout(GTK_WIDGET(label), piece.c_str());
            int aloneWidth = 0, aloneHeight = 0;
            pango_layout_get_pixel_size(alone, &aloneWidth, &aloneHeight);
            g_object_unref(alone);
            if (std::abs(logical.width - aloneWidth) > 1) ++added;
          }
        },
        GTK_RESPONSE_OK, 10000));
    EXPECT_TRUE(testutil::WaitTitleGone("wrapping", 5000));
    EXPECT_GT(screen, 0);
    EXPECT_LE(width, screen) << "the box is wider than the screen";
    EXPECT_TRUE(whole) << "a line starts or ends inside a character";
    // The line breaks add nothing and lose nothing.
    EXPECT_EQ(joined, text);
    EXPECT_GE(nameLines, 2) << "the name is not broken: " << lines << " lines";
    EXPECT_LE(widest, labelWidth) << "a line is wider than the label";
    EXPECT_EQ(added, 0) << "lines show more than their characters (a hyphen that is not in the name)";
  }
}

}  // namespace
