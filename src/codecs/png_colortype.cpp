/*
 * Converts a 32-bit surface into the rows a PNG writer stores. TryPaletteImage gathers up to 256
 * distinct pixel values in a sorted list kept by FindColorIndex. It then picks a palette or grey
 * form with a transparency key. BuildTrueColorImage gives the RGB or RGBA form, dropping alpha
 * when a grey key can stand in for it. Both fill a PngImage in place and turn premultiplied colour
 * back into straight colour through one lookup table built on first use. With Alpha false, both
 * treat every pixel as opaque.
 */
#include "codecs/png_colortype.h"

#include <array>
#include <cstring>

#include "image/c32bppDIB.h"
#include "image/modParsers.h"

namespace pngcolor {

namespace {

// table[a * 256 + c] = the straight value of colour byte c under alpha a.
const uint8_t* StraightTable() {
  // Built once, on the first call. Row a = 0 stays all zero: a fully transparent colour has no
  // straight value, and both callers skip alpha 0 before reading the table.
  static const std::array<uint8_t, 65536> table = [] {
    std::array<uint8_t, 65536> t{};
    for (uint32_t a = 1; a < 256; ++a) {
      for (uint32_t c = 0; c < 256; ++c) t[a * 256 + c] = modParsers::Unpremultiply(c, a);
    }
    return t;
  }();
  return table.data();
}

// The palette limit: a 257th distinct value ends the palette attempt.
constexpr int32_t kMaxColors = 256;

}  // namespace

// Halves [lo, hi] over 1-based positions. When the value is missing, mid is the last position
// probed, and the value belongs after it if larger, else at it. Example: list 10, 20, 30 and value
// 25 probe 20 then 30, leaving mid 3; 25 < 30, so index 3 (between 20 and 30). Value 35 gives 4,
// past the end.
void FindColorIndex(const int32_t* list, int32_t value, int32_t count, bool& notFound, int32_t& index) {
  if (count <= 0) {
    notFound = true;
    index = 1;
    return;
  }
  int32_t lo = 1, hi = count, mid = 1;
  while (lo <= hi) {
    mid = lo + (hi - lo) / 2;
    const int32_t v = list[mid - 1];
    if (v == value) {
      notFound = false;
      index = mid;
      return;
    }
    if (v > value) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  notFound = true;
  index = value > list[mid - 1] ? mid + 1 : mid;
}

bool TryPaletteImage(const c32bppDIB& host, bool Alpha, PngImage& out) {
  const int32_t width = host.Width(), height = host.Height();
  const uint8_t* bits = host.BitsPointer();
  if (bits == nullptr || width <= 0 || height <= 0) return false;
  // Computed in 64 bits, because the product of two 32-bit dimensions can exceed 32 bits.
  const int64_t pixelCount = static_cast<int64_t>(width) * height;
  // Without alpha every pixel counts as opaque, whatever its fourth byte is.
  const uint32_t opaqueMask = Alpha ? 0u : 0xFF000000u;

  // 1. Collect the distinct pixel values in ascending signed order.
  int32_t colors[kMaxColors + 1];
  int32_t count = 0;
  bool haveLast = false;
  int32_t last = 0;
  // Consecutive equal pixels reuse the previous result through `last`, so only a change of value
  // costs a search.
  for (int64_t i = 0; i < pixelCount; ++i) {
    const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(PixelValue(bits + i * 4)) | opaqueMask);
    if (haveLast && v == last) continue;
    haveLast = true;
    last = v;
    bool notFound;
    int32_t index;
    FindColorIndex(colors, v, count, notFound, index);
    if (!notFound) continue;
    if (count == kMaxColors) return false;  // a 257th colour: no palette
    // index is the 1-based insertion point. Entries index .. count move up one slot to free
    // colors[index - 1]; for index = count + 1 nothing moves. The list stays sorted, which the
    // search and the palette order below rely on.
    std::memmove(colors + index, colors + index - 1, sizeof(int32_t) * static_cast<size_t>(count - index + 1));
    colors[index - 1] = v;
    ++count;
  }

  // 2. Alpha list and the key.
  uint8_t alphas[kMaxColors];
  uint8_t red[kMaxColors], green[kMaxColors], blue[kMaxColors];
  int32_t nonOpaque = 0, firstNonOpaque = -1;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t v = static_cast<uint32_t>(colors[i]);
    alphas[i] = Alpha ? static_cast<uint8_t>(v >> 24) : 255;
    red[i] = static_cast<uint8_t>(v >> 16);
    green[i] = static_cast<uint8_t>(v >> 8);
    blue[i] = static_cast<uint8_t>(v);
    if (alphas[i] != 255) {
      if (nonOpaque == 0) firstNonOpaque = i;
      ++nonOpaque;
    }
  }
  // key is -1 when every colour is opaque, and the 1-based sorted position of the single
  // non-opaque colour when there is one. It is 0 when several colours are non-opaque; 0 also skips
  // the grey test, since a grey key marks just one level.
  int32_t key = nonOpaque == 0 ? -1 : (nonOpaque == 1 ? firstNonOpaque + 1 : 0);
  uint8_t colorType = 3;

