// The program's own decoder for zlib-wrapped deflate data (stored, fixed and
// dynamic Huffman blocks), used by the PNG reader when the zlib library is
// not available or refuses the data.
//
// Behaviour where the deflate format leaves room:
// - The two zlib header bytes are skipped without being looked at and the
//   Adler-32 trailer is never read.
// - Bits beyond the end of the input read as 0; running out of input is not a
//   failure by itself.
// - The decode succeeds as soon as the output is full (whatever follows is
//   ignored), or after the final block.
// - Bytes the decoder does not produce are left as they are (the PNG reader
//   hands in a zero-filled buffer).
// - Refused: block type 3; a stored block whose LEN and NLEN disagree, whose
//   header or data lie beyond the input, or that does not fit the output;
//   over-subscribed and incomplete code sets (also the one-code and empty
//   distance codes); a repeat code 16 first or a repeat running past the
//   length count; literal/length symbols 286 and 287; distances beyond the
//   bytes produced; distance codes 30 and 31 unless deflate64 is on.
// - With deflate64 on, length code 285 carries 16 extra bits (length 3 to
//   65538) and distance codes 30 and 31 reach 32769 and 49153.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace codecs {

// Inflates the zlib stream in[0..inSize) into out[0..outSize). True when the
// data decoded (final block reached or output full).
bool Inflate(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize, bool deflate64 = false);

// As Inflate; `produced` receives the number of bytes written (also on
// failure, where the output keeps whatever was written).
bool Inflate(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize, bool deflate64, size_t& produced);

// Inflates as Inflate does into an output of outSize bytes, but hands the
// output to `sink` piece by piece, in order, instead of holding all of it:
// the decoder keeps a window of `window` bytes (at least kMinInflateWindow:
// 64 KiB of history plus the longest match). The sink returns false to stop
// (the inflate then fails). `produced` is the number of bytes the sink got;
// the rest of the output counts as zeros. The sink also gets what was
// produced before a failure.
//
// With `readPast` given, `in` may be only the start of the data: the decode
// then stops (fails) once it has read past the end of `in` and made a
// window's output, and `*readPast` says whether it read past that end (its
// outcome then being that of bits of 0 there, not of the data's own).
using InflateSink = std::function<bool(const uint8_t* data, size_t size)>;
constexpr size_t kMinInflateWindow = 65536 + 65538;
bool InflateStream(const uint8_t* in, size_t inSize, size_t outSize, bool deflate64, const InflateSink& sink,
                   size_t& produced, size_t window = 256 * 1024, bool* readPast = nullptr);

}  // namespace codecs
