// Pixel, file and capability helpers shared by the surface, the readers,
// the writers and the renderers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pictureio/imageio.h"

namespace modParsers {

// ImageType codes produced by the alpha classification.
constexpr int32_t kAlphaNone = 1;            // opaque
constexpr int32_t kAlphaStraight = 6;        // straight alpha, premultiplied on apply
constexpr int32_t kAlphaPremultiplied = 7;   // already premultiplied

// Decides whether and how the fourth byte of 32-bit pixels is used, and with
// `apply` normalises the pixels (opaque: every alpha 255; straight: premultiply
// by truncation). `pixels` holds width x height pixels of 4 bytes (B, G, R, A)
// in memory order. An alphaType of -1 on entry skips the scan: the pixels
// count as opaque. An alphaType of kAlphaStraight or kAlphaPremultiplied on
// entry is what the file itself declares: the scan then only decides whether
// the alpha is used at all (not when every alpha byte is 0 or every one is
// 255), and declared premultiplied pixels have any colour byte above its alpha
// held at the alpha. Every other entry value lets the scan guess. Results:
// hasAlpha and alphaType (1, 6 or 7).
void ClassifyAlpha(uint8_t* pixels, int32_t width, int32_t height, bool apply, bool& hasAlpha, int32_t& alphaType);

// The same classification in two halves: the decision over all the pixels,
// and the change it makes to each pixel on apply, which acts on every pixel
// by itself and so can be made to any part of them.
enum class AlphaChange { None, Opaque, HoldAtAlpha, Premultiply };
struct AlphaClass {
  bool hasAlpha = false;
  int32_t alphaType = kAlphaNone;
  AlphaChange change = AlphaChange::None;
};
AlphaClass DecideAlpha(const uint8_t* pixels, int64_t count, int32_t declared);
void ApplyAlphaChange(uint8_t* pixels, int64_t count, AlphaChange change);

// One colour byte of a premultiplied pixel made straight again: c x 255 / a
// truncated, held at 255 for bytes above their alpha (not valid premultiplied
// data, but never allowed to wrap).
inline uint8_t Unpremultiply(uint32_t c, uint32_t a) {
  const uint32_t v = c * 255 / a;
  return static_cast<uint8_t>(v > 255 ? 255 : v);
}

// Grey-scale weights of a formula number (any unknown number gives the
// default 0.299, 0.587, 0.114).
void GrayWeights(int32_t formula, float& red, float& green, float& blue);

// Length of a DIB row padded to a multiple of 4 bytes.
int64_t AlignedRowBytes(uint8_t bitsPerPixel, int64_t width);

// The four bytes of a 32-bit value in reverse order.
uint32_t SwapLongBytes(uint32_t value);
inline int32_t SwapLongBytes(int32_t value) {
  return static_cast<int32_t>(SwapLongBytes(static_cast<uint32_t>(value)));
}

// Capabilities that libraries provide. The program links its libraries at
// build time, so this answers from a fixed table: "zlib1.dll"/"zlib.dll" with
// "crc32", "compress", "compress2", "uncompress" (zlib), and "gdiplus.dll"
// with "GdiplusStartup" (the platform imaging service). Tests can switch
// zlib off to reach the program's own inflate.
bool DllHasExport(const std::string& library, const std::string& function);
void SetZlibAvailable(bool available);
bool ZlibAvailable();

// File access. Returns an open descriptor, -1 on failure. For reading:
// an existing file opened read-only. For writing: fails over a read-only
// file; otherwise creates or truncates the file (mode 0644 for a new one).
int OpenFileHandle(const std::string& fileName, bool forRead, bool useUnicode = true);
// Deletes a file (a read-only one too). False when it cannot be deleted.
bool RemoveFile(const std::string& fileName, bool useUnicode = true);
// True when the path names anything (folders count).
bool PathExists(const std::string& fileName, bool useUnicode = true);

// The system picture loader over `count` bytes of `bytes` from index
// `start` (imageio::SystemPictureLoad: BMP of every variant, JPEG, GIF and
// ICO; PNG, TIFF and anything else refused). False, with `picture` empty,
// when the range lies outside the array or the bytes are no picture the
// loader decodes.
bool PictureFromBytes(const std::vector<uint8_t>& bytes, int64_t start, int64_t count, imageio::Picture& picture);

}  // namespace modParsers
