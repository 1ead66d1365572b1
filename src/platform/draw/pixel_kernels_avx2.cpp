// The kernel set of processors with AVX2 (this file is compiled for it).
#include "platform/draw/pixel_kernels.h"

#if defined(__AVX2__)
#include "platform/draw/pixel_kernels_body.h"

const pixelkernels::Set& pixelkernels::Avx2Set() {
  static constexpr Set set = kSetOf<R256>;
  return set;
}
#else
const pixelkernels::Set& pixelkernels::Avx2Set() { return Sse41Set(); }
#endif
