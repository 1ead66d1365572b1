#include "codecs/inflate.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace codecs {

namespace {

// One decoding-table entry. Leaf entries carry the symbol's meaning and the
// total code length to consume; a sub-table entry points to a second-level
// table indexed by the bits after the primary ones.
struct Entry {
  uint16_t value;  // literal byte, base length/distance, code-length symbol, or sub-table offset
  uint8_t bits;    // code length (leaf) or sub-table index bits (link)
  uint8_t op;      // kind, below
};

constexpr uint8_t kLiteral = 0;  // also plain symbols of the code-length code
constexpr uint8_t kEnd = 1;      // end of block
constexpr uint8_t kBad = 2;      // a symbol that fails when decoded
constexpr uint8_t kLink = 3;     // sub-table link
constexpr uint8_t kBase = 0x80;  // length or distance; the low 5 bits are the extra-bit count

constexpr int kLitBits = 10;   // primary index bits of the literal/length table
constexpr int kDistBits = 8;   // primary index bits of the distance table
constexpr int kLenBits = 7;    // the code-length code (codes of at most 7 bits)
// Capacity: primary part plus the largest sub-tables a complete code can need
// (every long code in its own sub-table of the deepest size bounds it).
constexpr size_t kLitCap = (size_t{1} << kLitBits) + 288 * (size_t{1} << (15 - kLitBits));
constexpr size_t kDistCap = (size_t{1} << kDistBits) + 32 * (size_t{1} << (15 - kDistBits));
constexpr size_t kLenCap = size_t{1} << kLenBits;

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr uint8_t kDistExtra[32] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,  6,
                                    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
constexpr uint8_t kLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

enum class Kind { CodeLengths, LitLen, Dist };

Entry Leaf(Kind kind, int symbol, int length, bool deflate64) {
  Entry e{0, static_cast<uint8_t>(length), kLiteral};
  switch (kind) {
    case Kind::CodeLengths:
      e.value = static_cast<uint16_t>(symbol);
      break;
    case Kind::LitLen:
      if (symbol < 256) {
        e.value = static_cast<uint16_t>(symbol);
      } else if (symbol == 256) {
        e.op = kEnd;
      } else if (symbol <= 285) {
        if (symbol == 285 && deflate64) {
          e.value = 3;
          e.op = kBase | 16;
        } else {
          e.value = kLengthBase[symbol - 257];
          e.op = static_cast<uint8_t>(kBase | kLengthExtra[symbol - 257]);
        }
      } else {
        e.op = kBad;
      }
      break;
    case Kind::Dist:
      if (symbol < 30 || (symbol < 32 && deflate64)) {
        e.value = kDistBase[symbol];
        e.op = static_cast<uint8_t>(kBase | kDistExtra[symbol]);
      } else {
        e.op = kBad;
      }
      break;
  }
  return e;
}

// Builds a two-level table for the code lengths lengths[0..n). Refuses
// (false) over-subscribed and incomplete code sets, the empty set included.
bool BuildTable(const uint8_t* lengths, int n, Kind kind, bool deflate64, int primaryBits, Entry* table,
                size_t capacity) {
  int count[16] = {};
  for (int s = 0; s < n; ++s) ++count[lengths[s]];
  count[0] = 0;
  int maxLen = 0;
  for (int len = 1; len <= 15; ++len)
    if (count[len] != 0) maxLen = len;
  // Completeness: the Kraft sum must be exactly one.
  int left = 1;
  for (int len = 1; len <= maxLen; ++len) {
    left = 2 * left - count[len];
    if (left < 0) return false;
  }
  if (left != 0 || maxLen == 0) return false;

  int nextCode[16] = {};
  for (int len = 1, code = 0; len <= 15; ++len) {
    code = (code + count[len - 1]) << 1;
    nextCode[len] = code;
  }
  // Reversed codes (the bits arrive least significant first).
  uint16_t reversed[288];
  for (int s = 0; s < n; ++s) {
    const int len = lengths[s];
    if (len == 0) continue;
    unsigned code = static_cast<unsigned>(nextCode[len]++);
    unsigned rev = 0;
    for (int i = 0; i < len; ++i) {
      rev = (rev << 1) | (code & 1u);
      code >>= 1;
    }
    reversed[s] = static_cast<uint16_t>(rev);
  }

  const size_t primarySize = size_t{1} << primaryBits;
  const unsigned primaryMask = static_cast<unsigned>(primarySize - 1);
  // Deepest code below each primary prefix decides its sub-table size.
  uint8_t deepest[1 << kLitBits] = {};
  if (maxLen > primaryBits) {
    for (int s = 0; s < n; ++s) {
      if (lengths[s] > primaryBits) {
        uint8_t& d = deepest[reversed[s] & primaryMask];
        if (lengths[s] > d) d = lengths[s];
      }
    }
  }
  size_t cursor = primarySize;
  if (maxLen > primaryBits) {
    for (size_t p = 0; p < primarySize; ++p) {
      if (deepest[p] == 0) continue;
      const int subBits = deepest[p] - primaryBits;
      if (cursor + (size_t{1} << subBits) > capacity) return false;
      table[p] = Entry{static_cast<uint16_t>(cursor), static_cast<uint8_t>(subBits), kLink};
      cursor += size_t{1} << subBits;
    }
  }
  for (int s = 0; s < n; ++s) {
    const int len = lengths[s];
    if (len == 0) continue;
    const Entry leaf = Leaf(kind, s, len, deflate64);
    const unsigned rev = reversed[s];
    if (len <= primaryBits) {
      for (size_t i = rev; i < primarySize; i += size_t{1} << len) table[i] = leaf;
    } else {
      const Entry& link = table[rev & primaryMask];
      const size_t subSize = size_t{1} << link.bits;
      const int subLen = len - primaryBits;
      for (size_t i = rev >> primaryBits; i < subSize; i += size_t{1} << subLen) table[link.value + i] = leaf;
    }
  }
  return true;
}

struct FixedTables {
  Entry lit[kLitCap];
  Entry dist[kDistCap];
  explicit FixedTables(bool deflate64) {
    uint8_t lengths[288];
    for (int s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    BuildTable(lengths, 288, Kind::LitLen, deflate64, kLitBits, lit, kLitCap);
    for (int s = 0; s < 32; ++s) lengths[s] = 5;
    BuildTable(lengths, 32, Kind::Dist, deflate64, kDistBits, dist, kDistCap);
  }
};

const FixedTables& Fixed(bool deflate64) {
  static const FixedTables normal(false);
  static const FixedTables wide(true);
  return deflate64 ? wide : normal;
}

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

// Copies a match of `len` bytes from `dist` bytes back; the result equals a
// byte-by-byte copy (overlapping matches repeat their bytes).
inline void CopyMatch(uint8_t* out, size_t dist, size_t len) {
  const uint8_t* src = out - dist;
  if (dist >= len) {
    std::memcpy(out, src, len);
    return;
  }
  if (dist == 1) {
    std::memset(out, src[0], len);
    return;
  }
  size_t period = dist;
  if (dist < 8) {
    // Widen the period to a multiple of dist of at least 8 bytes: the first
    // (period - dist) bytes go one by one, then every byte equals the one a
    // whole period back.
    period = dist * ((8 + dist - 1) / dist);
    const size_t head = period - dist < len ? period - dist : len;
    for (size_t i = 0; i < head; ++i) out[i] = src[i];
    out += head;
    len -= head;
    src = out - period;
  }
  while (len >= 8) {
    std::memcpy(out, src, 8);
    out += 8;
    src += 8;
    len -= 8;
  }
  for (size_t i = 0; i < len; ++i) out[i] = src[i];
}

// The decoder writes into a buffer: the caller's whole output, or a window
// of its own whose content is handed to a sink and slid down (keeping the
// 64 KiB a distance can reach back) whenever it fills.
class Decoder {
 public:
  Decoder(const uint8_t* in, size_t inSize, uint8_t* buffer, size_t capacity, size_t outSize, bool deflate64,
          const InflateSink* sink)
      : in_(in),
        size_(inSize),
        buf_(buffer),
        out_(buffer),
        bufEnd_(buffer + capacity),
        outSize_(outSize),
        deflate64_(deflate64),
        sink_(sink) {
    SetEnd();
  }

