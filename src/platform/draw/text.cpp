/*
 * Lays out and draws UTF-8 text with Pango onto Cairo contexts over device-context bitmaps. Every
 * layout comes from one lazily built shared Pango context (96 dpi, grey antialiasing, slight
 * hinting). MakeLayout turns a PixelFont and a string into a layout carrying the font description
 * and the underline and strike-through attributes. Measuring uses the layout's logical width and,
 * as height, the font metrics' ascent plus descent, so a line's height never depends on its text.
 * DrawLayout opens a Cairo context on the DC's bitmap, fills the background when the mode is
 * OPAQUE, and places the first baseline at y plus ascent; DrawText splits, strips, wraps and
 * measures all lines before it aligns and draws any.
 */
#include "platform/draw/text.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

namespace text {

namespace {

// One shared font map and context: layouts are created per call from it.
PangoContext* SharedContext() {
  // The lambda runs once, on the first call. The context keeps its own reference to the font map,
  // so the unref below drops only the local one.
  static PangoContext* context = [] {
    PangoFontMap* map = pango_cairo_font_map_new();
    PangoContext* ctx = pango_font_map_create_context(map);
    g_object_unref(map);
    // 96 dpi is the same scale PixelHeight uses to turn points into pixels.
    pango_cairo_context_set_resolution(ctx, 96.0);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    // The context copies the options, which is why they can be destroyed right after.
    pango_cairo_context_set_font_options(ctx, options);
    cairo_font_options_destroy(options);
    return ctx;
  }();
  return context;
}

// The deleters let unique_ptr release each Pango object with its matching free or unref call.
struct DescDeleter {
  void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
struct LayoutDeleter {
  void operator()(PangoLayout* l) const { g_object_unref(l); }
};
using DescPtr = std::unique_ptr<PangoFontDescription, DescDeleter>;
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

// An empty face name falls back to the generic "sans-serif" family. The size is absolute, in Pango
// units, and clamped to at least 1 pixel: 12 gives 12 * PANGO_SCALE, while 0 or a negative height
// gives a 1-pixel font.
DescPtr MakeDescription(const PixelFont& font) {
  DescPtr d(pango_font_description_new());
  pango_font_description_set_family(d.get(), font.font.name.empty() ? "sans-serif" : font.font.name.c_str());
  pango_font_description_set_weight(d.get(), font.font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d.get(), font.font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_font_description_set_absolute_size(d.get(), std::max(1, font.pixelHeight) * static_cast<double>(PANGO_SCALE));
  return d;
}

// underlineByte is the byte offset of an access-key character in utf8, or -1 for none;
// singleParagraph keeps line break characters as glyphs.
LayoutPtr MakeLayout(const PixelFont& font, std::string_view utf8, int32_t underlineByte = -1,
                     bool singleParagraph = false) {
  LayoutPtr layout(pango_layout_new(SharedContext()));
  if (singleParagraph) pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
  DescPtr desc = MakeDescription(font);
  pango_layout_set_font_description(layout.get(), desc.get());
  // Text that is not valid UTF-8 is drawn with the bad bytes replaced.
  std::string text(utf8);
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    text = fixed;
    g_free(fixed);
    // make_valid can change byte offsets, so the access-key offset no longer points at the right
    // character and is dropped.
    underlineByte = -1;
  }
  pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
  PangoAttrList* attrs = pango_attr_list_new();
  if (font.font.underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (font.font.strikethrough) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
  // The extra underline spans exactly one UTF-8 character: for a two-byte character at offset 0,
  // start_index is 0 and end_index is 2. An offset past the text is ignored.
  if (underlineByte >= 0 && static_cast<size_t>(underlineByte) < text.size()) {
    PangoAttribute* a = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
    a->start_index = static_cast<guint>(underlineByte);
    const gchar* next = g_utf8_next_char(text.data() + underlineByte);
    a->end_index = static_cast<guint>(next - text.data());
    pango_attr_list_insert(attrs, a);
  }
  // The layout takes its own reference to the list, so the local one is released.
  pango_layout_set_attributes(layout.get(), attrs);
  pango_attr_list_unref(attrs);
  return layout;
}

// Maps 0..255 to 0.0..1.0 for Cairo: 255 gives 1.0.
double Channel(uint8_t v) { return v / 255.0; }

}  // namespace

int32_t PixelHeight(double points) {
  const double px = points * 96.0 / 72.0;
  if (std::isnan(px)) return 0;
  // Saturated to the 32-bit range before the conversion.
  const double magnitude = std::min(std::floor(std::fabs(px) + 0.5), static_cast<double>(INT32_MAX));
  // Rounding the magnitude and then reapplying the sign makes halves round away from zero: -7.5
  // pixels gives -8. An infinite size saturates to INT32_MAX through the min above.
  return static_cast<int32_t>(magnitude) * (px < 0 ? -1 : 1);
}

PixelFont ToPixelFont(const gdi::Font& font) { return PixelFont{font, PixelHeight(font.size)}; }

// Ascent and descent are rounded up to whole pixels so that glyphs fit inside the line height; the
// average width is rounded to the nearest pixel. Each call queries the shared context, and the
// result is not cached.
FontMetrics GetFontMetrics(const PixelFont& font) {
  DescPtr desc = MakeDescription(font);
  PangoFontMetrics* m = pango_context_get_metrics(SharedContext(), desc.get(), nullptr);
  FontMetrics out;
  out.ascent = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(m));
  out.descent = PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(m));
  out.height = out.ascent + out.descent;
  out.averageCharWidth = PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(m));
  pango_font_metrics_unref(m);
  return out;
}

