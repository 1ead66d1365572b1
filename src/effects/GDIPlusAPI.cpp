#include "effects/GDIPlusAPI.h"

#include <pango/pangocairo.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "effects/GDIPlusAPI_geometry.h"
#include "effects/GDIPlusAPI_texture.h"
#include "platform/base/vb.h"
#include "platform/draw/text.h"

namespace GDIPlusAPI {

namespace {

using geometry::Coord;
using geometry::FitsInt16;
using geometry::kDegreesToRadians;
using geometry::PathBuilder;

constexpr double kMiterLimit = 10.0;

void SetArgb(cairo_t* cr, uint32_t argb) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        (argb >> 24) / 255.0);
}

// A Cairo context over the device context's bitmap. `base` maps logical
// coordinates to the bitmap (the viewport origin); the drawing matrix adds
// the half-pixel shift that puts pixel centres on integer coordinates.
class Canvas {
 public:
  explicit Canvas(gdi::HDC dc) : cr_(gdi::CreateCairoContext(dc)) {
    if (cr_ == nullptr) return;
    cairo_get_matrix(cr_, &base_);
    cairo_translate(cr_, 0.5, 0.5);
    cairo_get_matrix(cr_, &shifted_);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr_, kMiterLimit);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  }
  ~Canvas() {
    if (cr_ != nullptr) cairo_destroy(cr_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  cairo_t* cr() const { return cr_; }
  explicit operator bool() const { return cr_ != nullptr; }
  // Sets a pattern anchored at the logical origin (textures) or in the
  // shifted drawing space (gradients).
  void SetSourceAnchored(cairo_pattern_t* pattern, bool pixelAnchored) {
    cairo_set_matrix(cr_, pixelAnchored ? &base_ : &shifted_);
    cairo_set_source(cr_, pattern);
    cairo_set_matrix(cr_, &shifted_);
  }
  void SetDeviceSource(cairo_pattern_t* pattern) {
    cairo_identity_matrix(cr_);
    cairo_set_source(cr_, pattern);
    cairo_set_matrix(cr_, &shifted_);
  }

 private:
  cairo_t* cr_;
  cairo_matrix_t base_{};
  cairo_matrix_t shifted_{};
};

double PenLineWidth(double width) { return width > 0 ? width : 1.0; }

// ---- gamma-corrected compositing ----------------------------------------

struct GammaTables {
  std::array<float, 256> decode{};   // 8-bit value -> linear light 0..1
  std::vector<uint8_t> encode;       // linear light in 1/65535 steps -> 8-bit value
  GammaTables() : encode(65536) {
    for (int v = 0; v < 256; ++v) decode[v] = static_cast<float>(std::pow(v / 255.0, 2.2));
    for (int i = 0; i < 65536; ++i) {
      encode[i] = static_cast<uint8_t>(std::lround(255.0 * std::pow(i / 65535.0, 1 / 2.2)));
    }
  }
  uint8_t Encode(float linear) const {
    const float c = std::clamp(linear, 0.0f, 1.0f);
    return encode[static_cast<size_t>(c * 65535.0f + 0.5f)];
  }
};

const GammaTables& Gamma() {
  static const GammaTables tables;
  return tables;
}

// Strokes lines in one solid colour blended in linear light: the lines' alpha
// (pen alpha x coverage, lines composed over each other) is drawn into an A8
// mask with the same geometry, then the colour is blended into the bitmap
// through the mask.
class GammaStroke {
 public:
  GammaStroke(gdi::HDC dc, double penWidth, uint32_t argb) : dc_(dc), argb_(argb) {
    // Validates the target the same way every primitive does.
    cairo_t* probe = gdi::CreateCairoContext(dc);
    if (probe == nullptr) return;
    cairo_destroy(probe);
    bitmap_ = gdi::GetCurrentBitmap(dc);
    mask_ = cairo_image_surface_create(CAIRO_FORMAT_A8, bitmap_->width, bitmap_->height);
    if (cairo_surface_status(mask_) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(mask_);
      mask_ = nullptr;
      return;
    }
    cr_ = cairo_create(mask_);
    const gdi::POINT org = gdi::GetViewportOrg(dc);
    cairo_translate(cr_, org.x + 0.5, org.y + 0.5);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr_, kMiterLimit);
    cairo_set_line_width(cr_, PenLineWidth(penWidth));
    cairo_set_source_rgba(cr_, 0, 0, 0, (argb >> 24) / 255.0);
  }
  ~GammaStroke() {
    if (cr_ != nullptr) cairo_destroy(cr_);
    if (mask_ != nullptr) cairo_surface_destroy(mask_);
  }
  GammaStroke(const GammaStroke&) = delete;
  GammaStroke& operator=(const GammaStroke&) = delete;

  explicit operator bool() const { return cr_ != nullptr; }

  // The bitmap's extent in drawing coordinates, widened by the pen.
  void VisibleArea(double& xLow, double& yLow, double& xHigh, double& yHigh) const {
    const gdi::POINT org = gdi::GetViewportOrg(dc_);
    const double margin = cairo_get_line_width(cr_) + 2;
    xLow = -org.x - 0.5 - margin;
    yLow = -org.y - 0.5 - margin;
    xHigh = bitmap_->width - org.x - 0.5 + margin;
    yHigh = bitmap_->height - org.y - 0.5 + margin;
  }

  // One line, cut to the visible area first (its ends then lie outside the
  // picture, so the cut changes no pixel, and Cairo never sees coordinates
  // beyond its fixed-point range).
  void Line(double x1, double y1, double x2, double y2) {
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
    double xLow, yLow, xHigh, yHigh;
    VisibleArea(xLow, yLow, xHigh, yHigh);
    double t0 = 0, t1 = 1;
    const double dx = x2 - x1, dy = y2 - y1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - xLow, xHigh - x1, y1 - yLow, yHigh - y1};
    for (int i = 0; i < 4; ++i) {
      if (p[i] == 0) {
        if (q[i] < 0) return;
        continue;
      }
      const double t = q[i] / p[i];
      if (p[i] < 0) {
        t0 = std::max(t0, t);
      } else {
        t1 = std::min(t1, t);
      }
      if (t0 > t1) return;
    }
    cairo_new_path(cr_);
    cairo_move_to(cr_, x1 + t0 * dx, y1 + t0 * dy);
    cairo_line_to(cr_, x1 + t1 * dx, y1 + t1 * dy);
    cairo_stroke(cr_);
    any_ = true;
  }

  // Blends the colour through the mask into the bitmap.
  void Finish() {
    if (!any_) return;
    cairo_surface_flush(mask_);
    const GammaTables& g = Gamma();
    const uint8_t* maskData = cairo_image_surface_get_data(mask_);
    const int maskStride = cairo_image_surface_get_stride(mask_);
    const float src[3] = {g.decode[argb_ & 0xFF], g.decode[(argb_ >> 8) & 0xFF], g.decode[(argb_ >> 16) & 0xFF]};
    for (int32_t y = 0; y < bitmap_->height; ++y) {
      const uint8_t* m = maskData + static_cast<ptrdiff_t>(y) * maskStride;
      uint8_t* row = bitmap_->RowTop(y);
      for (int32_t x = 0; x < bitmap_->width; ++x) {
        const uint32_t cover = m[x];
        if (cover == 0) continue;
        uint8_t* p = row + static_cast<ptrdiff_t>(x) * 4;
        const float sa = cover / 255.0f;
        const uint32_t da8 = p[3];
        const float da = da8 / 255.0f;
        const float outA = sa + da * (1.0f - sa);
        for (int k = 0; k < 3; ++k) {
          // The destination's straight colour, decoded to linear light.
          float dLinear = 0;
          if (da8 != 0) {
            const uint32_t straight = std::min<uint32_t>(255, (p[k] * 255u + da8 / 2) / da8);
            dLinear = g.decode[straight];
          }
          const float premulLinear = src[k] * sa + dLinear * da * (1.0f - sa);
          const uint8_t straightOut = g.Encode(premulLinear / outA);
          p[k] = static_cast<uint8_t>(std::lround(straightOut * outA));
        }
        p[3] = static_cast<uint8_t>(std::lround(outA * 255.0f));
      }
    }
  }

 private:
  gdi::HDC dc_;
  uint32_t argb_;
  gdi::HBITMAP bitmap_ = nullptr;
  cairo_surface_t* mask_ = nullptr;
  cairo_t* cr_ = nullptr;
  bool any_ = false;
};

