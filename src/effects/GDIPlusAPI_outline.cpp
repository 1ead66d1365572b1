/*
 * Appends to a PathBuilder the outline that DrawRoundRect fills and strokes. A zero radius gives
 * four straight sides. Any other radius gives one group of elements per corner, taken clockwise
 * from the top-right, and each group brings the side that leads into its corner. The builder's
 * joining segments close the gaps between groups.
 */
#include "effects/GDIPlusAPI_geometry.h"

namespace GDIPlusAPI::geometry {

void AddRoundRectOutline(PathBuilder& path, Coord L, Coord T, Coord R, Coord B, Coord r, const RoundRectArgs& a) {
  // The arcs sit in a 2r square in their corner. With L = 0, T = 0, R = 99 and r = 8, the
  // top-right arc's box is (83, 0, 16, 16), and the arc runs from (91, 0) at 270 degrees to (99,
  // 8).
  const Coord d = r + r;
  if (r.whole == 0) {
    path.Line(L, T, R, T);
    path.Line(R, T, R, B);
    path.Line(R, B, L, B);
    path.Line(L, B, L, T);
  } else {
    switch (a.CornerTR) {
      case CornerRound:
        path.Line(L + r, T, R - r, T);
        path.Arc(R - d, T, d, d, 270, 90);
        break;
      case CornerSquare:
        path.Line(L + r, T, R - r, T);
        path.Line(R - r, T, R, T);
        path.Line(R, T, R, T + r);
        break;
      // Only the diagonal is added here. The straight side between two bevelled corners comes from
      // the builder joining this diagonal's end, (R, T + r), to the start of the next corner's
      // element.
      case CornerBevel:
        path.Line(R - r, T, R, T + r);
        break;
      default:
        break;
    }
    switch (a.CornerBR) {
      case CornerRound:
        path.Line(R, T + r, R, B - r);
        path.Arc(R - d, B - d, d, d, 0, 90);
        break;
      case CornerSquare:
        path.Line(R, T + r, R, B - r);
        path.Line(R, B - r, R, B);
        path.Line(R - r, B, R, B);
        break;
      case CornerBevel:
        path.Line(R, B - r, R - r, B);
        break;
      default:
        break;
    }
    switch (a.CornerBL) {
      case CornerRound:
        path.Line(L + r, B, R - r, B);
        path.Arc(L, B - d, d, d, 90, 90);
        break;
      case CornerSquare:
        path.Line(L + r, B, R - r, B);
        path.Line(L, B, L + r, B);
        path.Line(L, B, L, B - r);
        break;
      case CornerBevel:
        path.Line(L + r, B, L, B - r);
        break;
      default:
        break;
    }
    switch (a.CornerTL) {
      case CornerRound:
        path.Line(L, T + r, L, B - r);
        path.Arc(L, T, d, d, 180, 90);
        break;
      case CornerSquare:
        path.Line(L, T + r, L, B - r);
        path.Line(L, T + r, L, T);
        path.Line(L, T, L + r, T);
        break;
      case CornerBevel:
        path.Line(L, T + r, L + r, T);
        break;
      default:
        break;
    }
  }
}

}  // namespace GDIPlusAPI::geometry
