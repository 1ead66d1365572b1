// The program's own inflate: byte-identical to zlib on what zlib writes, and
// its documented choices on streams zlib would not write.
#include "codecs/inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// ---- a deflate bit writer for hand-made streams ---------------------------

class BitWriter {
 public:
  BitWriter() : bytes_{0x78, 0x01} {}
  // `count` bits of v, least significant first (header fields, extra bits).
  void Bits(uint32_t v, int count) {
    for (int i = 0; i < count; ++i) Bit((v >> i) & 1u);
  }
  // A Huffman code, most significant bit first.
  void Code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1u);
  }
  void Align() {
    while (used_ != 0) Bit(0);
  }
  void Byte(uint8_t b) {
    Align();
    bytes_.push_back(b);
  }
  // The stream without the Adler-32 trailer (the decoder never reads it).
  Bytes Finish() {
    Align();
    return bytes_;
  }

 private:
  void Bit(uint32_t b) {
    if (used_ == 0) bytes_.push_back(0);
    bytes_.back() = static_cast<uint8_t>(bytes_.back() | (b << used_));
    used_ = (used_ + 1) & 7;
  }
  Bytes bytes_;
  int used_ = 0;
};

// Canonical codes for code lengths (RFC 1951 3.2.2).
std::vector<uint32_t> Canonical(const std::vector<int>& lengths) {
  int count[16] = {};
  for (int l : lengths) ++count[l];
  count[0] = 0;
  uint32_t next[16] = {};
  uint32_t code = 0;
  for (int len = 1; len <= 15; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  std::vector<uint32_t> codes(lengths.size());
  for (size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  return codes;
}

// Fixed-code symbols.
void FixedLit(BitWriter& w, int sym) {
  if (sym < 144) w.Code(0x30 + sym, 8);
  else if (sym < 256) w.Code(0x190 + sym - 144, 9);
  else if (sym < 280) w.Code(sym - 256, 7);
  else w.Code(0xC0 + sym - 280, 8);
}

struct LengthCode {
  int symbol, extraBits;
  uint32_t extra;
};
LengthCode ForLength(int length) {
  static const int base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static const int bits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  for (int i = 28; i >= 0; --i)
    if (length >= base[i]) return {257 + i, bits[i], static_cast<uint32_t>(length - base[i])};
  return {0, 0, 0};
}
LengthCode ForDistance(int distance) {
  static const int base[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,    65,    97,    129,
                               193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  for (int i = 29; i >= 0; --i)
    if (distance >= base[i]) return {i, i < 4 ? 0 : i / 2 - 1, static_cast<uint32_t>(distance - base[i])};
  return {0, 0, 0};
}

void FixedMatch(BitWriter& w, int length, int distance) {
  const LengthCode l = ForLength(length);
  FixedLit(w, l.symbol);
  w.Bits(l.extra, l.extraBits);
  const LengthCode d = ForDistance(distance);
  w.Code(static_cast<uint32_t>(d.symbol), 5);
  w.Bits(d.extra, d.extraBits);
}

// A dynamic block header that sends the code lengths literally (symbols 0-15
// of a code-length code in which they all have 4 bits), unless `cl` gives
// other code-length code lengths and `clSymbols` the exact sequence.
void DynamicHeader(BitWriter& w, const std::vector<int>& lit, const std::vector<int>& dist) {
  w.Bits(static_cast<uint32_t>(lit.size() - 257), 5);
  w.Bits(static_cast<uint32_t>(dist.size() - 1), 5);
  w.Bits(15, 4);  // all 19 code-length code lengths follow
  static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  for (int i = 0; i < 19; ++i) w.Bits(order[i] < 16 ? 4 : 0, 3);
  for (int l : lit) w.Code(static_cast<uint32_t>(l), 4);
  for (int l : dist) w.Code(static_cast<uint32_t>(l), 4);
}

// ---- helpers ---------------------------------------------------------------

Bytes Compress(const Bytes& data, int level, int strategy) {
  z_stream s{};
  EXPECT_EQ(deflateInit2(&s, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
  Bytes out(deflateBound(&s, static_cast<uLong>(data.size())));
  s.next_in = const_cast<Bytef*>(data.data());
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

struct Outcome {
  bool ok;
  Bytes out;
  size_t produced;
};
Outcome Decode(const Bytes& stream, size_t outSize, bool deflate64 = false) {
  Outcome o{false, Bytes(outSize, 0), 0};
  const codecs::Inflated r = codecs::Inflate(stream.data(), stream.size(), o.out.data(), outSize, deflate64);
  o.ok = r.Decoded();
  o.produced = r.produced;
  return o;
}

Bytes Text(size_t n) {
  static const char* words[] = {"picture ", "surface ", "the ", "of ", "premultiplied ", "alpha\n", "row ", "PNG, "};
  std::mt19937 rng(7);
  std::string s;
  while (s.size() < n) s += words[rng() % 8];
  s.resize(n);
  return Bytes(s.begin(), s.end());
}
Bytes Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}
// Filtered picture rows: long runs, short periods (3 and 4 byte pixels) and
// noise, the material of PNG image data.
Bytes PictureLike(size_t n) {
  Bytes b;
  std::mt19937 rng(3);
  while (b.size() < n) {
    const int kind = static_cast<int>(rng() % 4);
    const size_t len = 20 + rng() % 400;
    const uint8_t px[4] = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), 255};
    for (size_t i = 0; i < len && b.size() < n; ++i) {
      if (kind == 0) b.push_back(0);
      else if (kind == 1) b.push_back(px[i % 3]);
      else if (kind == 2) b.push_back(px[i % 4]);
      else b.push_back(static_cast<uint8_t>(rng() % 8));
    }
  }
  return b;
}
// Repeats of a random block far back: distances near the 32 KiB window.
Bytes FarRepeats(size_t n) {
  const Bytes block = Random(32000, 11);
  Bytes b;
  while (b.size() < n) b.insert(b.end(), block.begin(), block.end());
  b.resize(n);
  return b;
}

int FirstBlockType(const Bytes& zstream) { return (zstream[2] >> 1) & 3; }

// ---- agreement with zlib ---------------------------------------------------

TEST(Inflate, MatchesZlibAtEveryLevelAndStrategy) {
  const struct {
    const char* name;
    Bytes data;
  } inputs[] = {{"empty", {}},
                {"one byte", {42}},
                {"text", Text(200000)},
                {"random", Random(70000, 1)},
                {"picture rows", PictureLike(300000)},
                {"far repeats", FarRepeats(200000)},
                {"zeros", Bytes(100000, 0)}};
  const struct {
    const char* name;
    int strategy;
  } strategies[] = {{"default", Z_DEFAULT_STRATEGY}, {"filtered", Z_FILTERED}, {"huffman only", Z_HUFFMAN_ONLY},
                    {"rle", Z_RLE},                  {"fixed", Z_FIXED}};
  bool sawStored = false, sawFixed = false, sawDynamic = false;
  for (const auto& in : inputs) {
    for (const auto& st : strategies) {
      for (int level = 0; level <= 9; ++level) {
        SCOPED_TRACE(std::string(in.name) + ", " + st.name + ", level " + std::to_string(level));
        const Bytes z = Compress(in.data, level, st.strategy);
        const int type = FirstBlockType(z);
        sawStored |= type == 0;
        sawFixed |= type == 1;
        sawDynamic |= type == 2;
        const Outcome o = Decode(z, in.data.size());
        ASSERT_TRUE(o.ok);
        EXPECT_EQ(o.produced, in.data.size());
        ASSERT_TRUE(o.out == in.data);
      }
    }
  }
  EXPECT_TRUE(sawStored && sawFixed && sawDynamic);
}

TEST(Inflate, ManySmallBlocksFromFlushes) {
  // Every flush ends a block: stored, fixed and dynamic blocks alternate
  // inside one stream, some starting mid-byte after an empty stored block.
  const Bytes data = Text(50000);
  z_stream s{};
  ASSERT_EQ(deflateInit(&s, 6), Z_OK);
  Bytes z(deflateBound(&s, 50000) + 20000);
  s.next_out = z.data();
  s.avail_out = static_cast<uInt>(z.size());
  size_t at = 0;
  std::mt19937 rng(5);
  while (at < data.size()) {
    const size_t n = std::min<size_t>(1 + rng() % 3000, data.size() - at);
    s.next_in = const_cast<Bytef*>(data.data() + at);
    s.avail_in = static_cast<uInt>(n);
    at += n;
    const int flush = at == data.size() ? Z_FINISH : (rng() % 2 ? Z_SYNC_FLUSH : Z_FULL_FLUSH);
    if (rng() % 3 == 0 && flush != Z_FINISH) deflateParams(&s, static_cast<int>(rng() % 10), static_cast<int>(rng() % 5));
    deflate(&s, flush);
  }
  z.resize(s.total_out);
  deflateEnd(&s);
  const Outcome o = Decode(z, data.size());
  ASSERT_TRUE(o.ok);
  EXPECT_TRUE(o.out == data);
}

// ---- overlapping copies -----------------------------------------------------

TEST(Inflate, MatchesCopyByteByByteAtEveryDistanceAndLength) {
  // Random literals and matches in fixed blocks; the expected output is the
  // plain LZ77 expansion, one byte at a time.
  std::mt19937 rng(9);
  for (int round = 0; round < 40; ++round) {
    BitWriter w;
    Bytes expected;
    w.Bits(1, 1);
    w.Bits(1, 2);
    while (expected.size() < 6000) {
      if (expected.size() < 1 || rng() % 3 == 0) {
        const uint8_t b = static_cast<uint8_t>(rng());
        FixedLit(w, b);
        expected.push_back(b);
        continue;
      }
      const int maxDist = static_cast<int>(std::min<size_t>(expected.size(), 40));
      const int dist = rng() % 4 == 0 ? 1 + static_cast<int>(rng() % expected.size()) : 1 + static_cast<int>(rng() % maxDist);
      const int len = 3 + static_cast<int>(rng() % 256);
      FixedMatch(w, len, dist);
      for (int i = 0; i < len; ++i) expected.push_back(expected[expected.size() - dist]);
    }
    FixedLit(w, 256);
    const Outcome o = Decode(w.Finish(), expected.size());
    ASSERT_TRUE(o.ok);
    ASSERT_TRUE(o.out == expected) << "round " << round;
  }
}

// ---- choices on streams zlib would not write --------------------------------

Bytes Stored(const Bytes& payload, uint16_t len, uint16_t nlen, bool final = true) {
  BitWriter w;
  w.Bits(final ? 1 : 0, 1);
  w.Bits(0, 2);
  Bytes s = w.Finish();
  s.insert(s.end(), {static_cast<uint8_t>(len), static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(nlen),
                     static_cast<uint8_t>(nlen >> 8)});
  s.insert(s.end(), payload.begin(), payload.end());
  return s;
}

Bytes FixedLiterals(const std::string& text, bool final, bool endCode) {
  BitWriter w;
  w.Bits(final ? 1 : 0, 1);
  w.Bits(1, 2);
  for (char c : text) FixedLit(w, static_cast<uint8_t>(c));
  if (endCode) FixedLit(w, 256);
  return w.Finish();
}

// One final block of the given type; `body` writes what follows the
// three header bits.
Bytes FinalBlock(uint32_t type, const std::function<void(BitWriter&)>& body) {
  BitWriter w;
  w.Bits(1, 1);
  w.Bits(type, 2);
  body(w);
  return w.Finish();
}

TEST(Inflate, RefusesMalformedStreams) {
  const Bytes five = {1, 2, 3, 4, 5};
  std::vector<std::pair<const char*, Bytes>> cases;
  cases.push_back({"block type 3", FinalBlock(3, [](BitWriter&) {})});
  cases.push_back({"only zero bytes", Bytes(16, 0)});
  cases.push_back({"empty input", Bytes()});
  cases.push_back({"stored LEN and NLEN disagree", Stored(five, 5, 0xFFFF)});
  cases.push_back({"stored header cut short", Bytes{0x78, 0x01, 0x01, 0x05, 0x00}});
  cases.push_back({"stored data cut short", Stored(five, 9, static_cast<uint16_t>(~9))});
  cases.push_back({"stored block larger than the output", Stored(Bytes(12, 7), 12, static_cast<uint16_t>(~12))});
  cases.push_back({"literal/length symbol 286", FinalBlock(1, [](BitWriter& w) {
                     FixedLit(w, 'a');
                     FixedLit(w, 286);
                   })});
  cases.push_back({"literal/length symbol 287", FinalBlock(1, [](BitWriter& w) {
                     FixedLit(w, 'a');
                     FixedLit(w, 287);
                   })});
  cases.push_back({"distance beyond the bytes produced", FinalBlock(1, [](BitWriter& w) {
                     FixedLit(w, 'a');
                     FixedMatch(w, 3, 2);
                     FixedLit(w, 256);
                   })});
  cases.push_back({"distance code 30 without deflate64", FinalBlock(1, [](BitWriter& w) {
                     FixedLit(w, 'a');
                     FixedLit(w, 257);
                     w.Code(30, 5);
                     w.Bits(0, 14);
                     FixedLit(w, 256);
                   })});
  // Dynamic blocks: literals 'a' (bit length 1) and end (1) make a complete
  // literal/length code; the distance code varies.
  auto dynamic = [](std::vector<int> dist) {
    std::vector<int> lit(257, 0);
    lit['a'] = 1;
    lit[256] = 1;
    return FinalBlock(2, [&](BitWriter& w) {
      DynamicHeader(w, lit, dist);
      w.Code(0, 1);  // 'a'
      w.Code(1, 1);  // end of block
    });
  };
  cases.push_back({"dynamic: a single distance code of length 1", dynamic({1})});
  cases.push_back({"dynamic: no distance code at all", dynamic({0})});
  cases.push_back({"dynamic: over-subscribed distance code", dynamic({1, 1, 1})});
  // Only the code lengths of a dynamic block, the literal/length code given
  // as (symbol, bit length) pairs.
  auto literalCode = [](const std::vector<std::pair<int, int>>& lengths) {
    std::vector<int> lit(257, 0);
    for (const auto& [symbol, length] : lengths) lit[static_cast<size_t>(symbol)] = length;
    return FinalBlock(2, [&lit](BitWriter& w) { DynamicHeader(w, lit, {1, 1}); });
  };
  cases.push_back({"dynamic: over-subscribed literal code", literalCode({{'a', 1}, {'b', 1}, {256, 1}})});
  cases.push_back({"dynamic: incomplete literal code", literalCode({{'a', 2}, {256, 1}})});
  // Code-length codes with repeat symbols: 0-12 get 4 bits, 13-18 get 5.
  auto withRepeats = [](const std::vector<std::pair<int, std::pair<uint32_t, int>>>& symbols, int hlit, int hdist) {
    std::vector<int> cl(19);
    for (int s = 0; s < 19; ++s) cl[s] = s <= 12 ? 4 : 5;
    const std::vector<uint32_t> codes = Canonical(cl);
    return FinalBlock(2, [&](BitWriter& w) {
      w.Bits(static_cast<uint32_t>(hlit - 257), 5);
      w.Bits(static_cast<uint32_t>(hdist - 1), 5);
      w.Bits(15, 4);
      static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
      for (int i = 0; i < 19; ++i) w.Bits(static_cast<uint32_t>(cl[order[i]]), 3);
      for (const auto& [sym, extra] : symbols) {
        w.Code(codes[sym], cl[sym]);
        w.Bits(extra.first, extra.second);
      }
    });
  };
  cases.push_back({"dynamic: repeat code 16 first", withRepeats({{16, {0, 2}}}, 257, 1)});
  cases.push_back({"dynamic: zero run past the length count", withRepeats({{18, {127, 7}}, {18, {127, 7}}, {18, {127, 7}}}, 257, 1)});
  cases.push_back({"dynamic: incomplete code-length code", FinalBlock(2, [](BitWriter& w) {
                     w.Bits(0, 5);
                     w.Bits(0, 5);
                     w.Bits(0, 4);
                     w.Bits(1, 3);  // only symbol 16 has a code, of length 1
                     w.Bits(0, 3);
                     w.Bits(0, 3);
                     w.Bits(0, 3);
                   })});
  for (const auto& [name, stream] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Decode(stream, 10).ok);
  }
}

TEST(Inflate, SucceedsWhereTheDataEndsEarlyOrTheOutputFills) {
  const Bytes text = Text(5000);
  Bytes badAdler = Compress(text, 6, Z_DEFAULT_STRATEGY);
  badAdler.back() ^= 0x5A;
  Bytes noTrailer = Compress(text, 6, Z_DEFAULT_STRATEGY);
  noTrailer.resize(noTrailer.size() - 4);
  Bytes badHeader = Compress(text, 6, Z_DEFAULT_STRATEGY);
  badHeader[0] = 0x00;  // not even a deflate method; the two header bytes are not looked at
  badHeader[1] = 0xFF;

  struct Case {
    const char* name;
    Bytes stream;
    size_t outSize;
    Bytes expected;  // the first bytes of the output; the rest stays 0
  };
  const std::vector<Case> cases = {
      {"wrong Adler-32", badAdler, text.size(), text},
      {"no Adler-32 at all", noTrailer, text.size(), text},
      {"header bytes not looked at", badHeader, text.size(), text},
      {"output full in the middle of a block", Compress(text, 9, Z_DEFAULT_STRATEGY), 1234,
       Bytes(text.begin(), text.begin() + 1234)},
      {"output full in the middle of a match", Compress(Bytes(3000, 'x'), 9, Z_DEFAULT_STRATEGY), 1000, Bytes(1000, 'x')},
      {"output full, then a symbol that would fail", [] {
         BitWriter w;
         w.Bits(1, 1);
         w.Bits(1, 2);
         for (char c : std::string("abc")) FixedLit(w, static_cast<uint8_t>(c));
         FixedLit(w, 286);
         return w.Finish();
       }(), 3, Bytes{'a', 'b', 'c'}},
      {"output full after a non-final block, nothing follows", FixedLiterals("abcd", false, true), 4,
       Bytes{'a', 'b', 'c', 'd'}},
      {"final block without its end code (zero bits follow)", FixedLiterals("hello", true, false), 8,
       Bytes{'h', 'e', 'l', 'l', 'o'}},
      {"final block ends before the output is full", FixedLiterals("hi", true, true), 6, Bytes{'h', 'i'}},
      {"two fixed blocks", [] {
         BitWriter w;
         w.Bits(0, 1);
         w.Bits(1, 2);
         FixedLit(w, 'a');
         FixedLit(w, 'b');
         FixedLit(w, 256);
         w.Bits(1, 1);
         w.Bits(1, 2);
         FixedLit(w, 'c');
         FixedMatch(w, 4, 3);
         FixedLit(w, 256);
         return w.Finish();
       }(), 7, Bytes{'a', 'b', 'c', 'a', 'b', 'c', 'a'}},
      {"stored block after a fixed block ends mid-byte", [] {
         BitWriter w;
         w.Bits(0, 1);
         w.Bits(1, 2);
         FixedLit(w, 'z');
         FixedLit(w, 256);
         w.Bits(1, 1);
         w.Bits(0, 2);
         w.Align();
         for (int b : {3, 0, 0xFC, 0xFF, int{'q'}, int{'r'}, int{'s'}}) w.Byte(static_cast<uint8_t>(b));
         return w.Finish();
       }(), 4, Bytes{'z', 'q', 'r', 's'}},
      {"empty stored blocks", [] {
         Bytes s = Stored({}, 0, 0xFFFF, false);
         const Bytes tail = Stored({'k'}, 1, 0xFFFE, true);
         s.insert(s.end(), tail.begin() + 2, tail.end());
         return s;
       }(), 1, Bytes{'k'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = Decode(c.stream, c.outSize);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.produced, c.expected.size());
    Bytes want = c.expected;
    want.resize(c.outSize, 0);
    EXPECT_TRUE(o.out == want);
  }
}

TEST(Inflate, KeepsWhatWasWrittenBeforeAFailure) {
  BitWriter w;
  w.Bits(1, 1);
  w.Bits(1, 2);
  for (char c : std::string("good")) FixedLit(w, static_cast<uint8_t>(c));
  FixedMatch(w, 3, 100);  // too far back
  const Outcome o = Decode(w.Finish(), 16);
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.produced, 4u);
  EXPECT_EQ(std::string(o.out.begin(), o.out.begin() + 4), "good");
  EXPECT_EQ(o.out[4], 0);
}

// Collects what a streaming inflate hands over, in pieces of any size.
struct Collected {
  bool ok;
  Bytes out;
  size_t produced, pieces;
  codecs::Inflated result;
};
Collected Stream(const Bytes& stream, size_t outSize, size_t stopAfter = SIZE_MAX, size_t window = 256 * 1024,
                 bool deflate64 = false, codecs::InflateInput input = codecs::InflateInput::Whole) {
  Collected c{false, {}, 0, 0, {}};
  codecs::InflateSink sink = [&](const uint8_t* data, size_t n) {
    c.out.insert(c.out.end(), data, data + n);
    ++c.pieces;
    return c.out.size() < stopAfter;
  };
  c.result = codecs::InflateStream(stream.data(), stream.size(), outSize, deflate64, sink, window, input);
  c.ok = c.result.Decoded();
  c.produced = c.result.produced;
  return c;
}

TEST(Inflate, StreamingGivesWhatTheWholeBufferGets) {
  // Several windows' worth of output, matches reaching far back across a
  // slide, and stored blocks longer than what is left in the window.
  Bytes data = FarRepeats(1500000);
  const Bytes text = Text(700000);
  data.insert(data.end(), text.begin(), text.end());
  for (int level : {0, 1, 9}) {
    SCOPED_TRACE("level " + std::to_string(level));
    const Bytes z = Compress(data, level, Z_DEFAULT_STRATEGY);
    for (size_t window : {size_t{0}, size_t{256 * 1024}}) {  // 0: the smallest window
      const Collected all = Stream(z, data.size(), SIZE_MAX, window);
      ASSERT_TRUE(all.ok);
      EXPECT_EQ(all.produced, data.size());
      EXPECT_GT(all.pieces, 4u);
      EXPECT_TRUE(all.out == data);
    }
    // Output shorter than the data: the same verdict and bytes as with one
    // buffer (at level 0 a stored block that does not fit fails).
    const Collected part = Stream(z, 1000003);
    const Outcome whole = Decode(z, 1000003);
    EXPECT_EQ(part.ok, whole.ok);
    EXPECT_EQ(part.ok, level != 0);
    EXPECT_EQ(part.produced, whole.produced);
    EXPECT_TRUE(std::equal(part.out.begin(), part.out.end(), whole.out.begin()));
  }
  // A sink that stops the inflate makes it fail after what it was given.
  const Collected stopped = Stream(Compress(data, 6, Z_DEFAULT_STRATEGY), data.size(), 300000);
  EXPECT_EQ(stopped.result.outcome, codecs::InflateOutcome::Stopped);
  EXPECT_TRUE(std::equal(stopped.out.begin(), stopped.out.end(), data.begin()));
  // A failure hands over what was produced before it.
  BitWriter w;
  w.Bits(1, 1);
  w.Bits(1, 2);
  for (char c : std::string("good")) FixedLit(w, static_cast<uint8_t>(c));
  FixedMatch(w, 3, 100);
  const Collected bad = Stream(w.Finish(), 16);
  EXPECT_EQ(bad.result.outcome, codecs::InflateOutcome::Broken);
  EXPECT_EQ(bad.produced, 4u);
  EXPECT_EQ(std::string(bad.out.begin(), bad.out.end()), "good");
}

TEST(Inflate, Deflate64LengthsAndDistances) {
  // With deflate64, length code 285 carries 16 extra bits (length 3 + bits)
  // and distance code 30 reaches 32769 + 14 extra bits.
  BitWriter w;
  w.Bits(1, 1);
  w.Bits(1, 2);
  FixedLit(w, 'x');
  FixedLit(w, 285);
  w.Bits(40000 - 3, 16);
  w.Code(0, 5);  // distance 1
  FixedLit(w, 'y');
  FixedLit(w, 257);  // length 3
  w.Code(30, 5);
  w.Bits(0, 14);  // distance 32769: lands inside the run of x
  FixedLit(w, 256);
  const Bytes stream = w.Finish();

  Bytes expected(40001, 'x');
  expected.push_back('y');
  expected.insert(expected.end(), {'x', 'x', 'x'});
  const Outcome on = Decode(stream, expected.size(), true);
  ASSERT_TRUE(on.ok);
  EXPECT_TRUE(on.out == expected);
}

// Given only a start of a stream (as a file's start holds it), the inflate
// says in its result whether it read past that start. Where it did not, its
// outcome and its bytes are those of the whole stream: the stream cut in
// its Adler-32 trailer (never read), a stream that breaks before the cut.
// Where it did (every cut before the end of the final block, also within a
// stored block's data), what it made there is no word of the data, and it
// stops within a window's output past the start. A sink that stops the
// inflate is told apart from data that breaks.
TEST(Inflate, AStartOfAStreamSaysWhetherItReadPastIt) {
  const Bytes text = Text(300000), random = Random(200000, 5), zeros(size_t{2} << 20, 0);
  BitWriter w;
  w.Bits(1, 1);
  w.Bits(1, 2);
  for (char c : std::string("good")) FixedLit(w, static_cast<uint8_t>(c));
  FixedMatch(w, 3, 100);  // a distance beyond the 4 bytes made
  for (int i = 0; i < 40; ++i) FixedLit(w, 'x');
  const Bytes broken = w.Finish();
  const struct {
    const char* name;
    Bytes stream, data;
    bool decodes;
  } cases[] = {
      {"dynamic blocks", Compress(text, 6, Z_DEFAULT_STRATEGY), text, true},
      {"fixed blocks", Compress(text, 6, Z_FIXED), text, true},
      {"stored blocks", Compress(random, 0, Z_DEFAULT_STRATEGY), random, true},
      // Bits of 0 make zeros here (the shortest code is the literal 0):
      // without the stop, a cut stream would make its whole output.
      {"zeros", Compress(zeros, 9, Z_DEFAULT_STRATEGY), zeros, true},
      {"a distance beyond the output", broken, Bytes(44, 0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An output a byte longer than the data, so that the decode ends at the
    // final block's end, not where the output fills.
    const Collected whole = Stream(c.stream, c.data.size() + 1);
    ASSERT_EQ(whole.ok, c.decodes);
    EXPECT_FALSE(whole.result.readPast);
    if (c.decodes) {
      EXPECT_TRUE(whole.out == c.data);
    }
    // Where the stream's own bits end: before its trailer, or after the
    // broken match (the letters after it are never read).
    const size_t end = c.decodes ? c.stream.size() - 4 : 2 + (3 + 4 * 8 + 7 + 5 + 5 + 7) / 8;
    for (const size_t cut : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{100}, c.stream.size() / 3,
                             c.stream.size() / 2, end - 1, end, end + 2, c.stream.size()}) {
      if (cut > c.stream.size()) continue;
      SCOPED_TRACE("the first " + std::to_string(cut) + " of " + std::to_string(c.stream.size()) + " bytes");
      const Bytes start(c.stream.begin(), c.stream.begin() + static_cast<ptrdiff_t>(cut));
      const Collected seen = Stream(start, c.data.size() + 1, SIZE_MAX, codecs::kMinInflateWindow, false,
                                    codecs::InflateInput::Start);
      EXPECT_EQ(seen.result.produced, seen.out.size());
      if (cut < end) {
        EXPECT_TRUE(seen.result.readPast);
        if (cut <= 100) {
          EXPECT_LT(seen.result.produced, 2 * codecs::kMinInflateWindow) << "a window past its start";
        }
      } else {
        EXPECT_FALSE(seen.result.readPast);
        EXPECT_EQ(seen.result.outcome, whole.result.outcome);
        EXPECT_EQ(seen.result.produced, whole.result.produced);
        EXPECT_TRUE(seen.out == whole.out);
      }
    }
  }
  // The same cut read as a whole stream goes on reading zeros, and says so.
  const Bytes z = Compress(text, 6, Z_DEFAULT_STRATEGY);
  const Collected asWhole = Stream(Bytes(z.begin(), z.begin() + static_cast<ptrdiff_t>(z.size() / 2)), text.size());
  EXPECT_TRUE(asWhole.result.readPast);
  // A sink that stops the inflate stops it; data that breaks breaks it.
  EXPECT_EQ(Stream(z, text.size(), 1000).result.outcome, codecs::InflateOutcome::Stopped);
  EXPECT_EQ(Stream(broken, 44).result.outcome, codecs::InflateOutcome::Broken);
}

// Fixed-code matches of one length, each `period` back, after `period`
// distinct literals: the bytes repeat with that period, so a match copied
// from the wrong place or cut at the wrong length shows.
Bytes RepeatedMatches(int length, int period, size_t total, bool deflate64) {
  BitWriter w;
  w.Bits(1, 1);
  w.Bits(1, 2);
  for (int i = 0; i < period; ++i) FixedLit(w, 'a' + i);
  for (size_t made = static_cast<size_t>(period); made < total; made += static_cast<size_t>(length)) {
    if (deflate64) {
      FixedLit(w, 285);
      w.Bits(static_cast<uint32_t>(length - 3), 16);
      w.Code(static_cast<uint32_t>(ForDistance(period).symbol), 5);
      w.Bits(ForDistance(period).extra, ForDistance(period).extraBits);
    } else {
      FixedMatch(w, length, period);
    }
  }
  FixedLit(w, 256);
  return w.Finish();
}

TEST(Inflate, StreamingStopsAtTheOutputEndWhenAMatchCrossesTheWindowSlide) {
  // A match that does not fit before the window's end makes the window
  // slide; when the output then ends inside that match, the copy must stop
  // there. Output ends just past each window's end (k bytes), so the match
  // crossing it has less output left than its length. The whole-buffer
  // inflate never slides and is the reference.
  struct Case {
    const char* name;
    Bytes stream;
    bool deflate64;
  };
  const size_t longest = 700000;
  const std::vector<Case> cases = {
      {"258 back 7", RepeatedMatches(258, 7, longest, false), false},
      {"258 back 1", RepeatedMatches(258, 1, longest, false), false},
      {"100 back 13", RepeatedMatches(100, 13, longest, false), false},
      {"deflate64 40000 back 3", RepeatedMatches(40000, 3, longest, true), true},
      {"deflate64 65538 back 9", RepeatedMatches(65538, 9, longest, true), true},
      {"zlib text", Compress(Text(longest), 9, Z_DEFAULT_STRATEGY), false},
      {"zlib runs", Compress(Bytes(longest, 0x5A), 9, Z_RLE), false},
      {"zlib literals", Compress(PictureLike(longest), 6, Z_HUFFMAN_ONLY), false},
      {"zlib stored", Compress(Random(longest, 6), 0, Z_DEFAULT_STRATEGY), false},
  };
  for (const Case& c : cases) {
    for (size_t window : {codecs::kMinInflateWindow, size_t{256 * 1024}}) {
      for (size_t k : {size_t{0}, size_t{1}, size_t{2}, size_t{9}, size_t{100}, size_t{257}, size_t{258},
                       size_t{300}, size_t{65536}, size_t{65536 + 200}}) {
        const size_t outSize = window + k;
        SCOPED_TRACE(std::string(c.name) + ", window " + std::to_string(window) + ", output " +
                     std::to_string(outSize));
        const Collected streamed = Stream(c.stream, outSize, SIZE_MAX, window, c.deflate64);
        const Outcome whole = Decode(c.stream, outSize, c.deflate64);
        EXPECT_EQ(streamed.ok, whole.ok);
        ASSERT_EQ(streamed.produced, whole.produced);
        ASSERT_EQ(streamed.out.size(), whole.produced);
        EXPECT_TRUE(std::equal(streamed.out.begin(), streamed.out.end(), whole.out.begin()));
        // Every stream here holds more than the output: it fills, apart
        // from stored blocks, which must fit whole.
        if (std::string(c.name) != "zlib stored") {
          EXPECT_TRUE(whole.ok);
          EXPECT_EQ(whole.produced, outSize);
        }
      }
    }
  }
}

}  // namespace