// ---- brushes and pens ---------------------------------------------------

// The imaging service's own existence test for texture files: the path has
// readable attributes and is not a folder.
bool TextureFileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

struct PatternDeleter {
  void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using PatternPtr = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

// A repeating, nearest-sampled texture of the picture file (or of the
// bitmap, when there is one), or none.
PatternPtr TexturePattern(const std::string& path, int32_t rotateFlip, gdi::HBITMAP bitmap = nullptr) {
  cairo_surface_t* image = nullptr;
  if (bitmap != nullptr) {
    image = texture::TextureOfBitmap(bitmap, rotateFlip);
  } else if (TextureFileExists(path)) {
    image = texture::LoadTexture(path, rotateFlip);
  }
  if (image == nullptr) return nullptr;
  PatternPtr pattern(cairo_pattern_create_for_surface(image));
  cairo_surface_destroy(image);
  cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_NEAREST);
  return pattern;
}

// A linear gradient repeating beyond its ends; none for equal end points.
PatternPtr LinearPattern(double x1, double y1, double x2, double y2, uint32_t c1, uint32_t c2) {
  if (x1 == x2 && y1 == y2) return nullptr;
  PatternPtr p(cairo_pattern_create_linear(x1, y1, x2, y2));
  auto stop = [&](double offset, uint32_t c) {
    cairo_pattern_add_color_stop_rgba(p.get(), offset, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                                      (c & 0xFF) / 255.0, (c >> 24) / 255.0);
  };
  stop(0, c1);
  stop(1, c2);
  cairo_pattern_set_extend(p.get(), CAIRO_EXTEND_REPEAT);
  return p;
}

