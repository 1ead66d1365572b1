#include "support/mainloop.h"

#include <glib.h>

#include "support/watchdog.h"

namespace testutil {

bool RunMainLoopUntil(const std::function<bool()>& done, int ms) {
  Progress();
  struct Done {
    ~Done() { Progress(); }
  } moved;
  const gint64 until = g_get_monotonic_time() + static_cast<gint64>(ms) * 1000;
  while (!done()) {
    Progress();
    if (g_get_monotonic_time() > until) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
  }
  return true;
}

}  // namespace testutil
