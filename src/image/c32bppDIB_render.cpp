// Rendering a surface: the front end (parameter normalisation and the choice
// of back end) with the AlphaBlend and GDI+ back ends. The pixel path lives
// in c32bppDIB_blend.cpp, c32bppDIB_stretch.cpp and c32bppDIB_rotate.cpp.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "image/c32bppDIB.h"
#include "image/cGDIPlus.h"
#include "image/modParsers.h"
#include "image/render_pixels.h"
#include "platform/draw/mapped_paint.h"

using namespace renderpix;

namespace {

// Selects a surface's bitmap into its device context for the length of a
// call when it is not selected yet, and restores what it found afterwards.
class HostDC {
 public:
  // Whether the bitmap was already selected is read before LoadDIBinDC(true), so the destructor
  // undoes only a selection that this object made.
  explicit HostDC(c32bppDIB* host) : host_(host) {
    if (host_ == nullptr) return;
    wasSelected_ = host_->PrevBitmap() != nullptr;
    dc_ = host_->LoadDIBinDC(true);
  }
  ~HostDC() {
    if (host_ != nullptr && !wasSelected_) host_->LoadDIBinDC(false);
  }
  HostDC(const HostDC&) = delete;
  HostDC& operator=(const HostDC&) = delete;
  gdi::HDC dc() const { return dc_; }

 private:
  c32bppDIB* host_;
  bool wasSelected_ = false;
  gdi::HDC dc_ = nullptr;
};

}  // namespace

// ---- front end -------------------------------------------------------------------

// The rectangles and settings of a render after normalisation.
struct c32bppDIB::RenderGeometry {
  int32_t dx = 0, dy = 0, dw = 0, dh = 0;
  int32_t sx = 0, sy = 0, sw = 0, sh = 0;
  int32_t Opacity = 100;  // 1..100
  float LightAdjustment = 0;
  bool rotated = false;
  bool mirrored = false;
  bool stretched = false;
};

bool c32bppDIB::Render(gdi::HDC destinationDC, const RenderArgs& args) {
  // The path is reset on every call, so a refused render reports None.
  m_LastRenderPath = RenderPath::None;
  c32bppDIB* const destHostDIB = args.destHostDIB;
  // An opacity below 1 draws nothing. It counts as success exactly when there is a picture.
  if (args.Opacity < 1) return m_hDIB != nullptr;
  if (m_hDIB == nullptr) return false;
  if (destinationDC == nullptr && destHostDIB == nullptr) return false;
  if (destHostDIB != nullptr && destHostDIB->m_hDIB == nullptr) return false;

  // A render onto its own picture draws from a copy of it.
  if (destHostDIB == this || (destHostDIB == nullptr && gdi::GetCurrentBitmap(destinationDC) == m_hDIB)) {
    c32bppDIB source;
    if (!source.InitializeDIB(m_Width, m_Height)) return false;
    std::memcpy(source.m_Bits, m_Bits, static_cast<size_t>(m_Width) * m_Height * 4);
    source.m_Alpha = m_Alpha;
    source.m_ImageType = m_ImageType;
    source.m_OSFlags = m_OSFlags;
    source.m_HighQualityInterpolation = m_HighQualityInterpolation;
    source.m_gdiToken = m_gdiToken;
    source.m_KeepGDIplusActive = m_KeepGDIplusActive;
    const bool ok = source.Render(destinationDC, args);
    m_LastRenderPath = source.m_LastRenderPath;
    return ok;
  }

  RenderGeometry g;
  if (!NormaliseRender(args, g)) return false;
  // Rotation is checked first and takes precedence over every other back end.
  if (g.rotated) {
    m_LastRenderPath = RenderPath::Rotated;
    HostDC hostDC(destHostDIB);
    return RenderRotated(destHostDIB != nullptr ? hostDC.dc() : destinationDC, args.Angle, g.dx, g.dy, g.dw, g.dh,
                         g.sx, g.sy, g.sw, g.sh, g.Opacity, destHostDIB, args.grayScale, g.LightAdjustment);
  }
  // AlphaBlend is used only when none of the following applies: a kept GDI+ session, GDI+ with a
  // token, mirroring, grey, a light change, or a high-quality stretch. The surface must also be
  // alpha-blend friendly.
  if (!m_KeepGDIplusActive && !(isGDIplusEnabled() && m_gdiToken != 0) && isAlphaBlendFriendly() && !g.mirrored &&
      args.grayScale == -1 && g.LightAdjustment == 0 && (!g.stretched || !m_HighQualityInterpolation)) {
    m_LastRenderPath = RenderPath::AlphaBlend;
    return RenderAlphaBlend(destinationDC, args, g);
  }
  if (isGDIplusEnabled()) {
    m_LastRenderPath = RenderPath::GDIplus;
    return RenderThroughBridge(destinationDC, args, g);
  }
  m_LastRenderPath = RenderPath::Pixels;
  return RenderPixels(destinationDC, args, g);
}

