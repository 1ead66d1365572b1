#include "engine/placement.h"

#include <cmath>

#include "platform/base/vb.h"

namespace engine {
namespace {

// R(x) into 32 bits; false when it does not fit.
bool R(double x, int32_t& out) { return vb::TryToInt32(x, out); }

// The cover picture's rectangle reaches this far past the inset on the left
// and top.
constexpr int32_t kCoverOverdraw = 1;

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
      const double ratio = sw / sh;
      const bool byOffset = in.cropOffset >= 0;
      // The free axis is x for a wider picture, y otherwise.
      double free = 0, scale = 0;
      if (wider) {
        ok = R(ratio * b + d, r.width);
        r.height = static_cast<int32_t>(b) + d;
        r.y = c - d;
        free = a - b * ratio;
        scale = b / sh;
      } else {
        r.width = static_cast<int32_t>(a) + d;
        ok = R(a / ratio + d, r.height);
        r.x = c - d;
        free = b - a / ratio;
        scale = a / sw;
      }
      int32_t at = 0;
      if (byOffset) {
        ok = ok && R(c - in.cutPos * scale - d, at);
      } else {
        int32_t part = 0;
        switch (in.cutPos) {
          case kCutCentre:
            ok = ok && R(free / 2, part);
            at = part + c - d;
            break;
          case kCutStart:
            at = c - d;
            break;
          case kCutEnd:
            ok = ok && R(free + c - d, at);
            break;
          case kCutRandom:
            ok = ok && R(free * in.random, part);
            at = part + c - d;
            break;
          default:
            return std::nullopt;
        }
      }
      (wider ? r.x : r.y) = at;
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