void MeshCorner(cairo_pattern_t* mesh, unsigned corner, uint32_t c) {
  cairo_mesh_pattern_set_corner_color_rgba(mesh, corner, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                                           (c & 0xFF) / 255.0, (c >> 24) / 255.0);
}

// A path gradient over the current path (in device space): `centre` at the
// centroid of the outline's area, `surround` along the outline, interpolated
// along the lines from the centre (a fan of triangles from the centre to
// every edge of the flattened outline).
PatternPtr PathGradientPattern(cairo_t* cr, uint32_t centre, uint32_t surround) {
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_path_t* flat = cairo_copy_path_flat(cr);
  cairo_restore(cr);
  if (flat == nullptr || flat->status != CAIRO_STATUS_SUCCESS) {
    if (flat != nullptr) cairo_path_destroy(flat);
    return nullptr;
  }
  // The outline as closed polygons.
  std::vector<std::vector<std::pair<double, double>>> polygons;
  for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
    const cairo_path_data_t& d = flat->data[i];
    switch (d.header.type) {
      case CAIRO_PATH_MOVE_TO:
        polygons.emplace_back();
        polygons.back().emplace_back(flat->data[i + 1].point.x, flat->data[i + 1].point.y);
        break;
      case CAIRO_PATH_LINE_TO:
        if (polygons.empty()) polygons.emplace_back();
        polygons.back().emplace_back(flat->data[i + 1].point.x, flat->data[i + 1].point.y);
        break;
      default:
        break;
    }
  }
  cairo_path_destroy(flat);

  // Centroid of the area (points' mean when the area vanishes).
  double area2 = 0, cx = 0, cy = 0, mx = 0, my = 0;
  size_t count = 0;
  for (const auto& poly : polygons) {
    for (size_t i = 0; i < poly.size(); ++i) {
      const auto [x0, y0] = poly[i];
      const auto [x1, y1] = poly[(i + 1) % poly.size()];
      const double cross = x0 * y1 - x1 * y0;
      area2 += cross;
      cx += (x0 + x1) * cross;
      cy += (y0 + y1) * cross;
      mx += x0;
      my += y0;
      ++count;
    }
  }
  if (count < 3) return nullptr;
  if (std::fabs(area2) > 1e-9) {
    cx /= 3 * area2;
    cy /= 3 * area2;
  } else {
    cx = mx / static_cast<double>(count);
    cy = my / static_cast<double>(count);
  }

  PatternPtr mesh(cairo_pattern_create_mesh());
  for (const auto& poly : polygons) {
    for (size_t i = 0; i < poly.size(); ++i) {
      const auto [x0, y0] = poly[i];
      const auto [x1, y1] = poly[(i + 1) % poly.size()];
      if (x0 == x1 && y0 == y1) continue;
      cairo_mesh_pattern_begin_patch(mesh.get());
      cairo_mesh_pattern_move_to(mesh.get(), cx, cy);
      cairo_mesh_pattern_line_to(mesh.get(), x0, y0);
      cairo_mesh_pattern_line_to(mesh.get(), x1, y1);
      MeshCorner(mesh.get(), 0, centre);
      MeshCorner(mesh.get(), 1, surround);
      MeshCorner(mesh.get(), 2, surround);
      MeshCorner(mesh.get(), 3, centre);
      cairo_mesh_pattern_end_patch(mesh.get());
    }
  }
  return mesh;
}

