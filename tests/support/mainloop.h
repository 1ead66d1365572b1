// Running the default main context in window tests, bounded in time.
#pragma once

#include <functional>

namespace testutil {

// Runs pending main-context work until `done` is true; false when `ms`
// milliseconds times kPatience (support/watchdog.h) pass first.
bool RunMainLoopUntil(const std::function<bool()>& done, int ms);
// Runs the main context for `ms` milliseconds.
void RunMainLoopFor(int ms);

}  // namespace testutil
