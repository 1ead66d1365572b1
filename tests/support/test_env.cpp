// Compiled into every test executable: before any test runs, the process
// gets the fixed font configuration and the source and build folders, unless
// the caller set them already, and per-user data folders of its own. (CTest passes only one environment entry to
// discovered tests, and a test binary run by hand should see the same.)
#include <cstdlib>

#if defined(DEVEROVU_WINDOW_TESTS)
#include "support/watchdog.h"
#endif

namespace {

struct TestEnvironment {
  TestEnvironment() {
    ::setenv("FONTCONFIG_FILE", DEVEROVU_SOURCE_DIR_DEFAULT "/data/fonts.conf", 0);
    ::setenv("DEVEROVU_SOURCE_DIR", DEVEROVU_SOURCE_DIR_DEFAULT, 0);
    ::setenv("DEVEROVU_BINARY_DIR", DEVEROVU_BINARY_DIR_DEFAULT, 0);
    // What the toolkit keeps per user (recent files of the file pickers, the
    // web view's storage and cache, desktop settings; the window manager's
    // log) stays in the build tree, never in the user's own folders, where
    // the tests of another build running at the same time would share it.
    ::setenv("XDG_DATA_HOME", DEVEROVU_BINARY_DIR_DEFAULT "/test-user-data", 1);
    ::setenv("XDG_CACHE_HOME", DEVEROVU_BINARY_DIR_DEFAULT "/test-user-cache", 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
#if defined(DEVEROVU_WINDOW_TESTS)
    // No window test can hang: each is watched from its start.
    testutil::ArmWatchdog();
#endif
  }
};

const TestEnvironment environment;

}  // namespace

// Sanitizer builds: fontconfig keeps its parsed configuration and font
// patterns to the end of the process on purpose (nothing of ours); the leak
// check leaves them out.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
#endif
