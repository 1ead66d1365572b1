// DrawList: the one painter of the settings list. Every call paints the whole
// control into its picture: background, visible rows with their cells, the
// empty-list text, the tip bar, the own scroll gutter, the border and the
// see-through blend.
#include <algorithm>
#include <cmath>
#include <optional>

#include "controls/classic_frames.h"
#include "controls/modDrawGradient.h"
#include "listcontrol/ctlListbox.h"
#include "listcontrol/list_paint.h"
#include "platform/draw/syscolors.h"
#include "platform/draw/text.h"
#include "platform/base/vb.h"

namespace listcontrol {

namespace {

using gdi::RGB;

// Rounds half to even before clamping into the 32-bit range, so Nearest(2.5) is 2 and Nearest(3.5)
// is 4. Every halved, third or sixth coordinate below goes through it, so an odd size can round
// either way.
int32_t Nearest(double v) { return vb::ToInt32Saturated(vb::RoundHalfEven(v)); }

constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr uint32_t kDisabledText = 0x404040;
constexpr uint32_t kGrayText = 0x80000011;

// The fills of one paint, on one device context.
struct Fills {
  // The device context that every fill writes to. V and H take right and bottom edges, while Q
  // takes an origin with a width and height.
  gdi::HDC dc;
  // Two-colour gradient from top to bottom (right and bottom excluded).
  void V(int32_t l, int32_t t, int32_t r, int32_t b, int64_t top, int64_t bottom) const {
    // The rectangle goes to SetGradientRect and the colours go to FillGradient, which gets no
    // coordinates, so the two calls stay together and in this order.
    modDrawGradient::SetGradientRect(l, t, r, b);
    modDrawGradient::FillGradient(dc, modDrawGradient::GRADIENT_FILL_RECT_V, top, bottom);
  }
  // Two-colour gradient from left to right.
  void H(int32_t l, int32_t t, int32_t r, int32_t b, int64_t left, int64_t right) const {
    modDrawGradient::SetGradientRect(l, t, r, b);
    modDrawGradient::FillGradient(dc, modDrawGradient::GRADIENT_FILL_RECT_H, left, right);
  }
  // Quarters passes the four corner colours in Corners order: top left, top right, bottom left,
  // bottom right.
  void Q(int32_t x, int32_t y, int32_t w, int32_t h, int64_t a, int64_t b, int64_t c, int64_t d) const {
    modDrawGradient::FillGradient4(dc, x, y, w, h, a, b, c, d);
  }
  // Puts the colour last to match FillRectColor's argument order.
  void Solid(uint32_t c, int32_t l, int32_t t, int32_t r, int32_t b) const { FillRectColor(dc, l, t, r, b, c); }
};

// Four corner colours of a four-corner gradient.
struct Corners {
  int64_t tl, tr, bl, br;
};

// Four quarters of a row or of the background: upper left, lower left,
// upper right, lower right.
void Quarters(const Fills& f, int32_t leftX, int32_t leftW, int32_t rightX, int32_t rightW, int32_t upperY,
              int32_t lowerY, int32_t h, const Corners (&c)[4]) {
  // Each quarter is h tall. The upper pair starts at upperY and the lower pair at lowerY, so
  // callers pass a lowerY of about upperY plus h to tile the area.
  f.Q(leftX, upperY, leftW, h, c[0].tl, c[0].tr, c[0].bl, c[0].br);
  f.Q(leftX, lowerY, leftW, h, c[1].tl, c[1].tr, c[1].bl, c[1].br);
  f.Q(rightX, upperY, rightW, h, c[2].tl, c[2].tr, c[2].bl, c[2].br);
  f.Q(rightX, lowerY, rightW, h, c[3].tl, c[3].tr, c[3].bl, c[3].br);
}

// Style 8's quarters of the background and of ordinary rows.
const Corners kStyle8Plain[4] = {
    {RGB(213, 213, 214), RGB(239, 239, 239), RGB(193, 194, 195), RGB(234, 234, 234)},
    {RGB(178, 177, 180), RGB(228, 229, 228), RGB(195, 195, 198), RGB(236, 236, 236)},
    {RGB(239, 239, 239), RGB(213, 213, 214), RGB(234, 234, 234), RGB(193, 194, 195)},
    {RGB(228, 229, 228), RGB(178, 177, 180), RGB(236, 236, 236), RGB(195, 195, 198)}};

// The bottom strip of style 5 in four parts, all with the same top colour.
void Style5Strip(const Fills& f, int32_t w, int32_t t, int32_t h, int64_t top, const int64_t (&bottoms)[8]) {
  // The strip covers the bottom third: with h = 24 it starts at t + 16 and is 8 tall. With w = 100
  // the four parts are x 0 width 26, x 26 width 25, x 50 width 26 and x 75 width 25.
  const int32_t y = Nearest(t + h / 6.0 * 4), sh = Nearest(h / 6.0 * 2);
  f.Q(0, y, Nearest(w / 4.0 + 1), sh, top, top, bottoms[0], bottoms[1]);
  f.Q(Nearest(w / 4.0 + 1), y, Nearest(w / 4.0), sh, top, top, bottoms[2], bottoms[3]);
  f.Q(Nearest(w / 2.0), y, Nearest(w / 4.0 + 1), sh, top, top, bottoms[4], bottoms[5]);
  f.Q(Nearest(w / 4.0 * 3), y, Nearest(w / 4.0), sh, top, top, bottoms[6], bottoms[7]);
}

// The control background when rows have no backgrounds of their own.
void StyleBackground(const Fills& f, int32_t style, int32_t sw, int32_t sh, uint32_t item) {
  // half rounds half to even, so sh = 201 gives 100 (100.5 rounds down).
  const int32_t half = Nearest(sh / 2.0);
  switch (style) {
    // Styles 1 to 3 share one white-to-item gradient over the whole client area.
    case 1: case 2: case 3: f.V(0, 0, sw, sh, kWhite, item); break;
    case 4:
      f.V(0, 0, sw, half, RGB(253, 254, 254), RGB(227, 235, 243));
      f.V(0, half, sw, sh, RGB(208, 220, 235), RGB(166, 184, 207));
      break;
    case 5:
      // Three bands meet at half and at two thirds of the height: with sh = 120 the bands meet at
      // 60 and 80.
      f.V(0, 0, sw, half, RGB(196, 204, 204), RGB(85, 100, 119));
      f.V(0, half, sw, Nearest(sh / 6.0 * 4), RGB(0, 0, 0), RGB(13, 29, 51));
      f.V(0, Nearest(sh / 6.0 * 4), sw, sh, RGB(13, 29, 51), RGB(25, 79, 111));
      break;
    case 6:
      f.V(0, 0, sw, half, LightenDarken(item, 0.6f), LightenDarken(item, 0.1f));
      f.V(0, half, sw, sh, item, LightenDarken(item, 0.3f));
      break;
    case 7:
      f.V(0, 0, sw, Nearest(sh / 3.0), LightenDarken(item, 0.1f), LightenDarken(item, 0.05f));
      f.V(0, Nearest(sh / 3.0), sw, sh, item, LightenDarken(item, 0.2f));
      break;
    case 8: {
      // With sw = 101 the left quarters are Nearest(51.5) = 52 wide, and the right ones start at
      // Nearest(50.5) = 50. In kStyle8Plain the right quarters repeat the left ones with left and
      // right colours swapped.
      Quarters(f, 0, Nearest(sw / 2.0 + 1), Nearest(sw / 2.0), Nearest(sw / 2.0 + 1), 0, half, half, kStyle8Plain);
      break;
    }
    case 9:
      f.V(0, 0, sw, half, RGB(250, 250, 250), RGB(224, 225, 225));
      f.V(0, half, sw, sh, RGB(184, 191, 200), RGB(231, 234, 236));
      break;
    // Style 10 is a flat fill in the item colour.
    case 10: f.Solid(item, 0, 0, sw, sh); break;
    case 11:
      f.V(0, 0, sw, half, LightenDarken(item, 0.6f), LightenDarken(item, 0.4f));
      f.V(0, half, sw, sh, item, LightenDarken(item, 0.2f));
      break;
    // Style 0 and any unlisted style paint nothing here, which leaves the back colour that Paint
    // set in step 3.
    default: break;
  }
}

// The selected row's fill (sw the client width, w the width left of the gutter).
void StyleSelected(const Fills& f, int32_t style, int32_t sw, int32_t w, int32_t t, int32_t h, uint32_t p) {
  const int32_t mid = t + h / 2;  // T + H \ 2
  switch (style) {
    // Only style 0 fills the full client width sw, running under the gutter. Every other style
    // stops at w.
    case 0: f.Solid(p, 0, t, sw, t + h); break;
    case 1: case 2: case 3: f.V(0, t, w, t + h, kWhite, p); break;
    case 4:
      f.V(0, t, w, mid, RGB(166, 184, 207), RGB(208, 220, 235));
      f.V(0, mid, w, t + h, RGB(227, 235, 243), RGB(253, 254, 254));
      break;
    case 5: {
      f.V(0, t, w, mid, RGB(182, 193, 195), RGB(85, 100, 119));
      f.V(0, mid, w, Nearest(t + h / 6.0 * 4), RGB(0, 0, 0), RGB(17, 39, 70));
      const int64_t dark = RGB(9, 20, 35), blue = RGB(44, 141, 196);
      // The eight bottom colours put the dark shade at the row's two outer corners and blue in
      // between.
      Style5Strip(f, w, t, h, RGB(17, 39, 70), {dark, blue, blue, blue, blue, blue, blue, dark});
      break;
    }
    case 6:
      f.V(0, t, w, mid, LightenDarken(p, 0.6f), LightenDarken(p, 0.1f));
      f.V(0, mid, w, t + h, p, LightenDarken(p, 0.3f));
      break;
    case 7:
      // Here the third comes from integer division: h = 20 puts the split at t + 6.
      f.V(0, t, w, t + h / 3, LightenDarken(p, 0.1f), LightenDarken(p, 0.05f));
      f.V(0, t + h / 3, w, t + h, p, LightenDarken(p, 0.2f));
      break;
    case 8: {
      const Corners c[4] = {
          {RGB(142, 179, 209), RGB(218, 239, 248), RGB(120, 165, 200), RGB(224, 245, 253)},
          {RGB(85, 142, 186), RGB(217, 244, 253), RGB(129, 170, 205), RGB(225, 246, 254)},
          {RGB(218, 239, 248), RGB(142, 179, 209), RGB(224, 245, 253), RGB(120, 165, 200)},
          {RGB(217, 244, 253), RGB(85, 142, 186), RGB(225, 246, 254), RGB(129, 170, 205)}};
      // Selected styles 8 and 9 start the right quarters at Nearest(w / 2.0 + 1), one pixel
      // further right than plain style 8 rows, and make them Nearest(w / 2.0) wide.
      Quarters(f, 0, Nearest(w / 2.0 + 1), Nearest(w / 2.0 + 1), Nearest(w / 2.0), t, Nearest(t + h / 2.0),
               Nearest(h / 2.0), c);
      break;
    }
    case 9: {
      const Corners c[4] = {
          {RGB(222, 245, 255), RGB(243, 255, 255), RGB(138, 204, 237), RGB(155, 226, 255)},
          {RGB(79, 161, 210), RGB(93, 181, 226), RGB(160, 214, 245), RGB(177, 233, 255)},
          {RGB(243, 255, 255), RGB(222, 245, 255), RGB(155, 226, 255), RGB(138, 204, 237)},
          {RGB(93, 181, 226), RGB(79, 161, 210), RGB(177, 233, 255), RGB(160, 214, 245)}};
      Quarters(f, 0, Nearest(w / 2.0 + 1), Nearest(w / 2.0 + 1), Nearest(w / 2.0), t, Nearest(t + h / 2.0),
               Nearest(h / 2.0), c);
      break;
    }
    case 10:
      // The selection is drawn as a frame: the full row in p, then an inner rectangle one pixel in
      // on every side in a lighter shade.
      f.Solid(p, 0, t, w, t + h);
      f.Solid(LightenDarken(p, 0.3f), 1, t + 1, w - 1, t + h - 1);
      break;
    case 11:
      f.V(0, t, w, Nearest(t + h / 2.0), LightenDarken(p, 0.6f), LightenDarken(p, 0.4f));
      // The lower gradient ends at t + h - 1, so the row's last pixel row keeps whatever was under
      // it.
      f.V(0, Nearest(t + h / 2.0), w, t + h - 1, p, LightenDarken(p, 0.2f));
      break;
    default: break;
  }
}

// An ordinary row's background in the row colour r.
void StyleRow(const Fills& f, int32_t style, int32_t w, int32_t t, int32_t h, uint32_t r) {
  const int32_t mid = t + h / 2;
  switch (style) {
    // Styles 0 and 10 fill the row solid. Unlike the selected look, style 10 draws no inner frame
    // here.
    case 0: case 10: f.Solid(r, 0, t, w, t + h); break;
    case 1: case 2: case 3: f.V(0, t, w, t + h, kWhite, r); break;
    case 4:
      f.V(0, t, w, mid, RGB(253, 254, 254), RGB(227, 235, 243));
      f.V(0, mid, w, t + h, RGB(208, 220, 235), RGB(166, 184, 207));
      break;
    case 5: {
      f.V(0, t, w, mid, RGB(196, 204, 204), RGB(85, 100, 119));
      f.V(0, mid, w, Nearest(t + h / 6.0 * 4), RGB(0, 0, 0), RGB(13, 29, 51));
      const int64_t dark = RGB(9, 20, 35), teal = RGB(25, 79, 111);
      Style5Strip(f, w, t, h, RGB(13, 29, 51), {dark, teal, teal, teal, teal, teal, teal, dark});
      break;
    }
    case 6:
      f.V(0, t, w, mid, LightenDarken(r, 0.6f), LightenDarken(r, 0.1f));
      f.V(0, mid, w, t + h, r, LightenDarken(r, 0.3f));
      break;
    case 7:
      f.V(0, t, w, t + h / 3, LightenDarken(r, 0.1f), LightenDarken(r, 0.05f));
      f.V(0, t + h / 3, w, t + h, r, LightenDarken(r, 0.2f));
      break;
    case 8: {
      Quarters(f, 0, Nearest(w / 2.0 + 1), Nearest(w / 2.0), Nearest(w / 2.0 + 1), t, Nearest(t + h / 2.0),
               Nearest(h / 2.0), kStyle8Plain);
      break;
    }
    case 9:
      f.V(0, t, w, Nearest(t + h / 2.0), RGB(250, 250, 250), RGB(224, 225, 225));
      f.V(0, Nearest(t + h / 2.0), w, t + h, RGB(184, 191, 200), RGB(231, 234, 236));
      break;
    case 11:
      f.V(0, t, w, Nearest(t + h / 2.0), LightenDarken(r, 0.6f), LightenDarken(r, 0.4f));
      f.V(0, Nearest(t + h / 2.0), w, t + h, r, LightenDarken(r, 0.2f));
      break;
    // Unlisted styles leave the row showing the background painted in step 4.
    default: break;
  }
}

// The tick of a checked box: (m, first d) for three pixels each.
constexpr int kTick[7][2] = {{3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 6}, {9, 5}};

}  // namespace

// The state one repaint carries from step to step.
class ListPainter {
 public:
  // The device context is fetched once from the control's surface, and f_ wraps that same context,
  // so all fills and texts of one painter hit the same picture.
  ListPainter(ctlListbox& c, int32_t gutterState)
      : c_(c), p_(c.p_), dc_(c.Surface().hDC()), f_{dc_}, state_(gutterState) {}

