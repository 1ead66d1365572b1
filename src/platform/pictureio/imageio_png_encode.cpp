// PNG encoding on every processor.
//
// The image data of a PNG is one zlib stream. It is made here in pieces of
// whole rows: every piece is filtered and deflated on its own (a raw deflate
// stream), and all but the last end on a sync flush, which closes their last
// block on a byte boundary without ending the stream, so that the pieces
// laid end to end form one valid deflate stream. A piece after the first is
// primed with the 32 KiB of filtered data before it, which the decoder holds
// in its window at that point, so it may refer back across the cut and the
// file barely grows. The Adler-32 checksums of the pieces combine into the
// stream's. The pieces are made by a thread a processor, whichever is free
// taking the next; one of those threads writes them into the file in order
// as they are done, and makes pieces too while the next one is not. A
// picture of one piece is made on the calling thread alone.
//
// The rows are filtered as libpng chooses (for every row the filter whose
// bytes, read as signed, have the smallest sum of magnitudes; the first of
// None, Sub, Up, Average, Paeth on a tie; a picture one row high or one
// column wide tries only the filters that can help it) and deflated with
// libpng's default settings, IDAT chunks of 8192 bytes included: a picture
// of one piece comes out byte for byte as libpng writes it.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/draw/row_bands.h"
#include "platform/pictureio/imageio.h"
#include "platform/pictureio/imageio_internal.h"

namespace imageio {

namespace {

// libpng's defaults: zlib level 6, memory level 8, a 32 KiB window; image
// data in IDAT chunks of 8192 bytes.
constexpr int kLevel = 6;
constexpr int kMemLevel = 8;
constexpr int kWindowBits = 15;
constexpr size_t kWindowBytes = size_t{1} << kWindowBits;
constexpr size_t kIdatBytes = 8192;
// A file at least this large keeps the room it was given: the pages it
// never wrote take no memory, while making it exact would copy it whole.
constexpr size_t kKeepRoomFrom = size_t{1} << 20;
// Filtered rows go to zlib in batches of about this many bytes.
constexpr size_t kBatchBytes = size_t{64} << 10;
// The largest run handed to zlib in one call (its counts are 32 bits).
constexpr size_t kZlibStep = size_t{1} << 30;

// The filters of a row, as bits of the set a picture tries.
enum : unsigned { kNone = 1, kSub = 2, kUp = 4, kAvg = 8, kPaeth = 16 };

// What every piece shares.
struct Plan {
  gdi::PixelView px;
  const uint8_t* unpremultiply = nullptr;
  bool opaque = true;
  size_t channels = 4;   // 3 (RGB) or 4 (RGBA)
  size_t rowBytes = 0;   // width x channels
  size_t lineBytes = 0;  // a filtered row: its filter type, then rowBytes
  size_t rowsPerPiece = 1;
  size_t pieces = 1;
  unsigned filters = kNone;
  int strategy = Z_FILTERED;
};

// Room for bytes that is not cleared first: the pages never written take no
// memory.
struct Room {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;

  Room() = default;
  Room(Room&& other) noexcept : data(std::move(other.data)), size(std::exchange(other.size, 0)) {}
  Room& operator=(Room&& other) noexcept {
    data = std::move(other.data);
    size = std::exchange(other.size, 0);
    return *this;
  }

