// Small helpers shared by the picture readers: little-endian field reads,
// the resolution of a (start, length) range inside a byte array, and the
// sizing of the host surface for a picture.
#pragma once

#include <cstddef>
#include <cstdint>

class c32bppDIB;

namespace codecs {

// Sizes the host for a picture of width x height pixels, as its data declare
// them, of which the data can fill `fileCanHold` pixels at most: the readers'
// admission (admission::Admit, 4 bytes a pixel), then the surface. False,
// with the refusal noted on the host (c32bppDIB::NoteLoadFailure), for a
// picture beyond the limits (too large, with its size), more pixels than the
// data can fill or a side below 1 (damaged), or a surface that cannot be had
// (too large for the memory there is). The host is empty after a false
// result.
bool SizeHost(c32bppDIB& host, int64_t width, int64_t height, uint64_t fileCanHold);
// Notes on the host that the memory for a picture of width x height ran out
// (admission::NoMemoryFor) and empties it; false, for a reader to return.
bool NoMemoryFor(c32bppDIB& host, int64_t width, int64_t height);

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t Le32s(const uint8_t* p) { return static_cast<int32_t>(Le32(p)); }

// A range of `length` bytes from index `start` of an array of `arraySize`
// bytes. False (nothing resolved) for a negative start or length, or a range
// that does not lie wholly inside the array; computed without overflow.
inline bool ResolveRange(size_t arraySize, int64_t start, int64_t length, size_t& first, size_t& count) {
  if (start < 0 || length < 0) return false;
  const uint64_t s = static_cast<uint64_t>(start), n = static_cast<uint64_t>(length);
  if (s > arraySize || n > arraySize - s) return false;
  first = static_cast<size_t>(s);
  count = static_cast<size_t>(n);
  return true;
}

}  // namespace codecs
