#include <cstring>
#include <ctime>

#include "codecs/cTGAparser.h"
#include "codecs/png_colortype.h"
#include "image/c32bppDIB.h"
#include "platform/fileio.h"

namespace {

constexpr size_t kHeaderSize = 18;
constexpr size_t kExtensionSize = 495;
constexpr size_t kFooterSize = 26;
constexpr int kMaxPacket = 128;

void PutLE16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Run-length packets of one row of n pixels of `ps` bytes, appended to out.
void EncodeRow(const uint8_t* row, int32_t n, int ps, std::vector<uint8_t>& out) {
  auto same = [&](int32_t a, int32_t b) { return std::memcmp(row + a * ps, row + b * ps, static_cast<size_t>(ps)) == 0; };
  int32_t i = 0;
  while (i < n) {
    if (i + 1 < n && same(i, i + 1)) {
      int32_t run = 2;
      while (run < kMaxPacket && i + run < n && same(i, i + run)) ++run;
      out.push_back(static_cast<uint8_t>(128 + run - 1));
      out.insert(out.end(), row + i * ps, row + (i + 1) * ps);
      i += run;
    } else {
      int32_t count = 1;
      while (count < kMaxPacket && i + count < n && !(i + count + 1 < n && same(i + count, i + count + 1))) ++count;
      out.push_back(static_cast<uint8_t>(count - 1));
      out.insert(out.end(), row + i * ps, row + (i + count) * ps);
      i += count;
    }
  }
}

}  // namespace