  void Paint();

 private:
  // Text in a rectangle in the list's font (bold as the steps leave it).
  void Text(std::string_view s, gdi::RECT r, uint32_t flags, uint32_t color) {
    // The font and text colour are selected on every call because bold_ may have changed since the
    // previous text.
    SelectFont();
    gdi::SetTextColor(dc_, syscolors::TranslateColor(color));
    text::DrawText(dc_, s, r, flags);
  }
  void SelectFont() {
    gdi::Font font = c_.Surface().Font();
    // An unset bold_ keeps the surface font's own weight. Once a step sets it, that choice holds
    // for the later rows of the same paint too.
    if (bold_) font.bold = *bold_;
    gdi::SelectFont(dc_, font);
    gdi::SetBkMode(dc_, gdi::TRANSPARENT);
  }
  int32_t HeightOfM() {
    gdi::Font font = c_.Surface().Font();
    if (bold_) font.bold = *bold_;
    // Measures "M" in the font as bold_ currently leaves it, so a bold main text gets the bold
    // height.
    return text::MeasureLine(text::ToPixelFont(font), "M").cy;
  }
  void Row(int32_t i, int32_t offset);
  void Cells(int32_t i, const ListItem& row, int32_t top, int32_t bottom, int32_t textLeft, uint32_t textColor,
             bool enabled);
  void GridLine(int32_t bottom);
  void Gutter();
  void Border();

