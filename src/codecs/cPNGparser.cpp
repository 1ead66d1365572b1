#include "codecs/cPNGparser.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "codecs/inflate.h"
#include "codecs/reader_util.h"
#include "codecs/png_reconstruct.h"
#include "image/c32bppDIB.h"
#include "image/cGDIPlus.h"
#include "image/modParsers.h"
#include "platform/base/picture_admission.h"
#include "platform/pictureio/imageio.h"
#include "platform/pictureio/png_format.h"

namespace {

constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

uint32_t BigEndian32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  // The file stores the most significant byte first.
  return modParsers::SwapLongBytes(v);
}

bool TypeIs(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// The failures of memory that ran out: for the file's data, and for the
// rows of the picture.
constexpr char kChunkOutOfMemory[] = "Out of memory while reading a PNG chunk.";
constexpr char kDataOutOfMemory[] = "Out of memory while gathering the PNG image data.";
constexpr char kPixelsOutOfMemory[] = "Out of memory for the PNG pixels.";
constexpr char kNoSurfaceMade[] = "No surface of the PNG picture's size could be made.";
constexpr char kNoFirstRow[] = "The PNG image data ends before its first row.";

// What the decode with zlib did (InflateRows): all rows done, invalid scan
// lines, no surface of the picture's size (noted on the host), a stream
// that ends before the first row is complete; or zlib's verdict differs
// from a single inflate into a buffer of the expected size (including
// data it cannot inflate before the first row), and our own inflate
// decides.
constexpr int kRowsDone = 1;
constexpr int kRowsInvalid = 0;
constexpr int kZlibDiffers = -1;
constexpr int kNoSurface = -2;
constexpr int kEndsBeforeFirstRow = -3;

// Makes the host the header's picture and attaches it to the walker, once
// the first row is in hand: the admission over all the image data
// (`imageBytes`) again, then the surface. False, the refusal noted on the
// host, when the surface cannot be had.
bool MakePicture(c32bppDIB& host, const codecs::png::Header& h, uint64_t imageBytes,
                 codecs::png::ScanLineWalker& walker);

// zlib is linked; the capability table can switch it off for tests.
bool ZlibFound() {
  return modParsers::DllHasExport("zlib1.dll", "uncompress") || modParsers::DllHasExport("zlib.dll", "uncompress");
}

// True when a stored CRC must be checked and does not match.
bool CrcMismatch(bool checkCrc, uint32_t stored, const uint8_t* typeAndData, size_t count) {
  if (!checkCrc || stored == 0) return false;
  const uLong crc = ::crc32(0L, typeAndData, static_cast<uInt>(count));
  // A computed CRC of 0 never matches (a stored 0 is not checked at all).
  return crc == 0 || static_cast<uint32_t>(crc) != stored;
}

}  // namespace

// An image data chunk's data: where it starts and how long it is.
struct cPNGparser::Span {
  int64_t offset;
  uint32_t length;
};

// The bytes being parsed: a range of the caller's array (read in place) or an
// open file (read one piece at a time into a buffer).
class cPNGparser::Source {
 public:
  Source(const uint8_t* data, int64_t length) : data_(data), length_(length), held_(length) {}
  // The start of data of `length` bytes, of which `data` holds `held`.
  Source(const uint8_t* data, int64_t length, int64_t held) : data_(data), length_(length), held_(held) {}
  Source(int fd, int64_t length) : fd_(fd), length_(length), held_(length) {}

