// JPEG decoding and encoding on libjpeg-turbo.
//
// libjpeg reports errors through error_exit, which long-jumps back here. As
// with PNG, each setjmp sits in a function that owns nothing with a
// destructor; buffers belong to the caller.
// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
// jerror.h after jpeglib.h: the codes of the library's messages.
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/base/picture_admission.h"
#include "platform/draw/row_bands.h"
#include "platform/pictureio/imageio.h"
#include "platform/pictureio/imageio_internal.h"
#include "platform/pictureio/imageio_probe.h"

namespace imageio {

namespace {

// A progressive file may hold any number of scans, each a full pass over the
// coefficients; legitimate files have a few dozen at most.
constexpr int kMaxScans = 500;
constexpr int32_t kMaxJpegSide = 65500;

struct ErrorManager {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  // The error that ended the library's work (0: none, or our own).
  int exitCode = 0;
};

[[noreturn]] void ErrorExit(j_common_ptr info) {
  auto* err = reinterpret_cast<ErrorManager*>(info->err);
  err->exitCode = err->mgr.msg_code;
  std::longjmp(err->jump, 1);
}
void OutputMessage(j_common_ptr) {}

void Progress(j_common_ptr info) {
  if (!info->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(info);
  if (d->input_scan_number > kMaxScans) {
    reinterpret_cast<ErrorManager*>(info->err)->mgr.msg_code = 0;
    ErrorExit(info);
  }
}

struct DecodeState {
  jpeg_decompress_struct info;
  ErrorManager err;
  jpeg_progress_mgr progress;
  const uint8_t* data;
  size_t size;
  Picture* out;
  std::vector<uint8_t> cmykRow;
  // Why the decode ended without a picture, when the header or the memory
  // says (else the data is damaged or no JPEG).
  fileio::IoResult refusal;
};

// Reads the header of the data in `info`; false for a damaged header or a
// picture the readers' admission refuses (its reason in `refusal`). Runs
// under the caller's setjmp.
//
// What the file can fill is not asked: a body cut short decodes with its
// missing rows filled, as viewers show such files (a download that
// stopped), so the data fills any size the header declares and the size
// limits alone judge it.
bool ReadHeader(jpeg_decompress_struct& info, const uint8_t* data, size_t size, fileio::IoResult& refusal) {
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  if (info.image_width == 0 || info.image_height == 0) return false;
  refusal = admission::Admit(info.image_width, info.image_height, 4, admission::kUnbounded);
  if (!refusal) return false;
  // Coefficient buffers of progressive files are bounded by the same limit.
  info.mem->max_memory_to_use =
      static_cast<long>(std::min<uint64_t>(admission::PixelLimit() * 8 + (uint64_t{64} << 20), uint64_t{1} << 34));
  return true;
}

// What ended a decode whose header had been read, when it says more than
// a damaged file: the library's memory, which ran out (or its limit, which
// the picture's buffers would pass).
fileio::IoResult LibraryRefusal(const DecodeState& st) {
  const int64_t w = st.info.image_width, h = st.info.image_height;
  if (st.err.exitCode == JERR_OUT_OF_MEMORY) return admission::NoMemoryFor(w, h);
  if (st.err.exitCode == JERR_NO_BACKING_STORE) return admission::TooLargeFor(w, h);
  return fileio::IoResult::Because(fileio::Reason::NotAPicture);
}

bool DecodeBody(DecodeState& st) {
  jpeg_decompress_struct& info = st.info;
  if (setjmp(st.err.jump)) return false;
  if (!ReadHeader(info, st.data, st.size, st.refusal)) return false;
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_start_decompress(&info);
  if (info.output_components != 4) return false;

  Picture& out = *st.out;
  if (!detail::Allocate(out, info.output_width, info.output_height, admission::kUnbounded)) return false;
  const size_t rowBytes = static_cast<size_t>(out.width) * 4;
  if (cmyk) st.cmykRow.resize(rowBytes);  // may throw; no jump is pending then
  // Adobe writers store CMYK inverted (0 = full ink).
  const bool inverted = info.saw_Adobe_marker;
  while (info.output_scanline < info.output_height) {
    const JDIMENSION y = info.output_scanline;
    uint8_t* dst = out.bgra.data() + static_cast<size_t>(y) * rowBytes;
    JSAMPROW row = cmyk ? st.cmykRow.data() : dst;
    if (jpeg_read_scanlines(&info, &row, 1) != 1) return false;
    if (!cmyk) continue;
    const uint8_t* s = st.cmykRow.data();
    for (size_t i = 0; i < rowBytes; i += 4) {
      uint32_t c = s[i], m = s[i + 1], yl = s[i + 2], k = s[i + 3];
      if (!inverted) {
        c = 255 - c;
        m = 255 - m;
        yl = 255 - yl;
        k = 255 - k;
      }
      // Now 255 means no ink: each colour is (1 - ink) x (1 - black).
      dst[i] = static_cast<uint8_t>((yl * k + 127) / 255);
      dst[i + 1] = static_cast<uint8_t>((m * k + 127) / 255);
      dst[i + 2] = static_cast<uint8_t>((c * k + 127) / 255);
      dst[i + 3] = 255;
    }
  }
  return true;
}

bool HeaderBody(DecodeState& st, int32_t& width, int32_t& height) {
  if (setjmp(st.err.jump)) return false;
  if (!ReadHeader(st.info, st.data, st.size, st.refusal)) return false;
  width = static_cast<int32_t>(st.info.image_width);
  height = static_cast<int32_t>(st.info.image_height);
  return true;
}

bool ScaledBody(DecodeState& st, int denominator, RowTarget& target) {
  jpeg_decompress_struct& info = st.info;
  if (setjmp(st.err.jump)) return false;
  if (!ReadHeader(info, st.data, st.size, st.refusal)) return false;
  const J_COLOR_SPACE space = info.jpeg_color_space;
  if (space != JCS_GRAYSCALE && space != JCS_YCbCr && space != JCS_RGB) return false;
  info.out_color_space = JCS_EXT_BGRA;
  info.scale_num = 1;
  info.scale_denom = static_cast<unsigned int>(denominator);
  info.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&info);
  if (info.output_components != 4 || info.output_width == 0 || info.output_height == 0) return false;
  if (info.output_width > INT32_MAX / 4 || info.output_height > INT32_MAX) return false;
  if (!target.Allocate(static_cast<int32_t>(info.output_width), static_cast<int32_t>(info.output_height))) {
    return false;
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = target.Row(static_cast<int32_t>(info.output_scanline));
    if (jpeg_read_scanlines(&info, &row, 1) != 1) return false;
  }
  jpeg_finish_decompress(&info);
  return true;
}

// Compressed bytes go to a buffer of ours that grows in place (realloc) by
// doubling; it stays valid (and ours to free) whatever happens inside the
// library.
struct GrowingDestination {
  jpeg_destination_mgr pub;
  unsigned char* buffer;
  size_t capacity;
  size_t used;
};

void InitDestination(j_compress_ptr info) {
  auto* d = reinterpret_cast<GrowingDestination*>(info->dest);
  if (d->buffer == nullptr) {
    d->capacity = size_t{64} << 10;
    d->buffer = static_cast<unsigned char*>(std::malloc(d->capacity));
    if (d->buffer == nullptr) {
      d->capacity = 0;
      ErrorExit(reinterpret_cast<j_common_ptr>(info));
    }
  }
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = d->capacity;
}

boolean EmptyOutputBuffer(j_compress_ptr info) {
  auto* d = reinterpret_cast<GrowingDestination*>(info->dest);
  const size_t grown = d->capacity * 2;
  auto* bigger = static_cast<unsigned char*>(std::realloc(d->buffer, grown));
  if (bigger == nullptr) ErrorExit(reinterpret_cast<j_common_ptr>(info));
  d->buffer = bigger;
  // The whole old buffer is full when the library asks for more room.
  d->pub.next_output_byte = bigger + d->capacity;
  d->pub.free_in_buffer = grown - d->capacity;
  d->capacity = grown;
  return TRUE;
}

void TermDestination(j_compress_ptr info) {
  auto* d = reinterpret_cast<GrowingDestination*>(info->dest);
  d->used = d->capacity - d->pub.free_in_buffer;
}

struct EncodeState {
  jpeg_compress_struct info;
  ErrorManager err;
  GrowingDestination dest;
  gdi::PixelView pixels;
  int quality;
  // Blocks of 16 x 16 pixels between two restart markers (0: none).
  unsigned restartInterval;
};

bool CreateCompress(EncodeState& st) {
  if (setjmp(st.err.jump)) return false;
  jpeg_create_compress(&st.info);
  return true;
}

bool EncodeBody(EncodeState& st) {
  jpeg_compress_struct& info = st.info;
  if (setjmp(st.err.jump)) return false;
  st.dest.pub.init_destination = InitDestination;
  st.dest.pub.empty_output_buffer = EmptyOutputBuffer;
  st.dest.pub.term_destination = TermDestination;
  info.dest = &st.dest.pub;
  info.image_width = static_cast<JDIMENSION>(st.pixels.width);
  info.image_height = static_cast<JDIMENSION>(st.pixels.height);
  // Premultiplied pixels are the picture over black: the colour bytes are
  // encoded as they are and the alpha byte is skipped.
  info.input_components = 4;
  info.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, st.quality, TRUE);
  // The bands of a file encoded in bands join into one scan: every band is
  // coded with the same tables, the standard Huffman tables (never tables
  // fitted to one band's data), and its colour is subsampled 4:2:0, so
  // that a band of whole rows of 16 pixels is whole blocks.
  info.optimize_coding = FALSE;
  info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 2;
  for (int c = 1; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  info.restart_interval = st.restartInterval;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    const uint8_t* src = st.pixels.Row(static_cast<int32_t>(info.next_scanline));
    JSAMPROW row = const_cast<JSAMPROW>(src);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  return true;
}

bool CreateDecompress(DecodeState& st) {
  if (setjmp(st.err.jump)) return false;
  jpeg_create_decompress(&st.info);
  return true;
}

// A decompressor of the data with our error manager and scan limit, or
// nullptr when memory runs out. EndDecompress releases it.
DecodeState* StartDecompress(const uint8_t* data, size_t size) {
  auto* st = new (std::nothrow) DecodeState{};
  if (st == nullptr) return nullptr;
  st->data = data;
  st->size = size;
  st->info.err = jpeg_std_error(&st->err.mgr);
  st->err.mgr.error_exit = ErrorExit;
  st->err.mgr.output_message = OutputMessage;
  st->progress.progress_monitor = Progress;
  if (!CreateDecompress(*st)) {
    jpeg_destroy_decompress(&st->info);
    delete st;
    return nullptr;
  }
  st->info.progress = &st->progress;
  return st;
}

void EndDecompress(DecodeState* st) {
  jpeg_destroy_decompress(&st->info);
  delete st;
}

// The rows of one row of blocks: the encoder samples the colour at half the
// size both ways (4:2:0), so a row of blocks is 16 rows of pixels.
constexpr int32_t kBlockRows = 16;

// One JPEG stream, in the buffer its GrowingDestination grew.
struct FreeBytes {
  void operator()(unsigned char* p) const { std::free(p); }
};
struct Stream {
  std::unique_ptr<unsigned char, FreeBytes> bytes;
  size_t size = 0;
};

// Encodes the pixels as one JPEG stream, with a restart marker after every
// `restartInterval` blocks of 16 x 16 pixels (0: none). False when the
// library fails or memory runs out.
bool EncodeStream(const gdi::PixelView& pixels, int quality, unsigned restartInterval, Stream& out) {
  out = {};
  auto* st = new (std::nothrow) EncodeState{};
  if (st == nullptr) return false;
  st->pixels = pixels;
  st->quality = std::clamp(quality, 1, 100);
  st->restartInterval = restartInterval;
  st->info.err = jpeg_std_error(&st->err.mgr);
  st->err.mgr.error_exit = ErrorExit;
  st->err.mgr.output_message = OutputMessage;
  const bool ok = CreateCompress(*st) && EncodeBody(*st);
  jpeg_destroy_compress(&st->info);
  out.bytes.reset(st->dest.buffer);
  out.size = ok ? st->dest.used : 0;
  delete st;
  if (!ok) out.bytes.reset();
  return ok;
}

// The most blocks a restart interval can hold: the file says it in 16 bits.
constexpr int64_t kMostRestartBlocks = 65535;

// The encoder's own bands (JpegSplit::bands 0) follow the picture alone, so
// that a picture gives the same file on any machine: bands of 4 rows of
// blocks (64 rows; as near as they divide evenly on a picture of fewer than
// 32 rows of blocks), or the rows in 256 bands where there are more than
// 1024 rows of blocks. A photo has a band for each of some 64 processors,
// and on fewer the threads even out, one that is done taking the next band;
// thinner bands would add little but the cost of starting each stream.
constexpr int64_t kPlanBlockRows = 4;
constexpr int64_t kMostPlanBands = 256;

// How a file is encoded in bands: each band whole rows of blocks (the last
// one what is left) and one restart interval of the file, `interval` blocks;
// one band and no interval for a picture too small for two bands of
// `minBandRows`. The bands are those asked for (as many as the picture has
// rows for, bands of `minBandRows` at least) or the encoder's own. A wide
// picture is cut into more bands when a band of the height planned would
// pass the most an interval holds.
struct EncodeBands {
  rowbands::Bands rows;
  unsigned interval = 0;
};

EncodeBands PlanEncodeBands(int32_t width, int32_t height, const detail::JpegSplit& split) {
  const gdi::Region whole{0, 0, width, height};
  const int32_t minRows = std::max(split.minBandRows, kBlockRows);
  const int64_t blocksAcross = (int64_t{width} + kBlockRows - 1) / kBlockRows;
  const int64_t blockRows = (int64_t{height} + kBlockRows - 1) / kBlockRows;
  const size_t room = static_cast<size_t>(height / minRows);
  size_t wanted = 1;
  if (room >= 2 && split.bands != 0) wanted = std::min(split.bands, room);
  if (room >= 2 && split.bands == 0) {
    wanted = static_cast<size_t>(std::min((blockRows + kPlanBlockRows - 1) / kPlanBlockRows, kMostPlanBands));
  }
  if (wanted < 2) return {rowbands::Bands(whole, 1, kBlockRows), 0};
  const int64_t mostBlockRows = kMostRestartBlocks / blocksAcross;
  const int64_t fewest = (blockRows + mostBlockRows - 1) / mostBlockRows;
  rowbands::Bands bands(whole, std::max<size_t>(wanted, static_cast<size_t>(fewest)), kBlockRows);
  if (bands.Count() < 2) return {rowbands::Bands(whole, 1, kBlockRows), 0};
  return {bands, static_cast<unsigned>(bands[0].height / kBlockRows * blocksAcross)};
}

// Where the coded data of a stream our encoder wrote begins (just past its
// scan header) and where its frame header holds the height; false when the
// stream is not laid out so, or does not end with the end marker.
bool FindScan(const Stream& stream, size_t& dataStart, size_t& heightAt) {
  const uint8_t* d = stream.bytes.get();
  const size_t n = stream.size;
  if (d == nullptr || n < 4 || d[0] != 0xFF || d[1] != 0xD8 || d[n - 2] != 0xFF || d[n - 1] != 0xD9) return false;
  bool framed = false;
  for (size_t at = 2; at + 4 <= n;) {
    if (d[at] != 0xFF) return false;
    const uint8_t marker = d[at + 1];
    const size_t length = detail::U16BE(d + at + 2);
    if (length < 2 || length > n - at - 2) return false;
    if (marker == 0xC0 && length >= 8) {
      heightAt = at + 5;
      framed = true;
    }
    at += 2 + length;
    if (marker == 0xDA) {
      dataStart = at;
      return framed && n - at >= 2;
    }
  }
  return false;
}

// Joins the streams of the bands, top first, into one file: the first
// band's headers (which name the restart interval) with the picture's
// height, then each band's coded data, a restart marker between two bands
// (RST0 to RST7 in turn) and the end marker. A restart marker starts the
// colour differences from 0 again, as each band's stream did.
bool JoinBands(const std::vector<Stream>& streams, int32_t height, std::vector<uint8_t>& out) {
  std::vector<size_t> starts(streams.size());
  size_t heightAt = 0, total = 0;
  for (size_t k = 0; k < streams.size(); ++k) {
    size_t h = 0;
    if (!FindScan(streams[k], starts[k], h)) return false;
    if (k == 0) heightAt = h;
    // The data, and the two bytes of a restart marker or the end marker.
    total += streams[k].size - starts[k];
  }
  out.reserve(total + starts[0]);
  const uint8_t* first = streams[0].bytes.get();
  out.assign(first, first + starts[0]);
  out[heightAt] = static_cast<uint8_t>(height >> 8);
  out[heightAt + 1] = static_cast<uint8_t>(height & 0xFF);
  for (size_t k = 0; k < streams.size(); ++k) {
    const uint8_t* d = streams[k].bytes.get();
    out.insert(out.end(), d + starts[k], d + streams[k].size - 2);
    out.push_back(0xFF);
    out.push_back(k + 1 < streams.size() ? static_cast<uint8_t>(0xD0 + k % 8) : 0xD9);
  }
  return true;
}

// Where the decode of one band goes: its rows [keepFirst, keepLast) (counted
// in the band's file) into the picture, the rows of the neighbours' blocks
// around them into a spare row.
class BandRows : public RowTarget {
 public:
  BandRows(uint8_t* top, ptrdiff_t stride, int32_t width, int32_t height, int32_t keepFirst, int32_t keepLast)
      : top_(top), stride_(stride), width_(width), height_(height), keepFirst_(keepFirst), keepLast_(keepLast) {}
  bool Allocate(int32_t width, int32_t height) override {
    if (width != width_ || height != height_) return false;
    spare_.resize(static_cast<size_t>(width) * 4);
    return true;
  }
  uint8_t* Row(int32_t y) override {
    return y >= keepFirst_ && y < keepLast_ ? top_ + static_cast<ptrdiff_t>(y) * stride_ : spare_.data();
  }

