// The kernel set of processors with SSE4.1 (this file is compiled for it).
#include "platform/draw/pixel_kernels.h"

#if defined(__SSE4_1__)
#include "platform/draw/pixel_kernels_body.h"

const pixelkernels::Set& pixelkernels::Sse41Set() {
  static constexpr Set set = kSetOf<R128>;
  return set;
}
#else
const pixelkernels::Set& pixelkernels::Sse41Set() { return Sse2Set(); }
#endif
