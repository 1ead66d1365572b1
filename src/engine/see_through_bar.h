// The strokes of the see-through bar.
#pragma once

#include <cstdint>
#include <vector>

namespace engine {

// One straight stroke from (x1, y1) to (x2, y2), in pixels of the layer (pixel
// centres on whole coordinates, y downward).
struct BarStroke {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool operator==(const BarStroke&) const = default;
};

// The strokes, in drawing order, of the bar choice at `position` on a layer of
// W x H with a bar (pen) width of w: 1 bottom-left corner, 2 bottom edge,
// 3 bottom-right corner, 4 left edge, 5 middle row, 6 right edge, 7 top-left
// corner, 8 top edge, 9 top-right corner; the diagonal pairs 10 (bottom left,
// top right), 11 (bottom right, top left), 12 (top left, top right) and 13
// all four corners. Any other position has none.
std::vector<BarStroke> SeeThroughBarStrokes(int32_t position, double W, double H, double w);

}  // namespace engine
