// Holds a file in the program's private temporary folder until a signal ends
// it, as a composition does while it runs.
//
//   temp-holder
//
// Makes a temporary file in the private folder (inside $TMPDIR), writes the
// folder's path and a line break to standard output, and waits up to 60
// seconds. Exit status: 0 when the wait ran out; 1 when no file could be
// made.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/base/modCommon.h"

int main() {
  std::string folder;
  const std::string file = modCommon::CreateTempFile("", folder);
  if (file.empty()) {
    std::fprintf(stderr, "temp-holder: no temporary file could be made\n");
    return 1;
  }
  std::printf("%s\n", folder.c_str());
  std::fflush(stdout);
  for (int i = 0; i < 600; ++i) ::usleep(100 * 1000);
  ::unlink(file.c_str());
  return 0;
}