  int64_t Length() const { return length_; }
  bool InMemory() const { return data_ != nullptr; }
  // Whether the n bytes at offset are held (a file's, read on demand, are).
  bool Holds(int64_t offset, int64_t n) const { return offset <= held_ && n <= held_ - offset; }
  int64_t Held() const { return held_; }
  // The whole range of a source in memory.
  std::span<const uint8_t> Bytes() const { return {data_, static_cast<size_t>(length_)}; }
  // n bytes at offset, which the caller has checked to lie within the data;
  // nullptr when they cannot be read. The pointer is valid until the next call.
  const uint8_t* Get(int64_t offset, size_t n) {
    if (data_ != nullptr) return data_ + offset;
    try {
      if (buffer_.size() < n) buffer_.resize(n);
    } catch (const std::bad_alloc&) {
      exhausted_ = true;
      return nullptr;
    }
    size_t done = 0;
    while (done < n) {
      const ssize_t got = ::pread(fd_, buffer_.data() + done, n - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        if (got < 0) error_ = std::strerror(errno);
        return nullptr;
      }
      done += static_cast<size_t>(got);
    }
    return buffer_.data();
  }
  bool Exhausted() const { return exhausted_; }
  const std::string& Error() const { return error_; }
  void Release() {
    buffer_.clear();
    buffer_.shrink_to_fit();
  }

 private:
  const uint8_t* data_ = nullptr;
  int fd_ = -1;
  int64_t length_ = 0;
  int64_t held_ = 0;
  std::vector<uint8_t> buffer_;
  bool exhausted_ = false;
  std::string error_;
};

bool cPNGparser::LoadStream(std::span<const uint8_t> Stream, c32bppDIB& dibClass, int64_t streamOffset,
                            int64_t streamLength, uint32_t GlobalToken) {
  m_ErrorDescription.clear();
  m_FailureReason.clear();
  m_ResourceExhausted = false;
  size_t first = 0, length = 0;
  if (!codecs::ResolveRange(Stream.size(), streamOffset, streamLength, first, length)) return false;
  if (length < 8 || std::memcmp(Stream.data() + first, kSignature, 8) != 0) return false;
  Source source(Stream.data() + first, static_cast<int64_t>(length));
  return Parse(source, dibClass, GlobalToken, std::string());
}

bool cPNGparser::LoadFile(int FileHandle, const std::string& filename, c32bppDIB& dibClass, uint32_t GlobalToken) {
  m_ErrorDescription.clear();
  m_FailureReason.clear();
  m_ResourceExhausted = false;
  struct stat st;
  if (::fstat(FileHandle, &st) != 0) {
    m_ErrorDescription = std::strerror(errno);
    return false;
  }
  const int64_t length = st.st_size;
  if (length <= 56) return false;
  Source source(FileHandle, length);
  const uint8_t* head = source.Get(0, 8);
  if (head == nullptr) {
    m_ErrorDescription = source.Error().empty() ? "The file could not be read." : source.Error();
    return false;
  }
  if (std::memcmp(head, kSignature, 8) != 0) return false;
  return Parse(source, dibClass, GlobalToken, filename);
}