struct Pen {
  bool present = false;
  uint32_t color = 0;
  PatternPtr texture;
  double width = 1;
};

Pen MakePen(int32_t penType, int16_t penWidth, uint32_t penColor, const std::string& penTexture,
            int32_t penRotateFlip) {
  Pen pen;
  pen.width = PenLineWidth(penWidth);
  if (penType == PenSolid) {
    pen.present = true;
    pen.color = penColor;
  } else if (penType == PenTexture) {
    pen.texture = TexturePattern(penTexture, penRotateFlip);
    pen.present = pen.texture != nullptr;
  }
  return pen;
}

void StrokeWith(Canvas& canvas, const Pen& pen) {
  if (!pen.present) return;
  cairo_t* cr = canvas.cr();
  if (pen.texture) {
    canvas.SetSourceAnchored(pen.texture.get(), true);
  } else {
    SetArgb(cr, pen.color);
  }
  cairo_set_line_width(cr, pen.width);
  cairo_stroke_preserve(cr);
}

// The brush of a fill type for the current path; `linear` gives the two end
// points of a linear gradient.
bool FillWith(Canvas& canvas, int32_t fillType, uint32_t c1, uint32_t c2, const std::string& fillTexture,
              int32_t fillRotateFlip, const double linear[4], gdi::HBITMAP fillBitmap = nullptr) {
  cairo_t* cr = canvas.cr();
  switch (fillType) {
    case FillSolid:
      SetArgb(cr, c1);
      break;
    case FillPathGradient: {
      PatternPtr p = PathGradientPattern(cr, c1, c2);
      if (!p) return false;
      canvas.SetDeviceSource(p.get());
      break;
    }
    case FillLinearGradient: {
      PatternPtr p = LinearPattern(linear[0], linear[1], linear[2], linear[3], c1, c2);
      if (!p) return false;
      canvas.SetSourceAnchored(p.get(), false);
      break;
    }
    case FillTexture: {
      PatternPtr p = TexturePattern(fillTexture, fillRotateFlip, fillBitmap);
      if (!p) return false;
      canvas.SetSourceAnchored(p.get(), true);
      break;
    }
    default:
      return false;
  }
  cairo_fill_preserve(cr);
  return true;
}

