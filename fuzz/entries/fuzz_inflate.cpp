#include <zlib.h>

#include <cstring>
#include <vector>

#include "codecs/inflate.h"
#include "entries/fuzz_entries.h"

namespace codecs::fuzz {

// Input: three bytes giving the output size (up to 512 KiB; bit 7 of the
// third byte switches deflate64 on), then the zlib stream. Besides surviving
// any input, our inflate must agree with itself and with zlib: the streaming
// form (with its smallest window, so it slides) gives the verdict and bytes
// of the whole-buffer form, and wherever zlib and we both decoded bytes, they
// are the same bytes. Given the stream's first half as the start of a longer
// one, it tells whether its outcome is that of the bytes it was given.
int Inflate(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t outSize = data[0] | (size_t{data[1]} << 8) | (static_cast<size_t>(data[2] & 0x07) << 16);
  const bool deflate64 = (data[2] & 0x80) != 0;
  const uint8_t* stream = data + 3;
  const size_t n = size - 3;
  // Kept between runs: fresh large allocations are what would cost most.
  static std::vector<uint8_t> own(size_t{8} << 16), ref(size_t{8} << 16), streamed(size_t{8} << 16);
  std::memset(own.data(), 0, outSize);

  const codecs::Inflated whole = codecs::Inflate(stream, n, own.data(), outSize, deflate64);
  const size_t produced = whole.produced;
  if (produced > outSize || whole.outcome == codecs::InflateOutcome::Stopped) __builtin_trap();
  // Bytes beyond what was produced stay untouched.
  for (size_t i = produced; i < outSize; ++i)
    if (own[i] != 0) __builtin_trap();

  size_t got = 0;
  // Collects what a streamed decode gives into `streamed`, from its start.
  const auto collect = [&](const uint8_t* bytes, size_t count) {
    if (got + count > outSize) __builtin_trap();
    std::memcpy(streamed.data() + got, bytes, count);
    got += count;
    return true;
  };
  const codecs::Inflated streamedWhole =
      codecs::InflateStream(stream, n, outSize, deflate64, collect, codecs::kMinInflateWindow);
  if (streamedWhole.outcome != whole.outcome || streamedWhole.produced != produced || got != produced ||
      streamedWhole.readPast != whole.readPast) {
    __builtin_trap();
  }
  if (produced != 0 && std::memcmp(streamed.data(), own.data(), produced) != 0) __builtin_trap();

  // The stream's first half alone, as the start of a longer stream: where
  // the decode did not read past it, it decided as the whole stream does,
  // with the same bytes.
  got = 0;
  const codecs::Inflated half = codecs::InflateStream(stream, n / 2, outSize, deflate64, collect,
                                                      codecs::kMinInflateWindow, codecs::InflateInput::Start);
  if (got != half.produced) __builtin_trap();
  if (!half.readPast && (half.outcome != whole.outcome || half.produced != produced)) __builtin_trap();
  if (!half.readPast && produced != 0 && std::memcmp(streamed.data(), own.data(), produced) != 0) __builtin_trap();
  if (deflate64) return 0;

  uLongf refSize = static_cast<uLongf>(outSize);
  uncompress(ref.data(), &refSize, stream, static_cast<uLong>(n));
  const size_t common = refSize < produced ? refSize : produced;
  if (common != 0 && std::memcmp(own.data(), ref.data(), common) != 0) __builtin_trap();
  return 0;
}

}  // namespace codecs::fuzz
