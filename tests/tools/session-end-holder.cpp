// Stands in for the program at the end of a desktop session: it watches the
// ending signals as the program does, holds a file in its private temporary
// folder, and keeps a settings file.
//
//   session-end-holder FOLDER MODE
//
// Writes the private folder's path and a line break to standard output,
// then, by MODE:
//   idle    "ready", then runs the main loop;
//   busy    "busy", then works 1.5 seconds without running the loop (as a
//           composition does), stores Work=done, then runs the loop;
//   nested  "nested" from inside a loop run within the main loop (as a
//           modal dialog's).
// When an ending signal arrives, the loop stores Signal=<its number> in
// FOLDER/settings.ini (group "Session"), and the signal ends the process.
// Exit status: 0 when 60 seconds pass without a signal; 2 for bad
// arguments; 1 when no temporary file could be made.
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/modRegistry.h"
#include "app/session_end.h"
#include "platform/base/modCommon.h"

namespace {

constexpr const char* kGroup = "Session";
std::string gFile;

void Say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[2], "idle") != 0 && std::strcmp(argv[2], "busy") != 0 &&
                    std::strcmp(argv[2], "nested") != 0)) {
    std::fprintf(stderr, "usage: session-end-holder FOLDER idle|busy|nested\n");
    return 2;
  }
  const std::string mode = argv[2];
  app::KeyFileSettingsStore store(std::string(argv[1]) + "/settings.ini");
  modRegistry::UseStore(&store);
  app::SessionEndWatch watch([](int signalNumber) {
    modRegistry::SetStringValue(modRegistry::HKEY_CURRENT_USER, kGroup, "Signal", std::to_string(signalNumber));
  });
  std::string folder;
  gFile = modCommon::CreateTempFile("", folder);
  if (gFile.empty()) {
    std::fprintf(stderr, "session-end-holder: no temporary file could be made\n");
    return 1;
  }
  Say(folder.c_str());
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add_seconds(60, +[](gpointer) -> gboolean {
    ::unlink(gFile.c_str());
    ::_exit(0);
  }, nullptr);
  if (mode == "idle") Say("ready");
  if (mode == "busy") {
    Say("busy");
    ::usleep(1500 * 1000);
    modRegistry::SetStringValue(modRegistry::HKEY_CURRENT_USER, kGroup, "Work", "done");
  }
  if (mode == "nested") {
    g_idle_add(+[](gpointer) -> gboolean {
      GMainLoop* inner = g_main_loop_new(nullptr, FALSE);
      Say("nested");
      g_main_loop_run(inner);
      g_main_loop_unref(inner);
      return G_SOURCE_REMOVE;
    }, nullptr);
  }
  g_main_loop_run(loop);
  return 0;
}
