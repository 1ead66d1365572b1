#include "platform/draw/mapped_paint.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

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
// Picture pixels to one destination pixel from which Cairo's good filter
// reduces rather than interpolates.
constexpr double kReducedFrom = 4.0 / 3.0;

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

// One fill of the user rectangle `user` from the pixels of `part` (the
// whole picture or a part of it) sampled through `toView` (user space to
// those pixels).
bool Fill(cairo_t* cr, const PixelView& part, const cairo_matrix_t& toView, const cairo_rectangle_t& user,
          cairo_filter_t filter) {
  cairo_surface_t* view = cairo_image_surface_create_for_data(
      const_cast<uint8_t*>(part.top), part.alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, part.width, part.height,
      static_cast<int>(part.stride));
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(view);
  cairo_pattern_set_matrix(pattern, &toView);
  cairo_pattern_set_filter(pattern, filter);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_set_source(cr, pattern);
  cairo_rectangle(cr, user.x, user.y, user.width, user.height);
  cairo_fill(cr);
  const bool ok = cairo_surface_status(view) == CAIRO_STATUS_SUCCESS &&
                  cairo_pattern_status(pattern) == CAIRO_STATUS_SUCCESS && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  // The context lets go of the view over memory it does not own.
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(view);
  return ok;
}