// Inclusive loop k = first, first + step, ... <= last, limited to the values
// for which [k + lowOffset, k + highOffset] meets [visibleLow, visibleHigh].
template <typename F>
void VisibleLoop(int64_t first, int64_t last, int64_t step, double lowOffset, double highOffset, double visibleLow,
                 double visibleHigh, F&& body) {
  if (step < 1 || first > last) return;
  // k + highOffset >= visibleLow  and  k + lowOffset <= visibleHigh.
  const double kMin = visibleLow - highOffset, kMax = visibleHigh - lowOffset;
  if (!(kMin <= kMax)) return;
  int64_t i0 = 0;
  if (kMin > static_cast<double>(first)) {
    const double n = std::ceil((kMin - static_cast<double>(first)) / static_cast<double>(step));
    if (n > static_cast<double>(last - first) / static_cast<double>(step) + 1) return;
    i0 = static_cast<int64_t>(n);
  }
  const int64_t iLast = (last - first) / step;
  int64_t i1 = iLast;
  if (kMax < static_cast<double>(last)) {
    const double n = std::floor((kMax - static_cast<double>(first)) / static_cast<double>(step));
    if (n < 0) return;
    i1 = std::min<int64_t>(iLast, static_cast<int64_t>(n));
  }
  for (int64_t i = i0; i <= i1; ++i) body(first + i * step);
}

bool RoundBound(double v, int64_t& out) {
  int32_t r;
  if (!vb::TryToInt32(v, r)) return false;
  out = r;
  return true;
}

}  // namespace

uint32_t ColorARGB(uint8_t Alpha, uint8_t Red, uint8_t Green, uint8_t Blue) {
  return static_cast<uint32_t>(Alpha) * 16777216u + static_cast<uint32_t>(Red) * 65536u +
         static_cast<uint32_t>(Green) * 256u + Blue;
}

RGBColor SplitColor(int32_t Color) {
  RGBColor c;
  c.Red = Color & 255;
  c.Green = static_cast<int32_t>(vb::IDiv(Color, 256)) & 255;
  c.Blue = static_cast<int32_t>(vb::IDiv(Color, 65536)) & 255;
  return c;
}

void DrawStripes(gdi::HDC hDC, float X1, float Y1, float X2, float Y2, float PenWidth, uint8_t Alpha, int32_t Color,
                 int32_t Style, int32_t Step) {
  if (Step < 1 || Style < StripeHorizontal || Style > StripeFallingLeft) return;
  const RGBColor rgb = SplitColor(Color);
  GammaStroke stroke(hDC, PenWidth, ColorARGB(Alpha, static_cast<uint8_t>(rgb.Red), static_cast<uint8_t>(rgb.Green),
                                              static_cast<uint8_t>(rgb.Blue)));
  if (!stroke) return;
  // Lines entirely outside the bitmap are skipped (they would draw nothing),
  // so that huge bounds cannot make the loop run for long.
  double xLow, yLow, xHigh, yHigh;
  stroke.VisibleArea(xLow, yLow, xHigh, yHigh);
  const double x1 = X1, y1 = Y1, x2 = X2, y2 = Y2;
  // For the diagonal styles: the horizontal reach of one stripe inside the
  // visible rows, relative to its start d.
  const auto reach = [&](double run, double& low, double& high) {
    double t0 = 0, t1 = 1;
    if (y2 != y1) {
      const double ta = (yLow - y1) / (y2 - y1), tb = (yHigh - y1) / (y2 - y1);
      t0 = std::max(0.0, std::min(ta, tb));
      t1 = std::min(1.0, std::max(ta, tb));
    } else if (y1 < yLow || y1 > yHigh) {
      return false;
    }
    if (!(t0 <= t1)) return false;
    low = std::min(run * t0, run * t1);
    high = std::max(run * t0, run * t1);
    return true;
  };
  int64_t first = 0, last = 0;
  double low = 0, high = 0;
  switch (Style) {
    case StripeHorizontal:
      if (!RoundBound(y1, first) || !RoundBound(y2, last)) return;
      VisibleLoop(first, last, Step, 0, 0, yLow, yHigh, [&](int64_t y) {
        stroke.Line(x1, static_cast<double>(y), x2, static_cast<double>(y));
      });
      break;
    case StripeVertical:
      if (!RoundBound(x1, first) || !RoundBound(x2, last)) return;
      VisibleLoop(first, last, Step, 0, 0, xLow, xHigh, [&](int64_t x) {
        stroke.Line(static_cast<double>(x), y1, static_cast<double>(x), y2);
      });
      break;
    case StripeFallingRight:
      if (!RoundBound(static_cast<float>(X1 - X2), first) || !RoundBound(x2, last)) return;
      if (!reach(x2, low, high)) return;
      VisibleLoop(first, last, Step, low, high, xLow, xHigh, [&](int64_t d) {
        stroke.Line(static_cast<double>(d), y1, static_cast<double>(d) + x2, y2);
      });
      break;
    case StripeFallingLeft:
      if (!RoundBound(x1, first) || !RoundBound(static_cast<float>(2 * X2), last)) return;
      if (!reach(-x2, low, high)) return;
      VisibleLoop(first, last, Step, low, high, xLow, xHigh, [&](int64_t d) {
        stroke.Line(static_cast<double>(d), y1, static_cast<double>(d) - x2, y2);
      });
      break;
    default:
      return;
  }
  stroke.Finish();
}

