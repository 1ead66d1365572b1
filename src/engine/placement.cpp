#include "engine/placement.h"

#include <algorithm>
#include <cmath>

#include "platform/base/vb.h"

namespace engine {
namespace {

// R(x) into 32 bits; false when it does not fit.
bool R(double x, int32_t& out) { return vb::TryToInt32(x, out); }

// The cover picture's rectangle reaches this far past the inset on the left
// and top.
constexpr int32_t kCoverOverdraw = 1;

// The cover picture along its free axis (x for a picture wider than the
// box, y otherwise): where its rectangle starts, with the overdraw, and how
// long it is, rounded to whole pixels. A strip covering the box may reach
// far beyond 32 bits. nullopt for an unknown cut position.
struct CoverSpan {
  bool wider = false;
  double at = 0, length = 0;
};
std::optional<CoverSpan> CoverFreeSpan(const PlacementInput& in, double a, double b) {
  constexpr int32_t d = kCoverOverdraw;
  const int32_t c = in.cutOffset;
  const double sw = in.srcW, sh = in.srcH, ratio = sw / sh;
  CoverSpan s;
  s.wider = sw / a > sh / b;
  double free = 0, scale = 0;
  if (s.wider) {
    s.length = std::nearbyint(ratio * b + d);
    free = a - b * ratio;
    scale = b / sh;
  } else {
    s.length = std::nearbyint(a / ratio + d);
    free = b - a / ratio;
    scale = a / sw;
  }
  if (in.cropOffset >= 0) {
    s.at = std::nearbyint(c - in.cutPos * scale - d);
  } else {
    switch (in.cutPos) {
      case kCutCentre: s.at = std::nearbyint(free / 2) + c - d; break;
      case kCutStart: s.at = c - d; break;
      case kCutEnd: s.at = std::nearbyint(free + c - d); break;
      case kCutRandom: s.at = std::nearbyint(free * in.random) + c - d; break;
      default: return std::nullopt;
    }
  }
  if (!std::isfinite(s.at) || !std::isfinite(s.length)) return std::nullopt;
  return s;
}

}  // namespace

std::optional<DestRect> PlacementRect(const PlacementInput& in) {
  const int32_t c = in.cutOffset;
  const double a = static_cast<double>(in.boxW) - 2.0 * c;
  const double b = static_cast<double>(in.boxH) - 2.0 * c;
  if (a <= 0 || b <= 0) return std::nullopt;
  DestRect r;
  if (in.style == kStretch) {
    r = {c, c, static_cast<int32_t>(a), static_cast<int32_t>(b)};
    return r;
  }
  if (in.srcW <= 0 || in.srcH <= 0) return std::nullopt;
  const double sw = in.srcW, sh = in.srcH;
  const bool wider = sw / a > sh / b;
  bool ok = true;
  switch (in.style) {
    case kShrinkOnly:
      if (!(sw > a || sh > b)) {
        ok = R((a - sw) / 2 + c, r.x) && R((b - sh) / 2 + c, r.y);
        r.width = in.srcW;
        r.height = in.srcH;
        break;
      }
      [[fallthrough]];
    case kFitInside:
      if (wider) {
        r.x = c;
        r.width = static_cast<int32_t>(a);
        ok = R((b - sh * (a / sw)) / 2 + c, r.y) && R(a / sw * sh, r.height);
      } else {
        r.y = c;
        r.height = static_cast<int32_t>(b);
        ok = R((a - sw * (b / sh)) / 2 + c, r.x) && R(b / sh * sw, r.width);
      }
      break;
    case kZoom: {
      ok = R(sw * in.zoom, r.width) && R(sh * in.zoom, r.height) && R((a - r.width) / 2 + c, r.x) &&
           R((b - r.height) / 2 + c, r.y);
      break;
    }
    case kCover: {
      constexpr int32_t d = kCoverOverdraw;
      const auto span = CoverFreeSpan(in, a, b);
      if (!span) return std::nullopt;
      // The fixed axis: the free size and the overdraw.
      if (span->wider) {
        r.height = static_cast<int32_t>(b) + d;
        r.y = c - d;
      } else {
        r.width = static_cast<int32_t>(a) + d;
        r.x = c - d;
      }
      // The free axis, whole where it fits 32 bits; otherwise only the part
      // of it on the box (the mapping keeps the whole picture's place).
      double from = span->at, length = span->length;
      int32_t at = 0, extent = 0;
      if (!R(from, at) || !R(length, extent)) {
        const double side = span->wider ? in.boxW : in.boxH;
        const double to = std::min(from + length, side);
        from = std::max(from, static_cast<double>(c - d));
        ok = to > from && R(from, at) && R(to - from, extent);
      }
      (span->wider ? r.x : r.y) = at;
      (span->wider ? r.width : r.height) = extent;
      break;
    }
    default:
      return std::nullopt;
  }
  if (!ok) return std::nullopt;
  return r;
}

PictureMapping PlacementMapping(const PlacementInput& in, const DestRect& rect) {
  PictureMapping m;
  m.originX = rect.x;
  m.originY = rect.y;
  if (in.srcW <= 0 || in.srcH <= 0) return m;
  if (in.style == kCover) {
    const double a = static_cast<double>(in.boxW) - 2.0 * in.cutOffset;
    const double b = static_cast<double>(in.boxH) - 2.0 * in.cutOffset;
    const bool wider = in.srcW / a > in.srcH / b;
    m.scaleX = m.scaleY = wider ? b / in.srcH : a / in.srcW;
    m.originX += kCoverOverdraw;
    m.originY += kCoverOverdraw;
    // Along the free axis the picture starts where its whole rectangle
    // would, which the rectangle itself only says when it fits the box's
    // 32 bits.
    if (const auto span = CoverFreeSpan(in, a, b)) (wider ? m.originX : m.originY) = span->at + kCoverOverdraw;
  } else {
    m.scaleX = static_cast<double>(rect.width) / in.srcW;
    m.scaleY = static_cast<double>(rect.height) / in.srcH;
  }
  return m;
}

float PreviewScaleFor(int32_t srcW, int32_t srcH, int32_t targetW, int32_t targetH) {
  if (srcW <= targetW && srcH <= targetH) return 1.0f;
  if (srcW <= 0 || srcH <= 0 || targetH <= 0) return 1.0f;
  const double target = static_cast<double>(targetW) / targetH;
  const double source = static_cast<double>(srcW) / srcH;
  if (target < source) return static_cast<float>(static_cast<double>(targetW) / srcW);
  return static_cast<float>(static_cast<double>(targetH) / srcH);
}

}  // namespace engine
