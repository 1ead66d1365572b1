#include "entries/fuzz_entries.h"
#include "platform/pictureio/imageio.h"

// Pictures from the system picture loader are capped at 2^22 pixels, so that
// no single input spends the run on decoding a huge declared size.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  imageio::SetMaxPixels(uint64_t{1} << 22);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  codecs::fuzz::Bmp(data, size);
  return 0;
}
