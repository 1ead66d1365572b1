#include "entries/fuzz_entries.h"

// Fontconfig keeps its parsed configuration and font patterns to the end of
// the process on purpose (nothing of ours); the leak check is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  codecs::fuzz::Compose(data, size);
  return 0;
}
