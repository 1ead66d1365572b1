/*
 * Saves a bitmap as a file or as encoded bytes. Usable first accepts only 24- or 32-bit bitmaps
 * that have pixels. Other extensions then go row by row to a 24-bit BMP file. The ".jpg", ".png",
 * ".gif" and ".tiff" extensions are encoded in memory, through opaque top-down BGRA rows (and RGB
 * for GIF and TIFF), and the bytes are written. Failures come back as an IoResult carrying a
 * Reason, which ShowSaveFailure can turn into a message. CopyBmpAt300Dpi patches the two
 * resolution fields of an existing BMP file.
 */
#include "codecs/modSavePic.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "codecs/bmp_write.h"
#include "platform/base/fileio.h"
#include "platform/draw/gdiplus_session.h"
#include "platform/pictureio/imageio.h"
#include "platform/pictureio/rgb_encoders.h"
#include "platform/ports/ui_port.h"

namespace modSavePic {

namespace {

using fileio::IoResult;
using fileio::Reason;

// A usable picture: a bitmap of 24 or 32 bits with pixels.
const gdi::Bitmap* Usable(gdi::HBITMAP picture) {
  if (picture == nullptr || !gdi::IsBitmap(picture)) return nullptr;
  const gdi::Bitmap& bm = *picture;
  if (bm.width <= 0 || bm.height <= 0 || bm.bits == nullptr || (bm.bitsPerPixel != 24 && bm.bitsPerPixel != 32)) {
    return nullptr;
  }
  return &bm;
}

// The bitmap's pixels as opaque top-down B, G, R, A rows (alpha 255).
bool ReadPicture(gdi::HBITMAP picture, int32_t& width, int32_t& height, std::vector<uint8_t>& bgra) {
  if (Usable(picture) == nullptr) return false;
  const gdi::Bitmap& bm = *picture;
  // bpp is 3 or 4. Only the first three bytes of each pixel are copied, so a 32-bit source's
  // fourth byte is replaced by 255.
  const int bpp = bm.bitsPerPixel / 8;
  width = bm.width;
  height = bm.height;
  try {
    // The size is computed in size_t, so 100 by 50 pixels needs 20000 bytes. A failed allocation
    // returns false instead of throwing.
    bgra.resize(static_cast<size_t>(bm.width) * static_cast<size_t>(bm.height) * 4);
  } catch (...) {
    return false;
  }
  for (int32_t y = 0; y < bm.height; ++y) {
    const uint8_t* s = bm.RowTop(y);
    // Row y of the output starts at y * width * 4. RowTop gives the source rows from the top down,
    // so the result is top-down however the bitmap stores its rows.
    uint8_t* d = bgra.data() + static_cast<size_t>(y) * bm.width * 4;
    for (int32_t x = 0; x < bm.width; ++x, s += bpp, d += 4) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      d[3] = 255;
    }
  }
  return true;
}

// Reorders each B, G, R, A pixel into R, G, B and drops alpha, so 8 input bytes become 6.
rgbenc::RgbPicture ToRgb(int32_t width, int32_t height, const std::vector<uint8_t>& bgra) {
  rgbenc::RgbPicture pic;
  pic.width = width;
  pic.height = height;
  pic.rgb.resize(bgra.size() / 4 * 3);
  for (size_t i = 0, j = 0; i < bgra.size(); i += 4, j += 3) {
    pic.rgb[j] = bgra[i + 2];
    pic.rgb[j + 1] = bgra[i + 1];
    pic.rgb[j + 2] = bgra[i];
  }
  return pic;
}

// Encodes a usable picture in memory in the format of the extension:
// ".jpg", ".png", ".gif" or ".tiff". False when the encoder refuses it.
bool EncodeInMemory(gdi::HBITMAP picture, const std::string& extension, uint8_t quality, int32_t colorDepth,
                    int32_t compression, std::vector<uint8_t>& bytes) {
  // Expects a picture that already passed Usable; both callers check this first.
  const gdi::Bitmap& bm = *picture;
  // A 32-bit bitmap goes to JPEG without the BGRA copy that other formats need.
  if (extension == ".jpg" && bm.bitsPerPixel == 32) {
    // The encoder skips the fourth byte: the rows are read where they are.
    return imageio::EncodeJpeg(bm.View(), quality, bytes);
  }
  int32_t width = 0, height = 0;
  std::vector<uint8_t> bgra;
  if (!ReadPicture(picture, width, height, bgra)) return false;
  // The stride is width * 4 because the copy is packed.
  const gdi::PixelView view{bgra.data(), width, height, static_cast<ptrdiff_t>(width) * 4};
  if (extension == ".jpg") return imageio::EncodeJpeg(view, quality, bytes);
  if (extension == ".png") return imageio::EncodePng(view, bytes);
  if (extension == ".gif") return rgbenc::EncodeGIF(ToRgb(width, height, bgra), bytes, nullptr);
  // Any other extension falls through to TIFF. colorDepth and compression only reach this encoder.
  return rgbenc::EncodeTIFF(ToRgb(width, height, bgra), compression, colorDepth, bytes, nullptr);
}

bool IsEncoderExtension(const std::string& extension) {
  return extension == ".jpg" || extension == ".png" || extension == ".gif" || extension == ".tiff";
}

}  // namespace

