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

using namespace renderpix;

namespace {

// Selects a surface's bitmap into its device context for the length of a
// call when it is not selected yet, and restores what it found afterwards.
class HostDC {
 public:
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

bool c32bppDIB::Render(gdi::HDC destinationDC, int32_t destX, int32_t destY, int32_t destWidth, int32_t destHeight,
                       int32_t SrcX, int32_t SrcY, int32_t srcWidth, int32_t srcHeight, int32_t Opacity, bool Blend,
                       bool SetHalfTone, c32bppDIB* destHostDIB, int32_t grayScale, float LightAdjustment,
                       float Angle, bool CenterOnDestXY) {
  (void)Blend;  // accepted; every render blends
  m_LastRenderPath = RenderPath::None;
  if (Opacity < 1) return m_hDIB != nullptr;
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
    const bool ok = source.Render(destinationDC, destX, destY, destWidth, destHeight, SrcX, SrcY, srcWidth, srcHeight,
                                  Opacity, Blend, SetHalfTone, destHostDIB, grayScale, LightAdjustment, Angle,
                                  CenterOnDestXY);
    m_LastRenderPath = source.m_LastRenderPath;
    return ok;
  }

  // Normalisation.
  int64_t dW = destWidth == 0 ? m_Width : destWidth;
  int64_t dH = destHeight == 0 ? m_Height : destHeight;
  const int64_t sX = std::max(SrcX, 0), sY = std::max(SrcY, 0);
  int64_t sW = srcWidth, sH = srcHeight;
  if (sW == 0) {
    sW = m_Width;
  } else if (sW < 0) {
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
  if (sX + sW > m_Width) sW = m_Width - sX;
  if (sY + sH > m_Height) sH = m_Height - sY;
  if (sW < 1 || sH < 1) return false;
  if (!std::isfinite(Angle)) return false;
  const double angle = Angle;
  const bool rotated = angle != std::floor(angle) || std::fmod(angle, 360.0) != 0;
  Opacity %= 100;
  if (Opacity == 0) Opacity = 100;
  if (!(LightAdjustment >= -100 && LightAdjustment <= 100)) LightAdjustment = 0;
  int64_t dX = destX, dY = destY;
  if (CenterOnDestXY) {
    dX -= std::abs(dW) / 2;
    dY -= std::abs(dH) / 2;
  }
  if (!FitsInt32(dW) || !FitsInt32(dH) || !FitsInt32(dX) || !FitsInt32(dY) || dW == INT32_MIN || dH == INT32_MIN) {
    return false;
  }
  const int32_t dx = static_cast<int32_t>(dX), dy = static_cast<int32_t>(dY);
  int32_t dw = static_cast<int32_t>(dW), dh = static_cast<int32_t>(dH);
  int32_t sx = static_cast<int32_t>(sX), sy = static_cast<int32_t>(sY);
  const int32_t sw = static_cast<int32_t>(sW), sh = static_cast<int32_t>(sH);

  if (rotated) {
    m_LastRenderPath = RenderPath::Rotated;
    HostDC hostDC(destHostDIB);
    return RenderRotated(destHostDIB != nullptr ? hostDC.dc() : destinationDC, Angle, dx, dy, dw, dh, sx, sy, sw, sh,
                         Opacity, destHostDIB, grayScale, LightAdjustment);
  }

  const bool mirrored = dw < 1 || dh < 0;
  const bool stretched = std::abs(dW) != sW || std::abs(dH) != sH;

  // AlphaBlend back end.
  if (!m_KeepGDIplusActive && !(isGDIplusEnabled() && m_gdiToken != 0) && isAlphaBlendFriendly() && !mirrored &&
      grayScale == -1 && LightAdjustment == 0 && (!stretched || !m_HighQualityInterpolation)) {
    m_LastRenderPath = RenderPath::AlphaBlend;
    HostDC hostDC(destHostDIB);
    gdi::HDC target = destHostDIB != nullptr ? hostDC.dc() : destinationDC;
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
    if (gdi::GetCurrentBitmap(source) != m_hDIB) restore = gdi::SelectObject(source, m_hDIB);
    int previousMode = 0;
    if (SetHalfTone && (m_OSFlags & OSFlagBits::Unicode)) previousMode = gdi::SetStretchBltMode(target, gdi::HALFTONE);
    gdi::BLENDFUNCTION blend;
    blend.BlendOp = gdi::AC_SRC_OVER;
    blend.BlendFlags = 0;
    blend.SourceConstantAlpha = static_cast<uint8_t>(Opacity * 255 / 100);
    blend.AlphaFormat = m_Alpha ? gdi::AC_SRC_ALPHA : 0;
    const bool ok = gdi::AlphaBlend(target, dx, dy, dw, dh, source, sx, sy, sw, sh, blend);
    if (previousMode != 0) gdi::SetStretchBltMode(target, previousMode);
    if (restore != nullptr) gdi::SelectObject(source, restore);
    if (temporaryDC) gdi::DeleteDC(source);
    return ok;
  }

  // GDI+ back end.
  if (isGDIplusEnabled()) {
    m_LastRenderPath = RenderPath::GDIplus;
    std::unique_ptr<cGDIPlus> temporary;
    cGDIPlus* bridge = m_GdiBridge.get();
    if (bridge == nullptr) {
      temporary = std::make_unique<cGDIPlus>();
      bridge = temporary.get();
      if (m_KeepGDIplusActive) m_GdiBridge = std::move(temporary);
    }
    HostDC hostDC(destHostDIB);
    gdi::HDC target = destHostDIB != nullptr ? hostDC.dc() : destinationDC;
    if (target == nullptr) return false;
    return bridge->RenderDIB(*this, target, 0, Opacity, dx, dy, dw, dh, sx, sy, sw, sh, m_HighQualityInterpolation,
                             grayScale, m_gdiToken, LightAdjustment);
  }

  // Pixel path: mirror, stretch, blend.
  m_LastRenderPath = RenderPath::Pixels;
  PixelGrid mirroredCopy;
  float light = LightAdjustment;
  if (mirrored && !MirrorPixels(sx, sy, sw, sh, dw, dh, mirroredCopy, nullptr, light)) return false;
  if (!stretched) {
    return BlendPixels(destHostDIB != nullptr ? nullptr : destinationDC, mirroredCopy.Empty() ? nullptr : &mirroredCopy,
                       sx, sy, dx, dy, dw, dh, Opacity * 255 / 100, destHostDIB, grayScale, light);
  }
  // The stretch makes only the visible rows, one at a time, straight into
  // the blend.
  BlendTarget target;
  int64_t visibleRight, visibleBottom;
  if (!TargetOf(destHostDIB, destHostDIB != nullptr ? nullptr : destinationDC, target) ||
      !TargetExtent(destHostDIB, destHostDIB != nullptr ? nullptr : destinationDC, visibleRight, visibleBottom)) {
    return false;
  }
  StretchWindow window;
  if (!window.Compute(sw, sh, dx, dy, dw, dh, visibleRight, visibleBottom)) return false;
  const GridView src = mirroredCopy.Empty() ? GridView{m_Bits, m_Width, m_Height}
                                            : GridView{mirroredCopy.bits, mirroredCopy.width, mirroredCopy.height};
  std::unique_ptr<LightTable> lightTable;
  if (light != 0) lightTable = std::make_unique<LightTable>(light);
  StretchFeed feed;
  if (!feed.Init(src, sx, sy, sw, sh, window.xr, window.yr, window.colOffset, window.rowOffset,
                 static_cast<int32_t>(window.w), static_cast<int32_t>(window.h), m_HighQualityInterpolation,
                 lightTable.get())) {
    return false;
  }
  Grey grey;
  const Grey* greyPtr = nullptr;
  if (grayScale != -1) {
    modParsers::GrayWeights(grayScale, grey.wR, grey.wG, grey.wB);
    greyPtr = &grey;
  }
  return BlendBlock(feed, static_cast<int32_t>(window.w), static_cast<int32_t>(window.h), std::max(dx, 0),
                    std::max(dy, 0), target, static_cast<uint32_t>(Opacity * 255 / 100), greyPtr);
}
