// Running the default main context in window tests, bounded in time.
#pragma once

#include <functional>
#include <string>

#include "support/testutil.h"

namespace testutil {

// Runs pending main-context work until `done` is true; false when `ms`
// milliseconds times kPatience (support/watchdog.h) pass first.
bool RunMainLoopUntil(const std::function<bool()>& done, int ms);
// Runs the main context until this process has handled every event the X
// server had sent it by now, after a round trip to the server: an event
// that an outside command caused is among them when that command had an
// answer from the server after it (xdotool's "getmouselocation" last).
// False when they were not handled within `ms` milliseconds (times
// kPatience).
bool HandleEventsSentSoFar(int ms = 5000);

// The toolkit's texts in Chinese while it lives, as on a desktop in
// Chinese (LANGUAGE=zh_CN with the messages category in UTF-8); the
// language and the category come back when it ends. `ok` is false where the
// machine has no Chinese texts for the toolkit.
class ChineseToolkitTexts {
 public:
  ChineseToolkitTexts();
  ~ChineseToolkitTexts();
  ChineseToolkitTexts(const ChineseToolkitTexts&) = delete;
  ChineseToolkitTexts& operator=(const ChineseToolkitTexts&) = delete;
  bool ok = false;

 private:
  KeptEnv kept_{"LANGUAGE"};
  std::string messages_;
};

}  // namespace testutil