bool c32bppDIB::Render(gdi::HDC destinationDC) { return Render(destinationDC, RenderArgs{}); }

bool c32bppDIB::NormaliseRender(const RenderArgs& args, RenderGeometry& g) const {
  // A destination size of 0 means the whole picture's size, even when the source rectangle is
  // smaller.
  int64_t dW = args.destWidth == 0 ? m_Width : args.destWidth;
  int64_t dH = args.destHeight == 0 ? m_Height : args.destHeight;
  // A negative source origin is moved to 0.
  const int64_t sX = std::max(args.SrcX, 0), sY = std::max(args.SrcY, 0);
  int64_t sW = args.srcWidth, sH = args.srcHeight;
  if (sW == 0) {
    sW = m_Width;
  } else if (sW < 0) {
    // A negative source size moves its sign to the destination and marks a mirror: srcWidth -50
    // with destWidth 100 gives sW = 50 and dW = -100.
    sW = -sW;
    dW = -dW;
  }
  if (sH == 0) {
    sH = m_Height;
  } else if (sH < 0) {
    sH = -sH;
    dH = -dH;
  }
  // A rectangle that starts beyond the picture has nothing to draw.
  if (sX >= m_Width || sY >= m_Height) return false;
  // The source rectangle is cut to the picture.
  if (sX + sW > m_Width) sW = m_Width - sX;
  if (sY + sH > m_Height) sH = m_Height - sY;
  if (sW < 1 || sH < 1) return false;
  if (!std::isfinite(args.Angle)) return false;
  const double angle = args.Angle;
  // The picture counts as rotated unless the angle is a whole multiple of 360. So 720 is not
  // rotated, while 90 and 360.5 are.
  g.rotated = angle != std::floor(angle) || std::fmod(angle, 360.0) != 0;
  // Render has already refused values below 1. The remainder maps 100 to 100, 150 to 50 and 99 to
  // 99.
  g.Opacity = args.Opacity % 100;
  if (g.Opacity == 0) g.Opacity = 100;
  g.LightAdjustment = args.LightAdjustment;
  // A light change outside -100..100, or NaN, is dropped.
  if (!(g.LightAdjustment >= -100 && g.LightAdjustment <= 100)) g.LightAdjustment = 0;
  int64_t dX = args.destX, dY = args.destY;
  if (args.CenterOnDestXY) {
    // Centring moves the destination by half the absolute size, using integer division: dW = -101
    // moves it by 50.
    dX -= std::abs(dW) / 2;
    dY -= std::abs(dH) / 2;
  }
  // Any value that cannot be held in an int32, and an INT32_MIN size, is refused.
  if (!FitsInt32(dW) || !FitsInt32(dH) || !FitsInt32(dX) || !FitsInt32(dY) || dW == INT32_MIN || dH == INT32_MIN) {
    return false;
  }
  g.dx = static_cast<int32_t>(dX);
  g.dy = static_cast<int32_t>(dY);
  g.dw = static_cast<int32_t>(dW);
  g.dh = static_cast<int32_t>(dH);
  g.sx = static_cast<int32_t>(sX);
  g.sy = static_cast<int32_t>(sY);
  g.sw = static_cast<int32_t>(sW);
  g.sh = static_cast<int32_t>(sH);
  g.mirrored = g.dw < 1 || g.dh < 0;
  // Stretching compares absolute sizes, so a mirror of the same size counts as not stretched.
  g.stretched = std::abs(dW) != sW || std::abs(dH) != sH;
  return true;
}

// ---- AlphaBlend back end -----------------------------------------------------------

