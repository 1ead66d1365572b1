/*
 * Builds a TGA file in memory from a 32-bit BGRA surface and, given a file name, writes it out.
 * SaveAsTGA picks a pixel layout: 8-bit grey or colour-mapped when bit reduction finds at most 256
 * colours in a picture without alpha, otherwise 32-bit with alpha or 24-bit without. It then tries
 * run-length packets row by row with EncodeRow and keeps them only when they are shorter than the
 * raw pixels. Last it joins header, colour map, pixels, an extension area for alpha and the
 * footer; an exception leaves outStream empty.
 */
#include <cstring>
#include <ctime>
#include <memory>

#include "codecs/cTGAparser.h"
#include "codecs/png_colortype.h"
#include "image/c32bppDIB.h"
#include "image/modParsers.h"
#include "platform/base/fileio.h"

namespace {

constexpr size_t kHeaderSize = 18;
constexpr size_t kExtensionSize = 495;
constexpr size_t kFooterSize = 26;
// A packet header's low seven bits hold count - 1, so one packet covers 1 to 128 pixels.
constexpr int kMaxPacket = 128;

void PutLE16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Run-length packets of one row of n pixels of PS bytes, written at `out`;
// returns the end of what was written. The caller leaves room for the row's
// worst case (n x PS bytes plus one header byte a pixel).
template <int PS>
uint8_t* EncodeRow(const uint8_t* row, int32_t n, uint8_t* out) {
  // Packs a pixel's PS bytes into one integer so that two pixels compare with a single ==; for PS
  // 3 the top byte stays 0.
  auto key = [row](int32_t i) -> uint32_t {
    const uint8_t* p = row + i * PS;
    if constexpr (PS == 1) {
      return p[0];
    } else if constexpr (PS == 3) {
      return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
    } else {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
  };
  int32_t i = 0;
  uint32_t cur = n > 0 ? key(0) : 0;
  while (i < n) {
    uint32_t next = i + 1 < n ? key(i + 1) : 0;
    // Two equal neighbours start a run packet: header 128 + run - 1 (a run of 5 gives 132), then
    // the pixel value once.
    if (i + 1 < n && cur == next) {
      int32_t run = 2;
      uint32_t k = 0;
      while (run < kMaxPacket && i + run < n && (k = key(i + run)) == cur) ++run;
      *out++ = static_cast<uint8_t>(128 + run - 1);
      std::memcpy(out, row + i * PS, PS);
      out += PS;
      i += run;
      if (i < n) cur = key(i);
    } else {
      // A raw packet ends before a pixel that equals the one after it.
      int32_t count = 1;
      // Example with keys A B C C: k starts at B, B differs from C so count becomes 2; then k is C
      // and equals the C after it, so the raw packet holds A and B (header 1) and the next pass
      // writes C C as a run (header 129).
      uint32_t k = next;  // key(i + count)
      while (count < kMaxPacket && i + count < n) {
        // At the row's last pixel there is no following pixel, so the break test fails and the raw
        // packet takes that pixel too.
        const uint32_t after = i + count + 1 < n ? key(i + count + 1) : ~k;
        if (i + count + 1 < n && k == after) break;
        ++count;
        k = after;
      }
      *out++ = static_cast<uint8_t>(count - 1);
      std::memcpy(out, row + i * PS, static_cast<size_t>(count) * PS);
      out += static_cast<size_t>(count) * PS;
      i += count;
      if (i < n) cur = key(i);
    }
  }
  return out;
}

}  // namespace

bool cTGAparser::SaveAsTGA(const std::string& filename, std::vector<uint8_t>& outStream, const c32bppDIB* cHost,
                           bool allowPreMultipliedAlpha, bool useCompression, bool useBitReduction) {
  outStream.clear();
  if (cHost == nullptr || cHost->Handle() == nullptr) return false;
  const int32_t width = cHost->Width(), height = cHost->Height();
  // The header stores each side in 16 bits, so larger sides are refused.
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return false;
  const bool alpha = cHost->Alpha();
  const uint8_t* bits = cHost->BitsPointer();
  const int64_t pixelCount = static_cast<int64_t>(width) * height;
  // Premultiplied bits are written unchanged; otherwise colours are unpremultiplied first.
  const bool premultiplied = alpha && allowPreMultipliedAlpha;

  std::vector<uint8_t> pixels;   // raw pixel data, rows bottom-up
  std::vector<uint8_t> colorMap; // B, G, R per entry
  int ps = 0;                    // bytes a pixel
  uint8_t imageType = 2;
  try {
    // Bit reduction: at most 256 distinct values give 8-bit pixels.
    if (useBitReduction && !alpha) {
      // Sorted distinct colour values; the code treats index - 1 as a value's slot.
      int32_t list[257];
      int32_t count = 0;
      bool grey = true, tooMany = false, haveLast = false;
      int32_t last = 0;
      for (int64_t i = 0; i < pixelCount && !tooMany; ++i) {
        // Without alpha every pixel is opaque, whatever its fourth byte holds.
        const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(pngcolor::PixelValue(bits + i * 4)) | 0xFF000000u);
        // Consecutive equal pixels skip the search, which saves time in flat areas.
        if (haveLast && v == last) continue;
        haveLast = true;
        last = v;
        bool notFound;
        int32_t index;
        pngcolor::FindColorIndex(list, v, count, notFound, index);
        if (!notFound) continue;
        // A 257th distinct value cannot be an 8-bit index, so bit reduction is given up.
        if (count == 256) {
          tooMany = true;
          break;
        }
        // Shifts the tail up one slot to keep the list sorted for later searches.
        std::memmove(list + index, list + index - 1, sizeof(int32_t) * static_cast<size_t>(count - index + 1));
        list[index - 1] = v;
        ++count;
        const uint8_t* p = bits + i * 4;
        // The picture is grey only when every distinct value has equal B, G and R.
        if (p[0] != p[1] || p[1] != p[2]) grey = false;
      }
      if (!tooMany) {
        ps = 1;
        pixels.resize(static_cast<size_t>(pixelCount));
        if (grey) {
          imageType = 3;
          // Grey pixels store their blue byte as the grey level, with no colour map.
          for (int64_t i = 0; i < pixelCount; ++i) pixels[static_cast<size_t>(i)] = bits[i * 4];
        } else {
          imageType = 1;
          // One 24-bit entry per distinct value, in list order; each pixel then stores its slot.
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
        // Zero-filled, so fully transparent pixels are written as 0, 0, 0, 0.
        pixels.assign(static_cast<size_t>(pixelCount) * 4, 0);
        uint8_t* d = pixels.data();
        for (int64_t i = 0; i < pixelCount; ++i, d += 4) {
          const uint8_t* p = bits + i * 4;
          const uint32_t a = p[3];
          if (a == 255) {
            std::memcpy(d, p, 4);
          } else if (a != 0) {
            d[0] = modParsers::Unpremultiply(p[0], a);
            d[1] = modParsers::Unpremultiply(p[1], a);
            d[2] = modParsers::Unpremultiply(p[2], a);
            d[3] = static_cast<uint8_t>(a);
          }
        }
      } else {
        // Without alpha the fourth byte is dropped, giving 24-bit pixels.
        ps = 3;
        pixels.resize(static_cast<size_t>(pixelCount) * 3);
        uint8_t* d = pixels.data();
        for (int64_t i = 0; i < pixelCount; ++i, d += 3) std::memcpy(d, bits + i * 4, 3);
      }
    }

    // Run-length packets when the picture is wide enough and they are shorter.
    if (useCompression && width >= 3) {
      const int64_t rowBytes = static_cast<int64_t>(width) * ps;
      // Room for the raw size plus one row's worst case: encoding stops once
      // it is no shorter than the raw data.
      const size_t room = pixels.size() + static_cast<size_t>(rowBytes + width);
      // Encoding runs while end is below limit, so one more row's worst case (rowBytes plus one
      // header byte a pixel) always fits.
      std::unique_ptr<uint8_t[]> packed(new uint8_t[room]);
      uint8_t* end = packed.get();
      const uint8_t* limit = packed.get() + pixels.size();
      for (int32_t y = 0; y < height && end < limit; ++y) {
        const uint8_t* row = pixels.data() + y * rowBytes;
        end = ps == 1 ? EncodeRow<1>(row, width, end) : ps == 3 ? EncodeRow<3>(row, width, end)
                                                               : EncodeRow<4>(row, width, end);
      }
      // Packets are kept only when strictly shorter; adding 8 turns types 1, 2 and 3 into 9, 10
      // and 11.
      if (end < limit) {
        pixels.assign(packed.get(), end);
        imageType = static_cast<uint8_t>(imageType + 8);
      }
    }

    const size_t total =
        kHeaderSize + colorMap.size() + pixels.size() + (alpha ? kExtensionSize : 0) + kFooterSize;
    std::vector<uint8_t> out;
    out.reserve(total);
    uint8_t h[kHeaderSize] = {};
    // The colour map type is 1 only when there is a map; the map starts at entry 0 and holds
    // 24-bit entries.
    h[1] = colorMap.empty() ? 0 : 1;
    h[2] = imageType;
    if (!colorMap.empty()) {
      PutLE16(h + 5, static_cast<uint32_t>(colorMap.size() / 3));
      h[7] = 24;
    }
    PutLE16(h + 12, static_cast<uint32_t>(width));
    PutLE16(h + 14, static_cast<uint32_t>(height));
    h[16] = static_cast<uint8_t>(ps * 8);
    // Declares 8 alpha bits when there is alpha; bits 4 and 5 stay clear, so the reader takes the
    // rows bottom first and left to right, as pixels holds them.
    h[17] = alpha ? 8 : 0;
    out.insert(out.end(), h, h + kHeaderSize);
    out.insert(out.end(), colorMap.begin(), colorMap.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    // Frees the pixel copy before the rest is appended.
    std::vector<uint8_t>().swap(pixels);
    uint32_t extensionOffset = 0;
    // A picture with alpha says in an extension area whether its colours are
    // straight or premultiplied, so that readers need not guess.
    if (alpha) {
      // The extension area's offset from the file start, which goes into the footer.
      extensionOffset = static_cast<uint32_t>(out.size());
      uint8_t e[kExtensionSize] = {};
      PutLE16(e, kExtensionSize);
      const std::time_t now = std::time(nullptr);
      std::tm t{};
      localtime_r(&now, &t);
      // The stamp fields are filled from the local time at saving: month, day, year, hour, minute,
      // second.
      PutLE16(e + 367, static_cast<uint32_t>(t.tm_mon + 1));
      PutLE16(e + 369, static_cast<uint32_t>(t.tm_mday));
      PutLE16(e + 371, static_cast<uint32_t>(t.tm_year + 1900));
      PutLE16(e + 373, static_cast<uint32_t>(t.tm_hour));
      PutLE16(e + 375, static_cast<uint32_t>(t.tm_min));
      PutLE16(e + 377, static_cast<uint32_t>(t.tm_sec));
      PutLE16(e + 467, 3);
      e[469] = 1;
      std::memset(e + 470, 0xFF, 4);
      // Byte 494 is the attributes type that the reader's ExtensionAttributesType reads back.
      e[494] = premultiplied ? 4 : 3;  // premultiplied or straight alpha
      out.insert(out.end(), e, e + kExtensionSize);
    }
    uint8_t f[kFooterSize] = {};
    // The footer begins with the extension offset, little-endian, which is 0 when there is no
    // area; the signature text follows at byte 8, and the last byte stays zero.
    f[0] = static_cast<uint8_t>(extensionOffset);
    f[1] = static_cast<uint8_t>(extensionOffset >> 8);
    f[2] = static_cast<uint8_t>(extensionOffset >> 16);
    f[3] = static_cast<uint8_t>(extensionOffset >> 24);
    std::memcpy(f + 8, "TRUEVISION-XFILE.", 17);
    out.insert(out.end(), f, f + kFooterSize);
    outStream.swap(out);
  } catch (...) {
    outStream.clear();
    return false;
  }
  // Without a file name the caller gets only outStream.
  if (filename.empty()) return true;
  // A failed write returns false but leaves the built file in outStream.
  return fileio::SaveFileBytes(filename, outStream).ok();
}
