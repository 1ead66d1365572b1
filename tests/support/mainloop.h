// Running the default main context in window tests, bounded in time.
#pragma once

#include <functional>

namespace testutil {

// Runs pending main-context work until `done` is true; false when `ms`
// milliseconds pass first.
bool RunMainLoopUntil(const std::function<bool()>& done, int ms);
// Runs the main context for `ms` milliseconds.
inline void RunMainLoopFor(int ms) {
  RunMainLoopUntil([] { return false; }, ms);
}

}  // namespace testutil