void DrawLine(gdi::HDC hDC, float X1, float Y1, float X2, float Y2, float PenWidth, uint8_t Alpha, uint8_t Red,
              uint8_t Green, uint8_t Blue) {
  GammaStroke stroke(hDC, PenWidth, ColorARGB(Alpha, Red, Green, Blue));
  if (!stroke) return;
  stroke.Line(X1, Y1, X2, Y2);
  stroke.Finish();
}

namespace {

// The text's size in pixels (points at 96 dots an inch).
double Em(int16_t FontSize) { return FontSize * 96.0 / 72.0; }
// The room kept free on either side of a text: a sixth of its size.
double TextPad(int16_t FontSize) { return Em(FontSize) / 6.0; }
// The alignment asked for: near (0), centre (1) or far (2); an unknown
// value leaves the near one.
int32_t KnownAlignment(int32_t Alignment) { return (Alignment >= 0 && Alignment <= 2) ? Alignment : 0; }

// The layout of a text that DrawTextInRect draws (its font, style and
// alignment) on `cr`, wrapped to `Width` less the padding when that is
// above 0: at words, and a word with no room on a line of its own between
// two of its characters, with no hyphen the text does not have. nullptr
// for a size below 1 or no text.
PangoLayout* TextLayout(cairo_t* cr, float Width, const std::string& Text, int32_t Alignment,
                        const std::string& FontName, int16_t FontSize, int32_t FontStyle) {
  if (FontSize < 1 || Text.empty()) return nullptr;
  const double pad = TextPad(FontSize);

  PangoLayout* layout = pango_cairo_create_layout(cr);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
  cairo_font_options_destroy(options);
  pango_layout_context_changed(layout);

  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, FontName.empty() ? "sans-serif" : FontName.c_str());
  pango_font_description_set_weight(desc, (FontStyle & 1) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(desc, (FontStyle & 2) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_font_description_set_absolute_size(desc, Em(FontSize) * PANGO_SCALE);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);

  std::string text = Text;
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    text = fixed;
    g_free(fixed);
  }
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  PangoAttrList* attrs = pango_attr_list_new();
  if (FontStyle & 4) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (FontStyle & 8) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
  if (Width > 0) text::BreakWithoutHyphens(attrs);
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);

  const int32_t align = KnownAlignment(Alignment);
  pango_layout_set_alignment(layout, align == 1   ? PANGO_ALIGN_CENTER
                                     : align == 2 ? PANGO_ALIGN_RIGHT
                                                  : PANGO_ALIGN_LEFT);
  if (Width > 0) {
    const double inner = std::max(1.0, Width - 2 * pad);
    pango_layout_set_width(layout, static_cast<int>(inner * PANGO_SCALE));
    pango_layout_set_wrap(layout, text::kWrapBetweenCharacters);
  }
  return layout;
}

}  // namespace

float TextHeightInRect(float Width, const std::string& Text, const std::string& FontName, int16_t FontSize,
                       int32_t FontStyle) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = cairo_status(cr) == CAIRO_STATUS_SUCCESS
                            ? TextLayout(cr, Width, Text, 0, FontName, FontSize, FontStyle)
                            : nullptr;
  float height = 0;
  if (layout != nullptr) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    height = static_cast<float>(logical.height / static_cast<double>(PANGO_SCALE));
    g_object_unref(layout);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return height;
}