// Whether one fill of the user region `area` can sample the picture: the
// picture is an image Cairo holds, and what the fill reads of it (the
// visible part of the region, a device pixel wider on every side, and the
// filter's reach) stays within reach of its origin. `visible` is false when
// no part of the region is on the target.
bool OneFillHolds(cairo_t* cr, const PixelView& p, const cairo_matrix_t& toPicture, const Region& area,
                  bool& visible) {
  const double x = area.x, y = area.y, right = static_cast<double>(area.Right());
  const double bottom = static_cast<double>(area.Bottom());
  Box device;
  for (const auto& [ux, uy] : {std::pair{x, y}, std::pair{right, y}, std::pair{x, bottom}, std::pair{right, bottom}}) {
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

// One axis of a mapping: user positions u map to picture positions
// scale x u + offset, and device positions d are user positions moved by
// `move`; the picture has n pixels along it, and the filter reads `reach`
// picture pixels beyond what it maps onto.
struct AxisMap {
  double scale = 1, offset = 0, move = 0;
  int32_t n = 0;
  double reach = 0;
  bool flatten = false;
};

// The parts of one axis of the picture that the tiles along it read, for
// the device pixels [from, to). Within reach of the picture a tile is
// kTileReach picture pixels long and reads its pixels [first, end), mapped
// there by `offset`. Beyond the picture (and the filter's reach) every
// sample is the edge's pixel: those tiles are moved to just beyond the
// edge, so that their positions stay small, and with `flatten` one tile
// reaches to the end, its scale flattened.
struct AxisTile {
  int64_t d0 = 0, d1 = 0;  // device pixels
  int32_t first = 0, end = 0;
  double scale = 1, offset = 0;
};
std::vector<AxisTile> TilesOf(const AxisMap& axis, int64_t from, int64_t to) {
  const double scale = axis.scale, offset = axis.offset, move = axis.move, reach = axis.reach;
  const int32_t n = axis.n;
  const bool flatten = axis.flatten;
  std::vector<AxisTile> tiles;
  const auto pictureAt = [&](int64_t d) { return scale * (static_cast<double>(d) - move) + offset; };
  // Device positions up to `before` sample only left of the picture, from
  // `after` on only right of it.
  const int64_t before = static_cast<int64_t>(
      std::clamp(std::floor((-reach - offset) / scale + move), static_cast<double>(from), static_cast<double>(to)));
  const int64_t after = static_cast<int64_t>(std::clamp(std::ceil((n + reach - offset) / scale + move),
                                                        static_cast<double>(before), static_cast<double>(to)));
  const int64_t step = std::max<int64_t>(1, static_cast<int64_t>(kTileReach / scale));
  const int32_t run = static_cast<int32_t>(std::min<double>(n, 2 * reach + 2));
  const auto outside = [&](int64_t from0, int64_t to0, bool left) {
    for (int64_t d0 = from0; d0 < to0;) {
      const int64_t d1 = flatten ? to0 : std::min(to0, d0 + step);
      AxisTile t{d0, d1, left ? 0 : n - run, left ? run : n, scale, 0};
      if (flatten) t.scale = std::min(scale, 1.0 / static_cast<double>(d1 - d0));
      // The tile starts a pixel and the filter's reach beyond the edge.
      const double length = t.scale * static_cast<double>(d1 - d0);
      const double start = left ? -reach - 1 - length : n + reach + 1;
      t.offset = start - t.first - t.scale * (static_cast<double>(d0) - move);
      tiles.push_back(t);
      d0 = d1;
    }
  };
  outside(from, before, true);
  for (int64_t d0 = before; d0 < after; d0 += step) {
    const int64_t d1 = std::min(after, d0 + step);
    const double low = std::floor(pictureAt(d0) - reach), high = std::ceil(pictureAt(d1) + reach);
    AxisTile t{d0, d1, static_cast<int32_t>(std::clamp(low, 0.0, n - 1.0)), 0, scale, 0};
    t.end = static_cast<int32_t>(std::clamp(high, t.first + 1.0, static_cast<double>(n)));
    t.offset = offset - t.first;
    tiles.push_back(t);
  }
  outside(after, to, false);
  return tiles;
}

// Paints in tiles; the context moves by whole pixels and the mapping only
// scales (by at most kMaxTiledRatio) and moves.
bool PaintTiles(cairo_t* cr, const PixelView& p, const cairo_matrix_t& toPicture, const Region& area,
                cairo_filter_t filter) {
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  if (ctm.xx != 1 || ctm.yy != 1 || ctm.xy != 0 || ctm.yx != 0 || ctm.x0 != std::floor(ctm.x0) ||
      ctm.y0 != std::floor(ctm.y0) || std::abs(ctm.x0) > INT32_MAX || std::abs(ctm.y0) > INT32_MAX) {
    return false;
  }
  double targetW = 0, targetH = 0;
  TargetSize(cr, targetW, targetH);
  // The visible part in device pixels.
  const int64_t moveX = static_cast<int64_t>(ctm.x0), moveY = static_cast<int64_t>(ctm.y0);
  const int64_t left = std::max<int64_t>(int64_t{area.x} + moveX, 0);
  const int64_t top = std::max<int64_t>(int64_t{area.y} + moveY, 0);
  const int64_t right = std::min<int64_t>(area.Right() + moveX, static_cast<int64_t>(targetW));
  const int64_t bottom = std::min<int64_t>(area.Bottom() + moveY, static_cast<int64_t>(targetH));
  if (left >= right || top >= bottom) return true;
  // A flattened axis must not change the filter of the other: Cairo's good
  // filter turns bilinear when neither axis is reduced by 3/4 or more.
  const bool reducedX = toPicture.xx >= kReducedFrom, reducedY = toPicture.yy >= kReducedFrom;
  const std::vector<AxisTile> columns = TilesOf(
      {toPicture.xx, toPicture.x0, ctm.x0, p.width, FilterReach(toPicture.xx), !reducedX || reducedY}, left, right);
  const std::vector<AxisTile> rows = TilesOf(
      {toPicture.yy, toPicture.y0, ctm.y0, p.height, FilterReach(toPicture.yy), !reducedY || reducedX}, top, bottom);
  for (const AxisTile& r : rows) {
    for (const AxisTile& c : columns) {
      cairo_matrix_t toView;
      cairo_matrix_init(&toView, c.scale, 0, 0, r.scale, c.offset, r.offset);
      const cairo_rectangle_t user{static_cast<double>(c.d0) - ctm.x0, static_cast<double>(r.d0) - ctm.y0,
                                   static_cast<double>(c.d1 - c.d0), static_cast<double>(r.d1 - r.d0)};
      if (!Fill(cr, p.Part({c.first, r.first, c.end - c.first, r.end - r.first}), toView, user, filter)) {
        return false;
      }
    }
  }
  return true;
}

// Averages the picture along the axes it is reduced on by more than
// kMaxTiledRatio, then paints the average.
bool PaintAveraged(cairo_t* cr, const PixelView& p, const cairo_matrix_t& toPicture, const Region& area,
                   cairo_filter_t filter) {
  const auto sideFor = [](int32_t n, double ratio) {
    if (ratio <= kMaxTiledRatio) return n;
    return static_cast<int32_t>(std::clamp(std::ceil(n * kAveragedRatio / ratio), 1.0, static_cast<double>(n)));
  };
  int32_t w = sideFor(p.width, toPicture.xx), h = sideFor(p.height, toPicture.yy);
  // A picture too small to average further is painted as it is.
  if (w == p.width && h == p.height) return PaintTiles(cr, p, toPicture, area, filter);
  // An average of too many pixels at once goes one axis at a time.
  const int64_t across = (int64_t{p.width} + w - 1) / w + 1, down = (int64_t{p.height} + h - 1) / h + 1;
  if (across * down > kMaxAveragedPixels && w < p.width && h < p.height) h = p.height;
  HBITMAP average = CreateDIBSection(w, -h, 32);
  if (average == nullptr) return false;
  bool ok = AverageInto(p, average);
  if (ok) {
    const double kx = static_cast<double>(w) / p.width, ky = static_cast<double>(h) / p.height;
    cairo_matrix_t toAverage = toPicture;
    toAverage.xx *= kx;
    toAverage.x0 *= kx;
    toAverage.yy *= ky;
    toAverage.y0 *= ky;
    PixelView view = average->View();
    view.alpha = p.alpha;
    ok = PaintPixels(cr, view, toAverage, area, filter);
  }
  DeleteObject(average);
  return ok;
}

}  // namespace

bool PaintPixels(cairo_t* cr, const PixelView& p, const cairo_matrix_t& toPicture, const Region& area,
                 cairo_filter_t filter) {
  if (cr == nullptr || !p.Usable() || area.Empty()) return false;
  if (std::abs(p.stride) > INT32_MAX || p.stride % 4 != 0) return false;
  for (const double v : {toPicture.xx, toPicture.yx, toPicture.xy, toPicture.yy, toPicture.x0, toPicture.y0}) {
    if (!std::isfinite(v)) return false;
  }
  bool visible = true;
  if (OneFillHolds(cr, p, toPicture, area, visible)) {
    const cairo_rectangle_t user{static_cast<double>(area.x), static_cast<double>(area.y),
                                 static_cast<double>(area.width), static_cast<double>(area.height)};
    return !visible || Fill(cr, p, toPicture, user, filter);
  }
  // Tiles and averages work on a mapping that scales and moves.
  if (toPicture.xy != 0 || toPicture.yx != 0 || !(toPicture.xx > 0) || !(toPicture.yy > 0)) return false;
  if (toPicture.xx > kMaxTiledRatio || toPicture.yy > kMaxTiledRatio) {
    return PaintAveraged(cr, p, toPicture, area, filter);
  }
  return PaintTiles(cr, p, toPicture, area, filter);
}

}  // namespace gdi