int cPNGparser::InflateRows(Source& source, const std::vector<Span>& spans, const codecs::png::Header& header,
                            const codecs::png::Colors& colors, int64_t expected, c32bppDIB& host) {
  codecs::png::ScanLineWalker walker(header, colors);
  if (!walker.Valid()) return kRowsInvalid;
  std::vector<uint8_t> rows[2];
  try {
    rows[0].resize(walker.LargestRowSize());
    rows[1].resize(walker.LargestRowSize());
  } catch (const std::bad_alloc&) {
    return kZlibDiffers;
  }
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return kZlibDiffers;
  struct End {
    z_stream* zs;
    ~End() { inflateEnd(zs); }
  } end{&zs};

  size_t next = 0;
  uint64_t imageBytes = 0;
  for (const Span& span : spans) imageBytes += span.length;
  // Hands zlib the next chunk's data; false when there is none left (or it
  // cannot be read).
  auto feed = [&]() {
    if (next == spans.size()) return false;
    const Span& span = spans[next++];
    const uint8_t* bytes = source.Get(span.offset, span.length);
    if (bytes == nullptr) return false;
    zs.next_in = const_cast<Bytef*>(bytes);
    zs.avail_in = span.length;
    return true;
  };
  // Fills `size` bytes at `out`; after the end of the stream, with zeros.
  // False where a single inflate would have failed.
  bool ended = false;
  auto fill = [&](uint8_t* out, size_t size) {
    if (ended) {
      std::memset(out, 0, size);
      return true;
    }
    zs.next_out = out;
    zs.avail_out = static_cast<uInt>(size);
    while (zs.avail_out > 0) {
      const int r = inflate(&zs, Z_NO_FLUSH);
      if (r == Z_STREAM_END) {
        ended = true;
        std::memset(zs.next_out, 0, zs.avail_out);
        return true;
      }
      if (r != Z_OK && r != Z_BUF_ERROR) return false;
      if (zs.avail_out == 0) break;
      if (zs.avail_in == 0) {
        if (!feed()) return false;  // the data ends before the stream does
      } else if (r == Z_BUF_ERROR) {
        return false;
      }
    }
    return true;
  };

  int64_t room = expected;  // the output a single inflate would have had
  int current = 0;
  const uint8_t* previous = nullptr;
  while (const size_t n = walker.NextRowSize()) {
    uint8_t* row = rows[current].data();
    if (!fill(row, n)) return kZlibDiffers;
    room -= static_cast<int64_t>(n);
    if (!walker.Attached()) {
      // The first row is in hand, and decides whether the picture is made:
      // a stream that ends within it gives none, nor does a row an
      // interlaced picture cannot take.
      if (zs.total_out < n) return kEndsBeforeFirstRow;
      if (!walker.Takes(row)) return kRowsInvalid;
      if (!MakePicture(host, header, imageBytes, walker)) return kNoSurface;
    }
    if (walker.FirstRowOfPass()) previous = nullptr;
    if (!walker.Put(row, previous)) return kRowsInvalid;
    previous = row;
    current ^= 1;
  }
  // Passes without columns still count in the expected size: the stream may
  // end within that room, but not beyond it.
  uint8_t rest[512];
  while (!ended) {
    if (room <= 0) return kZlibDiffers;
    const size_t n = room < static_cast<int64_t>(sizeof rest) ? static_cast<size_t>(room) : sizeof rest;
    const uLong before = zs.total_out;
    if (!fill(rest, n)) return kZlibDiffers;
    room -= static_cast<int64_t>(zs.total_out - before);
  }
  return kRowsDone;
}