std::string SaveFailureMessage(const std::string& fileName, const IoResult& result) {
  return std::string(kErrorIntro) + "\n\n" + fileName + "\n" + "原因:  " + result.Text();
}

void ShowSaveFailure(const std::string& fileName, const IoResult& result) {
  // A success or a Declined result shows nothing.
  if (result.ok() || result.reason == Reason::Declined) return;
  uiport::ShowMessage(SaveFailureMessage(fileName, result), kErrorCaption, uiport::Icon::Information);
}

IoResult SaveImageFile(gdi::HBITMAP picture, const std::string& fileName, const std::string& extension,
                       uint8_t quality, int32_t colorDepth, int32_t compression) {
  uiport::WaitCursor busy;
  if (fileName.empty()) return IoResult::Because(Reason::NoFileName);
  uint32_t token = 0;
  // The session below shuts the graphics library down on every return after a successful Startup.
  if (!gdiplus::Startup(token)) return IoResult::Because(Reason::NotEncoded);
  struct Session {
    uint32_t token;
    ~Session() { gdiplus::Shutdown(token); }
  } session{token};

  const gdi::Bitmap* bm = Usable(picture);
  if (bm == nullptr) return IoResult::Because(Reason::NotEncoded);
  // Any extension outside the four encoder ones, an empty one included, is saved as a 24-bit BMP.
  if (!IsEncoderExtension(extension)) {
    // A BMP goes to the file row by row.
    const uint32_t imageSize = bmpwrite::ImageSize24(*bm);
    // An image size of 0 is taken as a picture the BMP writer cannot handle.
    if (imageSize == 0) return IoResult::Because(Reason::NotEncoded);
    return fileio::SaveFile(fileName, [&](int fd) { return bmpwrite::WriteFile24(*bm, imageSize, 0, fd); });
  }
  std::vector<uint8_t> bytes;
  if (!EncodeInMemory(picture, extension, quality, colorDepth, compression, bytes)) {
    return IoResult::Because(Reason::NotEncoded);
  }
  return fileio::SaveFileBytes(fileName, bytes);
}

bool EncodeScratchPicture(gdi::HBITMAP picture, const std::string& extension, uint8_t quality,
                          std::vector<uint8_t>& encoded) {
  encoded.clear();
  // Only JPEG and GIF are allowed here, so the fixed depth 24 and compression 6 are never used.
  if (Usable(picture) == nullptr || (extension != ".jpg" && extension != ".gif")) return false;
  if (!EncodeInMemory(picture, extension, quality, 24, 6, encoded)) {
    // Cleared so that a caller never sees partly encoded bytes.
    encoded.clear();
    return false;
  }
  return true;
}

IoResult SaveNewBmpFile(const gdi::Bitmap& pixels, const std::function<std::string(int n)>& nameFor, int tries,
                        std::string& saved) {
  saved.clear();
  const uint32_t imageSize = bmpwrite::ImageSize24(pixels);
  if (imageSize == 0) return IoResult::Because(Reason::NotEncoded);
  return fileio::SaveNewFile(
      nameFor, tries, [&](int fd) { return bmpwrite::WriteFile24(pixels, imageSize, 0, fd); }, saved);
}

IoResult CopyBmpAt300Dpi(const std::string& source, const std::string& destination) {
  std::vector<uint8_t> data;
  if (const IoResult read = fileio::ReadWholeFile(source, data); !read) return read;
  // A file of 46 bytes or fewer cannot hold both resolution fields, which end at offset 45. The
  // user is told before the refusal.
  if (data.size() <= 46) {
    uiport::ShowMessage(kTooSmallText, std::string(), uiport::Icon::None);
    return IoResult::Because(Reason::NotAPicture);
  }
  // The information header size is the little-endian 32-bit value at offset 14.
  const uint32_t headerSize = static_cast<uint32_t>(data[14]) | (static_cast<uint32_t>(data[15]) << 8) |
                              (static_cast<uint32_t>(data[16]) << 16) | (static_cast<uint32_t>(data[17]) << 24);
  // Offsets 38 and 42 are the resolutions only in a BMP file whose
  // information header has at least 40 bytes; anything else is left alone.
  if (data[0] != 'B' || data[1] != 'M' || headerSize < 40) return IoResult::Because(Reason::NotAPicture);
  for (int field = 0; field < 2; ++field) {
    uint8_t* p = data.data() + 38 + field * 4;
    // Each field is written little-endian, with only the constant's low 16 bits and its upper two
    // bytes set to zero.
    p[0] = static_cast<uint8_t>(bmpwrite::kPixelsPerMetreAt300Dpi);
    p[1] = static_cast<uint8_t>(bmpwrite::kPixelsPerMetreAt300Dpi >> 8);
    p[2] = 0;
    p[3] = 0;
  }
  return fileio::SaveFileBytes(destination, data);
}

}  // namespace modSavePic
