#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "entries/fuzz_entries.h"
#include "platform/base/picture_admission.h"
#include "platform/pictureio/imageio.h"
#include "platform/pictureio/imageio_internal.h"
#include "platform/pictureio/imageio_probe.h"
#include "platform/pictureio/imageio_tiff.h"

namespace codecs::fuzz {
namespace {

struct WholeRows : imageio::RowTarget {
  std::vector<uint8_t> px;
  int32_t w = 0;
  bool Allocate(int32_t width, int32_t height) override {
    w = width;
    px.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    return true;
  }
  uint8_t* Row(int32_t y) override { return px.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * 4; }
};

// `pixels` (seen through `view`) made into a JPEG file in bands, on two
// threads, with bands of one row of blocks or more as `pick` chooses.
void BandedJpegMatchesTheFile(const std::vector<uint8_t>& pixels, const gdi::PixelView& view,
                              const std::vector<uint8_t>& file, uint8_t pick) {
  WholeRows whole;
  if (!imageio::DecodeJpegScaled(file.data(), file.size(), 1, whole)) __builtin_trap();
  std::vector<uint8_t> banded(pixels);
  const imageio::detail::JpegSplit split{static_cast<size_t>(1 + pick % 8), 16 * (1 + (pick >> 3) % 4), {2}};
  if (!imageio::detail::JpegRoundTrip(banded.data(), view.width, view.height, view.stride, 75, split)) {
    __builtin_trap();
  }
  if (banded != whole.px) __builtin_trap();
}

}  // namespace

// A refusal as too large always tells a size.
void ToldWithASize(const fileio::IoResult& why) {
  if (why.reason == fileio::Reason::PictureTooLarge && (why.width < 1 || why.height < 1)) __builtin_trap();
}

namespace {

// The bytes read as every file read reads a file's start (ReadStart): a few
// reads, each for more than it holds; a refusal as damaged only where the
// probe finds the whole file damaged, and only of bytes that decode to no
// picture but a JPEG's beyond the bound on bytes outside its segments,
// which the decoder would still read; as too large (with a size) only of
// bytes that decode to no picture.
void StartAsEveryFileReadReadsIt(const uint8_t* data, size_t size, bool decoded) {
  std::vector<uint8_t> start;
  int reads = 0;
  const fileio::IoResult refused = imageio::ReadStart(start, size, [&](uint64_t upTo) {
    if (++reads > 40 || upTo <= start.size()) __builtin_trap();
    const size_t n = static_cast<size_t>(std::min<uint64_t>(upTo, size));
    if (start.size() < n) start.insert(start.end(), data + start.size(), data + n);
    return fileio::IoResult{};
  });
  ToldWithASize(refused);
  switch (refused.reason) {
    case fileio::Reason::None: break;
    case fileio::Reason::NotAPicture:
      if (!imageio::ProbeHeader(data, size).damaged) __builtin_trap();
      if (decoded && imageio::Sniff(data, size) != imageio::Format::Jpeg) __builtin_trap();
      break;
    case fileio::Reason::PictureTooLarge:
      if (decoded) __builtin_trap();
      break;
    default: __builtin_trap();
  }
}

}  // namespace

// Every platform decoder and the system picture loader on the same bytes.
// A decoded picture that is small enough is encoded as PNG and JPEG and the
// PNG decoded again: an opaque picture must come back unchanged. The JPEG
// round trip in bands must give the pixels of the whole JPEG file decoded.
// The start of the bytes (any part of them) refuses them from their header
// only when they give no picture, and the header probe reads no further
// than it (and a start it finds damaged is so whatever follows); read as
// every file read reads it, the start refuses the bytes only so.
int Imageio(const uint8_t* data, size_t size) {
  const uint64_t savedLimit = imageio::MaxPixels();
  imageio::SetMaxPixels(uint64_t{1} << 22);  // 16 MiB of pixels at most
  imageio::Picture picture;
  const bool decoded = imageio::Decode(data, size, picture);
  ToldWithASize(picture.Failure());
  // A TIFF's first directory declares the size it decodes at, or is told
  // too large with.
  if (imageio::Sniff(data, size) == imageio::Format::Tiff) {
    const imageio::DeclaredSize declared = imageio::TiffDeclaredSize(data, size);
    const fileio::IoResult& why = picture.Failure();
    if (decoded && (declared.width != picture.width || declared.height != picture.height)) __builtin_trap();
    if (!declared.empty() && why.reason == fileio::Reason::PictureTooLarge && !admission::MemoryRanOut(why) &&
        (why.width != declared.width || why.height != declared.height)) {
      __builtin_trap();
    }
  }
  imageio::Picture loaded;
  imageio::SystemPictureLoad(data, size, loaded);
  ToldWithASize(loaded.Failure());
  for (const size_t head : {size, size / 2, size > 0 ? size_t{data[0]} % size : size_t{0}}) {
    const fileio::IoResult refused = imageio::HeaderRefusal(data, head, size);
    ToldWithASize(refused);
    if (decoded && !refused.ok()) __builtin_trap();
    // The header probe on the start alone, in a buffer of its own (a read
    // past it is caught): a size it finds is one a picture may have, and
    // what it asks for more is more than it was given.
    const std::vector<uint8_t> start(data, data + head);
    const imageio::HeaderProbe probe = imageio::ProbeHeader(start.data(), start.size());
    if (!probe.declared.empty() && (probe.declared.width > INT32_MAX || probe.declared.height > INT32_MAX)) {
      __builtin_trap();
    }
    if (probe.need != 0 && probe.need <= head) __builtin_trap();
    // A start found damaged gives no size, asks for nothing more, and is
    // damaged whatever follows it.
    if (probe.damaged) {
      if (!probe.declared.empty() || probe.need != 0) __builtin_trap();
      if (!imageio::ProbeHeader(data, size).damaged) __builtin_trap();
    }
  }
  StartAsEveryFileReadReadsIt(data, size, decoded);
  if (decoded && uint64_t(picture.width) * uint64_t(picture.height) <= (uint64_t{1} << 16)) {
    std::vector<uint8_t> pixels(picture.bgra.size());
    const ptrdiff_t stride = static_cast<ptrdiff_t>(picture.width) * 4;
    imageio::CopyPremultiplied(picture, pixels.data(), stride);
    const gdi::PixelView view{pixels.data(), picture.width, picture.height, stride};
    std::vector<uint8_t> png, jpeg;
    // JPEG has no room for sides beyond 65500: the encoder refuses those.
    const bool jpegFits = picture.width <= 65500 && picture.height <= 65500;
    if (!imageio::EncodePng(view, png) || imageio::EncodeJpeg(view, 75, jpeg) != jpegFits) __builtin_trap();
    imageio::Picture back;
    if (!imageio::DecodePng(png.data(), png.size(), back)) __builtin_trap();
    if (!picture.hasAlpha && back.bgra != picture.bgra) __builtin_trap();
    if (jpegFits) BandedJpegMatchesTheFile(pixels, view, jpeg, size > 0 ? data[0] : 0);
  }
  imageio::SetMaxPixels(savedLimit);
  return 0;
}

}  // namespace codecs::fuzz
