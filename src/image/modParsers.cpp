/*
 * Helpers used across the image code. Alpha classification of 4-byte BGRA pixels works in two
 * steps: DecideAlpha scans and chooses an image type and a per-pixel change, ApplyAlphaChange
 * carries that change out, and ClassifyAlpha runs both over width × height pixels. The rest are
 * grey weights, padded DIB row length, byte swapping, a fixed capability table, file
 * open/remove/exists wrappers and picture loading from a byte range. The only state is g_zlib,
 * which SetZlibAvailable writes and ZlibAvailable and DllHasExport read.
 */
#include "image/modParsers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/base/fileio.h"
#include "platform/draw/gdiplus_session.h"

namespace modParsers {

AlphaClass DecideAlpha(const uint8_t* pixels, int64_t count, int32_t declared) {
  AlphaClass c;
  // state 0: every pixel so far is valid premultiplied data. state 1: a zero-alpha pixel with
  // colour was seen. state 2: real alpha proven, which ends the scan early.
  int state = 0;
  int64_t zeros = 0, full = 0;
  bool opaque = declared == -1;
  if (!opaque) {
    for (int64_t i = 0; i < count; ++i) {
      const uint8_t* p = pixels + i * 4;
      const uint8_t a = p[3];
      if (a == 0) {
        if (state == 0 && (p[0] | p[1] | p[2]) != 0) state = 1;
        ++zeros;
      } else if (a == 255) {
        if (state == 1) {
          state = 2;
          break;
        }
        ++full;
      } else if (state == 1 || p[0] > a || p[1] > a || p[2] > a) {
        state = 2;
        break;
      }
    }
    // A picture whose alpha bytes are all 0 or all 255 carries no alpha.
    opaque = state != 2 && (zeros == count || full == count);
  }
  if (opaque) {
    c.alphaType = kAlphaNone;
    c.change = AlphaChange::Opaque;
    return c;
  }
  c.hasAlpha = true;
  if (declared == kAlphaPremultiplied) {
    // Premultiplied by the file's word: a colour byte above its alpha is no
    // valid premultiplied value and is held at the alpha.
    c.alphaType = kAlphaPremultiplied;
    c.change = AlphaChange::HoldAtAlpha;
  } else if (state == 0 && declared != kAlphaStraight) {
    c.alphaType = kAlphaPremultiplied;
  } else {
    c.alphaType = kAlphaStraight;
    c.change = AlphaChange::Premultiply;
  }
  return c;
}

void ApplyAlphaChange(uint8_t* pixels, int64_t count, AlphaChange change) {
  switch (change) {
    case AlphaChange::None:
      return;
    case AlphaChange::Opaque:
      // Only alpha is forced to 255; colour bytes stay as they were.
      for (int64_t i = 0; i < count; ++i) pixels[i * 4 + 3] = 255;
      return;
    case AlphaChange::HoldAtAlpha:
      for (int64_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + i * 4;
        const uint8_t a = p[3];
        if (a == 255) continue;
        // Example: (200,0,0,128) becomes (128,0,0,128).
        p[0] = std::min(p[0], a);
        p[1] = std::min(p[1], a);
        p[2] = std::min(p[2], a);
      }
      return;
    case AlphaChange::Premultiply:
      for (int64_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + i * 4;
        const uint32_t a = p[3];
        if (a == 255) continue;
        if (a == 0) {
          p[0] = p[1] = p[2] = 0;
          continue;
        }
        // Truncating: 200 × 128 / 255 = 100.39 gives 100. The uint32_t alpha keeps the product
        // from overflowing a byte.
        p[0] = static_cast<uint8_t>(p[0] * a / 255);
        p[1] = static_cast<uint8_t>(p[1] * a / 255);
        p[2] = static_cast<uint8_t>(p[2] * a / 255);
      }
      return;
  }
}

void ClassifyAlpha(uint8_t* pixels, int32_t width, int32_t height, bool apply, bool& hasAlpha, int32_t& alphaType) {
  // A non-positive dimension gives count 0. The scan then sees zeros == count, so the result is
  // opaque, with no alpha and type 1.
  const int64_t count = (width > 0 && height > 0) ? static_cast<int64_t>(width) * height : 0;
  // alphaType goes in as the declared value and comes out as the decided one.
  const AlphaClass c = DecideAlpha(pixels, count, alphaType);
  hasAlpha = c.hasAlpha;
  alphaType = c.alphaType;
  if (apply) ApplyAlphaChange(pixels, count, c.change);
}

void GrayWeights(int32_t formula, float& red, float& green, float& blue) {
  switch (formula) {
    case -1: red = 1.0f; green = 1.0f; blue = 1.0f; break;
    case 1: red = 0.213f; green = 0.715f; blue = 0.072f; break;
    case 2: red = 0.333f; green = 0.334f; blue = 0.333f; break;
    case 3: red = 0.8f; green = 0.1f; blue = 0.1f; break;
    case 4: red = 0.1f; green = 0.8f; blue = 0.1f; break;
    case 5: red = 0.1f; green = 0.1f; blue = 0.8f; break;
    case 6: red = 0.45f; green = 0.45f; blue = 0.1f; break;
    case 7: red = 0.1f; green = 0.45f; blue = 0.45f; break;
    default: red = 0.299f; green = 0.587f; blue = 0.114f; break;
  }
}

int64_t AlignedRowBytes(uint8_t bitsPerPixel, int64_t width) {
  // Bits rounded up to a multiple of 32, then converted to bytes. Example: 24 bpp × 5 pixels = 120
  // bits, padded to 128, giving 16 bytes.
  return ((static_cast<int64_t>(bitsPerPixel) * width + 31) & ~int64_t{31}) / 8;
}

uint32_t SwapLongBytes(uint32_t v) {
  // Example: 0x11223344 becomes 0x44332211.
  return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

namespace {
bool g_zlib = true;

bool EqualsNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  // Only ASCII letters are case-folded. The final check requires both strings to end together, so
  // a prefix does not match.
  for (; i < a.size() && b[i] != '\0'; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return i == a.size() && b[i] == '\0';
}
}  // namespace

void SetZlibAvailable(bool available) { g_zlib = available; }
bool ZlibAvailable() { return g_zlib; }

bool DllHasExport(const std::string& library, const std::string& function) {
  // Library names match regardless of case, while function names must match exactly. The zlib
  // entries answer true only while g_zlib is on.
  if (EqualsNoCase(library, "zlib1.dll") || EqualsNoCase(library, "zlib.dll")) {
    return g_zlib && (function == "crc32" || function == "compress" || function == "compress2" ||
                      function == "uncompress" || function == "compressBound");
  }
  if (EqualsNoCase(library, "gdiplus.dll")) return gdiplus::Available() && function == "GdiplusStartup";
  return false;
}

// The third parameter is unused. fd starts at -1, so it stays -1 unless OpenForReading sets it.
int OpenFileHandle(const std::string& fileName, bool forRead, bool) {
  if (fileName.empty()) return -1;
  if (forRead) {
    if (!fileio::IsRegularFile(fileName)) return -1;
    int fd = -1;
    fileio::OpenForReading(fileName, fd);
    return fd;
  }
  if (!fileio::CheckReplaceable(fileName)) return -1;
  // O_TRUNC empties an existing file. Mode 0644, less the umask, applies only when the file is
  // created.
  return ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

bool RemoveFile(const std::string& fileName, bool) {
  if (fileName.empty()) return false;
  struct stat st;
  // lstat means a symbolic link is judged and removed as the link itself. Directories are refused.
  if (::lstat(fileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(fileName.c_str()) == 0;
}

bool PathExists(const std::string& fileName, bool) { return fileio::Exists(fileName); }

bool PictureFromBytes(const std::vector<uint8_t>& bytes, int64_t start, int64_t count, imageio::Picture& picture) {
  picture.clear();
  const uint64_t size = bytes.size();
  // start is checked against size before size − start is taken, so the subtraction cannot wrap.
  // Example: size 10, start 8, count 3 fails because 3 > 2.
  if (start < 0 || count <= 0 || static_cast<uint64_t>(start) > size ||
      static_cast<uint64_t>(count) > size - static_cast<uint64_t>(start)) {
    return false;
  }
  return imageio::SystemPictureLoad(bytes.data() + start, static_cast<size_t>(count), picture);
}

}  // namespace modParsers
