// Drawing a surface through the bridge: Cairo draws the picture with
// interpolation, mirroring and rotation; the colour matrix (grey weights,
// light, opacity) is a pass of our own over a private copy of the source
// rectangle.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "image/c32bppDIB.h"
#include "image/cGDIPlus.h"
#include "image/modParsers.h"
#include "platform/draw/mapped_paint.h"
#include "platform/base/vb.h"

namespace {

// Cairo coordinates are limited; a larger destination is refused (the
// picture drawn may be of any size).
constexpr int64_t kMaxDestinationSide = 32767;

// A 5 x 5 colour matrix: row i is the contribution of input channel i (red,
// green, blue, alpha, constant 1) to the output columns (red, green, blue,
// alpha, constant), on colour values 0 to 255 that are not premultiplied.
struct ColourMatrix {
  float m[5][5] = {};
};

// c x 255 \ a for every alpha a and colour c (limited to 255), the truncating
// un-premultiplication.
const uint8_t* UnpremultiplyTable() {
  static const std::unique_ptr<uint8_t[]> table = [] {
    std::unique_ptr<uint8_t[]> t(new uint8_t[256 * 256]);
    for (uint32_t a = 0; a < 256; ++a) {
      for (uint32_t c = 0; c < 256; ++c) t[a * 256 + c] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255u, c * 255 / a));
    }
    return t;
  }();
  return table.get();
}

inline uint8_t ToByte(float v) {
  const double r = vb::RoundHalfEven(static_cast<double>(v));
  return r <= 0 ? 0 : (r >= 255 ? 255 : static_cast<uint8_t>(r));
}

// Applies the matrix to every pixel of w x h premultiplied B, G, R, A pixels
// in rows `stride` bytes apart: un-premultiply (truncating), multiply, round
// and limit to 0..255, premultiply (truncating).
void ApplyColourMatrix(uint8_t* data, int32_t w, int32_t h, ptrdiff_t stride, const ColourMatrix& M) {
  const uint8_t* unpremultiply = UnpremultiplyTable();

  // Without grey weights every output channel depends on its own input only:
  // tables give the same values the full product would.
  const bool separable = M.m[1][0] == 0 && M.m[2][0] == 0 && M.m[3][0] == 0 && M.m[0][1] == 0 && M.m[2][1] == 0 &&
                         M.m[3][1] == 0 && M.m[0][2] == 0 && M.m[1][2] == 0 && M.m[3][2] == 0 && M.m[0][3] == 0 &&
                         M.m[1][3] == 0 && M.m[2][3] == 0;
  uint8_t channel[3][256], alpha[256];
  if (separable) {
    for (int v = 0; v < 256; ++v) {
      const float f = static_cast<float>(v);
      for (int c = 0; c < 3; ++c) channel[c][v] = ToByte(f * M.m[c][c] + 255.0f * M.m[4][c]);
      alpha[v] = ToByte(f * M.m[3][3] + 255.0f * M.m[4][3]);
    }
  }
  for (int y = 0; y < h; ++y) {
    uint8_t* p = data + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < w; ++x, p += 4) {
      const uint32_t a = p[3];
      const uint8_t* un = unpremultiply + a * 256;
      const uint32_t R = un[p[2]], G = un[p[1]], B = un[p[0]];
      uint32_t outR, outG, outB, outA;
      if (separable) {
        outR = channel[0][R];
        outG = channel[1][G];
        outB = channel[2][B];
        outA = alpha[a];
      } else {
        const float in[5] = {static_cast<float>(R), static_cast<float>(G), static_cast<float>(B),
                             static_cast<float>(a), 255.0f};
        uint32_t out[4];
        for (int c = 0; c < 4; ++c) {
          float v = in[0] * M.m[0][c];
          for (int i = 1; i < 5; ++i) v = v + in[i] * M.m[i][c];
          out[c] = ToByte(v);
        }
        outR = out[0];
        outG = out[1];
        outB = out[2];
        outA = out[3];
      }
      p[0] = static_cast<uint8_t>(outB * outA / 255);
      p[1] = static_cast<uint8_t>(outG * outA / 255);
      p[2] = static_cast<uint8_t>(outR * outA / 255);
      p[3] = static_cast<uint8_t>(outA);
    }
  }
}

}  // namespace

