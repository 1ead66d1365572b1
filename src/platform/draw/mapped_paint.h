// Pictures from pixel memory painted with Cairo, at any size.
//
// Cairo's pixel library composites no picture of 32767 pixels a side or
// more (kMaxCairoSide), and it samples in 16.16 fixed point: the stretch of
// the picture a fill reads, taken one destination pixel wider on every side,
// must lie within 32767 pixels of the picture's origin. Beyond either limit
// a fill draws nothing while every status reports success. PaintPixels
// makes one fill when the picture and its mapping are within those limits
// (the Cairo fill it stands for), and otherwise paints the rectangle in
// tiles, each read from a view of the part of the picture it samples: the
// pixels one fill without the limits would give, but for the rounding of
// each tile's own fixed-point position (a level or two). A picture reduced
// more than a thousand times along an axis is first averaged (HALFTONE)
// down to sixteen pixels to a destination pixel, then painted.
#pragma once

#include <cairo.h>

#include "platform/draw/pixel_view.h"

namespace gdi {

// Fills the region `area` of the context's user space with the picture,
// sampled through `toPicture` (user space to picture pixels), its outermost
// pixels repeated beyond it, resampled by `filter`, with the context's
// operator; the fourth byte is read as the picture's `alpha` says. Beyond
// one fill the mapping may only scale (by positive factors) and move, and
// the context's own matrix only move by whole pixels; a context that turns
// the region takes only what one fill (of the picture or of its average)
// holds. True when everything visible was painted (nothing visible counts);
// false for an empty picture or region, a mapping that is no size, a
// picture beyond what a turned context takes, or when memory runs out.
bool PaintPixels(cairo_t* cr, const PixelView& picture, const cairo_matrix_t& toPicture, const Region& area,
                 cairo_filter_t filter);

}  // namespace gdi