  bool Run();
  // Whether the decode took bits past the end of the input (as 0), or
  // found a stored block running past it.
  bool ReadPast() const { return shortStored_ || pos_ * 8 - bc_ > size_ * 8; }
  // Stops the decode at its next slide once it has read past its input.
  void StopPastInput() { stopPast_ = true; }
  // Whether the sink or the stop past the input ended the decode.
  bool Stopped() const { return stopped_; }
  // Bytes produced so far (delivered or still in the buffer).
  size_t Produced() const { return base_ + static_cast<size_t>(out_ - buf_); }
  // Hands the sink what it has not had yet.
  bool Deliver() {
    if (sink_ == nullptr || out_ == buf_ + delivered_) return true;
    const size_t n = static_cast<size_t>(out_ - buf_) - delivered_;
    const bool ok = (*sink_)(buf_ + delivered_, n);
    delivered_ += n;
    if (!ok) stopped_ = true;
    return ok;
  }

 private:
  // Tops the bit buffer up to more than 56 bits; bits beyond the input are 0.
  inline void Refill() {
    if (pos_ + 8 <= size_) {
      bb_ |= Load64(in_ + pos_) << bc_;
      pos_ += (63 - bc_) >> 3;
      bc_ |= 56;
    } else {
      while (bc_ <= 56) {
        const uint64_t b = pos_ < size_ ? in_[pos_] : 0;
        bb_ |= b << bc_;
        ++pos_;
        bc_ += 8;
      }
    }
  }
  inline uint32_t Take(unsigned n) {  // n <= 32, after a Refill that left enough bits
    const uint32_t v = static_cast<uint32_t>(bb_ & ((uint64_t{1} << n) - 1));
    bb_ >>= n;
    bc_ -= n;
    return v;
  }
  inline uint32_t Bits(unsigned n) {
    if (bc_ < n) Refill();
    return Take(n);
  }
  inline Entry Lookup(const Entry* table, int primaryBits) const {
    Entry e = table[bb_ & ((uint64_t{1} << primaryBits) - 1)];
    if (e.op == kLink) e = table[e.value + ((bb_ >> primaryBits) & ((uint64_t{1} << e.bits) - 1))];
    return e;
  }

