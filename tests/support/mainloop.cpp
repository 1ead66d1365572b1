#include "support/mainloop.h"

#include <glib.h>

#include "support/watchdog.h"

namespace testutil {

namespace {

bool Pump(const std::function<bool()>& done, gint64 us) {
  Progress();
  struct Done {
    ~Done() { Progress(); }
  } moved;
  const gint64 until = g_get_monotonic_time() + us;
  while (!done()) {
    Progress();
    if (g_get_monotonic_time() > until) return false;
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

void RunMainLoopFor(int ms) {
  Pump([] { return false; }, static_cast<gint64>(ms) * 1000);
}

}  // namespace testutil