 private:
  uint8_t* top_;
  ptrdiff_t stride_;
  int32_t width_, height_, keepFirst_, keepLast_;
  std::vector<uint8_t> spare_;
};

}  // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, Picture& out) {
  out.clear();
  if (Sniff(data, size) != Format::Jpeg) return false;
  DecodeState* st = StartDecompress(data, size);
  if (st == nullptr) {
    detail::Refuse(out, fileio::IoResult::Because(fileio::Reason::OutOfMemory));
    return false;
  }
  st->out = &out;
  bool ok = false;
  try {
    ok = DecodeBody(*st);
  } catch (const std::bad_alloc&) {
    ok = false;
    st->refusal = admission::NoMemoryFor(st->info.image_width, st->info.image_height);
  } catch (...) {
    ok = false;
  }
  if (!ok) detail::Refuse(out, st->refusal ? LibraryRefusal(*st) : st->refusal);
  EndDecompress(st);
  if (!ok) {
    detail::ClearAfterFailure(out);
    return false;
  }
  out.hasAlpha = false;
  out.format = Format::Jpeg;
  out.pictureType = PictureType::Bitmap;
  return true;
}

namespace detail {

fileio::IoResult JpegHeaderRefusal(const uint8_t* head, size_t size) {
  DecodeState* st = StartDecompress(head, size);
  if (st == nullptr) return {};
  int32_t width = 0, height = 0;
  HeaderBody(*st, width, height);
  // Only a header read whole and refused decides; any other failure may be
  // the start of the file ending before its header does.
  const fileio::IoResult refusal = st->refusal;
  EndDecompress(st);
  return refusal;
}

// JPEG: the markers after the start, walked as the decoder reads them up to
// its first scan header: bytes that are no marker are passed over (as are
// fill bytes and stuffed zeros), markers without a length stand alone, a
// segment's length leads to the next one. The frame header (of a baseline,
// extended, progressive or arithmetic-coded picture) gives the size, which
// is told at once; the walk goes on to the scan header, where the header a
// decoder reads ends. A marker the decoder refuses (a second start, an end,
// a scan before a frame, a frame it cannot decode, one it does not know, a
// table segment too short) ends the walk.
//
// The walk is bounded by what the segments account for: the bytes outside
// them (stray bytes, stuffed zeros, fill bytes before a marker and markers
// without a length) may come to kJpegStrayBytes in all. The decoder passes
// over any number of them (stray bytes with a warning, the others without a
// word), but no writer puts more than a few there: encoders write segment
// after segment, and the stray bytes the decoder's warnings report in real
// files before a frame header are one or two before the tables (webcams), a
// few dozen from a small encoder's slip, and a few hundred before a comment
// (a network camera); fill bytes and restart markers come one or a few at a
// time. Allowing 64 KiB (a hundred times the most seen, and the start the
// source cache reads first anyway) refuses none of them, while a file of a
// start and then anything but segments (zeros, fill bytes, restart markers)
// is told damaged having read at most twice that. Past the allowance before
// a frame header the file is damaged (an absurd one: the decoder would
// still look on); after it, the size stands and the walk ends (the decoders
// judge the rest). Segments count for nothing, however long: a picture
// behind megabytes of metadata is read.
constexpr uint64_t kJpegStrayBytes = uint64_t{64} << 10;

HeaderProbe ProbeJpeg(const uint8_t* d, size_t size) {
  HeaderProbe found;
  uint64_t pos = 2, stray = 0;
  const auto needs = [&found](uint64_t need) {
    found.need = need;
    return found;
  };
  // Past the allowance: damaged before a frame header, the size after one.
  const auto strayed = [&found] { return found.declared.empty() ? HeaderProbe{{}, 0, true} : HeaderProbe{found.declared, 0}; };
  for (;;) {
    // The next marker: a 0xFF followed by a byte that is neither a fill
    // byte nor a stuffed zero. Every byte from here to its last 0xFF is
    // outside the segments, and so is a marker without a length.
    const uint64_t gap = pos;
    uint8_t marker = 0;
    for (;;) {
      while (pos < size && d[pos] != 0xFF) ++pos;
      uint64_t at = pos + 1;
      while (at < size && d[at] == 0xFF) ++at;
      if (stray + (at - 1 - gap) > kJpegStrayBytes) return strayed();
      if (at >= size) return needs(at + 1);
      pos = at + 1;
      if (d[at] != 0) {
        marker = d[at];
        stray += at - 1 - gap;
        break;
      }
    }
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      stray += 2;
      continue;
    }
    const bool frame = marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA;
    const bool scan = marker == 0xDA;
    const bool table = marker == 0xC4 || marker == 0xCC || marker == 0xDB || marker == 0xDD;
    const bool skipped = (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE || marker == 0xDC;
    if (!frame && !scan && !table && !skipped) return {found.declared, 0};
    if (scan && found.declared.empty()) return {};
    if (pos + 2 > size) return needs(pos + 2);
    const uint64_t length = U16BE(d + pos);
    if (length < 2) {
      if (!skipped) return {found.declared, 0};
      pos += 2;
      continue;
    }
    const uint64_t end = pos + length;
    if (frame || scan) {
      if (end > size) return needs(end);
      if (scan) return {found.declared, 0};
      if (!found.declared.empty()) return {found.declared, 0};  // a second frame
      // Precision, height, width, components and three bytes each.
      if (length < 8) return {};
      const uint32_t height = U16BE(d + pos + 3), width = U16BE(d + pos + 5), components = d[pos + 7];
      if (height == 0 || width == 0 || components == 0 || length != 8 + 3 * uint64_t{components}) return {};
      found.declared = {width, height};
    }
    pos = end;
  }
}

}  // namespace detail

