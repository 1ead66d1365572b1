/*
 * Startup hands out tokens from a counter and keeps the live ones in a set, so Shutdown retires
 * only tokens it issued and ActiveSessions counts start-ups not yet paired.
 */
#include "platform/draw/gdiplus_session.h"

#include <unordered_set>

namespace gdiplus {

namespace {
bool g_available = true;
uint32_t g_next = 1;
std::unordered_set<uint32_t>& Live() {
  static std::unordered_set<uint32_t> live;
  return live;
}
}  // namespace

bool Startup(uint32_t& token) {
  if (!g_available) {
    token = 0;
    return false;
  }
  token = g_next++;
  // Skips 0 after the counter wraps, because 0 is the token of a failed start-up.
  if (g_next == 0) g_next = 1;
  Live().insert(token);
  return true;
}

void Shutdown(uint32_t token) {
  if (token != 0) Live().erase(token);
}

int ActiveSessions() { return static_cast<int>(Live().size()); }
bool Available() { return g_available; }
void SetAvailable(bool available) { g_available = available; }

}  // namespace gdiplus