void cGDIPlus::SetRotateFlip(int32_t wanted) {
  if (wanted == m_RotateFlipState || m_WrapHost == nullptr) return;
  // The codes in use (0 none, 2 both flips, 4 left-right, 6 top-bottom)
  // combine like bit sets: the wrapped bitmap receives the flips in which its
  // current and the wanted orientation differ (current XOR wanted), which
  // leaves it in the wanted orientation whatever it held before.
  const int32_t change = m_RotateFlipState ^ wanted;
  m_RotateFlipState ^= change;
}

bool cGDIPlus::RenderDIB(c32bppDIB& cHost, gdi::HDC destinationDC, float Angle, int32_t Opacity, int32_t destX,
                         int32_t destY, int32_t destWidth, int32_t destHeight, int32_t SrcX, int32_t SrcY,
                         int32_t srcWidth, int32_t srcHeight, bool HighQualityInterpolation, int32_t grayScale,
                         uint32_t GlobalToken, float LightAdjustment) {
  if (Opacity == 0) return true;
  if (GlobalToken == 0 && m_OwnToken == 0 && !StartOrStopSession(m_OwnToken, false)) return false;
  if (cHost.Handle() == nullptr) return false;
  WrapHost(cHost);
  if (!std::isfinite(Angle) || !std::isfinite(LightAdjustment)) return false;

  const int64_t W = cHost.Width(), H = cHost.Height();
  const int64_t w = std::abs(static_cast<int64_t>(destWidth)), h = std::abs(static_cast<int64_t>(destHeight));
  if (w < 1 || h < 1 || w > kMaxDestinationSide || h > kMaxDestinationSide) return false;
  if (SrcX < 0 || SrcY < 0 || srcWidth < 1 || srcHeight < 1 || static_cast<int64_t>(SrcX) + srcWidth > W ||
      static_cast<int64_t>(SrcY) + srcHeight > H) {
    return false;
  }

  cairo_t* cr = gdi::CreateCairoContext(destinationDC);
  if (cr == nullptr) return false;
  struct ContextGuard {
    cairo_t* cr;
    ~ContextGuard() { cairo_destroy(cr); }
  } contextGuard{cr};

  // Orientation of the wrapped bitmap: its rows are the surface's memory rows
  // (bottom row first), so the top-bottom flip (6) stands it upright and no
  // flip (0) is the top-bottom mirror; a negative width adds the left-right
  // flip. The source rectangle is read from the bitmap so oriented.
  int32_t code = destHeight >= 0 ? RotateFlip::FlipY : RotateFlip::None;
  if (destWidth < 0) code ^= RotateFlip::FlipX;
  SetRotateFlip(code);
  const bool mirrorX = m_RotateFlipState == RotateFlip::HalfTurn || m_RotateFlipState == RotateFlip::FlipX;
  const bool mirrorY = m_RotateFlipState == RotateFlip::None || m_RotateFlipState == RotateFlip::FlipX;

  // Colour matrix for grey, light and opacity.
  const bool opacityMatrix = Opacity != 100;
  const bool needMatrix = grayScale != -1 || LightAdjustment != 0 || opacityMatrix;
  ColourMatrix M;
  if (grayScale != -1) {
    float wR, wG, wB;
    modParsers::GrayWeights(grayScale, wR, wG, wB);
    for (int c = 0; c < 3; ++c) {
      M.m[0][c] = wR;
      M.m[1][c] = wG;
      M.m[2][c] = wB;
    }
  } else {
    M.m[0][0] = M.m[1][1] = M.m[2][2] = 1;
  }
  M.m[3][3] = opacityMatrix ? vb::Sng(static_cast<double>(Opacity) / 100.0) : 1;
  M.m[4][4] = 1;
  if (LightAdjustment != 0) {
    const float l = vb::Sng(static_cast<double>(LightAdjustment) / 100.0);
    M.m[4][0] = M.m[4][1] = M.m[4][2] = l;
  }

  const bool scaled = w != srcWidth || h != srcHeight;
  const bool rotated = Angle != 0;
  gdi::PixelView source;
  double offsetX = 0, offsetY = 0;
  // The surface is read in place when its orientation and colours are
  // drawn unchanged and sampling cannot reach pixels outside the source
  // rectangle: the rectangle is the whole picture, or the picture is drawn at
  // whole pixels, or nearest-sampled without rotation.
  const bool wholePicture = SrcX == 0 && SrcY == 0 && srcWidth == W && srcHeight == H;
  struct CopyGuard {
    gdi::HBITMAP bitmap = nullptr;
    ~CopyGuard() {
      if (bitmap != nullptr) gdi::DeleteObject(bitmap);
    }
  } copy;
  if (!mirrorX && !mirrorY && !needMatrix &&
      (wholePicture || (!scaled && !rotated) || (!HighQualityInterpolation && !rotated))) {
    source = cHost.View();
    offsetX = SrcX;
    offsetY = SrcY;
  } else {
    // A private copy of the source rectangle in the bitmap's orientation, so
    // that sampling at its edges never reaches pixels outside it.
    copy.bitmap = gdi::CreateDIBSection(srcWidth, -srcHeight, 32);
    if (copy.bitmap == nullptr) return false;
    uint8_t* data = copy.bitmap->bits;
    const ptrdiff_t stride = copy.bitmap->RowStep();
    for (int32_t j = 0; j < srcHeight; ++j) {
      const int32_t row = mirrorY ? static_cast<int32_t>(H) - 1 - (SrcY + j) : SrcY + j;
      const uint8_t* s = cHost.RowTop(row);
      uint8_t* d = data + static_cast<ptrdiff_t>(j) * stride;
      if (mirrorX) {
        const uint8_t* p = s + (static_cast<ptrdiff_t>(W) - 1 - SrcX) * 4;
        for (int32_t i = 0; i < srcWidth; ++i, p -= 4, d += 4) std::memcpy(d, p, 4);
      } else {
        std::memcpy(d, s + static_cast<ptrdiff_t>(SrcX) * 4, static_cast<size_t>(srcWidth) * 4);
      }
    }
    if (needMatrix) ApplyColourMatrix(data, srcWidth, srcHeight, stride, M);
    source = copy.bitmap->View();
  }

  cairo_save(cr);
  if (!rotated) {
    cairo_translate(cr, destX, destY);
  } else {
    // Turned clockwise by the angle about (destX + w \ 2, destY + h \ 2).
    cairo_translate(cr, static_cast<double>(destX) + static_cast<double>(w / 2),
                    static_cast<double>(destY) + static_cast<double>(h / 2));
    // Whole turns are taken off first so that large angles keep their precision.
    double degrees = std::fmod(static_cast<double>(Angle), 360.0);
    if (degrees < 0) degrees += 360.0;
    cairo_rotate(cr, degrees * (4.0 * std::atan(1.0)) / 180.0);
    cairo_translate(cr, -static_cast<double>(w / 2), -static_cast<double>(h / 2));
  }
  cairo_matrix_t toSource;
  cairo_matrix_init_translate(&toSource, offsetX, offsetY);
  cairo_matrix_scale(&toSource, static_cast<double>(srcWidth) / static_cast<double>(w),
                     static_cast<double>(srcHeight) / static_cast<double>(h));
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  // A picture too large for one fill is painted in parts; a turned one
  // cannot be, and is refused.
  const bool ok = gdi::PaintPixels(cr, source, toSource, {0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)},
                                   HighQualityInterpolation ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  cairo_restore(cr);
  cairo_surface_flush(cairo_get_target(cr));
  return ok;
}
