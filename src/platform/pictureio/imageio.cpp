/*
 * Hands picture bytes to the format decoders by their signature, and reads picture files after a
 * check of their start. Decoded pictures are copied into premultiplied pixel memory here. The
 * helpers the decoders share also live here: Allocate asks the admission limits before allocating
 * anything, Refuse records why a decode failed, and ClearAfterFailure empties a picture but keeps
 * that reason. The premultiply and unpremultiply tables are built once, on first use.
 */
#include "platform/pictureio/imageio.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "platform/base/fileio.h"
#include "platform/base/picture_admission.h"
#include "platform/pictureio/imageio_internal.h"
#include "platform/pictureio/imageio_probe.h"

namespace imageio {

namespace {

// The longest signature Sniff looks for (PNG's).
constexpr size_t kLongestSignature = 8;

// Folds only ASCII capitals in data, so text must be lowercase; "GIF89a" and "gif89a" both match
// "gif89a".
bool MatchesIgnoringCase(const uint8_t* data, const char* text, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = data[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
    if (c != static_cast<uint8_t>(text[i])) return false;
  }
  return true;
}

}  // namespace

// Also resets failure, so each decode starts with no refusal recorded; shrink_to_fit asks for the
// buffers' memory back.
void Picture::clear() {
  width = 0;
  height = 0;
  bgra.clear();
  bgra.shrink_to_fit();
  premultiplied = false;
  hasAlpha = false;
  format = Format::Unknown;
  pictureType = PictureType::None;
  indexes.clear();
  indexes.shrink_to_fit();
  palette.clear();
  transparentIndex = -1;
  failure = {};
}

fileio::IoResult Picture::Failure() const {
  if (!empty()) return {};
  // An empty picture with no recorded refusal reports NotAPicture; a recorded refusal is returned
  // as it stands.
  return failure ? fileio::IoResult::Because(fileio::Reason::NotAPicture) : failure;
}

uint64_t MaxPixels() { return admission::MaxPixels(); }
void SetMaxPixels(uint64_t pixels) { admission::SetMaxPixels(pixels); }

Format Sniff(const uint8_t* data, size_t size) {
  if (data == nullptr) return Format::Unknown;
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (size >= 8 && std::memcmp(data, kPng, 8) == 0) return Format::Png;
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return Format::Jpeg;
  if (size >= 4 && ((data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0) ||
                    (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43)))) {
    return Format::Tiff;
  }
  if (size >= 6 && (MatchesIgnoringCase(data, "gif87a", 6) || MatchesIgnoringCase(data, "gif89a", 6))) {
    return Format::Gif;
  }
  // Two bytes alone decide BMP, so any data starting with BM goes to DecodeBmp, which judges the
  // rest.
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return Format::Bmp;
  // ICO needs a zero first word, 1 or 2 in the second, and a nonzero third word.
  if (size >= 6 && data[0] == 0 && data[1] == 0 && (data[2] == 1 || data[2] == 2) && data[3] == 0 &&
      (data[4] | data[5]) != 0) {
    return Format::Ico;
  }
  return Format::Unknown;
}

// Unknown and any value outside the enum give "unknown".
const char* FormatName(Format format) {
  switch (format) {
    case Format::Png: return "PNG";
    case Format::Jpeg: return "JPEG";
    case Format::Tiff: return "TIFF";
    case Format::Gif: return "GIF";
    case Format::Bmp: return "BMP";
    case Format::Ico: return "ICO";
    case Format::Unknown: break;
  }
  return "unknown";
}

bool Decode(const uint8_t* data, size_t size, Picture& out) {
  // Cleared first, so data of no known format leaves out empty with no failure, and Failure() then
  // reports NotAPicture.
  out.clear();
  switch (Sniff(data, size)) {
    case Format::Png: return DecodePng(data, size, out);
    case Format::Jpeg: return DecodeJpeg(data, size, out);
    case Format::Tiff: return DecodeTiff(data, size, out);
    case Format::Gif: return DecodeGif(data, size, out);
    case Format::Bmp: return DecodeBmp(data, size, out);
    case Format::Ico: return DecodeIco(data, size, out);
    case Format::Unknown: break;
  }
  return false;
}