namespace {

// Height of one line: the font's ascent + descent, so that an empty line and
// a line of any text are equally high.
int32_t LineHeight(const PixelFont& font) { return GetFontMetrics(font).height; }

// Returns the logical (advance) width in pixels, not the ink width, so trailing spaces count.
int32_t LineWidth(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  return logical.width;
}

}  // namespace

// Empty text builds no layout: width 0, but still a full line height.
gdi::SIZE MeasureLine(const PixelFont& font, std::string_view utf8) {
  if (utf8.empty()) return {0, LineHeight(font)};
  LayoutPtr layout = MakeLayout(font, utf8);
  return {LineWidth(layout.get()), LineHeight(font)};
}

namespace {

// Returns false when no Cairo context can be made for the DC's bitmap. An empty clip draws nothing
// and counts as success. The OPAQUE background is width by one line height at (x, y), and the clip
// limits it as well.
bool DrawLayout(gdi::HDC dc, const PixelFont& font, PangoLayout* layout, int32_t x, int32_t y, int32_t width,
                const gdi::RECT* clip) {
  cairo_t* cr = gdi::CreateCairoContext(dc);
  if (cr == nullptr) return false;
  if (clip != nullptr) {
    if (clip->IsEmpty()) {
      cairo_destroy(cr);
      return true;
    }
    cairo_rectangle(cr, clip->left, clip->top, clip->Width(), clip->Height());
    cairo_clip(cr);
  }
  const gdi::COLORREF fore = gdi::GetTextColor(dc);
  if (gdi::GetBkMode(dc) == gdi::OPAQUE) {
    const gdi::COLORREF bk = gdi::GetBkColor(dc);
    cairo_set_source_rgb(cr, Channel(gdi::GetRValue(bk)), Channel(gdi::GetGValue(bk)), Channel(gdi::GetBValue(bk)));
    cairo_rectangle(cr, x, y, width, LineHeight(font));
    cairo_fill(cr);
  }
  cairo_set_source_rgb(cr, Channel(gdi::GetRValue(fore)), Channel(gdi::GetGValue(fore)),
                       Channel(gdi::GetBValue(fore)));
  // The layout's first baseline sits at the font's ascent below y.
  const int32_t ascent = GetFontMetrics(font).ascent;
  const int baseline = PANGO_PIXELS(pango_layout_get_baseline(layout));
  // The Pango baseline is measured from the layout's top, so moving to y + ascent - baseline puts
  // the baseline at y + ascent: with ascent 11 and baseline 12, the layout's top lands at y - 1.
  cairo_move_to(cr, x, y + ascent - baseline);
  // Copies the Cairo context's transformation and font options into the layout's context before
  // the layout is shown.
  pango_cairo_update_context(cr, pango_layout_get_context(layout));
  pango_cairo_show_layout(cr, layout);
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  return ok;
}

}  // namespace

