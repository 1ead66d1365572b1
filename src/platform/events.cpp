#include "platform/events.h"

#include <glib.h>

namespace toolkit {

int DoEvents() {
  // Bounded, so that a source that is always ready cannot keep the caller here.
  constexpr int kMaxEvents = 256;
  int n = 0;
  while (n < kMaxEvents && g_main_context_iteration(nullptr, FALSE)) ++n;
  return n;
}

}  // namespace toolkit
