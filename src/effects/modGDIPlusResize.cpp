/*
 * Loads a picture file and draws it scaled onto a new opaque bitmap. LoadResizedPicture first
 * starts the imaging session. It decodes under the module's pixel limit, records the file size,
 * and fills the bitmap with the back colour. DrawScaled then resamples the picture bicubically and
 * blends the premultiplied result over the fill. A failure before the bitmap exists gives no
 * picture, while a failed scale leaves only the back colour.
 */
#include "effects/modGDIPlusResize.h"

#include <algorithm>
#include <new>
#include <vector>

#include "effects/resample.h"
#include "platform/base/picture_admission.h"
#include "platform/base/vb.h"
#include "platform/draw/gdiplus_session.h"
#include "platform/pictureio/imageio.h"

namespace modGDIPlusResize {

int32_t LoadedImageWidth = 0;
int32_t LoadedImageHeight = 0;

namespace {

uint64_t g_maxDecodePixels = uint64_t{1} << 27;

// A start-up of the imaging service for the length of one call.
class Session {
 public:
  Session() { ok_ = gdiplus::Startup(token_); }
  ~Session() {
    // Shutdown runs only after a successful startup.
    if (ok_) gdiplus::Shutdown(token_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  bool ok() const { return ok_; }

 private:
  uint32_t token_ = 0;
  bool ok_ = false;
};

// Decodes with the loader's own pixel limit for its decodes alone: the
// admission holds it for this thread while the decode runs.
bool DecodeCapped(const std::string& path, imageio::Picture& picture) {
  // The limit lasts until return, covering both the decode and the size check.
  const admission::CallerLimit limit(g_maxDecodePixels);
  return imageio::DecodeFile(path, picture) && !picture.empty() &&
         admission::Admit(picture.width, picture.height, 4, admission::kUnbounded);
}

// Draws the picture scaled into (x, y, w, h) of the bitmap, over what the
// bitmap holds (cut to the bitmap), with bicubic resampling.
void DrawScaled(const imageio::Picture& picture, gdi::HBITMAP bitmap, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return;
  std::vector<uint8_t> source, scaled;
  try {
    // When allocation fails, the bitmap keeps only its back colour.
    source.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 4);
    scaled.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  } catch (const std::bad_alloc&) {
    return;
  }
  imageio::CopyPremultiplied(picture, source.data(), static_cast<ptrdiff_t>(picture.width) * 4);
  if (!resample::Bicubic(source.data(), picture.width, picture.height, static_cast<ptrdiff_t>(picture.width) * 4,
                         scaled.data(), w, h, static_cast<ptrdiff_t>(w) * 4)) {
    return;
  }
  source.clear();
  // Over the back colour.
  const int32_t x0 = std::max(0, x), x1 = std::min(bitmap->width, x + w);
  const int32_t y0 = std::max(0, y), y1 = std::min(bitmap->height, y + h);
  for (int32_t yy = y0; yy < y1; ++yy) {
    const uint8_t* s = scaled.data() + (static_cast<size_t>(yy - y) * w + static_cast<size_t>(x0 - x)) * 4;
    uint8_t* d = bitmap->RowTop(yy) + static_cast<size_t>(x0) * 4;
    for (int32_t xx = x0; xx < x1; ++xx, s += 4, d += 4) {
      const uint32_t inv = 255 - s[3];
      // This is source-over with premultiplied values: alpha 255 replaces d and alpha 0 keeps it.
      // With s = 64, alpha 128 and d = 200, the result is 64 + 100 = 164.
      for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>(s[c] + (d[c] * inv + 127) / 255);
    }
  }
}

bool RoundToInt(double v, int32_t& out) { return vb::TryToInt32(v, out); }

}  // namespace

uint64_t MaxDecodePixels() { return g_maxDecodePixels; }
void SetMaxDecodePixels(uint64_t pixels) { g_maxDecodePixels = pixels; }

toolkit::StdPicture LoadResizedPicture(const std::string& Path, int32_t& Width, int32_t& Height, int32_t BackColor,
                                       int16_t KeepAspect, int16_t ShrinkOnly, int16_t Percent) {
  Session session;
  if (!session.ok()) return nullptr;
  imageio::Picture picture;
  if (!DecodeCapped(Path, picture)) return nullptr;
  const int32_t iw = picture.width, ih = picture.height;
  LoadedImageWidth = iw;
  LoadedImageHeight = ih;

  if (Width == -1 || Height == -1) {
    // A 640 × 480 file at Percent 50 gives 320 × 240.
    const double factor = Percent / 100.0;
    int32_t w, h;
    if (!RoundToInt(factor * iw, w) || !RoundToInt(factor * ih, h)) return nullptr;
    Width = w;
    Height = h;
  }
  // This also rejects a size of zero or less, whether from Percent or from the caller.
  if (Width <= 0 || Height <= 0) return nullptr;

  // An opaque bitmap filled with the back colour.
  gdi::HBITMAP bitmap = gdi::CreateDIBSection(Width, Height, 32);
  if (bitmap == nullptr) return nullptr;
  const auto back = static_cast<gdi::COLORREF>(BackColor);
  // COLORREF holds red in its low byte; the fill reorders it into blue, green, red bytes with
  // alpha 255.
  const uint32_t fill = uint32_t{gdi::GetBValue(back)} | (uint32_t{gdi::GetGValue(back)} << 8) |
                        (uint32_t{gdi::GetRValue(back)} << 16) | 0xFF000000u;
  for (int32_t y = 0; y < Height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(bitmap->RowTop(y));
    std::fill(row, row + Width, fill);
  }

  if (KeepAspect == 0) {
    DrawScaled(picture, bitmap, 0, 0, Width, Height);
  } else {
    const double ri = static_cast<double>(iw) / ih, rt = static_cast<double>(Width) / Height;
    int32_t dw = iw, dh = ih;
    bool ok = true;
    // When ShrinkOnly is -1 and the file is smaller both ways, dw and dh stay the file's size.
    if (!(ShrinkOnly == -1 && iw < Width && ih < Height)) {
      // Fitting 1000 × 500 into 400 × 400 gives 400 × 200, centred at oy 100.
      if (rt < ri) {
        dw = Width;
        ok = RoundToInt(Width / ri, dh);
      } else {
        ok = RoundToInt(Height * ri, dw);
        dh = Height;
      }
    }
    int32_t ox = 0, oy = 0;
    // A failed rounding draws nothing, leaving only the back colour.
    if (ok && RoundToInt((static_cast<double>(Width) - dw) / 2, ox) &&
        RoundToInt((static_cast<double>(Height) - dh) / 2, oy)) {
      DrawScaled(picture, bitmap, ox, oy, dw, dh);
    }
  }
  return toolkit::MakePicture(bitmap);
}

}  // namespace modGDIPlusResize