fileio::IoResult HeaderRefusal(const uint8_t* head, size_t size, uint64_t fileBytes) {
  // A start shorter than 8 bytes decides nothing for unknown data: 5 bytes, say, cannot rule out
  // PNG's 8-byte signature.
  switch (Sniff(head, size)) {
    case Format::Png: return detail::PngHeaderRefusal(head, size, fileBytes);
    case Format::Bmp: return detail::BmpHeaderRefusal(head, size, fileBytes);
    case Format::Jpeg: return detail::JpegHeaderRefusal(head, size);
    case Format::Gif: return detail::GifHeaderRefusal(head, size);
    // No decoder takes data of no format it knows, once the start holds
    // room for every signature.
    case Format::Unknown:
      if (size >= kLongestSignature) return fileio::IoResult::Because(fileio::Reason::NotAPicture);
      break;
    // TIFF and ICO have no header check, so only their full decode can refuse them.
    case Format::Tiff:
    case Format::Ico: break;
  }
  return {};
}

bool DecodeFile(const std::string& path, Picture& out) {
  out.clear();
  std::vector<uint8_t> bytes;
  fileio::IoResult read;
  int fd = -1;
  try {
    read = fileio::OpenForReading(path, fd);
    struct stat st {};
    // st stays zeroed unless fstat succeeds, and its size is used only then.
    if (read && ::fstat(fd, &st) != 0) read = fileio::IoResult::FromErrno(errno);
    // The start first: one that refuses the picture (damaged, too large, or
    // more than the rest of the file can fill) spares reading the rest.
    if (read) read = ReadPictureFile(path, fd, static_cast<uint64_t>(st.st_size), bytes, HeaderRefusal);
  } catch (const std::bad_alloc&) {
    read = fileio::IoResult::Because(fileio::Reason::OutOfMemory);
  }
  // Closed on every path, including after bad_alloc, because the try block only records the
  // result.
  if (fd >= 0) ::close(fd);
  if (!read) {
    // Records the read's reason, so Failure() tells it rather than NotAPicture.
    detail::Refuse(out, read);
    return false;
  }
  return Decode(bytes.data(), bytes.size(), out);
}

bool SystemPictureLoad(const uint8_t* data, size_t size, Picture& out) {
  out.clear();
  switch (Sniff(data, size)) {
    case Format::Jpeg: return DecodeJpeg(data, size, out);
    case Format::Gif: return DecodeGif(data, size, out);
    case Format::Bmp: return DecodeBmp(data, size, out);
    case Format::Ico: return DecodeIco(data, size, out);
    case Format::Png:   // the PNG reader and the platform decoder take these
    case Format::Tiff:  // the platform decoder takes these
    case Format::Unknown: break;
  }
  return false;
}

// Works row by row, so a negative dstStride writes bottom-up memory. Rows already premultiplied or
// without alpha are copied as they are, since an alpha of 255 leaves colours unchanged. Otherwise,
// for example, a=128 and c=200 look up table[128*256+200] = 200*128/255 = 100.
void CopyPremultiplied(const Picture& picture, uint8_t* dstTopRow, ptrdiff_t dstStride) {
  if (picture.empty() || dstTopRow == nullptr) return;
  const size_t rowBytes = static_cast<size_t>(picture.width) * 4;
  const uint8_t* table = detail::PremultiplyTable();
  for (int32_t y = 0; y < picture.height; ++y) {
    const uint8_t* src = picture.bgra.data() + static_cast<size_t>(y) * rowBytes;
    uint8_t* dst = dstTopRow + static_cast<ptrdiff_t>(y) * dstStride;
    if (picture.premultiplied || !picture.hasAlpha) {
      std::memcpy(dst, src, rowBytes);
      continue;
    }
    for (size_t i = 0; i < rowBytes; i += 4) {
      const uint32_t a = src[i + 3];
      const uint8_t* t = table + a * 256;
      dst[i] = t[src[i]];
      dst[i + 1] = t[src[i + 1]];
      dst[i + 2] = t[src[i + 2]];
      dst[i + 3] = static_cast<uint8_t>(a);
    }
  }
}