  ctlListbox& c_;
  const ListProperties& p_;
  gdi::HDC dc_;
  Fills f_;
  // The gutter state passed to DrawList. Gutter compares it with kGutterPressed.
  int32_t state_;
  int32_t sw_ = 0, sh_ = 0;
  // Pen width of the segmentation line: 3 when it is shown, otherwise 0. It is set only when rows
  // are painted.
  int32_t segPen_ = 0;
  // Starts at 0 in each new painter, so it carries between the rows of one paint only.
  int32_t titleRight_ = 0;  // kept from row to row
  // Unset until a step chooses a weight. Text and HeightOfM both read it.
  std::optional<bool> bold_;
};

// Each repaint builds a fresh ListPainter, so painter state such as titleRight_ and bold_ starts
// over. inPaint_ is true only while the painter runs, and paints_ counts finished calls.
void ctlListbox::DrawList(int32_t gutterState) {
  inPaint_ = true;
  ListPainter(*this, gutterState).Paint();
  inPaint_ = false;
  ++paints_;
}

void ListPainter::Paint() {
  sw_ = c_.ScaleWidth();
  sh_ = c_.ScaleHeight();
  const int32_t h = p_.ItemHeight;
  const int32_t count = c_.ListCount();

  // 1. Overflow.
  const bool overflow = int64_t{count} * h > int64_t{sh_} + 1;
  // The gutter is 17 pixels wide when the rows together are taller than the client height plus
  // one. With count 10 and h 20 the rows take 200, which overflows at sh 198 but not at sh 199.
  // The product is formed in 64 bits so it cannot wrap.
  c_.gutterWidth_ = overflow ? 17 : 0;
  // ScrollbarPlacementChanged fires only when the visibility actually flips, not on every paint.
  if (c_.barPlace_.visible != overflow) {
    c_.barPlace_.visible = overflow;
    if (c_.ScrollbarPlacementChanged) c_.ScrollbarPlacementChanged();
  }
  const int32_t gw = c_.gutterWidth_;
  // 2. The offset of this repaint.
  const int32_t offset = c_.scrollOffset_;
  // 3. Clear to the back colour.
  c_.Surface().SetBackColor(p_.BackColor);
  // The gutter width and scrollbar placement are settled before this return, so they stay current
  // even without a device context.
  if (dc_ == nullptr) return;

  // 4. Background.
  bool rows = true;
  // Without item backgrounds, the style paints the whole control once. With item backgrounds and
  // an empty list, a default image replaces both the background and the rows. Otherwise each row
  // paints its own background.
  if (!p_.ItemBack) {
    StyleBackground(f_, p_.Style, sw_, sh_, p_.ItemColor);
  } else if (p_.DefaultImage && count == 0) {
    toolkit::DrawPicture(dc_, *p_.DefaultImage, 0, 0, sw_, sh_);
    // Skipping the rows also skips setting tipBarHeight_ and segPen_, so the tip bar uses the
    // control's earlier height.
    rows = false;
  }
  if (rows) {
    // 5. Row range.
    gdi::SetStretchBltMode(dc_, gdi::HALFTONE);
    // The tip bar takes one row height at the bottom, and that height is subtracted before
    // counting the visible rows.
    c_.tipBarHeight_ = p_.ShowListTip ? h : 0;
    segPen_ = p_.ShowSegmentationLine ? 3 : 0;
    // Without a positive row height there are no rows to paint.
    if (h > 0 && count > 0) {
      // With offset 45, h 20, sh 200 and a tip bar of 20: first is 2, and last is min(2 + 180 / 20
      // + 1, count - 1) = min(12, count - 1). This includes the partly shown row at each end.
      const int64_t first = offset / h;
      const int64_t last = std::min<int64_t>(first + Nearest(static_cast<double>(sh_) - c_.tipBarHeight_) / h + 1, count - 1);
      // 6. The rows.
      for (int64_t i = first; i <= last; ++i) Row(static_cast<int32_t>(i), offset);
    }
  }
  // 7. Empty-list text.
  if (!p_.DefaultText.empty() && count == 0) {
    // The text is drawn twice: first in white one pixel down and to the right, then in dark gray
    // on top, which gives an engraved look. bold_ is forced off for both passes.
    bold_ = false;
    const uint32_t flags = text::DT_SINGLELINE | text::DT_VCENTER | text::DT_CENTER;
    Text(p_.DefaultText, gdi::RECT{1, 1, Nearest(static_cast<double>(sw_) - gw + 1), Nearest(static_cast<double>(sh_) + 1)}, flags, kWhite);
    Text(p_.DefaultText, gdi::RECT{0, 0, Nearest(static_cast<double>(sw_) - gw), Nearest(static_cast<double>(sh_))}, flags, kDisabledText);
  }
  // 8. Tip bar.
  if (p_.ShowListTip) {
    const int32_t tip = c_.tipBarHeight_;
    // Painted after the rows, so it covers any row that reaches into the bar.
    FilledBox(dc_, 0, sh_ - tip, sw_, sh_, p_.BackColor);
    DrawThinLine(dc_, 0, sh_ - tip, sw_, sh_ - tip, p_.BorderColor);
    bold_ = false;
    if (!p_.ListTipText.empty()) {
      Text(p_.ListTipText, gdi::RECT{0, sh_ - tip, sw_, sh_},
           text::DT_SINGLELINE | text::DT_VCENTER | text::DT_CENTER, LightenDarken(p_.ForeColor, 0.2f));
    }
  }
  // 9. Own scroll gutter.
  if (gw > 0) Gutter();
  // 10. Border.
  if (p_.ShowBorder) Border();
  // 11. See-through.
  if (p_.Transparent > 0) {
    // Runs last, so the blend applies to everything drawn before it, border included.
    BlendContainerBackground(c_.Surface(), c_.Container(), c_.Left(), c_.Top(), p_.Transparent);
  }
}

void ListPainter::Row(int32_t i, int32_t offset) {
  const ListItem& row = *c_.Row(i);
  const int32_t h = p_.ItemHeight, pad = p_.padding, gw = c_.gutterWidth_;
  // i * h - offset is formed in 64 bits and then cut to its low 32 bits. Row 3 with h 20 and
  // offset 45 starts at y 15.
  const int32_t top = vb::LowInt32(int64_t{i} * h - offset);
  const int32_t bottom = top + h;
  // A row BackColor of -1 means the row uses the list's ItemColor.
  const uint32_t rowColor = row.BackColor == -1 ? p_.ItemColor : static_cast<uint32_t>(row.BackColor);
  const bool enabled = p_.Enabled && row.Enable;
  // Rows of a disabled list, and disabled rows, use the dark gray text whether or not they are
  // selected.
  const uint32_t textColor = enabled ? (i == c_.ListIndex() ? p_.ForeColorSelected : p_.ForeColor) : kDisabledText;

  // 6.1 Selected look or row background.
  if (p_.ShowHighlight && i == c_.ListIndex()) {
    // The selected row is filled to w = sw_ - gw, except in style 0, which StyleSelected fills to
    // the full width.
    StyleSelected(f_, p_.Style, sw_, sw_ - gw, top, h, p_.ItemColorPressed);
    if (p_.ShowFocus) {
      // With a title column, the focus rectangle starts right of it at TitleWidth + 2 * pad + 1,
      // one pixel past where titleRight_ ends after step 6.7.
      const int32_t left = p_.TitleStyle > 0 ? p_.TitleWidth + 2 * pad + 1 : 1;
      controls::DrawFocusRect(dc_, gdi::RECT{left, top + 2, sw_ - gw - 2, top + h - 3});
    }
  } else if (p_.ItemBack) {
    // Without ItemBack, an unselected row keeps the background from step 4. With ShowHighlight
    // off, the selected row is treated the same way.
    StyleRow(f_, p_.Style, sw_ - gw, top, h, rowColor);
  }
  // 6.3 Separator row.
  if (row.ModeStyle == ModeStyleSeparator) {
    const double y = top + h / 2.0;
    // Two lines in two system colours, at Nearest(y + 0.5) and Nearest(y). With h 21 and top 0
    // they fall on 11 and 10.
    gdi::LineSegment(dc_, pad, Nearest(y + 0.5), sw_ - pad - gw, Nearest(y + 0.5),
                     syscolors::TranslateColor(0x80000014));
    gdi::LineSegment(dc_, pad, Nearest(y), sw_ - pad - gw, Nearest(y), syscolors::TranslateColor(0x80000010));
    GridLine(bottom);
    // Separator and header rows return before the title column and the cells, so they leave
    // titleRight_ as the previous row left it.
    return;
  }
  // 6.4 Header row.
  if (row.ModeStyle == ModeStyleHeader) {
    // The header title is right-aligned across the row, up to the gutter. Header rows draw no
    // cells.
    Text(row.Title, gdi::RECT{pad, top, sw_ - pad - gw, bottom},
         text::DT_SINGLELINE | text::DT_VCENTER | text::DT_RIGHT, textColor);
    GridLine(bottom);
    return;
  }
  // 6.5 Title column.
  switch (p_.TitleStyle) {
    // TitleStyle 0 resets the edge, so the cells start at pad.
    case 0: titleRight_ = 0; break;
    case 1: {
      // 6.6 Thumbnail.
      const int32_t bx = pad, by = top + pad, bw = p_.TitleWidth, bh = h - 2 * pad;
      const int32_t kind = row.SelectThumbPictureType;
      bool drawn = true;
      // Kind 5 with an image of its own draws that image. Kinds 1 to 4 pick the list's shared
      // video, audio, image or other picture. Any other kind, or a missing picture, falls back to
      // a gray box inset by one pixel.
      if (row.Image && kind == 5) {
        RenderThumb(dc_, *row.Image, bx, by, bw, bh, p_.ThumbBlack);
      } else {
        const toolkit::PictureRef* pic = nullptr;
        if (kind == 1 && p_.PictureVideo) pic = &p_.PictureVideo;
        if (kind == 2 && p_.PictureAudio) pic = &p_.PictureAudio;
        if (kind == 3 && p_.PictureImage) pic = &p_.PictureImage;
        if (kind == 4 && p_.PictureOther) pic = &p_.PictureOther;
        if (pic != nullptr) {
          RenderThumb(dc_, **pic, bx, by, bw, bh, p_.ThumbBlack);
        } else {
          drawn = false;
        }
      }
      if (!drawn) FilledBox(dc_, pad + 1, top + pad + 1, pad + p_.TitleWidth - 1, top + h - pad - 1, 0x808080);
      // ThumbBlack adds a frame around the thumbnail area, whether or not a picture was drawn.
      if (p_.ThumbBlack) OutlineBox(dc_, pad, top + pad, pad + p_.TitleWidth, top + h - pad, kSysButtonFace);
      titleRight_ = p_.TitleWidth + pad;
      break;
    }
    case 2:
      Text(row.Title, gdi::RECT{pad, top, p_.TitleWidth + pad, bottom},
           text::DT_SINGLELINE | text::DT_VCENTER | text::DT_CENTER, textColor);
      titleRight_ = p_.TitleWidth + pad;
      break;
    default: break;  // keeps the previous row's edge
  }
  // 6.7 Line beside the title column.
  if (p_.TitleStyle > 0) titleRight_ += pad;
  // With TitleStyle 1 or 2, TitleWidth 60 and pad 4, the line sits at x 68. First comes the thick
  // segmentation line in its own colour, then a thin grid-colour line at 68 + Nearest(1.5) = 70.
  if (p_.ShowSegmentationLine) {
    OutlineBox(dc_, titleRight_, top, titleRight_, bottom - 1, p_.SegmentationLineColor, segPen_);
    const int32_t x = titleRight_ + Nearest(segPen_ / 2.0);
    DrawThinLine(dc_, x, top, x, bottom - 1, p_.GridLineColor);
  } else if (p_.ShowGridLine) {
    DrawThinLine(dc_, titleRight_, top, titleRight_, bottom - 1, p_.GridLineColor);
  }
  // 6.8 The cells.
  c_.checkBoxSize_ = 12;
  // The cells start one pad right of the title edge. With no title column that is x = pad.
  Cells(i, row, top, bottom, pad + titleRight_, textColor, enabled);
  GridLine(bottom);
}

void ListPainter::Cells(int32_t i, const ListItem& row, int32_t top, int32_t bottom, int32_t textLeft,
                        uint32_t textColor, bool enabled) {
  const int32_t pad = p_.padding, h = p_.ItemHeight, gw = c_.gutterWidth_;
  // The right edge of the value text, one pad short of the gutter.
  const int32_t right = sw_ - pad - gw;
  int32_t l = textLeft;
  int32_t check = 0;
  // 2. Check box.
  if (p_.ShowCheckBox) {
    // The 12-pixel box is centred vertically: h 20 gives by = top + 4.
    const int32_t by = Nearest((h - 12) / 2.0) + top;
    OutlineBox(dc_, l, by, l + 12, by + 12, enabled ? 0x6A3D24u : kGrayText);
    if (row.ItemChecked && !p_.PictureCheckBox) {
      const gdi::COLORREF mark = syscolors::TranslateColor(enabled ? 0x82502Du : kGrayText);
      // Each kTick pair gives an offset back from the box's right edge and a y offset, and three
      // pixels are set downward from there. The x values run from l + 9 down to l + 3, and the
      // lowest point is at l + 5, so the longer arm rises to the right.
      for (const auto& md : kTick) {
        for (int k = 0; k < 3; ++k) gdi::SetPixelV(dc_, l + 12 - md[0], by + md[1] + k, mark);
      }
    } else if (row.ItemChecked) {
      // A custom check picture is drawn inside the one-pixel frame at 11 by 11.
      toolkit::DrawPicture(dc_, *p_.PictureCheckBox, l + 1, by + 1, 11, 11);
    }
    // The box plus one pad shifts the text right.
    check = 12 + pad;
  }
  // 3. The text rectangle.
  l += check;
  const bool comment = !row.TextComment.empty() && row.ShowTextComment;
  int32_t tTop = top, tBottom = bottom;
  uint32_t flags = static_cast<uint32_t>(p_.TextAlign);
  const int32_t th = HeightOfM();
  if (p_.Editable) {
    flags |= text::DT_VCENTER | text::DT_SINGLELINE;
  } else {
    // If the row fits one line plus a pad above and below, the text starts at top + pad, and a row
    // with a comment shows its main text in bold. Otherwise the text is centred on the row: i 3, h
    // 20, th 24 and offset 45 give 60 - 2 - 45 = 13.
    if (h >= th + 2 * pad) {
      tTop = top + pad;
      if (comment) bold_ = true;
    } else {
      tTop = Nearest(static_cast<double>(i) * h + (h - th) / 2.0 - c_.scrollOffset_);
    }
    // With a comment, the main text takes a single line so that the comment can follow below it.
    tBottom = comment ? tTop + th : bottom;
    flags |= text::DT_NOPREFIX;
  }
  // 4. The value.
  if (row.ModeStyle == ModeStyleColor) {
    // ColorFromText takes the swatch colour from the row's text, and light gray replaces it when
    // the row is disabled. The swatch is 35 pixels wide, and the text starts 40 pixels further
    // right.
    const uint32_t fill = enabled ? ColorFromText(row.Text) : 0xC0C0C0u;
    OutlineBox(dc_, l + check, top + pad, l + check + 35, bottom - pad, kDisabledText);
    FilledBox(dc_, l + check + 1, top + pad + 1, l + check + 34, bottom - pad - 1, fill);
    l += check + 40;
    Text(row.Text, gdi::RECT{l, tTop, right, tBottom}, text::DT_SINGLELINE | text::DT_VCENTER, textColor);
  } else if (row.ModeStyle == ModeStyleButton) {
    // A white-to-gray button face inside the row's padding, with centred effect text.
    f_.V(l + check, top + pad, right, bottom - pad, kWhite, RGB(172, 171, 189));
    tTop = top + pad;
    tBottom = bottom - pad;
    OutlineBox(dc_, l + check, top + pad, sw_ - pad - gw, bottom - pad, RGB(174, 176, 180));
    SelectFont();
    DrawEffectText(dc_, row.Text, gdi::RECT{l, tTop, right, tBottom},
                   text::DT_CENTER | text::DT_VCENTER | text::DT_SINGLELINE, textColor, p_.TextEffectColor,
                   p_.TextEffect);
  } else {
    SelectFont();
    DrawEffectText(dc_, row.Text, gdi::RECT{l, tTop, right, tBottom}, flags, textColor, p_.TextEffectColor,
                   p_.TextEffect);
  }
  // 5. Progress bar.
  int32_t barRoom = 0;
  if (row.ProgressBar) {
    const int32_t ph = p_.ProgressBarHeight;
    // The bar width runs from the text's left edge to one pad short of the gutter.
    const int64_t w = int64_t{sw_} - pad - gw - l;
    const int32_t yt = bottom - pad - ph + 1, yb = bottom - pad - 1;
    // A bar without a maximum shows its frame alone.
    if (row.PBMax != 0) {
      auto xAt = [&](int64_t v) {
        // Maps a value in 0..PBMax to an x position. With w 101, PBMax 100 and l 10, the value 50
        // gives RoundHalfEven(100 * 50) / 100 + 10 = 60.
        return vb::LowInt32(static_cast<int64_t>(vb::RoundHalfEven(static_cast<double>(w - 1) * v)) / row.PBMax + l);
      };
      // filled uses w - 2, so 99 * 50 / 100 gives 49. Below one pixel, no fill is drawn, only the
      // points and the frame.
      const int64_t filled = static_cast<int64_t>(vb::RoundHalfEven(static_cast<double>(w - 2) * row.Value)) / row.PBMax;
      if (filled >= 1) {
        // Style 0 fills from l + 1 to the value, and style 1 marks only the value's position.
        // Other styles draw no fill.
        if (p_.ProgressBarStyle == 0) {
          FilledBox(dc_, l + 1, yt, xAt(row.Value), yb, p_.ProgressBarColor);
        } else if (p_.ProgressBarStyle == 1) {
          FilledBox(dc_, xAt(row.Value), yt, xAt(row.Value), yb, p_.ProgressBarColor);
        }
      }
      // The start and end markers are drawn only when the end point is positive.
      if (row.ProgressBarPoint && row.PBEndPoint > 0) {
        FilledBox(dc_, xAt(row.PBStartPoint), yt, xAt(row.PBStartPoint), yb, p_.ProgressBarPointColor);
        FilledBox(dc_, xAt(row.PBEndPoint), yt, xAt(row.PBEndPoint), yb, p_.ProgressBarPointColor);
      }
    }
    // The frame is drawn after the fill and the markers, so it stays on top of them.
    OutlineBox(dc_, l, bottom - pad - ph, vb::LowInt32(l + w), bottom - pad, LightenDarken(p_.ProgressBarColor, 0.5f));
    // The bar height is reserved so that the comment ends above the bar.
    barRoom = ph;
  }
  // 6. Comment.
  if (comment) {
    // Measured again because bold_ may now be true, so the comment starts one line of the main
    // text's height plus a pixel below it.
    const int32_t th2 = HeightOfM();
    tTop = tTop + th2 + 1;
    // The comment ends 3 pixels above the progress bar, or above the bottom padding when there is
    // no bar.
    tBottom = bottom - pad - barRoom - 3;
    // This also leaves bold_ false for later rows of this paint.
    bold_ = false;
    Text(row.TextComment, gdi::RECT{l, tTop, right, tBottom},
         static_cast<uint32_t>(p_.TextAlign) | text::DT_WORDBREAK, LightenDarken(textColor, 0.2f));
  }
}

void ListPainter::GridLine(int32_t bottom) {
  // The line sits on the row's last pixel row and stops at the gutter.
  if (p_.ShowGridLine) DrawThinLine(dc_, 0, bottom - 1, sw_ - c_.gutterWidth_, bottom - 1, p_.GridLineColor);
}

void ListPainter::Gutter() {
  // The arrow and grip colour: dark when the list is enabled, light gray when it is not.
  const uint32_t arrow = p_.Enabled ? 0x404040u : 0xC0C0C0u;
  const int32_t t = c_.tipBarHeight_;
  const int32_t sw = sw_, sh = sh_;
  // Where the thumb's top lies below 18; at the top when there is no range
  // or no track to move in.
  const double track = static_cast<double>(sh) - t - 54;
  // k is how far the thumb sits below 18, in proportion to scrollOffset_ over scrollMax_ across
  // the track. sh 300 with no tip bar gives a track of 246, and offset 50 of max 100 gives k =
  // 123, a thumb frame from 141 to 158. At the maximum the frame ends at b - 19, just above the
  // down button.
  const double k = c_.scrollMax_ > 0 && track > 0 ? track * c_.scrollOffset_ / c_.scrollMax_ : 0.0;
  const uint32_t item = p_.ItemColor, pressed = p_.ItemColorPressed;
  // 1. Track.
  FillRectColor(dc_, sw - 18, 1, sw - 1, sh - t - 1, 0x80000000);
  // 2.-4. Thumb, frame and grip.
  const uint32_t thumb = state_ == kGutterPressed ? pressed : item;
  // The thumb is two halves, white to thumb colour and then back to white, so it looks rounded
  // across its width.
  f_.H(sw - 17, Nearest(k + 19), sw - 8, Nearest(k + 35), kWhite, thumb);
  f_.H(sw - 9, Nearest(k + 19), sw - 1, Nearest(k + 35), thumb, kWhite);
  OutlineBox(dc_, sw - 18, Nearest(k + 18), sw - 2, Nearest(k + 35), pressed);
  // Two short lines at k + 26 and k + 28 form the grip.
  OutlineBox(dc_, sw - 13, Nearest(k + 26), sw - 7, Nearest(k + 26), arrow);
  OutlineBox(dc_, sw - 13, Nearest(k + 28), sw - 7, Nearest(k + 28), arrow);
  // 5. Up button.
  const uint32_t up = state_ == kGutterPressed && c_.gutterPart_ == 0 ? pressed : item;
  f_.H(sw - 17, 1, sw - 9, 17, kWhite, up);
  f_.H(sw - 9, 1, sw, 17, up, kWhite);
  OutlineBox(dc_, sw - 18, 1, sw - 2, 17, pressed);
  // Five rows, each wider by one pixel on each side, form an arrow pointing up.
  for (int32_t row = 0; row < 5; ++row) OutlineBox(dc_, sw - 10 - row, 7 + row, sw - 9 + row, 7 + row, arrow);
  // 6. Down button.
  const uint32_t down = state_ == kGutterPressed && c_.gutterPart_ == 1 ? pressed : item;
  // b is the bottom of the gutter, just above the tip bar.
  const int32_t b = sh - t;
  f_.H(sw - 17, b - 17, sw - 9, b, kWhite, down);
  f_.H(sw - 9, b - 17, sw, b, down, kWhite);
  OutlineBox(dc_, sw - 18, b - 18, sw - 2, b - 2, pressed);
  // Five rows, each narrower by one pixel on each side, form an arrow pointing down.
  for (int32_t row = 0; row < 5; ++row) OutlineBox(dc_, sw - 14 + row, b - 11 + row, sw - 5 - row, b - 11 + row, arrow);
}

void ListPainter::Border() {
  const gdi::RECT all{0, 0, sw_, sh_};
  switch (p_.BorderStyle) {
    // Style 0 is a one-pixel outline in BorderColor on the outermost pixels. Styles 1 to 4 use the
    // classic edges, and any other value draws no border.
    case 0: OutlineBox(dc_, 0, 0, sw_ - 1, sh_ - 1, p_.BorderColor); break;
    case 1: DrawEdge(dc_, all, Edge::Bump); break;
    case 2: DrawEdge(dc_, all, Edge::Etched); break;
    case 3: DrawEdge(dc_, all, Edge::Raised); break;
    case 4: DrawEdge(dc_, all, Edge::Sunken); break;
    default: break;
  }
}

}  // namespace listcontrol