namespace {

constexpr char kTooLarge[] = "The PNG picture is too large.";
constexpr char kUnfillable[] = "The PNG image data cannot fill the picture.";

// The readers' admission of the header's picture over at most `dataBytes`
// bytes of image data: its size first, then what the data can fill. The
// two row buffers the decode keeps count against no limit (memory for them
// that cannot be had is told as for the picture). The failure (kTooLarge or
// kUnfillable, the refusal in `refusal`) or nullptr.
const char* AdmitPicture(const codecs::png::Header& h, uint64_t dataBytes, fileio::IoResult& refusal) {
  refusal = admission::Admit(h.width, h.height, 4, imageio::png::PixelsFilled(h, dataBytes));
  if (refusal) return nullptr;
  return refusal.reason == fileio::Reason::PictureTooLarge ? kTooLarge : kUnfillable;
}

bool MakePicture(c32bppDIB& host, const codecs::png::Header& h, uint64_t imageBytes,
                 codecs::png::ScanLineWalker& walker) {
  return codecs::SizeHost(host, h.width, h.height, imageio::png::PixelsFilled(h, imageBytes)) && walker.Attach(host);
}

// The header chunk's data (L bytes): its checks, then the admission of its
// picture over `restBytes`, what follows the chunk in the data (where the
// image data lies); the failure or nullptr. A picture the admission refuses
// leaves why in `refusal`.
const char* ReadHeaderChunk(const uint8_t* data, uint32_t L, bool crcBad, uint64_t restBytes,
                            codecs::png::Header& header, fileio::IoResult& refusal) {
  if (crcBad) return "The PNG header chunk is damaged (CRC mismatch).";
  if (L < 13) return "The PNG header chunk is too short.";
  codecs::png::Header h;
  if (!imageio::png::ReadHeader(data, h)) return "The PNG header is invalid.";
  // Refused from the header, before any image data is looked at.
  if (const char* failure = AdmitPicture(h, restBytes, refusal)) return failure;
  header = h;
  return nullptr;
}

// The palette chunk's data: its checks, then the palette; the failure or nullptr.
const char* ReadPaletteChunk(const uint8_t* data, uint32_t L, bool crcBad, codecs::png::Colors& colors) {
  if (crcBad) return "The PNG palette chunk is damaged (CRC mismatch).";
  if (L % 3 != 0) return "The PNG palette chunk has a wrong length.";
  std::memset(colors.palette, 0, sizeof colors.palette);
  std::memcpy(colors.palette, data, L < sizeof colors.palette ? L : sizeof colors.palette);
  colors.paletteStored = true;
  return nullptr;
}

// The transparency chunk's data for the header's colour type. A damaged or
// short transparency chunk is dropped silently.
void ReadTransparencyChunk(const uint8_t* data, uint32_t L, bool crcBad, const codecs::png::Header& header,
                           codecs::png::Colors& colors) {
  if (crcBad) return;
  if (header.colorType == 0 && L >= 2) {
    colors.transparentKey = data[1];
    colors.key16[0] = static_cast<uint16_t>((data[0] << 8) | data[1]);
  } else if (header.colorType == 2 && L >= 6) {
    colors.transparentKey = (int32_t{data[1]} << 16) | (int32_t{data[3]} << 8) | data[5];
    for (int i = 0; i < 3; ++i) colors.key16[i] = static_cast<uint16_t>((data[2 * i] << 8) | data[2 * i + 1]);
  } else if (header.colorType == 3) {
    std::memset(colors.alphaTable, 255, sizeof colors.alphaTable);
    std::memcpy(colors.alphaTable, data, L < 256 ? L : 256);
    colors.transparentKey = 0;
  }
}

}  // namespace

// What the chunk walk found: the header, the colours and where the image data
// lies (read in place, or from the file, when it is decoded; never gathered
// unless our own inflate needs it in one piece).
struct cPNGparser::Chunks {
  codecs::png::Header header;
  bool haveHeader = false;
  codecs::png::Colors colors;
  std::vector<Span> spans;
  size_t imageBytes = 0;
  // Why the admission refused the picture.
  fileio::IoResult refusal;
  // The walk ended where the bytes held end, before the end chunk (the
  // last span then holds what is held of its chunk).
  bool cut = false;
};

const char* cPNGparser::WhatTheChunksLack(Chunks& chunks) {
  if (chunks.spans.empty()) return "The PNG data holds no image data.";
  if (!chunks.haveHeader) return "The PNG data has no header chunk.";
  // The image data must be able to fill the picture.
  return AdmitPicture(chunks.header, chunks.imageBytes, chunks.refusal);
}

