// The bridge's decoder and encoders: a file or byte array decoded into a
// surface, and a surface encoded as PNG or JPEG to a file or a byte array.
//
// The encoders read the surface's rows in place, top row first (the memory
// holds the bottom row first, so they walk it backwards); nothing is flipped,
// so the surface shows the same picture after a save and the rotate-flip
// state of the wrapped bitmap is left as it was.
#include <algorithm>
#include <memory>

#include "image/c32bppDIB.h"
#include "image/cGDIPlus.h"
#include "image/modParsers.h"
#include "platform/base/fileio.h"
#include "platform/base/picture_admission.h"
#include "platform/pictureio/imageio.h"

namespace {

constexpr int32_t kMinJpegQuality = 30;
constexpr int32_t kMaxJpegQuality = 100;

// Hands the encoded bytes to the caller: a saved file (an old file is only
// replaced once the new one is complete, a read-only one not at all), or
// the byte array.
bool Deliver(const std::string& filename, std::vector<uint8_t>& encoded, std::vector<uint8_t>& outStream) {
  if (!filename.empty()) return fileio::SaveFileBytes(filename, encoded).ok();
  outStream = std::move(encoded);
  return true;
}

}  // namespace

bool cGDIPlus::LoadImageToDIB(const std::string& filename, std::span<const uint8_t> inStream, c32bppDIB& cHost,
                              uint32_t GlobalToken) {
  if (!EnsureRunning(GlobalToken)) return false;
  imageio::Picture picture;
  const bool decoded = filename.empty() ? imageio::Decode(inStream.data(), inStream.size(), picture)
                                        : imageio::DecodeFile(filename, picture);
  if (!decoded) {
    // No image: the surface is untouched, but for the note of why.
    cHost.NoteLoadFailure(picture.failure);
    return false;
  }

  // Re-creating the surface drops the bridge the surface keeps; when that is
  // this bridge, it is held here until the call ends.
  std::unique_ptr<cGDIPlus> self;
  if (cHost.GdiBridge() == this) self = cHost.TakeGdiBridge();
  if (m_WrapHost == &cHost) m_WrapHost = nullptr;

  // The decoded picture was admitted: a surface of its size that cannot be
  // had is memory that ran out.
  if (!cHost.InitializeDIB(picture.width, picture.height)) {
    cHost.DestroyDIB();
    cHost.NoteLoadFailure(admission::NoMemoryFor(picture.width, picture.height));
    return false;
  }
  // The picture drawn onto the cleared surface: premultiplied, top row at
  // the end of the bottom-up memory.
  imageio::CopyPremultiplied(picture, cHost.RowTop(0), -static_cast<ptrdiff_t>(cHost.scanWidth()));
  bool hasAlpha = false;
  int32_t alphaType = 0;
  modParsers::ClassifyAlpha(cHost.BitsPointer(), cHost.Width(), cHost.Height(), false, hasAlpha, alphaType);
  cHost.SetAlpha(hasAlpha);
  cHost.SetImageType(ImageTypes::PNG);
  return true;
}

bool cGDIPlus::SaveToPNG(const std::string& filename, std::vector<uint8_t>& outStream, c32bppDIB& cHost,
                         uint32_t GlobalToken) {
  if (cHost.Handle() == nullptr) return false;
  if (!EnsureRunning(GlobalToken)) return false;
  WrapHost(cHost);
  if (filename.empty()) outStream.clear();
  std::vector<uint8_t> encoded;
  if (!imageio::EncodePng(cHost.View(), encoded)) return false;
  return Deliver(filename, encoded, outStream);
}

bool cGDIPlus::SaveToJPG(const std::string& filename, std::vector<uint8_t>& outStream, c32bppDIB& cHost,
                         int32_t Quality, uint32_t GlobalToken) {
  if (cHost.Handle() == nullptr) return false;
  if (!EnsureRunning(GlobalToken)) return false;
  WrapHost(cHost);
  const int32_t quality = std::clamp(Quality, kMinJpegQuality, kMaxJpegQuality);
  if (filename.empty()) outStream.clear();
  std::vector<uint8_t> encoded;
  if (!imageio::EncodeJpeg(cHost.View(), quality, encoded)) return false;
  return Deliver(filename, encoded, outStream);
}
