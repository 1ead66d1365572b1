// A small window that offers files for dragging, as a file manager does:
// pressing the left button anywhere in it and moving the pointer away starts
// a drag of text/uri-list holding the given files. Window tests drive it with
// xdotool to drop files on the program's windows.
//
//   drag-source FILE... [--seconds N]
// Prints "ready" once the window is shown, "dragging" when a drag starts,
// "accepted" each time the window under the pointer comes to take the drop
// (and "refused" when it stops taking it), "sent" each time the drop target
// asked for the data, and closes by itself after N seconds (default 30).
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tool_args.h"

namespace {

struct Source {
  std::vector<std::string> uris;
};

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  Source source;
  int seconds = 30;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      if (!toolargs::ParseInt(argv[++i], 1, 3600, seconds)) {
        std::fprintf(stderr, "drag-source: --seconds takes a whole number from 1 to 3600\n");
        return 2;
      }
      continue;
    }
    GFile* file = g_file_new_for_commandline_arg(argv[i]);
    gchar* uri = g_file_get_uri(file);
    source.uris.emplace_back(uri);
    g_free(uri);
    g_object_unref(file);
  }
  if (source.uris.empty()) {
    std::fprintf(stderr, "usage: drag-source FILE... [--seconds N]\n");
    return 2;
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag-source");
  gtk_window_set_default_size(GTK_WINDOW(window), 160, 120);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new("drag me"));
  static GtkTargetEntry uriList = {const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &uriList, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer p) {
                     auto* s = static_cast<Source*>(p);
                     std::vector<gchar*> list;
                     for (std::string& u : s->uris) list.push_back(u.data());
                     list.push_back(nullptr);
                     gtk_selection_data_set_uris(data, list.data());
                     std::printf("sent\n");
                     std::fflush(stdout);
                   }),
                   &source);
  // What the drag meets: a drop released before the target has said it
  // takes it is no drop.
  g_signal_connect(box, "drag-begin", G_CALLBACK(+[](GtkWidget*, GdkDragContext* context, gpointer) {
                     std::printf("dragging\n");
                     std::fflush(stdout);
                     g_signal_connect(context, "action-changed",
                                      G_CALLBACK(+[](GdkDragContext*, GdkDragAction action, gpointer) {
                                        std::printf(action != 0 ? "accepted\n" : "refused\n");
                                        std::fflush(stdout);
                                      }),
                                      nullptr);
                   }),
                   nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                     std::printf("ready\n");
                     std::fflush(stdout);
                     return FALSE;
                   }),
                   nullptr);
  g_timeout_add_seconds(static_cast<guint>(seconds), +[](gpointer) -> gboolean {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }, nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