bool JpegHeaderSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height) {
  if (data == nullptr || Sniff(data, size) != Format::Jpeg) return false;
  DecodeState* st = StartDecompress(data, size);
  if (st == nullptr) return false;
  const bool ok = HeaderBody(*st, width, height);
  EndDecompress(st);
  return ok;
}

bool DecodeJpegScaled(const uint8_t* data, size_t size, int denominator, RowTarget& target,
                      fileio::IoResult* failure) {
  const auto fail = [failure](const fileio::IoResult& why) {
    if (failure != nullptr) *failure = why;
    return false;
  };
  if (failure != nullptr) *failure = {};
  if (data == nullptr || Sniff(data, size) != Format::Jpeg ||
      (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8)) {
    return fail(fileio::IoResult::Because(fileio::Reason::NotAPicture));
  }
  DecodeState* st = StartDecompress(data, size);
  if (st == nullptr) return fail(fileio::IoResult::Because(fileio::Reason::OutOfMemory));
  bool ok = false;
  try {
    ok = ScaledBody(*st, denominator, target);
  } catch (const std::bad_alloc&) {
    ok = false;
    st->refusal = admission::NoMemoryFor(st->info.image_width, st->info.image_height);
  } catch (...) {
    ok = false;
  }
  const fileio::IoResult why = ok ? fileio::IoResult{} : st->refusal ? LibraryRefusal(*st) : st->refusal;
  EndDecompress(st);
  return ok || fail(why);
}

