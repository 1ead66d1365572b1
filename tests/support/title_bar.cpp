/*
 * Measures how much of a window's frame title bar is drawn, and drives modal dialogs from inside
 * their own loop. TitleBarInk screenshots the bar's rectangle with import and counts the columns
 * whose pixels stand out from their row's most common colour. WideTitleInk shows a 600-pixel
 * dialog, waits until it is active and two readings agree, and then destroys it and waits for its
 * title to leave the screen. LookAtModalDialog polls the top-level windows from a 100 ms timeout
 * while `run` blocks, then inspects and answers the matching dialog.
 */
#include "support/title_bar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

#include "support/mainloop.h"
#include "support/program_run.h"
#include "support/testutil.h"
#include "support/watchdog.h"

namespace testutil {

int TitleBarInk(GtkWidget* window) {
  GdkWindow* w = gtk_widget_get_window(window);
  if (w == nullptr) return -1;
  GdkRectangle frame{};
  gdk_window_get_frame_extents(w, &frame);
  int x = 0, y = 0;
  gdk_window_get_origin(w, &x, &y);
  // The gap between the client area's screen top and the frame's top is the bar: frame.y=100 and
  // y=128 give 28 rows; fewer than 8 count as no bar.
  const int barHeight = y - frame.y;
  if (barHeight < 8 || frame.width <= 0) return -1;
  TempDir dir;
  const std::string ppm = dir.File("bar.ppm");
  // +repage drops the crop offset, and -depth 8 gives one byte per sample, which the depth-3 check
  // below relies on.
  if (Run("import -window root -crop " + std::to_string(frame.width) + "x" + std::to_string(barHeight) + "+" +
          std::to_string(frame.x) + "+" + std::to_string(frame.y) + " +repage -depth 8 " + ShellQuote(ppm)) != 0)
    return -1;
  NetPbm bar;
  if (!ReadNetPbm(ppm, bar) || bar.depth != 3) return -1;
  std::vector<bool> ink(static_cast<size_t>(bar.width), false);
  // The two rows at each edge are skipped.
  for (int row = 2; row < bar.height - 2; ++row) {
    const auto pixel = [&](int col) {
      const size_t i = (static_cast<size_t>(row) * bar.width + col) * 3;
      return bar.samples[i] << 16 | bar.samples[i + 1] << 8 | bar.samples[i + 2];
    };
    std::map<int, int> counts;
    for (int col = 0; col < bar.width; ++col) ++counts[pixel(col)];
    // On a tie, std::map's order picks the lowest packed colour.
    const int ground = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                         return a.second < b.second;
                       })->first;
    for (int col = 0; col < bar.width; ++col) {
      const int p = pixel(col);
      int difference = 0;
      // Ground (240,240,240) against pixel (200,200,200) sums to 120 and is ink; against
      // (220,220,220) it sums to 60 and is not.
      for (int shift : {16, 8, 0}) difference += std::abs((p >> shift & 255) - (ground >> shift & 255));
      if (difference > 90) ink[static_cast<size_t>(col)] = true;
    }
  }
  return static_cast<int>(std::count(ink.begin(), ink.end(), true));
}

int WideTitleInk(const std::string& title) {
  GtkWidget* wide = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(wide), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(wide), 600, 80);
  gtk_widget_show_all(wide);
  TitleBarAtRest bar;
  // bar() needs two equal positive readings, so at least two passes of the loop.
  const bool seen = RunMainLoopUntil([&] { return gtk_window_is_active(GTK_WINDOW(wide)) && bar(wide); }, 10000);
  const int ink = seen ? bar.ink : -1;
  if (!seen)
    ADD_FAILURE() << "the wide dialog \"" << title << "\" is " << (gtk_window_is_active(GTK_WINDOW(wide)) ? "" : "not ")
                  << "active; its title bar's ink was last " << bar.ink;
  gtk_widget_destroy(wide);
  // Lets a later search by the same title miss this dialog.
  WaitTitleGone(title, 5000);
  return ink;
}

bool WaitTitleGone(const std::string& title, int ms) {
  return RunMainLoopUntil(
      [&] {
        std::string out;
        // The anchors make the whole title match; a failing search or empty output both count as
        // gone.
        return Xdo("search --onlyvisible --name " + ShellQuote("^" + title + "$"), &out) != 0 || out.empty();
      },
      ms);
}

namespace {

// The timeout callback reaches this through a pointer to LookAtModalDialog's local copy.
struct Look {
  std::function<bool(GtkWidget*)> which;
  std::function<void(GtkWidget*)> look;
  std::function<bool(GtkWidget*)> ready;
  int response = 0;
  gint64 until = 0;
  bool looked = false;
  bool done = false;
};

GtkWidget* Find(Look& l, bool active) {
  GList* all = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* it = all; it != nullptr; it = it->next) {
    GtkWidget* w = GTK_WIDGET(it->data);
    // The last match in list order wins.
    if (gtk_widget_get_visible(w) && (!active || gtk_window_is_active(GTK_WINDOW(w))) && l.which(w)) found = w;
  }
  g_list_free(all);
  return found;
}

void Answer(GtkWidget* w, int response) {
  if (GTK_IS_DIALOG(w)) {
    gtk_dialog_response(GTK_DIALOG(w), response);
  } else {
    gtk_widget_destroy(w);
  }
}

}  // namespace

bool LookAtModalDialog(const std::function<void()>& run, const std::function<bool(GtkWidget*)>& which,
                       const std::function<void(GtkWidget*)>& look, int response, int ms,
                       const std::function<bool(GtkWidget*)>& ready) {
  // until is absolute monotonic microseconds: ms=2000 with kPatience 3 gives now plus 6,000,000.
  Look l{which, look, ready, response, g_get_monotonic_time() + static_cast<gint64>(ms * kPatience) * 1000};
  // Unary + makes the capture-less lambda a plain function pointer; Progress on each tick keeps
  // the watchdog from seeing the blocked run as idle.
  const guint source = g_timeout_add(100, +[](gpointer p) -> gboolean {
    auto* state = static_cast<Look*>(p);
    Progress();
    GtkWidget* dialog = Find(*state, true);
    if (dialog != nullptr && (!state->ready || state->ready(dialog))) {
      state->look(dialog);
      state->looked = true;
    } else if (g_get_monotonic_time() > state->until) {
      // After the deadline an inactive match is answered unlooked, so that run returns.
      dialog = Find(*state, false);
    } else {
      return G_SOURCE_CONTINUE;
    }
    if (dialog == nullptr) return G_SOURCE_CONTINUE;  // the run shows none yet: the watchdog ends a hang
    state->done = true;
    Answer(dialog, state->response);
    return G_SOURCE_REMOVE;
  }, &l);
  run();
  // A callback that returned G_SOURCE_REMOVE has already removed itself; otherwise the source must
  // go before l leaves scope.
  if (!l.done) g_source_remove(source);
  if (!l.looked) ADD_FAILURE() << (l.done ? "the dialog showed, but never active and ready" : "no dialog showed");
  return l.looked;
}

}  // namespace testutil