bool cPNGparser::Parse(Source& source, c32bppDIB& host, uint32_t GlobalToken, const std::string& filename) {
  // The platform decoder first: the bytes in place, or the file by its name.
  {
    cGDIPlus bridge;
    const bool decoded = source.InMemory()
                             ? bridge.LoadImageToDIB(std::string(), source.Bytes(), host, GlobalToken)
                             : bridge.LoadImageToDIB(filename, {}, host, GlobalToken);
    if (decoded && host.Handle() != nullptr) return true;
    if (host.Handle() != nullptr) host.DestroyDIB();
  }

  // Our own decoder.
  const bool checkCrc = ZlibFound();
  Chunks chunks;
  const char* failure = WalkChunks(source, checkCrc, chunks);
  if (failure == nullptr) failure = WhatTheChunksLack(chunks);
  if (failure == kTooLarge || failure == kUnfillable) host.NoteLoadFailure(chunks.refusal);
  if (failure == nullptr) failure = DecodeImageData(source, checkCrc, chunks, host);
  if (failure == kChunkOutOfMemory || failure == kDataOutOfMemory) {
    host.NoteLoadFailure(fileio::IoResult::Because(fileio::Reason::OutOfMemory));
  } else if (failure == kPixelsOutOfMemory) {
    host.NoteLoadFailure(admission::NoMemoryFor(chunks.header.width, chunks.header.height));
  }
  if (failure != nullptr) {
    Fail(failure);
    return true;
  }
  host.SetAlpha(chunks.header.colorType == 4 || chunks.header.colorType == 6 || chunks.colors.transparentKey != -1);
  host.SetImageType(ImageTypes::PNG);
  return true;
}

fileio::IoResult cPNGparser::StartRefusal(std::span<const uint8_t> head, uint64_t fileBytes) {
  // The platform decoder tries the data first: a start it does not refuse
  // refuses nothing.
  const fileio::IoResult platform = imageio::HeaderRefusal(head.data(), head.size(), fileBytes);
  if (platform.ok() || head.size() < 8 || std::memcmp(head.data(), kSignature, 8) != 0) return {};
  const int64_t length = static_cast<int64_t>(std::min<uint64_t>(fileBytes, INT64_MAX));
  Source source(head.data(), length, std::min<int64_t>(static_cast<int64_t>(head.size()), length));
  const bool checkCrc = ZlibFound();
  cPNGparser parser;
  Chunks chunks;
  const char* failure = parser.WalkChunks(source, checkCrc, chunks);
  // A walk that reached the end chunk found all the file's chunks.
  if (failure == nullptr && !chunks.cut) failure = WhatTheChunksLack(chunks);
  if (failure == nullptr && chunks.haveHeader && !chunks.spans.empty() && FirstRowRefused(source, chunks, checkCrc)) {
    failure = kNoFirstRow;
  }
  if (failure == nullptr) return {};
  // Both refuse it: the first refusal that says more than "no picture"
  // stands, as on the surface.
  if (platform.reason != fileio::Reason::NotAPicture) return platform;
  return failure == kTooLarge ? chunks.refusal : fileio::IoResult::Because(fileio::Reason::NotAPicture);
}

namespace {

using imageio::png::FirstRow;
using imageio::png::FirstRowOutcome;

// What our own inflate makes of the first row, `rowBytes` bytes of output of
// `outBytes`, from the image data held (`pieces`, in order), inflated in one
// piece as InflateWhole inflates it. It decides only within the bytes held:
// past them it reads bits of 0, and what it makes then (the first row too)
// is no word of the data, which runs out there.
FirstRow OwnFirstRow(const std::vector<std::span<const uint8_t>>& pieces, size_t rowBytes, size_t outBytes) {
  std::vector<uint8_t> data;
  for (const std::span<const uint8_t>& piece : pieces) data.insert(data.end(), piece.begin(), piece.end());
  FirstRow row;
  uint64_t got = 0;
  const codecs::InflateSink firstRow = [&](const uint8_t* bytes, size_t n) {
    if (got == 0 && n > 0) row.filter = bytes[0];
    got += n;
    return got < rowBytes;
  };
  const codecs::Inflated inflated = codecs::InflateStream(data.data(), data.size(), outBytes, false, firstRow,
                                                          256 * 1024, codecs::InflateInput::Start);
  if (inflated.readPast) {
    row.outcome = FirstRowOutcome::RunsOut;
  } else if (got >= rowBytes) {
    row.outcome = FirstRowOutcome::Whole;
  } else {
    row.outcome = inflated.outcome == codecs::InflateOutcome::Broken ? FirstRowOutcome::Breaks : FirstRowOutcome::Ends;
  }
  return row;
}

}  // namespace

