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

// What an inflate did.
enum class InflateOutcome {
  Decoded,  // the final block ended, or the output is full
  Broken,   // the data breaks (what the format refuses), or no memory for the decode
  Stopped,  // the sink stopped it, or (for a start of the data) it read past the start
};
struct Inflated {
  InflateOutcome outcome = InflateOutcome::Broken;
  // Bytes of output made (also on failure, where the output keeps them).
  size_t produced = 0;
  // The decode took bits past the end of its input (which read as 0), or
  // met a stored block running past it: its outcome and what it made from
  // there on are those of zeros, not of the data's own.
  bool readPast = false;
  bool Decoded() const { return outcome == InflateOutcome::Decoded; }
};

// Inflates the zlib stream in[0..inSize) into out[0..outSize). Decoded when
// the final block was reached or the output filled.
Inflated Inflate(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize, bool deflate64 = false);

// What the input of a streamed inflate holds: the whole stream, or only its
// start (the bytes a file's start holds of it).
enum class InflateInput { Whole, Start };

// Inflates as Inflate does into an output of outSize bytes, but hands the
// output to `sink` piece by piece, in order, instead of holding all of it:
// the decoder keeps a window of `window` bytes (at least kMinInflateWindow:
// 64 KiB of history plus the longest match). The sink returns false to stop
// the inflate (Stopped). `produced` is the number of bytes the sink got;
// the rest of the output counts as zeros. The sink also gets what was
// produced before a failure.
//
// Of a Start, the decode stops (Stopped) once it has read past the end of
// `in` and made a window's output: what it would make from there is no
// word of the data.
using InflateSink = std::function<bool(const uint8_t* data, size_t size)>;
constexpr size_t kMinInflateWindow = 65536 + 65538;
Inflated InflateStream(const uint8_t* in, size_t inSize, size_t outSize, bool deflate64, const InflateSink& sink,
                       size_t window = 256 * 1024, InflateInput input = InflateInput::Whole);

}  // namespace codecs