bool cTGAparser::SaveAsTGA(const std::string& filename, std::vector<uint8_t>& outStream, const c32bppDIB* cHost,
                           bool allowPreMultipliedAlpha, bool useCompression, bool useBitReduction) {
  outStream.clear();
  if (cHost == nullptr || cHost->Handle() == nullptr) return false;
  const int32_t width = cHost->Width(), height = cHost->Height();
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return false;
  const bool alpha = cHost->Alpha();
  const uint8_t* bits = cHost->BitsPointer();
  const int64_t pixelCount = static_cast<int64_t>(width) * height;
  const bool premultiplied = alpha && allowPreMultipliedAlpha;

  std::vector<uint8_t> pixels;   // raw pixel data, rows bottom-up
  std::vector<uint8_t> colorMap; // B, G, R per entry
  int ps = 0;                    // bytes a pixel
  uint8_t imageType = 2;
  try {
    // Bit reduction: at most 256 distinct values give 8-bit pixels.
    if (useBitReduction && !alpha) {
      int32_t list[257];
      int32_t count = 0;
      bool grey = true, tooMany = false, haveLast = false;
      int32_t last = 0;
      for (int64_t i = 0; i < pixelCount && !tooMany; ++i) {
        // Without alpha every pixel is opaque, whatever its fourth byte holds.
        const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(pngcolor::PixelValue(bits + i * 4)) | 0xFF000000u);
        if (haveLast && v == last) continue;
        haveLast = true;
        last = v;
        bool notFound;
        int32_t index;
        pngcolor::FindColorIndex(list, v, count, notFound, index);
        if (!notFound) continue;
        if (count == 256) {
          tooMany = true;
          break;
        }
        std::memmove(list + index, list + index - 1, sizeof(int32_t) * static_cast<size_t>(count - index + 1));
        list[index - 1] = v;
        ++count;
        const uint8_t* p = bits + i * 4;
        if (p[0] != p[1] || p[1] != p[2]) grey = false;
      }
      if (!tooMany) {
        ps = 1;
        pixels.resize(static_cast<size_t>(pixelCount));
        if (grey) {
          imageType = 3;
          for (int64_t i = 0; i < pixelCount; ++i) pixels[static_cast<size_t>(i)] = bits[i * 4];
        } else {
          imageType = 1;
          colorMap.resize(static_cast<size_t>(count) * 3);
          for (int32_t k = 0; k < count; ++k) {
            const uint32_t v = static_cast<uint32_t>(list[k]);
            colorMap[k * 3] = static_cast<uint8_t>(v);
            colorMap[k * 3 + 1] = static_cast<uint8_t>(v >> 8);
            colorMap[k * 3 + 2] = static_cast<uint8_t>(v >> 16);
          }
          haveLast = false;
          uint8_t lastIndex = 0;
          for (int64_t i = 0; i < pixelCount; ++i) {
            const int32_t v =
                static_cast<int32_t>(static_cast<uint32_t>(pngcolor::PixelValue(bits + i * 4)) | 0xFF000000u);
            if (!haveLast || v != last) {
              bool notFound;
              int32_t index;
              pngcolor::FindColorIndex(list, v, count, notFound, index);
              haveLast = true;
              last = v;
              lastIndex = static_cast<uint8_t>(index - 1);
            }
            pixels[static_cast<size_t>(i)] = lastIndex;
          }
        }
      }
    }
    if (ps == 0) {
      imageType = 2;
      if (premultiplied) {
        ps = 4;
        pixels.assign(bits, bits + pixelCount * 4);
      } else if (alpha) {
        ps = 4;
        pixels.assign(static_cast<size_t>(pixelCount) * 4, 0);
        uint8_t* d = pixels.data();
        for (int64_t i = 0; i < pixelCount; ++i, d += 4) {
          const uint8_t* p = bits + i * 4;
          const uint32_t a = p[3];
          if (a == 255) {
            std::memcpy(d, p, 4);
          } else if (a != 0) {
            d[0] = pngcolor::Unpremultiply(p[0], a);
            d[1] = pngcolor::Unpremultiply(p[1], a);
            d[2] = pngcolor::Unpremultiply(p[2], a);
            d[3] = static_cast<uint8_t>(a);
          }
        }
      } else {
        ps = 3;
        pixels.resize(static_cast<size_t>(pixelCount) * 3);
        uint8_t* d = pixels.data();
        for (int64_t i = 0; i < pixelCount; ++i, d += 3) std::memcpy(d, bits + i * 4, 3);
      }
    }

    // Run-length packets when the picture is wide enough and they are shorter.
    if (useCompression && width >= 3) {
      std::vector<uint8_t> packed;
      packed.reserve(pixels.size());
      const int64_t rowBytes = static_cast<int64_t>(width) * ps;
      for (int32_t y = 0; y < height; ++y) {
        EncodeRow(pixels.data() + y * rowBytes, width, ps, packed);
        if (packed.size() >= pixels.size()) break;
      }
      if (packed.size() < pixels.size()) {
        pixels.swap(packed);
        imageType = static_cast<uint8_t>(imageType + 8);
      }
    }

    const size_t total =
        kHeaderSize + colorMap.size() + pixels.size() + (premultiplied ? kExtensionSize : 0) + kFooterSize;
    std::vector<uint8_t> out(total, 0);
    uint8_t* h = out.data();
    h[1] = colorMap.empty() ? 0 : 1;
    h[2] = imageType;
    if (!colorMap.empty()) {
      PutLE16(h + 5, static_cast<uint32_t>(colorMap.size() / 3));
      h[7] = 24;
    }
    PutLE16(h + 12, static_cast<uint32_t>(width));
    PutLE16(h + 14, static_cast<uint32_t>(height));
    h[16] = static_cast<uint8_t>(ps * 8);
    h[17] = alpha ? 8 : 0;
    size_t pos = kHeaderSize;
    if (!colorMap.empty()) std::memcpy(out.data() + pos, colorMap.data(), colorMap.size());
    pos += colorMap.size();
    std::memcpy(out.data() + pos, pixels.data(), pixels.size());
    pos += pixels.size();
    uint32_t extensionOffset = 0;
    if (premultiplied) {
      extensionOffset = static_cast<uint32_t>(pos);
      uint8_t* e = out.data() + pos;
      PutLE16(e, kExtensionSize);
      const std::time_t now = std::time(nullptr);
      std::tm t{};
      localtime_r(&now, &t);
      PutLE16(e + 367, static_cast<uint32_t>(t.tm_mon + 1));
      PutLE16(e + 369, static_cast<uint32_t>(t.tm_mday));
      PutLE16(e + 371, static_cast<uint32_t>(t.tm_year + 1900));
      PutLE16(e + 373, static_cast<uint32_t>(t.tm_hour));
      PutLE16(e + 375, static_cast<uint32_t>(t.tm_min));
      PutLE16(e + 377, static_cast<uint32_t>(t.tm_sec));
      PutLE16(e + 467, 3);
      e[469] = 1;
      std::memset(e + 470, 0xFF, 4);
      e[494] = 4;  // premultiplied alpha
      pos += kExtensionSize;
    }
    uint8_t* f = out.data() + pos;
    f[0] = static_cast<uint8_t>(extensionOffset);
    f[1] = static_cast<uint8_t>(extensionOffset >> 8);
    f[2] = static_cast<uint8_t>(extensionOffset >> 16);
    f[3] = static_cast<uint8_t>(extensionOffset >> 24);
    std::memcpy(f + 8, "TRUEVISION-XFILE.", 17);
    outStream.swap(out);
  } catch (...) {
    outStream.clear();
    return false;
  }
  if (filename.empty()) return true;
  if (fileio::IsReadOnly(filename)) return false;
  return fileio::AtomicWriteBytes(filename, outStream);
}