// Single-paragraph mode keeps "\n" inside the text as a glyph instead of breaking the line.
gdi::SIZE MeasureSingleLine(const PixelFont& font, std::string_view utf8) {
  if (utf8.empty()) return {0, LineHeight(font)};
  LayoutPtr layout = MakeLayout(font, utf8, -1, true);
  return {LineWidth(layout.get()), LineHeight(font)};
}

// Anything other than an A8 image surface is refused. Empty text succeeds and draws nothing.
bool DrawSingleLineCoverage(cairo_surface_t* a8, const PixelFont& font, int32_t x, int32_t y, std::string_view utf8) {
  if (a8 == nullptr || cairo_surface_get_type(a8) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(a8) != CAIRO_FORMAT_A8) {
    return false;
  }
  if (utf8.empty()) return true;
  LayoutPtr layout = MakeLayout(font, utf8, -1, true);
  cairo_t* cr = cairo_create(a8);
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr);
    return false;
  }
  // An A8 surface stores only alpha, so an opaque source composes the glyph coverage over what is
  // already there.
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  // The layout's first baseline sits at the font's ascent below y, as in DrawLayout.
  const int32_t ascent = GetFontMetrics(font).ascent;
  const int baseline = PANGO_PIXELS(pango_layout_get_baseline(layout.get()));
  cairo_move_to(cr, x, y + ascent - baseline);
  pango_cairo_update_context(cr, pango_layout_get_context(layout.get()));
  pango_cairo_show_layout(cr, layout.get());
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  // Flushing makes the drawing visible to code that reads the surface's data directly.
  cairo_surface_flush(a8);
  return ok;
}

bool DrawLine(gdi::HDC dc, const PixelFont& font, int32_t x, int32_t y, std::string_view utf8, const gdi::RECT* clip) {
  // Empty text draws nothing; the result only tells whether dc is a known device context, since
  // GetCurrentBitmap gives nullptr otherwise.
  if (utf8.empty()) return gdi::GetCurrentBitmap(dc) != nullptr;
  LayoutPtr layout = MakeLayout(font, utf8);
  return DrawLayout(dc, font, layout.get(), x, y, LineWidth(layout.get()), clip);
}

bool TextOut(gdi::HDC dc, int32_t x, int32_t y, std::string_view utf8) {
  // TextOut draws with the DC's selected font and no clip.
  return DrawLine(dc, ToPixelFont(gdi::GetCurrentFont(dc)), x, y, utf8, nullptr);
}

bool GetTextExtentPoint(gdi::HDC dc, std::string_view utf8, gdi::SIZE& size) {
  if (!gdi::IsDC(dc)) return false;
  // This fails only for an unknown DC; an empty string still gives a full line height.
  size = MeasureLine(ToPixelFont(gdi::GetCurrentFont(dc)), utf8);
  return true;
}

void BreakWithoutHyphens(PangoAttrList* attributes) {
  if (attributes != nullptr) pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
}

// Only the first marker is recorded, and a lone trailing "&" is kept as it is. "&File && &Edit"
// gives "File & Edit" with keyIndex 0.
std::string StripPrefix(std::string_view utf8, int32_t* keyIndex) {
  std::string out;
  int32_t key = -1;
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '&' && i + 1 < utf8.size()) {
      ++i;
      if (utf8[i] != '&' && key < 0) key = static_cast<int32_t>(out.size());
    }
    out.push_back(utf8[i]);
  }
  if (keyIndex != nullptr) *keyIndex = key;
  return out;
}