void DrawTextInRect(gdi::HDC hDC, float X, float Y, float Width, float Height, const std::string& Text,
                    int32_t Alignment, uint32_t Color, const std::string& FontName, int16_t FontSize,
                    int32_t FontStyle) {
  if (FontSize < 1 || Text.empty()) return;
  Canvas canvas(hDC);
  if (!canvas) return;
  cairo_t* cr = canvas.cr();
  const double pad = TextPad(FontSize);
  PangoLayout* layout = TextLayout(cr, Width, Text, Alignment, FontName, FontSize, FontStyle);
  const int32_t align = KnownAlignment(Alignment);
  const bool limitWidth = Width > 0, limitHeight = Height > 0;
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  const double textW = logical.width / static_cast<double>(PANGO_SCALE);
  const double textH = logical.height / static_cast<double>(PANGO_SCALE);

  double x;
  if (limitWidth) {
    x = X + pad;  // the layout aligns its lines inside the padded width
  } else {
    x = align == 1 ? X - textW / 2 : align == 2 ? X - textW - pad : X + pad;
  }
  double y;
  if (limitHeight) {
    y = align == 1 ? Y + (Height - textH) / 2 : align == 2 ? Y + Height - textH : Y;
  } else {
    y = align == 1 ? Y - textH / 2 : align == 2 ? Y - textH : Y;
  }
  if (limitWidth || limitHeight) {
    // The layout rectangle in the shifted space covers pixel edges at
    // X - 0.5 ... ; clip to the pixels whose centres it holds.
    const double cx0 = limitWidth ? X - 0.5 : -1e7, cx1 = limitWidth ? X + Width - 0.5 : 1e7;
    const double cy0 = limitHeight ? Y - 0.5 : -1e7, cy1 = limitHeight ? Y + Height - 0.5 : 1e7;
    cairo_rectangle(cr, cx0, cy0, cx1 - cx0, cy1 - cy0);
    cairo_clip(cr);
  }
  SetArgb(cr, Color);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

bool DrawRoundRect(gdi::HDC hDC, const RoundRectArgs& a) {
  Canvas canvas(hDC);
  if (!canvas) return false;
  cairo_t* cr = canvas.cr();
  const int64_t L = a.Left, T = a.Top, R = a.Right, B = a.Bottom, r = a.Radius, d = 2 * r;
  const Pen pen = MakePen(a.PenType, a.PenWidth, a.PenColor, a.penTexturePath, a.PenRotateFlip);

  // A fill that covers its edge pixels runs along their outer edges: every
  // side half a pixel further out (away from the opposite side, also when
  // the rectangle is given inside out), and every corner with it (a round
  // corner keeps its centre and grows by half a pixel, a square or bevelled
  // one moves out with its sides), so a straight side covers whole pixels
  // and a curve or bevel stays smooth. A pen covers those pixels itself;
  // under it the fill keeps to the outline.
  const double out = a.FillCoversEdgePixels && !pen.present ? 0.5 : 0.0;
  const double outX = L <= R ? out : -out, outY = T <= B ? out : -out;
  PathBuilder path(cr);
  geometry::AddRoundRectOutline(path, {L, L - outX}, {T, T - outY}, {R, R + outX}, {B, B + outY}, {r, r + out}, a);
  path.Close();
  if (path.Empty()) return true;

  double linear[4];
  switch (a.GradientDirection) {
    case 1:
      linear[0] = static_cast<double>(L), linear[1] = static_cast<double>(T);
      linear[2] = static_cast<double>(R), linear[3] = static_cast<double>(T);
      break;
    case 2:
      linear[0] = static_cast<double>(L), linear[1] = static_cast<double>(T);
      linear[2] = static_cast<double>(R), linear[3] = static_cast<double>(B);
      break;
    case 3:
      linear[0] = static_cast<double>(R), linear[1] = static_cast<double>(T);
      linear[2] = static_cast<double>(L), linear[3] = static_cast<double>(B);
      break;
    default:
      linear[0] = static_cast<double>(L), linear[1] = static_cast<double>(T);
      linear[2] = static_cast<double>(L), linear[3] = static_cast<double>(B);
      break;
  }
  // Only a texture that cannot be made is a failure: a fill type that is none
  // of the brushes fills nothing.
  const bool filled = FillWith(canvas, a.FillType, a.Color1, a.Color2, a.fillTexturePath, a.FillRotateFlip, linear,
                               a.fillTextureBitmap) ||
                      a.FillType != FillTexture;
  StrokeWith(canvas, pen);
  cairo_new_path(cr);

  if (a.EdgeColor == 0) return filled;
  // The right and bottom edges again in the edge colour, each part stroked
  // on its own.
  Pen edge;
  edge.present = true;
  edge.color = a.EdgeColor;
  edge.width = PenLineWidth(a.PenWidth);
  auto strokePart = [&](auto&& build) {
    PathBuilder part(cr);
    build(part);
    if (!part.Empty()) StrokeWith(canvas, edge);
    cairo_new_path(cr);
  };
  if (r != 0) {
    strokePart([&](PathBuilder& p) { p.Arc(R - d, T, d, d, 315, 45); });
    strokePart([&](PathBuilder& p) { p.Line(R, T + r - 1, R, B - r + 1); });
    strokePart([&](PathBuilder& p) { p.Arc(R - d, B - d, d, d, 0, 90); });
    strokePart([&](PathBuilder& p) { p.Line(L + r - 1, B, R - r + 1, B); });
    strokePart([&](PathBuilder& p) { p.Arc(L, B - d, d, d, 90, 45); });
  } else {
    const int64_t h = a.PenWidth / 2;  // truncating
    strokePart([&](PathBuilder& p) { p.Line(R, T + h, R, B + h); });
    strokePart([&](PathBuilder& p) { p.Line(R + h, B, L + h, B); });
  }
  return filled;
}

void DrawToothedBadge(gdi::HDC hDC, const ToothedBadgeArgs& a) {
  if (a.Radius == 0 || a.ToothCount < 1) return;
  const int64_t Ro = static_cast<int64_t>(a.Radius) + a.ToothLength;
  if (!FitsInt16(Ro)) return;
  // s = 360 / count rounded half to even; 0 (counts of 720 and more) would
  // never advance the loop.
  const int64_t s = static_cast<int64_t>(vb::RoundHalfEven(360.0 / a.ToothCount));
  if (s < 1) return;
  Canvas canvas(hDC);
  if (!canvas) return;
  cairo_t* cr = canvas.cr();

  auto point = [&](double radius, double degrees, int64_t& x, int64_t& y) {
    x = static_cast<int64_t>(vb::RoundHalfEven(a.CenterX + radius * std::cos(degrees * kDegreesToRadians)));
    y = static_cast<int64_t>(vb::RoundHalfEven(a.CenterY + radius * std::sin(degrees * kDegreesToRadians)));
  };
  PathBuilder path(cr);
  const double half = static_cast<double>(s) / 2.0;
  for (int64_t k = 0; k <= 360; k += s) {
    int64_t ix, iy;
    point(a.Radius, static_cast<double>(k), ix, iy);
    if (k > s) {
      int64_t ox, oy;
      point(static_cast<double>(Ro), static_cast<double>(k - s) + half, ox, oy);
      path.Line(ox, oy, ix, iy);
    }
    if (k < 360) {
      int64_t ox, oy;
      point(static_cast<double>(Ro), static_cast<double>(k) + half, ox, oy);
      path.Line(ix, iy, ox, oy);
    }
  }
  path.Close();
  if (path.Empty()) return;

  const Pen pen = MakePen(a.PenType, a.PenWidth, a.PenColor, a.penTexturePath, a.PenRotateFlip);
  const double linear[4] = {static_cast<double>(a.CenterX - Ro), static_cast<double>(a.CenterY - Ro),
                            static_cast<double>(a.CenterX - Ro), static_cast<double>(a.CenterY + Ro)};
  FillWith(canvas, a.FillType, a.Color1, a.Color2, a.fillTexturePath, a.FillRotateFlip, linear);
  StrokeWith(canvas, pen);
  cairo_new_path(cr);
}

}  // namespace GDIPlusAPI
