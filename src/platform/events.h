// The toolkit's event pump.
#pragma once

namespace toolkit {

// Lets pending events through: dispatches what the main context has ready,
// at most a bounded number of events, without waiting for more. Returns the
// number dispatched. Safe without a display.
int DoEvents();

}  // namespace toolkit