bool c32bppDIB::RenderAlphaBlend(gdi::HDC destinationDC, const RenderArgs& args, const RenderGeometry& g) {
  HostDC hostDC(args.destHostDIB);
  gdi::HDC target = args.destHostDIB != nullptr ? hostDC.dc() : destinationDC;
  if (target == nullptr) return false;
  // The source device context: the own one (selecting the bitmap for the
  // call when needed) or a temporary one.
  gdi::HDC source = m_OwnDC;
  bool temporaryDC = false;
  gdi::HBITMAP restore = nullptr;
  if (source == nullptr) {
    source = gdi::CreateCompatibleDC();
    if (source == nullptr) return false;
    temporaryDC = true;
  }
  // The bitmap is selected only when it is not already selected, and the previous bitmap is put
  // back afterwards.
  if (gdi::GetCurrentBitmap(source) != m_hDIB) restore = gdi::SelectObject(source, m_hDIB);
  int previousMode = 0;
  // Halftone is set only on request and with the Unicode flag. The old mode is restored only when
  // SetStretchBltMode returned nonzero.
  if (args.SetHalfTone && (m_OSFlags & OSFlagBits::Unicode)) {
    previousMode = gdi::SetStretchBltMode(target, gdi::HALFTONE);
  }
  gdi::BLENDFUNCTION blend;
  blend.BlendOp = gdi::AC_SRC_OVER;
  blend.BlendFlags = 0;
  // Opacity 1..100 is mapped to 0..255 with truncation: 100 gives 255 and 50 gives 127.
  blend.SourceConstantAlpha = static_cast<uint8_t>(g.Opacity * 255 / 100);
  // Per-pixel alpha is used only for surfaces that have alpha. Opaque surfaces get the constant
  // opacity alone.
  blend.AlphaFormat = m_Alpha ? gdi::AC_SRC_ALPHA : 0;
  const bool ok = gdi::AlphaBlend(target, g.dx, g.dy, g.dw, g.dh, source, g.sx, g.sy, g.sw, g.sh, blend);
  if (previousMode != 0) gdi::SetStretchBltMode(target, previousMode);
  if (restore != nullptr) gdi::SelectObject(source, restore);
  if (temporaryDC) gdi::DeleteDC(source);
  return ok;
}

// ---- GDI+ back end -----------------------------------------------------------------

bool c32bppDIB::RenderThroughBridge(gdi::HDC destinationDC, const RenderArgs& args, const RenderGeometry& g) {
  // A bridge made here is kept as the surface's bridge when m_KeepGDIplusActive is set. Otherwise
  // it is destroyed when the call returns.
  std::unique_ptr<cGDIPlus> temporary;
  cGDIPlus* bridge = m_GdiBridge.get();
  if (bridge == nullptr) {
    temporary = std::make_unique<cGDIPlus>();
    bridge = temporary.get();
    if (m_KeepGDIplusActive) m_GdiBridge = std::move(temporary);
  }
  HostDC hostDC(args.destHostDIB);
  gdi::HDC target = args.destHostDIB != nullptr ? hostDC.dc() : destinationDC;
  if (target == nullptr) return false;
  return bridge->RenderDIB(*this, target, 0, g.Opacity, g.dx, g.dy, g.dw, g.dh, g.sx, g.sy, g.sw, g.sh,
                           m_HighQualityInterpolation, args.grayScale, m_gdiToken, g.LightAdjustment);
}

// ---- pixel path: mirror, stretch, blend -----------------------------------------------

