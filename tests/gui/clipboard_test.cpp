/*
 * Checks that c32bppDIB::GetPastedFileNames takes file names only from a clipboard offer of type
 * text/uri-list: plain text gives zero names and leaves the list as it was, while a uri-list gives
 * its file URIs as decoded paths.
 */
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/c32bppDIB.h"

namespace {

// Called by GTK when the clipboard's content is asked for; the owner data is the URI string,
// handed over as 8-bit bytes.
void ProvideUriList(GtkClipboard*, GtkSelectionData* data, guint, gpointer text) {
  const auto* list = static_cast<const std::string*>(text);
  gtk_selection_data_set(data, gdk_atom_intern_static_string("text/uri-list"), 8,
                         reinterpret_cast<const guchar*>(list->data()), static_cast<gint>(list->size()));
}

TEST(Clipboard, PastedFileNamesComeFromTheUriList) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  c32bppDIB s;
  std::vector<std::string> list = {"unchanged"};

  // Text only: no file drop.
  gtk_clipboard_set_text(clipboard, "/tmp/just-text.png", -1);
  EXPECT_EQ(s.GetPastedFileNames(list), 0);
  EXPECT_EQ(list, std::vector<std::string>{"unchanged"});

  // Static, so the pointer given to the clipboard stays valid for as long as the clipboard holds
  // it.
  static const std::string uris =
      "file:///tmp/one.png\r\nhttps://example.com/two.png\r\nfile:///tmp/%E4%B8%89.jpg\r\n";
  static const GtkTargetEntry target = {const_cast<gchar*>("text/uri-list"), 0, 0};
  ASSERT_TRUE(gtk_clipboard_set_with_data(clipboard, &target, 1, ProvideUriList, nullptr,
                                          const_cast<std::string*>(&uris)));
  // Of the three URIs, the https one is dropped, leaving two; %E4%B8%89 decodes to the UTF-8 bytes
  // of 三.
  EXPECT_EQ(s.GetPastedFileNames(list), 2);
  EXPECT_EQ(list, (std::vector<std::string>{"/tmp/one.png", "/tmp/三.jpg"}));
  gtk_clipboard_clear(clipboard);
}

}  // namespace
