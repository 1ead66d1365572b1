// Start-up and shut-down of the platform imaging service (decoders, encoders
// and the drawing back end of the GDI+ bridge). There is nothing to load on
// this platform: a start-up hands out a token and counts it, a shut-down
// retires it, so callers and tests can check that every start-up is paired.
#pragma once

#include <cstdint>

namespace gdiplus {

// Starts a session: true with a non-zero token, false (token 0) when the
// service is switched off.
bool Startup(uint32_t& token);
// Ends the session of a token; unknown or zero tokens are ignored.
void Shutdown(uint32_t token);
// Sessions started and not yet shut down.
int ActiveSessions();
// Whether the service is usable (switched on). Tests switch it off to reach
// the other back ends and readers.
bool Available();
void SetAvailable(bool available);

}  // namespace gdiplus
