// Draws the program's own artwork with Cairo:
//   - the seven gloss overlays (400 x 400, white with alpha, transparent
//     elsewhere), compiled in as resources CUSTOM/101 to CUSTOM/107;
//   - the sample masks shipped in the Mask folder (an opaque decorated frame
//     whose see-through window lets the picture show).
// The outputs are committed; run this again only to change the artwork:
//   make-artwork data/resources/CUSTOM data/Mask
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

constexpr int kGlossSize = 400;
constexpr double kPi = 3.14159265358979323846;

using Painter = std::function<void(cairo_t*)>;

bool WritePicture(const std::string& path, int width, int height, const Painter& paint) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_BEST);
  paint(cr);
  cairo_destroy(cr);
  const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!ok) std::fprintf(stderr, "make-artwork: cannot write %s\n", path.c_str());
  return ok;
}

// White, fading from `top` alpha at y0 to `bottom` alpha at y1.
void WhiteFade(cairo_t* cr, double y0, double top, double y1, double bottom) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, top);
  cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, bottom);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}

// A highlight over the top whose lower edge is drawn by `edge` from the left
// side to the right side (the path is closed along the top).
void TopHighlight(cairo_t* cr, double lowest, const std::function<void(cairo_t*)>& edge) {
  cairo_new_path(cr);
  cairo_move_to(cr, 0, 0);
  edge(cr);
  cairo_line_to(cr, kGlossSize, 0);
  cairo_close_path(cr);
  WhiteFade(cr, 0, 0.78, lowest, 0.12);
  cairo_fill(cr);
}

// 1: the top two fifths, lower edge a shallow downward curve.
void Gloss1(cairo_t* cr) {
  TopHighlight(cr, 175, [](cairo_t* c) {
    cairo_line_to(c, 0, 140);
    cairo_curve_to(c, 120, 175, 280, 175, kGlossSize, 140);
  });
}

// 2: the same with a wavy lower edge.
void Gloss2(cairo_t* cr) {
  TopHighlight(cr, 180, [](cairo_t* c) {
    cairo_line_to(c, 0, 150);
    for (int x = 0; x <= kGlossSize; x += 4) {
      cairo_line_to(c, x, 150 + 12 * std::sin(x / 400.0 * 3 * 2 * kPi) + 10 * std::sin(x / 400.0 * kPi));
    }
  });
}

// 3: lower edge a straight line rising to the right.
void Gloss3(cairo_t* cr) {
  TopHighlight(cr, 230, [](cairo_t* c) {
    cairo_line_to(c, 0, 230);
    cairo_line_to(c, kGlossSize, 110);
  });
}

// 4: the top left, bounded by a convex arc from the middle of the left edge
// to near the top of the right edge.
void Gloss4(cairo_t* cr) {
  cairo_new_path(cr);
  cairo_move_to(cr, 0, 0);
  cairo_line_to(cr, 0, 200);
  cairo_curve_to(cr, 170, 205, 320, 150, kGlossSize, 30);
  cairo_line_to(cr, kGlossSize, 0);
  cairo_close_path(cr);
  cairo_pattern_t* p = cairo_pattern_create_radial(0, 0, 0, 0, 0, 330);
  cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.8);
  cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0.1);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
  cairo_fill(cr);
}

// 5: one thin curved streak from the bottom, left of centre, to the top
// right corner, thickest in its middle.
void Gloss5(cairo_t* cr) {
  cairo_new_path(cr);
  cairo_move_to(cr, 130, kGlossSize);
  cairo_curve_to(cr, 170, 230, 260, 90, kGlossSize, 0);
  cairo_curve_to(cr, 245, 105, 150, 240, 130, kGlossSize);
  cairo_close_path(cr);
  cairo_pattern_t* p = cairo_pattern_create_linear(130, kGlossSize, kGlossSize, 0);
  cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.05);
  cairo_pattern_add_color_stop_rgba(p, 0.55, 1, 1, 1, 0.75);
  cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0.2);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
  cairo_fill(cr);
}

// 6: the top with a bowl-shaped lower edge, and a soft glow at the bottom.
void Gloss6(cairo_t* cr) {
  TopHighlight(cr, 190, [](cairo_t* c) {
    cairo_line_to(c, 0, 90);
    cairo_curve_to(c, 40, 200, 360, 200, kGlossSize, 90);
  });
  cairo_pattern_t* glow = cairo_pattern_create_radial(200, kGlossSize, 0, 200, kGlossSize, 190);
  cairo_pattern_add_color_stop_rgba(glow, 0, 1, 1, 1, 0.55);
  cairo_pattern_add_color_stop_rgba(glow, 1, 1, 1, 1, 0);
  cairo_set_source(cr, glow);
  cairo_pattern_destroy(glow);
  cairo_rectangle(cr, 0, 0, kGlossSize, kGlossSize);
  cairo_fill(cr);
}