  // The write limit: the buffer's end or the end of the whole output.
  void SetEnd() {
    const size_t left = outSize_ - base_;
    end_ = static_cast<size_t>(bufEnd_ - buf_) < left ? bufEnd_ : buf_ + left;
  }
  bool Full() const { return Produced() == outSize_; }
  // Delivers the buffer and slides its last 64 KiB down; false when the sink
  // refuses the data.
  bool Slide() {
    if (stopPast_ && ReadPast()) {
      stopped_ = true;
      return false;
    }
    if (!Deliver()) return false;
    const size_t used = static_cast<size_t>(out_ - buf_);
    const size_t keep = used < kHistory ? used : kHistory;
    std::memmove(buf_, out_ - keep, keep);
    base_ += used - keep;
    out_ = buf_ + keep;
    delivered_ = keep;
    SetEnd();
    return true;
  }

  bool Stored();
  bool Dynamic();
  // 1 = block ended, 0 = failure, 2 = output full (success).
  int Huffman(const Entry* lit, const Entry* dist);

  static constexpr size_t kHistory = 65536;

  const uint8_t* in_;
  size_t size_;
  size_t pos_ = 2;  // the two zlib header bytes are skipped unread
  uint64_t bb_ = 0;
  unsigned bc_ = 0;
  uint8_t* buf_;
  uint8_t* out_;
  uint8_t* end_ = nullptr;
  uint8_t* bufEnd_;
  size_t base_ = 0;       // bytes slid out of the buffer
  size_t delivered_ = 0;  // bytes at the buffer's start the sink already has
  size_t outSize_;
  bool deflate64_;
  const InflateSink* sink_;
  std::unique_ptr<Entry[]> lit_, dist_;
  bool shortStored_ = false;  // a stored block ran past the input
  bool stopPast_ = false;
  bool stopped_ = false;
};

bool Decoder::Run() {
  for (;;) {
    if (Full()) return true;
    Refill();
    const uint32_t final = Take(1);
    const uint32_t type = Take(2);
    int r;
    if (type == 0) {
      if (!Stored()) return false;
      r = 1;
    } else if (type == 1) {
      const FixedTables& f = Fixed(deflate64_);
      r = Huffman(f.lit, f.dist);
    } else if (type == 2) {
      if (!Dynamic()) return false;
      r = Huffman(lit_.get(), dist_.get());
    } else {
      return false;
    }
    if (r == 0) return false;
    if (r == 2 || final) return true;
  }
}

bool Decoder::Stored() {
  // Drop the partial byte; give back the whole bytes still buffered.
  const unsigned partial = bc_ & 7u;
  bb_ >>= partial;
  bc_ -= partial;
  pos_ -= bc_ >> 3;
  bb_ = 0;
  bc_ = 0;
  if (pos_ > size_ || size_ - pos_ < 4) {
    shortStored_ = true;
    return false;
  }
  const unsigned len = in_[pos_] | (unsigned{in_[pos_ + 1]} << 8);
  const unsigned nlen = in_[pos_ + 2] | (unsigned{in_[pos_ + 3]} << 8);
  pos_ += 4;
  if (len != (~nlen & 0xFFFFu)) return false;
  if (size_ - pos_ < len) {
    shortStored_ = true;
    return false;
  }
  if (outSize_ - Produced() < len) return false;
  for (size_t left = len; left > 0;) {
    if (out_ == end_ && !Slide()) return false;
    const size_t n = std::min(left, static_cast<size_t>(end_ - out_));
    std::memcpy(out_, in_ + pos_, n);
    out_ += n;
    pos_ += n;
    left -= n;
  }
  return true;
}

bool Decoder::Dynamic() {
  if (!lit_) {
    lit_.reset(new (std::nothrow) Entry[kLitCap]);
    dist_.reset(new (std::nothrow) Entry[kDistCap]);
    if (!lit_ || !dist_) return false;
  }
  Refill();
  const int nLit = static_cast<int>(Take(5)) + 257;
  const int nDist = static_cast<int>(Take(5)) + 1;
  const int nLen = static_cast<int>(Take(4)) + 4;
  uint8_t lenLengths[19] = {};
  for (int i = 0; i < nLen; ++i) lenLengths[kLengthOrder[i]] = static_cast<uint8_t>(Bits(3));
  Entry lenTable[kLenCap];
  if (!BuildTable(lenLengths, 19, Kind::CodeLengths, false, kLenBits, lenTable, kLenCap)) return false;

  uint8_t lengths[288 + 32];
  const int total = nLit + nDist;
  for (int i = 0; i < total;) {
    Refill();
    const Entry e = lenTable[bb_ & ((1u << kLenBits) - 1)];
    Take(e.bits);
    const unsigned sym = e.value;
    if (sym < 16) {
      lengths[i++] = static_cast<uint8_t>(sym);
      continue;
    }
    unsigned repeat;
    uint8_t value = 0;
    if (sym == 16) {
      if (i == 0) return false;
      value = lengths[i - 1];
      repeat = 3 + Take(2);
    } else if (sym == 17) {
      repeat = 3 + Take(3);
    } else {
      repeat = 11 + Take(7);
    }
    if (static_cast<int>(repeat) > total - i) return false;
    std::memset(lengths + i, value, repeat);
    i += static_cast<int>(repeat);
  }
  return BuildTable(lengths, nLit, Kind::LitLen, deflate64_, kLitBits, lit_.get(), kLitCap) &&
         BuildTable(lengths + nLit, nDist, Kind::Dist, deflate64_, kDistBits, dist_.get(), kDistCap);
}

int Decoder::Huffman(const Entry* lit, const Entry* dist) {
  uint8_t* out = out_;
  uint8_t* end = end_;
  int result = 0;
  for (;;) {
    if (out == end) {
      out_ = out;
      if (Full()) {
        result = 2;
        break;
      }
      if (!Slide()) break;
      out = out_;
      end = end_;
    }
    Refill();
    Entry e = Lookup(lit, kLitBits);
    Take(e.bits);
    if (e.op == kLiteral) {
      *out++ = static_cast<uint8_t>(e.value);
      // A second literal often fits in the bits already buffered.
      if (bc_ >= 15 && out != end) {
        e = Lookup(lit, kLitBits);
        if (e.op == kLiteral) {
          Take(e.bits);
          *out++ = static_cast<uint8_t>(e.value);
        }
      }
      continue;
    }
    if (e.op == kEnd) {
      result = 1;
      break;
    }
    if ((e.op & kBase) == 0) break;  // symbols 286 and 287
    size_t len = e.value + Take(e.op & 0x1Fu);
    if (bc_ < 32) Refill();
    e = Lookup(dist, kDistBits);
    Take(e.bits);
    if ((e.op & kBase) == 0) break;  // distance codes 30 and 31 without deflate64
    const size_t d = e.value + Take(e.op & 0x1Fu);
    if (d > base_ + static_cast<size_t>(out - buf_)) break;
    if (len > static_cast<size_t>(end - out)) {
      out_ = out;
      // Make room when the limit is only the window's end; after the slide
      // the limit may be the output's end, which can again lie inside the
      // match.
      if (outSize_ - Produced() > static_cast<size_t>(end - out)) {
        if (!Slide()) break;
        out = out_;
        end = end_;
      }
      if (len > static_cast<size_t>(end - out)) {
        // A slide leaves room for the longest match below the window's end,
        // so only the output's end can cut a match short: the rest of the
        // match is not wanted.
        out_ = out;
        if (outSize_ - Produced() != static_cast<size_t>(end - out)) break;
        len = static_cast<size_t>(end - out);
      }
    }
    CopyMatch(out, d, len);
    out += len;
  }
  out_ = out;
  return result;
}

}  // namespace

Inflated Inflate(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize, bool deflate64) {
  Inflated result;
  if (out == nullptr && outSize != 0) return result;
  if (in == nullptr) inSize = 0;
  static const uint8_t kNothing = 0;
  uint8_t none = 0;
  Decoder d(in != nullptr ? in : &kNothing, inSize, out != nullptr ? out : &none, outSize, outSize, deflate64, nullptr);
  if (d.Run()) result.outcome = InflateOutcome::Decoded;
  result.produced = d.Produced();
  result.readPast = d.ReadPast();
  return result;
}

Inflated InflateStream(const uint8_t* in, size_t inSize, size_t outSize, bool deflate64, const InflateSink& sink,
                       size_t window, InflateInput input) {
  Inflated result;
  if (in == nullptr) inSize = 0;
  static const uint8_t kNothing = 0;
  if (window < kMinInflateWindow) window = kMinInflateWindow;
  const size_t capacity = outSize < window ? outSize : window;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[capacity == 0 ? 1 : capacity]);
  if (!buffer) return result;
  Decoder d(in != nullptr ? in : &kNothing, inSize, buffer.get(), capacity, outSize, deflate64, &sink);
  if (input == InflateInput::Start) d.StopPastInput();
  bool ok = d.Run();
  // Whatever was produced reaches the sink, also before a failure.
  if (!d.Deliver()) ok = false;
  result.outcome = ok ? InflateOutcome::Decoded : d.Stopped() ? InflateOutcome::Stopped : InflateOutcome::Broken;
  result.produced = d.Produced();
  result.readPast = d.ReadPast();
  return result;
}

}  // namespace codecs
