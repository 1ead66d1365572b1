/*
 * Gets local file names and pictures from drops and the clipboard through GTK and GLib.
 * FileNamesFromUriList turns text/uri-list data, such as ClipboardUriList reads, into file names.
 * ClipboardPicture hands out a picture that the caller gives back through ReleasePicture. Both
 * clipboard readers use the default display and wait for the clipboard's answer.
 */
#include "platform/pictureio/dragdrop.h"

#include <gtk/gtk.h>

namespace dragdrop {

namespace {

bool LocalHost(const char* host) {
  if (host == nullptr || *host == '\0') return true;
  return g_ascii_strcasecmp(host, "localhost") == 0 || g_ascii_strcasecmp(host, g_get_host_name()) == 0;
}

}  // namespace

std::vector<std::string> FileNamesFromUriList(std::string_view uriList) {
  std::vector<std::string> names;
  size_t start = 0;
  // The <= lets the loop read the last line, which has no newline after it. For "a\nb", the pass
  // starting at 2 ends at the size, start becomes 4 and the loop stops.
  while (start <= uriList.size()) {
    size_t end = uriList.find('\n', start);
    if (end == std::string_view::npos) end = uriList.size();
    std::string line(uriList.substr(start, end - start));
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    line.erase(0, first);
    gchar* host = nullptr;
    // Gives null for a URI that is not a usable file URI; host receives the URI's host part, if
    // there is one.
    gchar* name = g_filename_from_uri(line.c_str(), &host, nullptr);
    if (name != nullptr && LocalHost(host)) names.emplace_back(name);
    g_free(name);
    g_free(host);
  }
  return names;
}

bool ClipboardUriList(std::string& uriList) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return false;
  GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  if (clipboard == nullptr) return false;
  GtkSelectionData* data =
      gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern_static_string("text/uri-list"));
  if (data == nullptr) return false;
  const gint length = gtk_selection_data_get_length(data);
  const guchar* bytes = gtk_selection_data_get_data(data);
  // A negative length marks a failed transfer; the selection data is freed either way.
  const bool ok = length >= 0 && bytes != nullptr;
  if (ok) uriList.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  gtk_selection_data_free(data);
  return ok;
}

GdkPixbuf* ClipboardPicture() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return nullptr;
  GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  if (clipboard == nullptr || !gtk_clipboard_wait_is_image_available(clipboard)) return nullptr;
  return gtk_clipboard_wait_for_image(clipboard);
}

void ReleasePicture(GdkPixbuf* picture) {
  if (picture != nullptr) g_object_unref(picture);
}

}  // namespace dragdrop