  // 3. Grey test.
  if (key != 0) {
    bool allGrey = true;
    // Premultiplication keeps a grey colour grey, so when red, green and blue agree for every
    // colour, the blue byte alone gives the level.
    for (int32_t i = 0; i < count && allGrey; ++i) allGrey = red[i] == green[i] && green[i] == blue[i];
    if (allGrey) {
      bool useGrey = true;
      int32_t greyKey = key;
      if (Alpha) {
        bool used[256] = {};
        for (int32_t i = 0; i < count; ++i) {
          // Marks the levels in use. Value 0 (all four bytes zero, transparent black) is left out,
          // because its pixels take the key level instead. A free level is sought at 0 first, then
          // at 1 .. count - 1.
          if (colors[i] != 0) used[blue[i]] = true;
        }
        bool found = false;
        if (!used[0]) {
          greyKey = 0;
          found = true;
        } else {
          for (int32_t level = 1; level <= count - 1; ++level) {
            if (!used[level]) {
              greyKey = level;
              found = true;
              break;
            }
          }
        }
        // The grey form can only mark a level as fully transparent: a colour
        // that is partly transparent, or a transparent colour without a free
        // level of its own, keeps the palette form and its alpha.
        if (nonOpaque == 1 && (alphas[firstNonOpaque] != 0 || !found)) useGrey = false;
      }
      if (useGrey) {
        key = greyKey;
        colorType = 0;
      }
    }
  }

  out.Key = key;
  out.ColorType = colorType;
  // The palette and grey forms store one byte per pixel with rows packed, so Stride and RowBytes
  // are both the width.
  out.Stride = width;
  out.BytesPerPixel = 1;
  out.RowBytes = width;
  out.Palette.clear();
  out.AlphaList.clear();
  try {
    // One byte per pixel can be large; a failed allocation ends the attempt with false.
    out.ImageBytes.assign(static_cast<size_t>(pixelCount), 0);
  } catch (...) {
    return false;
  }
  uint8_t* dst = out.ImageBytes.data();

  if (colorType == 0) {
    // 4. Grey bytes: transparent pixels take the key level.
    const uint8_t keyLevel = key == -1 ? 255 : static_cast<uint8_t>(key & 0xFF);
    for (int64_t i = 0; i < pixelCount; ++i) {
      const uint8_t* p = bits + i * 4;
      // The level is the blue byte, which equals red and green here.
      dst[i] = (Alpha && p[3] == 0) ? keyLevel : p[0];
    }
    return true;
  }

  // 5. Palette order: non-opaque colours first (sorted order), opaque ones
  // after them in reverse sorted order.
  uint8_t paletteIndex[kMaxColors];
  int32_t low = 0, high = count - 1;
  for (int32_t i = 0; i < count; ++i) {
    // Non-opaque entries take 0, 1, ... and opaque ones count down from count - 1, so the alpha
    // list covers only the leading entries. Example: sorted alphas 255, 0, 255 give palette
    // indices 2, 0, 1.
    paletteIndex[i] = static_cast<uint8_t>(alphas[i] != 255 ? low++ : high--);
  }
  // 6. Palette entries, straight colour.
  out.Palette.assign(static_cast<size_t>(count) * 3, 0);
  const uint8_t* straight = StraightTable();
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* e = out.Palette.data() + paletteIndex[i] * 3;
    const uint32_t a = alphas[i];
    // Alpha 0 entries keep the zero-filled black. Partly transparent ones are un-premultiplied
    // through the table.
    if (a == 255) {
      e[0] = red[i];
      e[1] = green[i];
      e[2] = blue[i];
    } else if (a != 0) {
      e[0] = straight[a * 256 + red[i]];
      e[1] = straight[a * 256 + green[i]];
      e[2] = straight[a * 256 + blue[i]];
    }
  }
  // 7. The alpha list of the leading non-opaque entries.
  if (key != -1) {
    // Sized nonOpaque: by the ordering above, the non-opaque entries are exactly indices 0 ..
    // nonOpaque - 1.
    out.AlphaList.assign(static_cast<size_t>(nonOpaque), 0);
    for (int32_t i = 0; i < count; ++i) {
      if (alphas[i] != 255) out.AlphaList[paletteIndex[i]] = alphas[i];
    }
  }
  // Pixel bytes.
  haveLast = false;
  uint8_t lastIndex = 0;
  for (int64_t i = 0; i < pixelCount; ++i) {
    const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(PixelValue(bits + i * 4)) | opaqueMask);
    if (!haveLast || v != last) {
      bool notFound;
      int32_t index;
      // Step 1 collected every value, so the search finds this one; index - 1 is its sorted slot,
      // which paletteIndex maps to the palette position.
      FindColorIndex(colors, v, count, notFound, index);
      haveLast = true;
      last = v;
      lastIndex = paletteIndex[index - 1];
    }
    dst[i] = lastIndex;
  }
  return true;
}