bool c32bppDIB::RenderPixels(gdi::HDC destinationDC, const RenderArgs& args, const RenderGeometry& g) {
  c32bppDIB* const destHostDIB = args.destHostDIB;
  // The device context is used only when there is no host surface.
  gdi::HDC const deviceDC = destHostDIB != nullptr ? nullptr : destinationDC;
  int32_t sx = g.sx, sy = g.sy, dw = g.dw, dh = g.dh;
  PixelGrid mirroredCopy;
  float light = g.LightAdjustment;
  // A mirror yields a private copy. The later steps use the local sx, sy, dw, dh and light values
  // after they have gone through MirrorPixels.
  if (g.mirrored && !MirrorPixels(sx, sy, g.sw, g.sh, dw, dh, mirroredCopy, nullptr, light)) return false;
  if (!g.stretched) {
    // Without a stretch the blend reads the mirrored copy when there is one, or the picture's own
    // pixels otherwise.
    return BlendPixels(deviceDC, mirroredCopy.Empty() ? nullptr : &mirroredCopy, sx, sy, g.dx, g.dy, dw, dh,
                       g.Opacity * 255 / 100, destHostDIB, args.grayScale, light);
  }
  // The stretch makes only the visible rows, one at a time, straight into
  // the blend.
  BlendTarget target;
  int64_t visibleRight, visibleBottom;
  if (!TargetOf(destHostDIB, deviceDC, target) || !TargetExtent(destHostDIB, deviceDC, visibleRight, visibleBottom)) {
    return false;
  }
  StretchWindow window;
  // Compute fails when no part of the stretched rectangle falls inside the target's visible
  // extent.
  if (!window.Compute(g.sw, g.sh, g.dx, g.dy, dw, dh, visibleRight, visibleBottom)) return false;
  const GridView src = mirroredCopy.Empty() ? GridView{m_Bits, m_Width, m_Height}
                                            : GridView{mirroredCopy.bits, mirroredCopy.width, mirroredCopy.height};
  std::unique_ptr<LightTable> lightTable;
  // A light table is built only for a nonzero adjustment.
  if (light != 0) lightTable = std::make_unique<LightTable>(light);
  StretchFeed feed;
  if (!feed.Init(src, sx, sy, g.sw, g.sh, window.xr, window.yr, window.colOffset, window.rowOffset,
                 static_cast<int32_t>(window.w), static_cast<int32_t>(window.h), m_HighQualityInterpolation,
                 lightTable.get())) {
    return false;
  }
  Grey grey;
  const Grey* greyPtr = nullptr;
  if (args.grayScale != -1) {
    modParsers::GrayWeights(args.grayScale, grey.wR, grey.wG, grey.wB);
    greyPtr = &grey;
  }
  // A negative destination origin starts the block at 0 on that axis.
  return BlendBlock(feed, static_cast<int32_t>(window.w), static_cast<int32_t>(window.h), std::max(g.dx, 0),
                    std::max(g.dy, 0), target, static_cast<uint32_t>(g.Opacity * 255 / 100), greyPtr);
}

// ---- mapped render -------------------------------------------------------------------

bool c32bppDIB::RenderMapped(gdi::HDC destinationDC, const MappedArgs& a) const {
  if (m_hDIB == nullptr || m_Bits == nullptr || destinationDC == nullptr) return false;
  if (a.clip.Empty()) return false;
  // The negated comparisons also turn away NaN scales. Each scale must be positive and finite.
  if (!(a.scaleX > 0) || !(a.scaleY > 0) || !std::isfinite(a.scaleX) || !std::isfinite(a.scaleY) ||
      !std::isfinite(a.originX) || !std::isfinite(a.originY)) {
    return false;
  }
  cairo_t* cr = gdi::CreateCairoContext(destinationDC);
  if (cr == nullptr) return false;
  // An opaque picture is read without its fourth byte.
  gdi::PixelView picture = View();
  picture.alpha = m_Alpha;
  // Destination point (X, Y) samples the picture at ((X - originX) / scaleX,
  // (Y - originY) / scaleY): pixel edges map onto pixel edges, so centres map
  // onto centres.
  cairo_matrix_t toPicture;
  // cairo_matrix_translate applies before the scale here. For example, scale 2 and origin 10 map
  // destination X = 14 to picture X = 2.
  cairo_matrix_init_scale(&toPicture, 1.0 / a.scaleX, 1.0 / a.scaleY);
  cairo_matrix_translate(&toPicture, -a.originX, -a.originY);
  // When the scale is 1 and the origin is a whole number, every destination pixel hits a picture
  // pixel exactly, so nearest sampling copies it. Otherwise GOOD filtering is used only with
  // high-quality interpolation.
  const bool copy = a.scaleX == 1 && a.scaleY == 1 && a.originX == std::floor(a.originX) &&
                    a.originY == std::floor(a.originY);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  const bool ok = gdi::PaintPixels(cr, picture, toPicture, a.clip,
                                   copy || !m_HighQualityInterpolation ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  // The target surface is flushed so that the destination sees the painted pixels before the
  // context is destroyed.
  cairo_surface_flush(cairo_get_target(cr));
  cairo_destroy(cr);
  return ok;
}