bool cPNGparser::FirstRowRefused(Source& source, const Chunks& chunks, bool checkCrc) {
  codecs::png::ScanLineWalker walker(chunks.header, chunks.colors);
  if (!walker.Valid()) return false;
  // A walk cut where the bytes held end may meet a later header, which
  // replaces this one: the first row is then judged as that of any header,
  // the smallest a header gives (its filter type and a byte), in output of
  // any size, its filter type by none.
  const bool final = !chunks.cut;
  constexpr size_t kSmallestRow = 2;
  const size_t rowBytes = final ? walker.NextRowSize() : kSmallestRow;
  const size_t outBytes = final ? static_cast<size_t>(codecs::png::ExpectedSize(chunks.header)) : SIZE_MAX;
  std::vector<std::span<const uint8_t>> pieces;
  for (const Span& span : chunks.spans) pieces.emplace_back(source.Get(span.offset, span.length), span.length);
  // With zlib, as InflateRows inflates the data; where zlib refuses it (or
  // without zlib), our own inflate decides.
  FirstRow row;
  if (checkCrc) row = imageio::png::InflateFirstRow(pieces, rowBytes);
  if (!checkCrc || row.outcome == FirstRowOutcome::Breaks) row = OwnFirstRow(pieces, rowBytes, outBytes);
  switch (row.outcome) {
    // A filter type beyond 4 fails only an interlaced picture's row.
    case FirstRowOutcome::Whole: return final && chunks.header.interlace != 0 && row.filter > 4;
    case FirstRowOutcome::Breaks:
    case FirstRowOutcome::Ends: return true;
    case FirstRowOutcome::RunsOut: break;
  }
  return false;
}