  // At least n bytes, the first `keep` kept.
  void Grow(size_t n, size_t keep) {
    if (n <= size) return;
    auto larger = std::make_unique_for_overwrite<uint8_t[]>(n);
    if (keep > 0) std::memcpy(larger.get(), data.get(), keep);
    data = std::move(larger);
    size = n;
  }
};

// One piece: its filtered rows deflated.
struct Piece {
  Room bytes;  // the deflated piece is its first `used` bytes
  size_t used = 0;
  uLong adler = 1;    // of its filtered rows
  size_t length = 0;  // the bytes of its filtered rows
  bool done = false;
};

// A row of the picture as the file holds it: R, G, B (and A, straight).
void StraightRow(const Plan& plan, size_t y, uint8_t* dst) {
  const uint8_t* src = plan.px.Row(static_cast<int32_t>(y));
  const size_t width = static_cast<size_t>(plan.px.width);
  if (plan.opaque) {
    for (size_t x = 0; x < width; ++x) {
      dst[x * 3] = src[x * 4 + 2];
      dst[x * 3 + 1] = src[x * 4 + 1];
      dst[x * 3 + 2] = src[x * 4];
    }
    return;
  }
  for (size_t x = 0; x < width; ++x) {
    const uint8_t* s = src + x * 4;
    const uint8_t* t = plan.unpremultiply + s[3] * 256;
    uint8_t* d = dst + x * 4;
    d[0] = t[s[2]];
    d[1] = t[s[1]];
    d[2] = t[s[0]];
    d[3] = s[3];
  }
}

inline unsigned Magnitude(unsigned v) { return v < 128 ? v : 256 - v; }

inline unsigned PaethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return static_cast<unsigned>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Filters `cur` (n bytes, `bpp` bytes a pixel; `prev` is the row above,
// zeros above the first) into `line`: the filter type, then the bytes.
void FilterRow(unsigned filters, size_t bpp, const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* line) {
  unsigned chosen = kNone;
  if (filters != kNone) {
    // The sums of every filter in one pass; a filter outside the set is
    // left out of the choice.
    size_t none = 0, sub = 0, up = 0, avg = 0, paeth = 0;
    for (size_t i = 0; i < bpp; ++i) {
      const unsigned x = cur[i], b = prev[i];
      none += Magnitude(x);
      sub += Magnitude(x);
      up += Magnitude((x - b) & 0xFF);
      avg += Magnitude((x - (b >> 1)) & 0xFF);
      paeth += Magnitude((x - b) & 0xFF);
    }
    for (size_t i = bpp; i < n; ++i) {
      const unsigned x = cur[i], a = cur[i - bpp], b = prev[i], c = prev[i - bpp];
      none += Magnitude(x);
      sub += Magnitude((x - a) & 0xFF);
      up += Magnitude((x - b) & 0xFF);
      avg += Magnitude((x - ((a + b) >> 1)) & 0xFF);
      paeth += Magnitude((x - PaethPredictor(static_cast<int>(a), static_cast<int>(b), static_cast<int>(c))) & 0xFF);
    }
    // libpng starts from None when the set holds it, and takes a later
    // filter only when its sum is smaller.
    size_t best = SIZE_MAX;
    const std::pair<unsigned, size_t> sums[] = {{kNone, none}, {kSub, sub}, {kUp, up}, {kAvg, avg}, {kPaeth, paeth}};
    for (const auto& [filter, sum] : sums) {
      if ((filters & filter) != 0 && sum < best) {
        best = sum;
        chosen = filter;
      }
    }
  }
  uint8_t* d = line + 1;
  switch (chosen) {
    case kSub:
      line[0] = 1;
      for (size_t i = 0; i < bpp; ++i) d[i] = cur[i];
      for (size_t i = bpp; i < n; ++i) d[i] = static_cast<uint8_t>(cur[i] - cur[i - bpp]);
      break;
    case kUp:
      line[0] = 2;
      for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(cur[i] - prev[i]);
      break;
    case kAvg:
      line[0] = 3;
      for (size_t i = 0; i < bpp; ++i) d[i] = static_cast<uint8_t>(cur[i] - (prev[i] >> 1));
      for (size_t i = bpp; i < n; ++i) d[i] = static_cast<uint8_t>(cur[i] - ((cur[i - bpp] + prev[i]) >> 1));
      break;
    case kPaeth:
      line[0] = 4;
      for (size_t i = 0; i < bpp; ++i) d[i] = static_cast<uint8_t>(cur[i] - prev[i]);
      for (size_t i = bpp; i < n; ++i) {
        d[i] = static_cast<uint8_t>(cur[i] - PaethPredictor(cur[i - bpp], prev[i], prev[i - bpp]));
      }
      break;
    default:
      line[0] = 0;
      std::memcpy(d, cur, n);
      break;
  }
}

// What one thread keeps from piece to piece: its deflater (reset for every
// piece) and its rows.
class Scratch {
 public:
  explicit Scratch(const Plan& plan) : plan_(plan) {}
  ~Scratch() {
    if (ready_) deflateEnd(&z_);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // Starts a raw deflate stream of `n` bytes into `piece`, primed with
  // `dictionary`.
  bool Begin(const uint8_t* dictionary, size_t dictionaryBytes, size_t n, Piece& piece);
  // Deflates the next `n` bytes; `flush` is Z_NO_FLUSH (more of the piece
  // follows), Z_SYNC_FLUSH (the piece ends, more pieces follow) or Z_FINISH.
  bool Deflate(const uint8_t* data, size_t n, int flush, Piece& piece);

  std::vector<uint8_t> rows[2];  // the row being filtered and the one above
  std::vector<uint8_t> lines;    // filtered rows: the window before the piece, then a batch of the piece's

 private:
  const Plan& plan_;
  z_stream z_{};
  bool ready_ = false;
};

bool Scratch::Begin(const uint8_t* dictionary, size_t dictionaryBytes, size_t n, Piece& piece) {
  if (!ready_) {
    if (deflateInit2(&z_, kLevel, Z_DEFLATED, -kWindowBits, kMemLevel, plan_.strategy) != Z_OK) return false;
    ready_ = true;
  } else if (deflateReset(&z_) != Z_OK) {
    return false;
  }
  if (dictionaryBytes > 0 && deflateSetDictionary(&z_, dictionary, static_cast<uInt>(dictionaryBytes)) != Z_OK) {
    return false;
  }
  // The bound holds for the whole piece (a sync flush adds 5 bytes); the
  // room still grows should it not. A buffer used before keeps its room.
  piece.bytes.Grow(static_cast<size_t>(deflateBound(&z_, static_cast<uLong>(n))) + 64, 0);
  piece.used = 0;
  return true;
}

bool Scratch::Deflate(const uint8_t* data, size_t n, int flush, Piece& piece) {
  z_.avail_in = 0;
  for (;;) {
    if (z_.avail_in == 0 && n > 0) {
      const size_t step = std::min(n, kZlibStep);
      z_.next_in = const_cast<Bytef*>(data);
      z_.avail_in = static_cast<uInt>(step);
      data += step;
      n -= step;
    }
    const int mode = n == 0 ? flush : Z_NO_FLUSH;
    if (mode == Z_NO_FLUSH && z_.avail_in == 0) return true;  // all taken
    if (piece.used == piece.bytes.size) piece.bytes.Grow(piece.bytes.size * 2, piece.used);
    const size_t room = std::min(piece.bytes.size - piece.used, kZlibStep);
    z_.next_out = piece.bytes.data.get() + piece.used;
    z_.avail_out = static_cast<uInt>(room);
    const int result = deflate(&z_, mode);
    piece.used += room - z_.avail_out;
    if (result == Z_STREAM_END) return true;
    if (result != Z_OK && result != Z_BUF_ERROR) return false;
    // A sync flush is complete once deflate returns with room to spare.
    if (mode == Z_SYNC_FLUSH && z_.avail_in == 0 && z_.avail_out > 0) return true;
    if (result == Z_BUF_ERROR && z_.avail_out > 0) return false;  // no progress possible
  }
}

// Filters and deflates piece `k`, a batch of rows at a time.
bool MakePiece(const Plan& plan, size_t k, Scratch& s, Piece& piece) {
  const size_t height = static_cast<size_t>(plan.px.height);
  const size_t first = k * plan.rowsPerPiece;
  const size_t last = std::min(height, first + plan.rowsPerPiece);
  // The rows before the piece that the window reaches, filtered again here.
  const size_t windowBytes = std::min(kWindowBytes, first * plan.lineBytes);
  const size_t windowRows = (windowBytes + plan.lineBytes - 1) / plan.lineBytes;
  const size_t start = first - windowRows;
  const size_t batchRows = std::max<size_t>(1, kBatchBytes / plan.lineBytes);
  s.lines.resize(std::max(windowRows, batchRows) * plan.lineBytes);
  for (auto& row : s.rows) row.assign(plan.rowBytes, 0);
  uint8_t* cur = s.rows[0].data();
  uint8_t* prev = s.rows[1].data();
  if (start > 0) StraightRow(plan, start - 1, prev);
  for (size_t y = start; y < first; ++y) {
    StraightRow(plan, y, cur);
    FilterRow(plan.filters, plan.channels, cur, prev, plan.rowBytes, s.lines.data() + (y - start) * plan.lineBytes);
    std::swap(cur, prev);
  }
  piece.length = (last - first) * plan.lineBytes;
  if (!s.Begin(s.lines.data() + windowRows * plan.lineBytes - windowBytes, windowBytes, piece.length, piece)) {
    return false;
  }
  uLong adler = adler32_z(0, nullptr, 0);
  for (size_t y = first; y < last;) {
    const size_t rows = std::min(batchRows, last - y);
    for (size_t i = 0; i < rows; ++i, ++y) {
      StraightRow(plan, y, cur);
      FilterRow(plan.filters, plan.channels, cur, prev, plan.rowBytes, s.lines.data() + i * plan.lineBytes);
      std::swap(cur, prev);
    }
    const size_t n = rows * plan.lineBytes;
    adler = adler32_z(adler, s.lines.data(), n);
    const int flush = y < last ? Z_NO_FLUSH : k + 1 == plan.pieces ? Z_FINISH : Z_SYNC_FLUSH;
    if (!s.Deflate(s.lines.data(), n, flush, piece)) return false;
  }
  piece.adler = adler;
  return true;
}

void PutU32BE(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Appends a whole chunk.
void PutChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, uint32_t n) {
  uint8_t head[8];
  PutU32BE(head, n);
  std::memcpy(head + 4, type, 4);
  out.insert(out.end(), head, head + 8);
  uLong crc = crc32_z(0, head + 4, 4);
  if (n > 0) {
    out.insert(out.end(), data, data + n);
    crc = crc32_z(crc, data, n);
  }
  uint8_t tail[4];
  PutU32BE(tail, static_cast<uint32_t>(crc));
  out.insert(out.end(), tail, tail + 4);
}

// Writes the zlib stream into IDAT chunks of kIdatBytes as it comes.
class IdatWriter {
 public:
  explicit IdatWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Write(const uint8_t* p, size_t n) {
    while (n > 0) {
      if (filled_ == 0) {
        // A full chunk's length, made right by Close() for a shorter last one.
        uint8_t head[8] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
        PutU32BE(head, static_cast<uint32_t>(kIdatBytes));
        start_ = out_.size();
        out_.insert(out_.end(), head, head + 8);
        crc_ = crc32_z(0, head + 4, 4);
      }
      const size_t step = std::min(n, kIdatBytes - filled_);
      out_.insert(out_.end(), p, p + step);
      crc_ = crc32_z(crc_, p, step);
      filled_ += step;
      p += step;
      n -= step;
      if (filled_ == kIdatBytes) Close();
    }
  }
  // Ends the last chunk, which may be shorter.
  void Finish() {
    if (filled_ > 0) Close();
  }

 private:
  void Close() {
    PutU32BE(out_.data() + start_, static_cast<uint32_t>(filled_));
    uint8_t tail[4];
    PutU32BE(tail, static_cast<uint32_t>(crc_));
    out_.insert(out_.end(), tail, tail + 4);
    filled_ = 0;
  }
  std::vector<uint8_t>& out_;
  size_t start_ = 0;
  size_t filled_ = 0;
  uLong crc_ = 0;
};

// The two bytes that start the zlib stream, as zlib writes them for the
// settings, with the window size libpng then writes into them for a small
// picture (the smallest window that holds all of its data). libpng also
// deflates such a picture with that smaller window, which saves memory but
// gives the same bytes.
void ZlibHeader(size_t dataBytes, uint8_t header[2]) {
  unsigned cmf = Z_DEFLATED | (kWindowBits - 8) << 4;
  unsigned flg = 2 << 6;  // level 6 ("default") with either strategy
  flg += 31 - ((cmf << 8) + flg) % 31;
  if (dataBytes <= 16384) {
    unsigned cinfo = cmf >> 4;
    unsigned half = 1u << (cinfo + 7);
    if (dataBytes <= half) {
      do {
        half >>= 1;
        --cinfo;
      } while (cinfo > 0 && dataBytes <= half);
      cmf = (cmf & 0x0F) | (cinfo << 4);
      flg &= 0xE0;
      flg += 0x1F - ((cmf << 8) + flg) % 0x1F;
    }
  }
  header[0] = static_cast<uint8_t>(cmf);
  header[1] = static_cast<uint8_t>(flg);
}

bool AllOpaque(const gdi::PixelView& px) {
  const size_t width = static_cast<size_t>(px.width);
  for (int32_t y = 0; y < px.height; ++y) {
    const uint8_t* src = px.Row(y);
    unsigned all = 0xFF;
    for (size_t x = 0; x < width; ++x) all &= src[x * 4 + 3];
    if (all != 0xFF) return false;
  }
  return true;
}

// The pieces of one picture: made by whichever thread is free, written in
// order by one thread, which makes pieces too while the next one to write is
// not done. The buffers of written pieces are used again.
class Work {
 public:
  explicit Work(const Plan& plan) : plan_(plan), pieces_(plan.pieces) {}

  // Makes the first piece nobody has taken; false when none is left or the
  // work has failed.
  bool MakeNext(Scratch& s) {
    if (failed_) return false;
    const size_t k = next_++;
    if (k >= plan_.pieces) return false;
    Piece piece;
    bool ok = false;
    try {
      {
        std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
          piece.bytes = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      ok = MakePiece(plan_, k, s, piece);
    } catch (...) {
      ok = false;
    }
    {
      std::lock_guard lock(mutex_);
      if (ok) {
        pieces_[k] = std::move(piece);
        pieces_[k].done = true;
      } else {
        failed_ = true;
      }
    }
    done_.notify_one();
    return ok;
  }

  // Writes every piece in order and gives the Adler-32 of all the filtered
  // rows; false when a piece could not be made.
  bool WriteAll(Scratch& s, IdatWriter& idat, uLong& adler) {
    adler = adler32_z(0, nullptr, 0);
    for (size_t k = 0; k < plan_.pieces; ++k) {
      std::unique_lock lock(mutex_);
      while (!pieces_[k].done) {
        if (failed_) return false;
        lock.unlock();
        const bool made = MakeNext(s);
        lock.lock();
        if (!made) done_.wait(lock, [&] { return pieces_[k].done || failed_; });
      }
      Piece piece = std::move(pieces_[k]);
      lock.unlock();
      idat.Write(piece.bytes.data.get(), piece.used);
      adler = adler32_combine(adler, piece.adler, static_cast<z_off_t>(piece.length));
      lock.lock();
      spare_.push_back(std::move(piece.bytes));
    }
    return true;
  }

  void Fail() {
    {
      std::lock_guard lock(mutex_);
      failed_ = true;
    }
    done_.notify_one();
  }

 private:
  const Plan& plan_;
  std::vector<Piece> pieces_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> failed_{false};
  std::mutex mutex_;              // guards pieces_ and spare_
  std::condition_variable done_;  // a piece is done, or the work failed
  std::vector<Room> spare_;
};

bool Encode(const gdi::PixelView& pixels, const detail::PngSplit& split, std::vector<uint8_t>& out) {
  Plan plan;
  plan.px = pixels;
  plan.opaque = AllOpaque(pixels);
  plan.unpremultiply = detail::UnpremultiplyTable();
  plan.channels = plan.opaque ? 3 : 4;
  const size_t width = static_cast<size_t>(pixels.width), height = static_cast<size_t>(pixels.height);
  plan.rowBytes = width * plan.channels;
  plan.lineBytes = plan.rowBytes + 1;
  plan.rowsPerPiece = std::max<size_t>(1, split.pieceBytes / plan.lineBytes);
  plan.pieces = (height + plan.rowsPerPiece - 1) / plan.rowsPerPiece;

  // libpng's filter set and the zlib settings that go with it.
  plan.filters = kNone | kSub | kUp | kAvg | kPaeth;
  if (height == 1) plan.filters &= ~(kUp | kAvg | kPaeth);
  if (width == 1) plan.filters &= ~(kSub | kAvg | kPaeth);
  plan.strategy = plan.filters == kNone ? Z_DEFAULT_STRATEGY : Z_FILTERED;
  // The size libpng goes by: exact below 32768 rows of 32768 bytes.
  const size_t dataBytes = plan.rowBytes < 32768 && height < 32768 ? plan.lineBytes * height : 0xFFFFFFFFu;

  // Room for a file a quarter of the pixels' size; it grows if need be.
  out.reserve(width * 4 * height / 4 + 1024);
  const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.insert(out.end(), signature, signature + 8);
  uint8_t ihdr[13];
  PutU32BE(ihdr, static_cast<uint32_t>(width));
  PutU32BE(ihdr + 4, static_cast<uint32_t>(height));
  ihdr[8] = 8;                         // bits a sample
  ihdr[9] = plan.opaque ? 2 : 6;       // RGB or RGBA
  ihdr[10] = ihdr[11] = ihdr[12] = 0;  // deflate, adaptive filters, not interlaced
  PutChunk(out, "IHDR", ihdr, 13);

  // The zlib stream: its header, the pieces, the Adler-32 of all the data.
  IdatWriter idat(out);
  uint8_t header[2];
  ZlibHeader(dataBytes, header);
  idat.Write(header, 2);
  Work work(plan);
  uLong adler = 0;
  bool ok = false;
  // One part a thread: whichever thread takes the first writes the pieces
  // in order (making pieces itself while the next is not done), the others
  // make pieces until none is left. A thread that cannot be started leaves
  // its share to the others.
  const size_t threads = std::min<size_t>(split.threads.Resolved(), plan.pieces);
  rowbands::Run(
      threads,
      [&](size_t part) {
        try {
          Scratch scratch(plan);
          if (part == 0) {
            ok = work.WriteAll(scratch, idat, adler);
            if (!ok) work.Fail();
          } else {
            while (work.MakeNext(scratch)) {
            }
          }
        } catch (...) {
          work.Fail();
        }
      },
      {static_cast<unsigned>(threads)});
  if (!ok) return false;
  uint8_t trailer[4];
  PutU32BE(trailer, static_cast<uint32_t>(adler));
  idat.Write(trailer, 4);
  idat.Finish();
  PutChunk(out, "IEND", nullptr, 0);
  return true;
}

}  // namespace

namespace detail {

bool EncodePng(const gdi::PixelView& pixels, const PngSplit& split, std::vector<uint8_t>& out) {
  out.clear();
  if (!pixels.Usable()) return false;
  bool ok = false;
  try {
    ok = Encode(pixels, split, out);
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    out.clear();
    out.shrink_to_fit();
  } else if (out.size() < kKeepRoomFrom) {
    out.shrink_to_fit();
  }
  return ok;
}

}  // namespace detail

bool EncodePng(const gdi::PixelView& pixels, std::vector<uint8_t>& out) {
  return detail::EncodePng(pixels, {}, out);
}

}  // namespace imageio