void BuildTrueColorImage(const c32bppDIB& host, bool Alpha, PngImage& out) {
  const int32_t width = host.Width(), height = host.Height();
  const uint8_t* bits = host.BitsPointer();
  // Reset first. An unusable host returns with Key -1 and empty lists, leaving ColorType as it
  // was.
  out.Key = -1;
  out.Palette.clear();
  out.AlphaList.clear();
  out.ImageBytes.clear();
  if (bits == nullptr || width <= 0 || height <= 0) return;
  const int64_t pixelCount = static_cast<int64_t>(width) * height;

  out.ColorType = Alpha ? 6 : 2;
  if (Alpha) {
    // Look for a grey key colour that no opaque pixel uses, so that the
    // picture can go without an alpha channel.
    bool partial = false;
    // Channels 0, 1 and 2 are the stored blue, green and red bytes. If one channel has a value
    // that no opaque pixel uses, no opaque pixel can equal the grey (v, v, v). Transparent pixels
    // can then take that grey as the key, and the alpha channel is dropped. Any partly transparent
    // pixel rules this out for every channel.
    for (int channel = 0; channel < 3 && !partial; ++channel) {
      bool used[256] = {};
      int distinct = 0;
      for (int64_t i = 0; i < pixelCount; ++i) {
        const uint8_t* p = bits + i * 4;
        if (p[3] == 0) continue;
        if (p[3] != 255) {
          partial = true;
          break;
        }
        if (!used[p[channel]]) {
          used[p[channel]] = true;
          // With 256 distinct values this channel has no free value, and the next channel is
          // tried.
          if (++distinct == 256) break;
        }
      }
      if (partial || distinct == 256) continue;
      int v = 0;
      while (used[v]) ++v;
      out.Key = v | (v << 8) | (v << 16);
      out.ColorType = 2;
      break;
    }
  }

  const uint8_t* straight = StraightTable();
  if (out.ColorType == 6) {
    // RGBA rows are packed at 4 bytes a pixel in straight colour; pixels with alpha 0 stay all
    // zero.
    out.Stride = static_cast<int64_t>(width) * 4;
    out.BytesPerPixel = 4;
    out.RowBytes = out.Stride;
    out.ImageBytes.assign(static_cast<size_t>(pixelCount) * 4, 0);
    uint8_t* d = out.ImageBytes.data();
    for (int64_t i = 0; i < pixelCount; ++i, d += 4) {
      const uint8_t* p = bits + i * 4;
      const uint32_t a = p[3];
      if (a == 255) {
        d[0] = p[2];
        d[1] = p[1];
        d[2] = p[0];
        d[3] = 255;
      } else if (a != 0) {
        const uint8_t* t = straight + a * 256;
        d[0] = t[p[2]];
        d[1] = t[p[1]];
        d[2] = t[p[0]];
        d[3] = static_cast<uint8_t>(a);
      }
    }
    return;
  }

  // Colour type 2: rows padded to 4 bytes; a PNG row is 3 x Width bytes.
  out.Stride = modParsers::AlignedRowBytes(24, width);
  out.BytesPerPixel = 3;
  out.RowBytes = static_cast<int64_t>(width) * 3;
  // The padding bytes at the end of each row stay zero.
  out.ImageBytes.assign(static_cast<size_t>(out.Stride * height), 0);
  const uint32_t key = static_cast<uint32_t>(out.Key);  // -1 gives 255, 255, 255
  const uint8_t k0 = static_cast<uint8_t>(key), k1 = static_cast<uint8_t>(key >> 8),
                k2 = static_cast<uint8_t>(key >> 16);
  for (int32_t y = 0; y < height; ++y) {
    // Source rows are packed at width x 4 bytes; ImageBytes keeps the same row order.
    const uint8_t* p = bits + static_cast<int64_t>(y) * width * 4;
    uint8_t* d = out.ImageBytes.data() + y * out.Stride;
    if (!Alpha) {
      // Every pixel opaque: the fourth byte is not looked at.
      for (int32_t x = 0; x < width; ++x, p += 4, d += 3) {
        d[0] = p[2];
        d[1] = p[1];
        d[2] = p[0];
      }
      continue;
    }
    for (int32_t x = 0; x < width; ++x, p += 4, d += 3) {
      const uint32_t a = p[3];
      if (a == 255) {
        d[0] = p[2];
        d[1] = p[1];
        d[2] = p[0];
      } else if (a == 0) {
        d[0] = k0;
        d[1] = k1;
        d[2] = k2;
      } else {
        const uint8_t* t = straight + a * 256;
        d[0] = t[p[2]];
        d[1] = t[p[1]];
        d[2] = t[p[0]];
      }
    }
  }
}

}  // namespace pngcolor