const char* cPNGparser::WalkChunks(Source& source, bool checkCrc, Chunks& chunks) {
  const int64_t length = source.Length();
  const codecs::png::Header& header = chunks.header;
  int64_t pos = 8;
  uint64_t stray = 0;  // bytes of chunks that are no chunks before the image data
  for (;;) {
    if (length - pos < 12) return "The PNG data ends before its end chunk.";
    if (!source.Holds(pos, 8)) {
      chunks.cut = true;
      return nullptr;
    }
    const uint8_t* lengthAndType = source.Get(pos, 8);
    if (lengthAndType == nullptr) return "The PNG file could not be read.";
    const uint32_t L = BigEndian32(lengthAndType);
    uint8_t type[4];
    std::memcpy(type, lengthAndType + 4, 4);
    if ((L & 0x80000000u) != 0 || static_cast<int64_t>(L) > length - pos - 12) {
      return "A PNG chunk runs past the end of the data.";
    }
    // A chunk's type is four letters: anything else is no PNG's chunk
    // (zeros). Before the header, one is damage; after it, one is passed
    // over, up to kStrayChunkBytes of them before the first image data (any
    // number after it).
    if (!imageio::png::IsChunkType(type)) {
      if (!chunks.haveHeader) return "A PNG chunk before the header is no chunk.";
      if (chunks.spans.empty() && (stray += 12 + uint64_t{L}) > imageio::png::kStrayChunkBytes) {
        return "The PNG data has more chunks that are no chunks before its image data than are passed over.";
      }
    }
    if (!source.Holds(pos, int64_t{L} + 12)) {
      // Image data gives what is held of it.
      if (TypeIs(type, "IDAT") && source.Held() > pos + 8) {
        chunks.spans.push_back({pos + 8, static_cast<uint32_t>(std::min<int64_t>(L, source.Held() - pos - 8))});
      }
      chunks.cut = true;
      return nullptr;
    }
    uint32_t storedCrc = 0;
    if (checkCrc) {
      const uint8_t* crc = source.Get(pos + 8 + L, 4);
      if (crc == nullptr) return "The PNG file could not be read.";
      storedCrc = BigEndian32(crc);
    }
    if (TypeIs(type, "IEND")) return nullptr;
    const int64_t next = pos + static_cast<int64_t>(L) + 12;
    const bool known = TypeIs(type, "IHDR") || TypeIs(type, "PLTE") || TypeIs(type, "tRNS") || TypeIs(type, "IDAT");
    // Colour types without a palette or with their own alpha ignore these.
    const bool ignored = (TypeIs(type, "PLTE") && (header.colorType == 0 || header.colorType == 4)) ||
                         (TypeIs(type, "tRNS") && (header.colorType == 4 || header.colorType == 6));
    if (L == 0 || !known || ignored) {
      pos = next;
      continue;
    }
    if (TypeIs(type, "IDAT")) {
      // Read now only to check its CRC.
      if (checkCrc && storedCrc != 0) {
        const uint8_t* chunk = source.Get(pos + 4, static_cast<size_t>(L) + 4);
        if (chunk == nullptr) {
          m_ResourceExhausted = source.Exhausted();
          return m_ResourceExhausted ? kChunkOutOfMemory : "The PNG file could not be read.";
        }
        if (CrcMismatch(checkCrc, storedCrc, chunk, static_cast<size_t>(L) + 4)) {
          return "A PNG image data chunk is damaged (CRC mismatch).";
        }
      }
      try {
        chunks.spans.push_back({pos + 8, L});
      } catch (const std::bad_alloc&) {
        return kDataOutOfMemory;
      }
      chunks.imageBytes += L;
      pos = next;
      continue;
    }
    const uint8_t* chunk = source.Get(pos + 4, static_cast<size_t>(L) + 4);  // type and data
    if (chunk == nullptr) {
      if (!source.Exhausted()) return "The PNG file could not be read.";
      m_ResourceExhausted = true;
      return kChunkOutOfMemory;
    }
    const uint8_t* data = chunk + 4;
    const bool crcBad = CrcMismatch(checkCrc, storedCrc, chunk, static_cast<size_t>(L) + 4);
    if (TypeIs(type, "IHDR")) {
      const uint64_t restBytes = static_cast<uint64_t>(length - next);
      if (const char* failure = ReadHeaderChunk(data, L, crcBad, restBytes, chunks.header, chunks.refusal)) {
        return failure;
      }
      chunks.haveHeader = true;
    } else if (TypeIs(type, "PLTE")) {
      if (const char* failure = ReadPaletteChunk(data, L, crcBad, chunks.colors)) return failure;
    } else {
      ReadTransparencyChunk(data, L, crcBad, header, chunks.colors);
    }
    pos = next;
  }
}

const char* cPNGparser::DecodeImageData(Source& source, bool checkCrc, Chunks& chunks, c32bppDIB& host) {
  const codecs::png::Header& header = chunks.header;
  codecs::png::Colors& colors = chunks.colors;
  // Palette pictures without a palette: black, and white at index 1 of a
  // 1-bit picture.
  if (header.colorType == 3 && !colors.paletteStored && header.bitDepth == 1) {
    colors.palette[3] = colors.palette[4] = colors.palette[5] = 255;
  }
  const int64_t expected = codecs::png::ExpectedSize(header);

  // With zlib the rows are inflated one at a time straight into the surface,
  // which is made once the first row is in hand: data that does not give
  // one costs a row, not the picture. Whenever a single inflate of all the
  // data into a buffer of the expected size would not have succeeded
  // (damaged data, a wrong checksum, more data than the picture needs), our
  // own inflate decides instead, from scratch.
  int streamed = kZlibDiffers;
  if (checkCrc) streamed = InflateRows(source, chunks.spans, header, colors, expected, host);
  if (streamed == kRowsDone) return nullptr;
  if (streamed == kNoSurface) return kNoSurfaceMade;
  if (streamed == kEndsBeforeFirstRow) return kNoFirstRow;
  if (streamed == kRowsInvalid) {
    host.DestroyDIB();
    return "The PNG scan lines are invalid.";
  }
  // A surface the rows with zlib made is used again, cleared.
  if (host.Handle() != nullptr) host.EraseDIB();
  const char* failure = InflateWhole(source, chunks, expected, host);
  if (failure != nullptr) host.DestroyDIB();
  return failure;
}

