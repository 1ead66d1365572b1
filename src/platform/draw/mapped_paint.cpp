#include "platform/draw/mapped_paint.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/draw/gdi.h"

namespace gdi {
namespace {

// How far from a picture's origin one fill may sample, in picture pixels
// (the fixed-point limit less room for its rounding).
constexpr double kReach = 32000;
// The picture pixels one tile samples along an axis.
constexpr double kTileReach = 8192;
// Picture pixels to one destination pixel beyond which a picture is averaged
// first, and the pitch the average leaves.
constexpr double kMaxTiledRatio = 1024;
constexpr double kAveragedRatio = 16;

// How far beyond the pixels it maps onto a filter reads, in picture pixels,
// for `ratio` picture pixels to a destination pixel (its reduction kernel
// is at most 16 pixels wide).
double FilterReach(double ratio) { return 3 * std::ceil(std::min(ratio, 16.0)) + 4; }

struct Box {
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
  double x1 = -x0, y1 = -x0;
  void Add(double x, double y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
};

// The target's size in device pixels (an image as large as Cairo allows
// when the target is no image).
void TargetSize(cairo_t* cr, double& width, double& height) {
  cairo_surface_t* target = cairo_get_target(cr);
  width = height = kMaxCairoSide;
  if (cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE) {
    width = cairo_image_surface_get_width(target);
    height = cairo_image_surface_get_height(target);
  }
}

// One fill of the user rectangle from the picture's pixels (vx, vy, vw, vh)
// sampled through `toView` (user space to that part's pixels).
bool Fill(cairo_t* cr, const PixelView& p, int32_t vx, int32_t vy, int32_t vw, int32_t vh,
          const cairo_matrix_t& toView, double x, double y, double w, double h, cairo_filter_t filter) {
  const uint8_t* first = p.top + static_cast<ptrdiff_t>(vy) * p.stride + static_cast<ptrdiff_t>(vx) * 4;
  cairo_surface_t* view = cairo_image_surface_create_for_data(
      const_cast<uint8_t*>(first), p.alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, vw, vh, static_cast<int>(p.stride));
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(view);
  cairo_pattern_set_matrix(pattern, &toView);
  cairo_pattern_set_filter(pattern, filter);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_set_source(cr, pattern);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
  const bool ok = cairo_surface_status(view) == CAIRO_STATUS_SUCCESS &&
                  cairo_pattern_status(pattern) == CAIRO_STATUS_SUCCESS && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  // The context lets go of the view over memory it does not own.
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(view);
  return ok;
}

// Whether one fill of the user rectangle can sample the picture: the
// picture is an image Cairo holds, and what the fill reads of it (the
// visible part of the rectangle, a device pixel wider on every side, and
// the filter's reach) stays within reach of its origin. `visible` is false
// when no part of the rectangle is on the target.
bool OneFillHolds(cairo_t* cr, const PixelView& p, const cairo_matrix_t& toPicture, double x, double y, double w,
                  double h, bool& visible) {
  Box device;
  for (const auto& [ux, uy] : {std::pair{x, y}, std::pair{x + w, y}, std::pair{x, y + h}, std::pair{x + w, y + h}}) {
    double dx = ux, dy = uy;
    cairo_user_to_device(cr, &dx, &dy);
    device.Add(dx, dy);
  }
  double targetW = 0, targetH = 0;
  TargetSize(cr, targetW, targetH);
  device.x0 = std::max(device.x0, 0.0);
  device.y0 = std::max(device.y0, 0.0);
  device.x1 = std::min(device.x1, targetW);
  device.y1 = std::min(device.y1, targetH);
  visible = device.x0 < device.x1 && device.y0 < device.y1;
  if (!visible) return true;
  // Device space to picture pixels.
  cairo_matrix_t toDevice, fromDevice;
  cairo_get_matrix(cr, &toDevice);
  fromDevice = toDevice;
  if (cairo_matrix_invert(&fromDevice) != CAIRO_STATUS_SUCCESS) return false;
  cairo_matrix_t deviceToPicture;
  cairo_matrix_multiply(&deviceToPicture, &fromDevice, &toPicture);
  Box read;
  for (const auto& [dx, dy] : {std::pair{device.x0 - 2, device.y0 - 2}, std::pair{device.x1 + 2, device.y0 - 2},
                               std::pair{device.x0 - 2, device.y1 + 2}, std::pair{device.x1 + 2, device.y1 + 2}}) {
    double px = dx, py = dy;
    cairo_matrix_transform_point(&deviceToPicture, &px, &py);
    read.Add(px, py);
  }
  const double ratio = std::max(std::hypot(deviceToPicture.xx, deviceToPicture.yx),
                                std::hypot(deviceToPicture.xy, deviceToPicture.yy));
  const double reach = FilterReach(ratio);
  return p.width <= kMaxCairoSide && p.height <= kMaxCairoSide && read.x0 - reach > -kReach &&
         read.y0 - reach > -kReach && read.x1 + reach < kReach && read.y1 + reach < kReach;
}

// The part of one axis of the picture (size n) a tile reads when user
// positions u0 to u1 map to picture positions scale x u + offset: its
// pixels [first, end) and the offset that maps the tile onto them. A tile
// that reads only beyond an edge (all its samples are that edge's pixels)
// is moved to just beyond it, so that its positions stay small.
struct AxisPart {
  int32_t first = 0, end = 0;
  double offset = 0;
};
AxisPart PartOf(double scale, double offset, double u0, double u1, int32_t n, double reach) {
  const double p0 = scale * u0 + offset, p1 = scale * u1 + offset;
  const double low = std::floor(p0 - reach), high = std::ceil(p1 + reach);
  const int32_t run = static_cast<int32_t>(std::min<double>(n, 2 * reach + 2));
  AxisPart part;
  if (high <= 0) {
    part.first = 0;
    part.end = run;
    part.offset = offset + std::floor(-reach - p1);
  } else if (low >= n) {
    part.first = n - run;
    part.end = n;
    part.offset = offset - part.first + std::ceil(n + reach - p0);
  } else {
    part.first = static_cast<int32_t>(std::max(low, 0.0));
    part.end = static_cast<int32_t>(std::min<double>(high, n));
    part.offset = offset - part.first;
  }
  return part;
}

// Paints in tiles; the context moves by whole pixels and the mapping only
// scales (by at most kMaxTiledRatio) and moves.
bool PaintTiles(cairo_t* cr, const PixelView& p, const cairo_matrix_t& toPicture, int32_t x, int32_t y, int32_t width,
                int32_t height, cairo_filter_t filter) {
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  if (ctm.xx != 1 || ctm.yy != 1 || ctm.xy != 0 || ctm.yx != 0 || ctm.x0 != std::floor(ctm.x0) ||
      ctm.y0 != std::floor(ctm.y0) || std::abs(ctm.x0) > INT32_MAX || std::abs(ctm.y0) > INT32_MAX) {
    return false;
  }
  double targetW = 0, targetH = 0;
  TargetSize(cr, targetW, targetH);
  // The visible part in device pixels.
  const int64_t left = std::max<int64_t>(int64_t{x} + static_cast<int64_t>(ctm.x0), 0);
  const int64_t top = std::max<int64_t>(int64_t{y} + static_cast<int64_t>(ctm.y0), 0);
  const int64_t right = std::min<int64_t>(int64_t{x} + width + static_cast<int64_t>(ctm.x0), static_cast<int64_t>(targetW));
  const int64_t bottom =
      std::min<int64_t>(int64_t{y} + height + static_cast<int64_t>(ctm.y0), static_cast<int64_t>(targetH));
  if (left >= right || top >= bottom) return true;
  const double reachX = FilterReach(toPicture.xx), reachY = FilterReach(toPicture.yy);
  const int64_t tileW = std::max<int64_t>(1, static_cast<int64_t>(kTileReach / toPicture.xx));
  const int64_t tileH = std::max<int64_t>(1, static_cast<int64_t>(kTileReach / toPicture.yy));
  for (int64_t ty = top; ty < bottom; ty += tileH) {
    const int64_t ty1 = std::min(bottom, ty + tileH);
    const double u0y = static_cast<double>(ty) - ctm.y0, u1y = static_cast<double>(ty1) - ctm.y0;
    const AxisPart rows = PartOf(toPicture.yy, toPicture.y0, u0y, u1y, p.height, reachY);
    for (int64_t tx = left; tx < right; tx += tileW) {
      const int64_t tx1 = std::min(right, tx + tileW);
      const double u0x = static_cast<double>(tx) - ctm.x0, u1x = static_cast<double>(tx1) - ctm.x0;
      const AxisPart columns = PartOf(toPicture.xx, toPicture.x0, u0x, u1x, p.width, reachX);
      cairo_matrix_t toView = toPicture;
      toView.x0 = columns.offset;
      toView.y0 = rows.offset;
      if (!Fill(cr, p, columns.first, rows.first, columns.end - columns.first, rows.end - rows.first, toView, u0x, u0y,
                u1x - u0x, u1y - u0y, filter)) {
        return false;
      }
    }
  }
  return true;
}

// Averages the picture along the axes it is reduced on by more than
// kMaxTiledRatio, then paints the average.
bool PaintAveraged(cairo_t* cr, const PixelView& p, const cairo_matrix_t& toPicture, int32_t x, int32_t y,
                   int32_t width, int32_t height, cairo_filter_t filter) {
  const auto sideFor = [](int32_t n, double ratio) {
    if (ratio <= kMaxTiledRatio) return n;
    return static_cast<int32_t>(std::clamp(std::ceil(n * kAveragedRatio / ratio), 1.0, static_cast<double>(n)));
  };
  int32_t w = sideFor(p.width, toPicture.xx), h = sideFor(p.height, toPicture.yy);
  // A picture too small to average further is painted as it is.
  if (w == p.width && h == p.height) return PaintTiles(cr, p, toPicture, x, y, width, height, filter);
  // An average of too many pixels at once goes one axis at a time.
  const int64_t across = (int64_t{p.width} + w - 1) / w + 1, down = (int64_t{p.height} + h - 1) / h + 1;
  if (across * down > kMaxAveragedPixels && w < p.width && h < p.height) h = p.height;
  HBITMAP average = CreateDIBSection(w, -h, 32);
  if (average == nullptr) return false;
  bool ok = AverageInto(p.top, p.stride, p.width, p.height, average);
  if (ok) {
    const double kx = static_cast<double>(w) / p.width, ky = static_cast<double>(h) / p.height;
    cairo_matrix_t toAverage = toPicture;
    toAverage.xx *= kx;
    toAverage.x0 *= kx;
    toAverage.yy *= ky;
    toAverage.y0 *= ky;
    const PixelView view{average->bits, average->stride, w, h, p.alpha};
    ok = PaintPixels(cr, view, toAverage, x, y, width, height, filter);
  }
  DeleteObject(average);
  return ok;
}

}  // namespace

bool PaintPixels(cairo_t* cr, const PixelView& p, const cairo_matrix_t& toPicture, int32_t x, int32_t y, int32_t width,
                 int32_t height, cairo_filter_t filter) {
  if (cr == nullptr || p.top == nullptr || p.width < 1 || p.height < 1 || width < 1 || height < 1) return false;
  if (std::abs(p.stride) < int64_t{p.width} * 4 || std::abs(p.stride) > INT32_MAX || p.stride % 4 != 0) return false;
  for (const double v : {toPicture.xx, toPicture.yx, toPicture.xy, toPicture.yy, toPicture.x0, toPicture.y0}) {
    if (!std::isfinite(v)) return false;
  }
  bool visible = true;
  if (OneFillHolds(cr, p, toPicture, x, y, width, height, visible)) {
    return !visible || Fill(cr, p, 0, 0, p.width, p.height, toPicture, x, y, width, height, filter);
  }
  // Tiles and averages work on a mapping that scales and moves.
  if (toPicture.xy != 0 || toPicture.yx != 0 || !(toPicture.xx > 0) || !(toPicture.yy > 0)) return false;
  if (toPicture.xx > kMaxTiledRatio || toPicture.yy > kMaxTiledRatio) {
    return PaintAveraged(cr, p, toPicture, x, y, width, height, filter);
  }
  return PaintTiles(cr, p, toPicture, x, y, width, height, filter);
}

}  // namespace gdi