// 7: a slanted lower edge, and a faint band across the bottom right corner.
void Gloss7(cairo_t* cr) {
  TopHighlight(cr, 200, [](cairo_t* c) {
    cairo_line_to(c, 0, 200);
    cairo_line_to(c, kGlossSize, 120);
  });
  cairo_new_path(cr);
  cairo_move_to(cr, 240, kGlossSize);
  cairo_line_to(cr, kGlossSize, 240);
  cairo_line_to(cr, kGlossSize, 300);
  cairo_line_to(cr, 300, kGlossSize);
  cairo_close_path(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.18);
  cairo_fill(cr);
}

// ---- masks ----------------------------------------------------------------

void HeartPath(cairo_t* cr, double cx, double top, double size) {
  const double s = size;
  cairo_new_path(cr);
  cairo_move_to(cr, cx, top + 0.28 * s);
  cairo_curve_to(cr, cx - 0.05 * s, top + 0.05 * s, cx - 0.5 * s, top - 0.02 * s, cx - 0.5 * s, top + 0.3 * s);
  cairo_curve_to(cr, cx - 0.5 * s, top + 0.55 * s, cx - 0.2 * s, top + 0.7 * s, cx, top + 0.95 * s);
  cairo_curve_to(cr, cx + 0.2 * s, top + 0.7 * s, cx + 0.5 * s, top + 0.55 * s, cx + 0.5 * s, top + 0.3 * s);
  cairo_curve_to(cr, cx + 0.5 * s, top - 0.02 * s, cx + 0.05 * s, top + 0.05 * s, cx, top + 0.28 * s);
  cairo_close_path(cr);
}

// A pink frame with scattered small hearts and a heart-shaped window.
void MaskHeart(cairo_t* cr) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 400, 400);
  cairo_pattern_add_color_stop_rgb(p, 0, 1.0, 0.72, 0.82);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.93, 0.45, 0.62);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
  cairo_paint(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.55);
  for (int i = 0; i < 24; ++i) {
    const double x = 20 + std::fmod(i * 137.5, 360.0), y = 15 + std::fmod(i * 89.0 + (i % 3) * 40, 370.0);
    HeartPath(cr, x, y, 18 + (i % 4) * 4);
    cairo_fill(cr);
  }
  HeartPath(cr, 200, 40, 340);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 10);
  cairo_stroke_preserve(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_fill(cr);
}

// A night-blue frame with stars and a round window ringed in gold.
void MaskRound(cairo_t* cr) {
  cairo_pattern_t* p = cairo_pattern_create_radial(200, 200, 100, 200, 200, 290);
  cairo_pattern_add_color_stop_rgb(p, 0, 0.16, 0.26, 0.55);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.05, 0.08, 0.25);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
  cairo_paint(cr);
  for (int i = 0; i < 40; ++i) {
    const double a = i * 2.39996, r = 170 + std::fmod(i * 53.0, 110.0);
    const double x = 200 + r * std::cos(a), y = 200 + r * std::sin(a), s = 3 + (i % 4);
    cairo_new_path(cr);
    for (int k = 0; k < 10; ++k) {
      const double rr = (k % 2) ? s * 0.45 : s * 1.4, ang = -kPi / 2 + k * kPi / 5;
      cairo_line_to(cr, x + rr * std::cos(ang), y + rr * std::sin(ang));
    }
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 1, 0.95, 0.7, 0.9);
    cairo_fill(cr);
  }
  cairo_new_path(cr);
  cairo_arc(cr, 200, 200, 160, 0, 2 * kPi);
  cairo_set_source_rgb(cr, 0.95, 0.78, 0.3);
  cairo_set_line_width(cr, 8);
  cairo_stroke_preserve(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_fill(cr);
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// A strip of film, landscape: dark with sprocket holes along both edges and
// a rounded window between them.
void MaskFilm(cairo_t* cr) {
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.11);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  for (int x = 12; x < 480; x += 32) {
    RoundedRect(cr, x, 10, 16, 22, 4);
    RoundedRect(cr, x, 288, 16, 22, 4);
  }
  cairo_fill(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_new_path(cr);
  RoundedRect(cr, 24, 44, 432, 232, 14);
  cairo_set_source_rgb(cr, 0.35, 0.33, 0.3);
  cairo_set_line_width(cr, 4);
  cairo_stroke_preserve(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_fill(cr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make-artwork GLOSS_FOLDER MASK_FOLDER\n");
    return 2;
  }
  const std::string gloss = argv[1], masks = argv[2];
  const Painter glosses[7] = {Gloss1, Gloss2, Gloss3, Gloss4, Gloss5, Gloss6, Gloss7};
  bool ok = true;
  for (int i = 0; i < 7; ++i) {
    ok &= WritePicture(gloss + "/" + std::to_string(101 + i) + ".png", kGlossSize, kGlossSize, glosses[i]);
  }
  ok &= WritePicture(masks + "/heart.png", 400, 400, MaskHeart);
  ok &= WritePicture(masks + "/round.png", 400, 400, MaskRound);
  ok &= WritePicture(masks + "/film.png", 480, 320, MaskFilm);
  return ok ? 0 : 1;
}