const char* cPNGparser::InflateWhole(Source& source, const Chunks& chunks, int64_t expected, c32bppDIB& host) {
  const std::vector<Span>& spans = chunks.spans;
  const size_t imageBytes = chunks.imageBytes;
  // Our own inflate reads the data in one piece: in place when it is one
  // chunk of the caller's bytes, else gathered.
  std::vector<uint8_t> gathered;
  const uint8_t* input = nullptr;
  if (spans.size() == 1 && source.InMemory()) {
    input = source.Get(spans[0].offset, spans[0].length);
  } else {
    try {
      gathered.reserve(imageBytes);
      for (const Span& span : spans) {
        const uint8_t* bytes = source.Get(span.offset, span.length);
        if (bytes == nullptr) break;
        gathered.insert(gathered.end(), bytes, bytes + span.length);
      }
    } catch (const std::bad_alloc&) {
      gathered.clear();
    }
    if (gathered.size() == imageBytes) input = gathered.data();
  }
  if (input == nullptr) return kDataOutOfMemory;
  // Rows are assembled from the inflated bytes as they come; bytes after
  // the last row (those of passes without columns) are not looked at. The
  // surface is made once the first row is in hand (one the rows with zlib
  // made is used as it stands).
  codecs::png::ScanLineWalker walker(chunks.header, chunks.colors);
  if (host.Handle() != nullptr && !walker.Attach(host)) return kNoSurfaceMade;
  std::vector<uint8_t> rows[2];
  try {
    rows[0].resize(walker.LargestRowSize());
    rows[1].resize(walker.LargestRowSize());
  } catch (const std::bad_alloc&) {
    return kPixelsOutOfMemory;
  }
  int current = 0;
  size_t filled = 0;
  const uint8_t* previous = nullptr;
  bool rowsValid = true, noSurface = false;
  // Completes the current row from `data`; false for an invalid row or a
  // surface that cannot be had.
  auto take = [&](const uint8_t* data, size_t n) {
    while (n > 0) {
      const size_t need = walker.NextRowSize();
      if (need == 0) return true;
      uint8_t* row = rows[current].data();
      const size_t part = std::min(n, need - filled);
      if (data != nullptr) {
        std::memcpy(row + filled, data, part);
        data += part;
      } else {
        std::memset(row + filled, 0, part);
      }
      filled += part;
      n -= part;
      if (filled < need) break;
      if (!walker.Attached()) {
        if (!walker.Takes(row)) return rowsValid = false;
        if (!MakePicture(host, chunks.header, imageBytes, walker)) {
          noSurface = true;
          return false;
        }
      }
      if (walker.FirstRowOfPass()) previous = nullptr;
      if (!walker.Put(row, previous)) return rowsValid = false;
      previous = row;
      current ^= 1;
      filled = 0;
    }
    return true;
  };
  const codecs::Inflated inflated =
      codecs::InflateStream(input, imageBytes, static_cast<size_t>(expected), false, take);
  const size_t produced = inflated.produced;
  std::vector<uint8_t>().swap(gathered);
  source.Release();
  if (noSurface) return kNoSurfaceMade;
  if (!rowsValid) return "The PNG scan lines are invalid.";
  if (!inflated.Decoded()) return "The PNG image data does not decompress.";
  if (!walker.Attached()) return kNoFirstRow;
  // The data may end before the picture does: the rest reads as zeros.
  if (!take(nullptr, static_cast<size_t>(expected) - produced)) return "The PNG scan lines are invalid.";
  return nullptr;
}
