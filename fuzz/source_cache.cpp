// The composition's source cache: the file read once, sized from its start
// and decoded from the bytes read, then let go with a copy for the workspace.
#include "entries/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  codecs::fuzz::SourceCache(data, size);
  return 0;
}
