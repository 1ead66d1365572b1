#include "codecs/gif_lzw.h"

#include <algorithm>

namespace codecs {

namespace {
constexpr int kMaxCodeBits = 12;
constexpr int kTableSize = 1 << kMaxCodeBits;
}  // namespace

bool GifLzwDecode(const uint8_t* data, size_t size, int minCodeSize, uint64_t pixels, std::vector<uint8_t>& out) {
  out.clear();
  if (minCodeSize < 2 || minCodeSize > 8) return false;
  if (pixels == 0) return true;

  // Every table entry is its prefix code plus one last byte; `length` is the
  // length of its whole string and `firstByte` the string's first byte.
  uint16_t prefix[kTableSize];
  uint8_t suffix[kTableSize];
  uint8_t firstByte[kTableSize];
  uint16_t length[kTableSize];
  const int clear = 1 << minCodeSize;
  const int endCode = clear + 1;
  for (int i = 0; i < clear; ++i) {
    prefix[i] = 0;
    suffix[i] = static_cast<uint8_t>(i);
    firstByte[i] = static_cast<uint8_t>(i);
    length[i] = 1;
  }

  int codeBits = minCodeSize + 1;
  int next = clear + 2;
  int prev = -1;
  uint64_t bitBuffer = 0;
  int bitCount = 0;
  size_t in = 0;
  uint64_t pos = 0;

  // The output grows as pixels are produced (doubling), capped at `pixels`.
  auto ensure = [&](uint64_t need) {
    if (need <= out.size()) return;
    uint64_t grown = std::max<uint64_t>(need, std::max<uint64_t>(out.size() * 2, 4096));
    out.resize(static_cast<size_t>(std::min(grown, pixels)));
  };

  while (pos < pixels) {
    while (bitCount < codeBits) {
      if (in >= size) return false;  // data ends before the picture is complete
      bitBuffer |= static_cast<uint64_t>(data[in++]) << bitCount;
      bitCount += 8;
    }
    const int code = static_cast<int>(bitBuffer & ((1u << codeBits) - 1));
    bitBuffer >>= codeBits;
    bitCount -= codeBits;

    if (code == clear) {
      codeBits = minCodeSize + 1;
      next = clear + 2;
      prev = -1;
      continue;
    }
    if (code == endCode) return false;  // ends before the picture is complete

    int emit;  // the code whose string is written now
    if (prev < 0) {
      if (code >= clear) return false;  // only single bytes exist after a clear
      emit = code;
    } else if (code < next) {
      emit = code;
      if (next < kTableSize) {
        prefix[next] = static_cast<uint16_t>(prev);
        suffix[next] = firstByte[code];
        firstByte[next] = firstByte[prev];
        length[next] = static_cast<uint16_t>(length[prev] + 1);
        ++next;
      }
    } else if (code == next && next < kTableSize) {
      // The string of the previous code plus its own first byte.
      prefix[next] = static_cast<uint16_t>(prev);
      suffix[next] = firstByte[prev];
      firstByte[next] = firstByte[prev];
      length[next] = static_cast<uint16_t>(length[prev] + 1);
      emit = next;
      ++next;
    } else {
      return false;  // a code that is not defined yet
    }
    if (next >= (1 << codeBits) && codeBits < kMaxCodeBits) ++codeBits;

    // Write the string backwards from its last byte; bytes beyond the
    // picture's last pixel are dropped.
    const uint64_t len = length[emit];
    prev = emit;
    if (len == 1) {
      ensure(pos + 1);
      out[static_cast<size_t>(pos++)] = suffix[emit];
      continue;
    }
    const uint64_t end = std::min(pos + len, pixels);
    ensure(end);
    int c = emit;
    uint64_t i = pos + len;
    for (; i > end; --i) c = prefix[c];  // the part past the last pixel
    uint8_t* dst = out.data() + end;
    for (; i > pos; --i) {
      *--dst = suffix[c];
      c = prefix[c];
    }
    pos = end;
  }
  return true;
}

}  // namespace codecs