// All lines are laid out and measured before any is drawn, so alignment and DT_CALCRECT see final
// sizes.
int32_t DrawText(gdi::HDC dc, std::string_view utf8, gdi::RECT& rect, uint32_t format) {
  if (!gdi::IsDC(dc)) return 0;
  const PixelFont font = ToPixelFont(gdi::GetCurrentFont(dc));
  const int32_t lineHeight = LineHeight(font);

  // Split into lines.
  std::vector<std::string> lines;
  if (format & DT_SINGLELINE) {
    std::string one;
    for (char c : utf8) {
      // DT_SINGLELINE drops CR and LF outright rather than turning them into spaces.
      if (c != '\r' && c != '\n') one.push_back(c);
    }
    lines.push_back(one);
  } else {
    std::string cur;
    for (size_t i = 0; i < utf8.size(); ++i) {
      // A CR directly before LF is skipped so the pair makes one break; a lone CR stays as a
      // character. A trailing "\n" adds an empty last line, so "a\n" is two lines high.
      if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
      if (utf8[i] == '\n') {
        lines.push_back(cur);
        cur.clear();
      } else {
        cur.push_back(utf8[i]);
      }
    }
    lines.push_back(cur);
  }

  // Holds each line's layout with its measured pixel width and height, ready for the drawing pass.
  struct Laid {
    LayoutPtr layout;
    int32_t width;
    int32_t height;
  };
  std::vector<Laid> laid;
  int32_t total = 0, maxWidth = 0;
  for (const std::string& line : lines) {
    int32_t key = -1;
    // With DT_NOPREFIX the text is kept as it is and key stays -1, so no access key is underlined.
    const std::string shown = (format & DT_NOPREFIX) ? line : StripPrefix(line, &key);
    LayoutPtr layout = MakeLayout(font, shown, key);
    int32_t h = lineHeight;
    // Wrapping needs a positive rectangle width. The height is the wrapped line count times the
    // line height, at least one line.
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE) && rect.Width() > 0) {
      pango_layout_set_width(layout.get(), rect.Width() * PANGO_SCALE);
      pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
      h = lineHeight * std::max(1, pango_layout_get_line_count(layout.get()));
    }
    // An empty line gets width 0 and is not drawn, but its height still moves the next line down.
    const int32_t w = shown.empty() ? 0 : LineWidth(layout.get());
    maxWidth = std::max(maxWidth, w);
    total += h;
    laid.push_back({std::move(layout), w, h});
  }

  // DT_CALCRECT keeps left and top, sets right and bottom from the widest line and the total
  // height, and draws nothing.
  if (format & DT_CALCRECT) {
    rect.right = rect.left + maxWidth;
    rect.bottom = rect.top + total;
    return total;
  }

  int32_t y = rect.top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) {
      // Integer division truncates: a rectangle 20 high and text 13 high start 3 pixels below the
      // top.
      y = rect.top + (rect.Height() - total) / 2;
    } else if (format & DT_BOTTOM) {
      y = rect.bottom - total;
    }
  }
  // The rectangle clips in the same logical coordinates as the text; the Cairo context already
  // carries the viewport offset.
  const gdi::RECT* clip = (format & DT_NOCLIP) ? nullptr : &rect;
  for (Laid& l : laid) {
    int32_t x = rect.left;
    if (format & DT_CENTER) {
      x = rect.left + (rect.Width() - l.width) / 2;
    } else if (format & DT_RIGHT) {
      x = rect.right - l.width;
    }
    // The drawing result is ignored here, so the return value is the text height even when drawing
    // fails.
    if (l.width > 0) DrawLayout(dc, font, l.layout.get(), x, y, l.width, clip);
    y += l.height;
  }
  return total;
}

}  // namespace text
