// A small window showing the embedded web page the way the main window
// does: the Navigate commands as buttons, the "返回软件" command, the status
// text and the progress under the page. Every change is printed on standard
// output (one line each), for tests that drive the window with xdotool.
//
//   webpage-host ADDRESS [SECONDS]
// ADDRESS is the maker's page ("" for only the waiting page); the window
// closes by itself after SECONDS (default 60).
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/desktop/web_view.h"
#include "windows/WebPage.h"
#include "windows/ui_texts.h"
#include "app/interface_texts.h"

namespace {

struct Host {
  WebPage* page = nullptr;
  GtkWidget* status = nullptr;
  GtkWidget* progress = nullptr;
  GtkWidget* back = nullptr;
  GtkWidget* forward = nullptr;
};

GtkWidget* CommandButton(GtkWidget* bar, const std::string& caption, Host* host, int index) {
  GtkWidget* b = gtk_button_new_with_label(caption.c_str());
  g_object_set_data(G_OBJECT(b), "index", GINT_TO_POINTER(index));
  g_signal_connect(b, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer p) {
                     auto* h = static_cast<Host*>(p);
                     const int i = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "index"));
                     if (i < 0) {
                       h->page->ReturnToWorkspace();
                     } else {
                       h->page->NavigateCommand(i);
                     }
                   }), host);
  gtk_box_pack_start(GTK_BOX(bar), b, FALSE, FALSE, 0);
  return b;
}

void PrintReturnButton(gpointer button) {
  auto* w = static_cast<GtkWidget*>(button);
  gint x = 0, y = 0, ox = 0, oy = 0;
  GtkWidget* top = gtk_widget_get_toplevel(w);
  gtk_widget_translate_coordinates(w, top, 5, 5, &x, &y);
  gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
  std::printf("return-button %d %d\n", ox + x, oy + y);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: webpage-host ADDRESS [SECONDS]\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  app::InstallBuiltInTexts();
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "webpage-host");
  gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
  Host host;
  WebPage page(argv[1]);
  host.page = &page;
  page.State().SetStatusShown(true);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  host.back = CommandButton(bar, auxtext::BackCaption(), &host, 0);
  host.forward = CommandButton(bar, auxtext::ForwardCaption(), &host, 1);
  CommandButton(bar, auxtext::StopCaption(), &host, 2);
  CommandButton(bar, auxtext::RefreshCaption(), &host, 4);
  GtkWidget* ret = CommandButton(bar, auxtext::ReturnCaption(), &host, -1);
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), page.Widget(), TRUE, TRUE, 0);
  host.status = gtk_label_new("");
  host.progress = gtk_progress_bar_new();
  gtk_box_pack_start(GTK_BOX(box), host.status, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), host.progress, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);

  page.Changed = [&host] {
    const WebPageState& s = host.page->State();
    gtk_label_set_text(GTK_LABEL(host.status), s.StatusText().c_str());
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(host.progress), s.ProgressValue() / 100.0);
    gtk_widget_set_sensitive(host.back, s.BackEnabled());
    gtk_widget_set_sensitive(host.forward, s.ForwardEnabled());
    std::printf("state back=%d forward=%d progress=%d status=%s\n", s.CanGoBack(), s.CanGoForward(),
                s.ProgressValue(), s.StatusText().c_str());
  };
  page.View().onLoaded = [](const std::string& uri) { std::printf("loaded %s\n", uri.c_str()); };
  page.ReturnRequested = [] {
    std::printf("return\n");
    gtk_main_quit();
  };
  const gulong closed = g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_timeout_add_seconds(seconds, +[](gpointer) -> gboolean {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }, nullptr);
  // Where the return command is on screen, once the window manager has
  // placed the window and made it the active one.
  g_signal_connect(window, "notify::is-active", G_CALLBACK(+[](GObject* w, GParamSpec*, gpointer button) {
                     if (!gtk_window_is_active(GTK_WINDOW(w))) return;
                     g_signal_handlers_disconnect_by_data(w, button);
                     PrintReturnButton(button);
                   }),
                   ret);
  gtk_widget_show_all(window);
  gtk_main();
  g_signal_handler_disconnect(window, closed);
  gtk_widget_destroy(window);
  return 0;
}