namespace detail {

// Returns the admission's verdict; a refusal is also recorded in the picture through Refuse.
bool Admit(Picture& picture, int64_t width, int64_t height, uint64_t bytesPerPixel, uint64_t fileCanHold) {
  const fileio::IoResult admitted = admission::Admit(width, height, bytesPerPixel, fileCanHold);
  if (!admitted) Refuse(picture, admitted);
  return admitted.ok();
}

bool Allocate(Picture& picture, int64_t width, int64_t height, uint64_t fileCanHold, bool withIndexes,
              uint8_t indexFill) {
  // Resets size and buffers first, so a refusal leaves an empty picture; width and height are set
  // only once both buffers exist.
  picture.width = 0;
  picture.height = 0;
  picture.bgra.clear();
  picture.indexes.clear();
  // The indexes are no part of the picture the limits judge: memory for
  // them that cannot be had is told as for the picture.
  if (!Admit(picture, width, height, 4, fileCanHold)) return false;
  // Admitted: both sides fit 31 bits and the pixels a gigabyte.
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  try {
    picture.bgra.assign(pixels * 4, 0);
    if (withIndexes) picture.indexes.assign(pixels, indexFill);
  } catch (const std::bad_alloc&) {
    // Swapping with empty vectors gives their memory back, which clear does not promise.
    std::vector<uint8_t>().swap(picture.bgra);
    std::vector<uint8_t>().swap(picture.indexes);
    Refuse(picture, admission::NoMemoryFor(width, height));
    return false;
  }
  picture.width = static_cast<int32_t>(width);
  picture.height = static_cast<int32_t>(height);
  return true;
}

void Refuse(Picture& picture, const fileio::IoResult& why) {
  // Keeps only the first refusal that says more than no picture. For example, after a
  // PictureTooLarge, a later read error is ignored; ok and NotAPicture are never stored.
  if (why.ok() || why.reason == fileio::Reason::NotAPicture || !picture.failure.ok()) return;
  // A picture too large is told with its size, never with none.
  if (why.reason == fileio::Reason::PictureTooLarge && (why.width < 1 || why.height < 1)) return;
  picture.failure = why;
}

void ClearAfterFailure(Picture& picture) {
  // Saved across clear, which would otherwise reset it.
  const fileio::IoResult failure = picture.failure;
  picture.clear();
  picture.failure = failure;
}

namespace {
// Two 64 KiB tables indexed by a*256+c. Premultiplying truncates c*a/255; unpremultiplying gives
// c*255/a capped at 255, and 0 when a is 0. For example, a=100 and c=60 give 153, while c=200
// gives 510, capped to 255.
struct Tables {
  uint8_t premultiply[256 * 256];
  uint8_t unpremultiply[256 * 256];
  Tables() {
    for (uint32_t a = 0; a < 256; ++a) {
      for (uint32_t c = 0; c < 256; ++c) {
        premultiply[a * 256 + c] = static_cast<uint8_t>(c * a / 255);
        unpremultiply[a * 256 + c] = a == 0 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(255, c * 255 / a));
      }
    }
  }
};
const Tables& GetTables() {
  // A function-local static, built once on first use; C++ makes that first construction
  // thread-safe.
  static const Tables tables;
  return tables;
}
}  // namespace

const uint8_t* PremultiplyTable() { return GetTables().premultiply; }
const uint8_t* UnpremultiplyTable() { return GetTables().unpremultiply; }

// An alpha channel that is zero everywhere counts as none: every alpha byte becomes 255 and false
// is returned. An empty picture also returns false.
bool KeepAlphaUnlessAllZero(Picture& picture) {
  const size_t n = picture.bgra.size();
  for (size_t i = 3; i < n; i += 4) {
    if (picture.bgra[i] != 0) return true;
  }
  for (size_t i = 3; i < n; i += 4) picture.bgra[i] = 255;
  return false;
}

}  // namespace detail

}  // namespace imageio
