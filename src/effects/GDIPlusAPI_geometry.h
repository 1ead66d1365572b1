// The geometry of the vector drawing primitives: the coordinates they are
// given and drawn at, the path builder that joins lines and arcs as the
// imaging service's path object does, and the outline of a rectangle with
// round, square or bevelled corners.
#pragma once

#include <cairo.h>

#include <cmath>
#include <cstdint>

#include "effects/GDIPlusAPI.h"

namespace GDIPlusAPI::geometry {

inline constexpr double kDegreesToRadians = 0.0174532925199433;

// Coordinates are 16-bit numbers; one outside that range skips its element.
inline bool FitsInt16(int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

// A coordinate of an outline: the whole number it is given as, on which the
// 16-bit limits are judged, and the place where it is drawn (the same
// number, or half a pixel further out where a fill covers its edge pixels).
// Sums and differences carry both.
struct Coord {
  int64_t whole = 0;
  double at = 0;
  // A plain number is drawn where it is.
  Coord(int64_t v) : whole(v), at(static_cast<double>(v)) {}
  Coord(int64_t v, double drawnAt) : whole(v), at(drawnAt) {}
  friend Coord operator+(Coord a, Coord b) { return {a.whole + b.whole, a.at + b.at}; }
  friend Coord operator-(Coord a, Coord b) { return {a.whole - b.whole, a.at - b.at}; }
};

// Builds a path the way the imaging service's path object does: every line
// or arc that does not start where the previous one ended is joined to it by
// a straight segment. A coordinate whose whole number lies outside 16 bits
// skips the element.
class PathBuilder {
 public:
  explicit PathBuilder(cairo_t* cr) : cr_(cr) { cairo_new_path(cr_); }

  void Line(Coord x1, Coord y1, Coord x2, Coord y2) {
    if (!FitsInt16(x1.whole) || !FitsInt16(y1.whole) || !FitsInt16(x2.whole) || !FitsInt16(y2.whole)) return;
    To(x1.at, y1.at);
    cairo_line_to(cr_, x2.at, y2.at);
    SetEnd(x2.at, y2.at);
  }

  // An arc of the ellipse inside (x, y, w, h) from `start` degrees sweeping
  // `sweep` degrees clockwise (0 degrees points right, 90 down).
  void Arc(Coord x, Coord y, Coord w, Coord h, double start, double sweep) {
    if (!FitsInt16(x.whole) || !FitsInt16(y.whole) || !FitsInt16(w.whole) || !FitsInt16(h.whole) || w.whole <= 0 ||
        h.whole <= 0) {
      return;
    }
    const double cx = x.at + w.at / 2.0, cy = y.at + h.at / 2.0, rx = w.at / 2.0, ry = h.at / 2.0;
    const double a1 = start * kDegreesToRadians, a2 = (start + sweep) * kDegreesToRadians;
    const double sx = cx + rx * std::cos(a1), sy = cy + ry * std::sin(a1);
    To(sx, sy);
    cairo_save(cr_);
    cairo_translate(cr_, cx, cy);
    cairo_scale(cr_, rx, ry);
    if (sweep >= 0) {
      cairo_arc(cr_, 0, 0, 1, a1, a2);
    } else {
      cairo_arc_negative(cr_, 0, 0, 1, a1, a2);
    }
    cairo_restore(cr_);
    SetEnd(cx + rx * std::cos(a2), cy + ry * std::sin(a2));
  }

  void Close() {
    if (started_) cairo_close_path(cr_);
  }
  bool Empty() const { return !started_; }

 private:
  void To(double x, double y) {
    if (!started_) {
      cairo_move_to(cr_, x, y);
      started_ = true;
    } else if (x != endX_ || y != endY_) {
      cairo_line_to(cr_, x, y);
    }
  }
  void SetEnd(double x, double y) {
    endX_ = x;
    endY_ = y;
  }

  cairo_t* cr_;
  bool started_ = false;
  double endX_ = 0, endY_ = 0;
};

// The outline of DrawRoundRect through (L, T)-(R, B) with corners of radius
// r, each by its style, in the order top-right, bottom-right, bottom-left,
// top-left.
void AddRoundRectOutline(PathBuilder& path, Coord L, Coord T, Coord R, Coord B, Coord r, const RoundRectArgs& a);

}  // namespace GDIPlusAPI::geometry
