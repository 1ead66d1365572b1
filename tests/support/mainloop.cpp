/*
 * Drives the default GLib main context in bounded polling rounds. Pump keeps dispatching pending
 * sources until a condition holds or a deadline passes, and the public waits build on it.
 * ChineseToolkitTexts switches message lookup for its lifetime and records whether translations
 * were found.
 */
#include "support/mainloop.h"

#include <gdk/gdk.h>
#include <glib.h>

#include <clocale>

#include "support/watchdog.h"

namespace testutil {

namespace {

bool Pump(const std::function<bool()>& done, gint64 us) {
  Progress();
  // The destructor of this local runs on every return, so Progress is called at entry, on each
  // round and on exit.
  struct Done {
    ~Done() { Progress(); }
  } moved;
  const gint64 until = g_get_monotonic_time() + us;
  while (!done()) {
    Progress();
    if (g_get_monotonic_time() > until) return false;
    // This drains every ready source without blocking; the 2 ms sleep afterwards keeps the loop
    // from spinning.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
  }
  return true;
}

}  // namespace

bool RunMainLoopUntil(const std::function<bool()>& done, int ms) {
  return Pump(done, static_cast<gint64>(ms * kPatience) * 1000);
}

bool HandleEventsSentSoFar(int ms) {
  gdk_display_sync(gdk_display_get_default());
  return RunMainLoopUntil([] { return !gdk_events_pending(); }, ms);
}

ChineseToolkitTexts::ChineseToolkitTexts() : messages_(setlocale(LC_MESSAGES, nullptr)) {
  g_setenv("LANGUAGE", "zh_CN", TRUE);
  // ok holds only if the locale switch succeeded and gettext translated both the OK and Cancel
  // mnemonics.
  ok = setlocale(LC_MESSAGES, "C.UTF-8") != nullptr && std::string(g_dgettext("gtk30", "_OK")) != "_OK" &&
       std::string(g_dgettext("gtk30", "_Cancel")) != "_Cancel";
}

ChineseToolkitTexts::~ChineseToolkitTexts() { setlocale(LC_MESSAGES, messages_.c_str()); }

}  // namespace testutil