bool EncodeJpeg(const gdi::PixelView& pixels, int quality, std::vector<uint8_t>& out) {
  return detail::EncodeJpeg(pixels, quality, {}, out);
}

namespace detail {

bool EncodeJpeg(const gdi::PixelView& pixels, int quality, const JpegSplit& split, std::vector<uint8_t>& out) {
  out.clear();
  if (!pixels.Usable() || pixels.width > kMaxJpegSide || pixels.height > kMaxJpegSide) return false;
  try {
    const EncodeBands bands = PlanEncodeBands(pixels.width, pixels.height, split);
    const size_t count = bands.rows.Count();
    std::vector<Stream> streams(count);
    std::vector<char> good(count, 0);
    const bool ran = rowbands::Run(
        count,
        [&](size_t k) { good[k] = EncodeStream(pixels.Part(bands.rows[k]), quality, bands.interval, streams[k]); },
        split.threads);
    if (!ran || std::count(good.begin(), good.end(), 1) != static_cast<ptrdiff_t>(count)) return false;
    if (count == 1) {
      out.assign(streams[0].bytes.get(), streams[0].bytes.get() + streams[0].size);
    } else if (!JoinBands(streams, pixels.height, out)) {
      out.clear();
      return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    out.clear();
    return false;
  }
}

bool JpegRoundTrip(uint8_t* topRow, int32_t width, int32_t height, ptrdiff_t stride, int quality,
                   const JpegSplit& split) {
  if (topRow == nullptr || width <= 0 || height <= 0) return false;
  const int32_t minRows = std::max(split.minBandRows, kBlockRows);
  const size_t wanted = split.bands != 0 ? split.bands : split.threads.Resolved();
  const gdi::Region whole{0, 0, width, height};
  const rowbands::Bands bands(whole, std::min<size_t>(wanted, static_cast<size_t>(height / minRows)), kBlockRows);
  const size_t count = std::max<size_t>(1, bands.Count());
  // Every band is encoded before any is written back: a band's file reads
  // the rows of its neighbours' blocks, a row of blocks on either side.
  std::vector<Stream> files(count);
  std::vector<gdi::Region> band(count), read(count);
  std::vector<char> good(count, 0);
  for (size_t k = 0; k < count; ++k) {
    band[k] = count == 1 ? whole : bands[k];
    read[k] = gdi::Region{0, band[k].y - kBlockRows, width, band[k].height + 2 * kBlockRows}.Within(whole);
  }
  const gdi::PixelView pixels{topRow, width, height, stride};
  bool ran = rowbands::Run(
      count, [&](size_t k) { good[k] = EncodeStream(pixels.Part(read[k]), quality, 0, files[k]) ? 1 : 0; },
      split.threads);
  if (!ran || std::count(good.begin(), good.end(), 1) != static_cast<ptrdiff_t>(count)) return false;
  ran = rowbands::Run(
      count,
      [&](size_t k) {
        BandRows target(topRow + static_cast<ptrdiff_t>(read[k].y) * stride, stride, width, read[k].height,
                        band[k].y - read[k].y, static_cast<int32_t>(band[k].Bottom() - read[k].y));
        good[k] = DecodeJpegScaled(files[k].bytes.get(), files[k].size, 1, target) ? 1 : 0;
        files[k] = {};
      },
      split.threads);
  return ran && std::count(good.begin(), good.end(), 1) == static_cast<ptrdiff_t>(count);
}

}  // namespace detail

bool JpegRoundTrip(uint8_t* topRow, int32_t width, int32_t height, ptrdiff_t stride, int quality) {
  return detail::JpegRoundTrip(topRow, width, height, stride, quality, {});
}

}  // namespace imageio
