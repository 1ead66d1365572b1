// The button's face painter: clear, face for the style and mode, border with
// corner pixels and window region, caption, focus rectangle, icon, and the
// see-through blend last.
#include <cmath>

#include "controls/classic_frames.h"
#include "controls/ctlButton.h"
#include "controls/modColorHelpers.h"
#include "controls/modDrawGradient.h"
#include "platform/base/vb.h"
#include "platform/draw/syscolors.h"
#include "platform/draw/text.h"

namespace controls {

namespace {

using gdi::RGB;

// Border colour plus the three colours set on the five pixels drawn at each rounded corner,
// matched to the fields c1, c2 and c3 in ButtonPainter::PaintBorder.
struct Corners {
  gdi::COLORREF border, c1, c2, c3;
};

// Turns a stored colour value into a COLORREF through syscolors::TranslateColor before any drawing
// call receives it.
gdi::COLORREF Ole(uint32_t c) { return syscolors::TranslateColor(c); }

// Every derived coordinate in PaintFace goes through this saturating conversion, so a huge real
// value ends at the int32 limit rather than wrapping.
int32_t R(double v) { return vb::ToInt32Saturated(v); }

// Styles up to 3, negatives included, share one border colour and get their own corner colours,
// which differ when disabled. Style 5 and any style above 11 get border 0. Every style from 4 up
// uses the border colour at all corner pixels too. Styles 10 and 11 take the user's hover border
// colour, and style 11 also takes the back colour in the normal mode.
Corners ColorTable(int32_t style, int mode, uint32_t backColor, uint32_t borderColorHover) {
  const bool disabled = mode == ctlButton::kDisabled;
  const bool normal = mode == ctlButton::kNormal;
  gdi::COLORREF border;
  if (style <= 3) {
    border = disabled ? 0xBAC7C9 : 0x743C00;
  } else {
    switch (style) {
      case 4: border = disabled ? RGB(198, 197, 201) : RGB(45, 80, 130); break;
      case 5: border = 0; break;
      case 6: border = disabled ? RGB(198, 197, 201) : RGB(146, 193, 217); break;
      case 7: border = disabled ? RGB(198, 197, 201) : normal ? RGB(174, 176, 180) : RGB(216, 201, 149); break;
      case 8: border = disabled ? RGB(178, 178, 178) : normal ? RGB(174, 176, 180) : RGB(32, 87, 170); break;
      case 9: border = disabled ? RGB(178, 178, 178) : normal ? RGB(75, 86, 93) : RGB(31, 87, 168); break;
      case 10: border = disabled ? RGB(178, 178, 178) : normal ? RGB(174, 176, 180) : Ole(borderColorHover); break;
      case 11: border = disabled ? RGB(178, 178, 178) : normal ? Ole(backColor) : Ole(borderColorHover); break;
      default: border = 0; break;
    }
  }
  // From style 4 up the corner pixels repeat the border colour, so only styles 0 to 3 get corners
  // that differ from the edge.
  if (style >= 4) return Corners{border, border, border, border};
  if (disabled) return Corners{border, 0x8CB1C4, 0xBDC7CE, 0x8CB1C4};
  return Corners{border, 0x845521, 0xAD967B, 0xA57D52};
}

// The fill takes its rectangle from the one set just before it, so these two calls must stay
// together and in this order.
void Gradient(gdi::HDC dc, int64_t top, int64_t bottom, int32_t l, int32_t t, int32_t r, int32_t b) {
  modDrawGradient::SetGradientRect(l, t, r, b);
  modDrawGradient::FillGradient(dc, modDrawGradient::GRADIENT_FILL_RECT_V, top, bottom);
}

void Fill(gdi::HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, gdi::COLORREF c) {
  gdi::FillRect(dc, gdi::RECT{l, t, r, b}, c);
}

struct Block {
  int64_t tl, tr, bl, br;
};

// Splits the face into four blocks at column W2 and row split, each filled from its four corner
// colours (top-left, top-right, bottom-left, bottom-right).
void FourBlocks(gdi::HDC dc, int32_t W, int32_t H, int32_t W2, int32_t split, const Block& ul, const Block& ll,
                const Block& ur, const Block& lr) {
  modDrawGradient::FillGradient4(dc, 0, 0, W2, split, ul.tl, ul.tr, ul.bl, ul.br);
  modDrawGradient::FillGradient4(dc, 0, split, W2, H, ll.tl, ll.tr, ll.bl, ll.br);
  modDrawGradient::FillGradient4(dc, W2, 0, W, split, ur.tl, ur.tr, ur.bl, ur.br);
  modDrawGradient::FillGradient4(dc, W2, split, W, H, lr.tl, lr.tr, lr.bl, lr.br);
}

// The block's left and right corner colours swapped.
Block Mirrored(const Block& b) { return Block{b.tr, b.tl, b.br, b.bl}; }

// Four blocks whose right half is the mirror image of the left half.
void MirroredBlocks(gdi::HDC dc, int32_t W, int32_t H, int32_t W2, int32_t split, const Block& ul, const Block& ll) {
  // For example, a left block with corners {a, b, c, d} gives a right block {b, a, d, c}, so the
  // two halves meet with the same colour at W2.
  FourBlocks(dc, W, H, W2, split, ul, ll, Mirrored(ul), Mirrored(ll));
}

// The style's own colours of the face in the normal, hover and pressed modes.
struct FaceColors {
  gdi::COLORREF back, hover, pressed;
};

// The face for the style in the mode (the button face already cleared).
void PaintFace(gdi::HDC dc, int32_t style, int mode, const FaceColors& colors, int32_t W, int32_t H) {
  const gdi::COLORREF back = colors.back, hover = colors.hover, pressed = colors.pressed;
  // Derived coordinates: real divisions rounded halves to even.
  const int32_t H2 = R(H / 2.0), H3 = R(H / 3.0), H4 = R(H / 6.0 * 4.0), Hb = R(H / 6.0 * 2.0);
  const int32_t W2 = R(W / 2.0);
  const double Q = W / 4.0;
  // For example, W = 75 gives W2 = 38, Q = 18.75, Q1 = 20, Qr = 19 and Q3 = 56.
  const int32_t Q1 = R(Q + 1), Qr = R(Q), Q3 = R(Q * 3);

  if (mode == ctlButton::kDisabled) {
    // Styles 0, 10 and 11 fill from (1, 1), so the top row and left column keep the face colour
    // cleared in step 1. Styles outside 0 to 11 draw nothing here.
    if (style == 0 || style == 10 || style == 11) {
      Fill(dc, 1, 1, W, H, 0xEAF4F5);
    } else if (style >= 1 && style <= 9) {
      Fill(dc, 0, 0, W, H, 0xEAF4F5);
    }
    return;
  }
  const bool focusOrHover = mode == ctlButton::kFocused || mode == ctlButton::kHover;
  // Paints the whole face in the focus or hover gradient. The caller then paints its face inset by
  // 3 pixels, so only a 3-pixel ring of this gradient stays visible.
  auto ring = [&] {
    if (mode == ctlButton::kFocused) {
      Gradient(dc, 0xF7D3BD, 0xE7AE8C, 0, 0, W, H);
    } else {
      Gradient(dc, 0x9CDFE1, 0x30B6FF, 0, 0, W, H);
    }
  };
  switch (style) {
    case 0:
      if (mode == ctlButton::kNormal) {
        Gradient(dc, back, back, 0, 0, W, H);
      } else if (focusOrHover) {
        ring();
        Gradient(dc, hover, hover, 3, 3, W - 3, H - 3);
      } else {
        Gradient(dc, pressed, pressed, 0, 0, W, H);
      }
      break;
    case 1:
    case 2:
    case 3: {
      const int64_t top = style == 1 ? 0xFBFCFC : style == 2 ? 0xF2FFFE : 0xFFFFFF;
      const int64_t bottom = style == 1 ? 0xEAF0F0 : style == 2 ? 0xDBEEF3 : 0xBDABAC;
      if (mode == ctlButton::kNormal) {
        Gradient(dc, top, bottom, 0, 0, W, H);
      } else if (focusOrHover) {
        ring();
        Gradient(dc, top, bottom, 3, 3, W - 3, H - 3);
        // Style 3 adds two lines at the top and two near the bottom on top of the ring, using one
        // colour set for focus and another for hover.
        if (style == 3) {
          const gdi::COLORREF lines2[4] = {0xFFE7CE, 0xF7D7BD, 0xE7AE8C, 0xEF826B};
          const gdi::COLORREF lines3[4] = {0xCEF3FF, 0x8CDBFF, 0x31B2FF, 0x0096E6};
          const gdi::COLORREF* l = mode == ctlButton::kFocused ? lines2 : lines3;
          gdi::LineSegment(dc, 1, 1, W, 1, l[0]);
          gdi::LineSegment(dc, 1, 2, W, 2, l[1]);
          gdi::LineSegment(dc, 1, H - 3, W, H - 3, l[2]);
          gdi::LineSegment(dc, 2, H - 2, W, H - 2, l[3]);
        }
      } else {
        Fill(dc, 0, 0, W, H, 0xDEE3E7);
      }
      break;
    }
    case 4:
      // The upper half is the same in every enabled mode. Only the lower half's gradient turns
      // around for focus or hover, so pressed looks like normal.
      Gradient(dc, RGB(253, 254, 254), RGB(227, 235, 243), 0, 0, W, H2);
      if (focusOrHover) {
        Gradient(dc, RGB(166, 184, 207), RGB(208, 220, 235), 0, H2, W, H);
      } else {
        Gradient(dc, RGB(208, 220, 235), RGB(166, 184, 207), 0, H2, W, H);
      }
      break;
    case 5: {
      const int64_t mid = focusOrHover ? RGB(17, 39, 70) : RGB(13, 29, 51);
      const int64_t glow = focusOrHover ? RGB(44, 141, 196) : RGB(25, 79, 111);
      const int64_t deep = RGB(9, 20, 35);
      Gradient(dc, focusOrHover ? RGB(182, 193, 195) : RGB(196, 204, 204), RGB(85, 100, 119), 0, 0, W, H2);
      // The lower part is drawn in two layers. The first gradient runs from H2 to H4, and four
      // corner-coloured blocks follow from row H4.
      Gradient(dc, RGB(0, 0, 0), mid, 0, H2, W, H4);
      modDrawGradient::FillGradient4(dc, 0, H4, Q1, Hb, mid, mid, deep, glow);
      modDrawGradient::FillGradient4(dc, Q1, H4, Qr, Hb, mid, mid, glow, glow);
      modDrawGradient::FillGradient4(dc, W2, H4, Q1, Hb, mid, mid, glow, glow);
      modDrawGradient::FillGradient4(dc, Q3, H4, Qr, Hb, mid, mid, glow, deep);
      break;
    }
    case 6:
      if (focusOrHover) {
        Gradient(dc, RGB(239, 245, 251), RGB(97, 162, 214), 0, 0, W, H2);
        Gradient(dc, RGB(78, 149, 205), RGB(162, 202, 235), 0, H2, W, H);
      } else {
        Gradient(dc, RGB(246, 249, 251), RGB(168, 208, 229), 0, 0, W, H2);
        Gradient(dc, RGB(146, 193, 217), RGB(213, 236, 247), 0, H2, W, H);
      }
      break;
    case 7:
      if (focusOrHover) {
        FourBlocks(dc, W, H, W2, H3,
                   {RGB(255, 253, 228), RGB(254, 253, 232), RGB(255, 231, 145), RGB(255, 233, 169)},
                   {RGB(255, 213, 69), RGB(255, 213, 94), RGB(255, 230, 148), RGB(255, 241, 199)},
                   {RGB(255, 253, 228), RGB(255, 253, 228), RGB(255, 233, 169), RGB(255, 231, 145)},
                   {RGB(255, 213, 94), RGB(255, 213, 69), RGB(255, 241, 199), RGB(255, 230, 148)});
      } else if (mode == ctlButton::kPressed) {
        Gradient(dc, RGB(243, 175, 105), RGB(254, 192, 107), 0, 0, W, H3);
        Gradient(dc, RGB(247, 161, 101), RGB(255, 181, 102), 0, H3, W, H);
      } else {
        Gradient(dc, RGB(207, 211, 218), RGB(193, 198, 207), 0, 0, W, H3);
        Gradient(dc, RGB(180, 187, 197), RGB(231, 240, 241), 0, H3, W, H);
      }
      break;
    case 8:
      if (focusOrHover) {
        MirroredBlocks(dc, W, H, W2, H2,
                       {RGB(142, 179, 209), RGB(218, 239, 248), RGB(120, 165, 200), RGB(224, 245, 253)},
                       {RGB(85, 142, 186), RGB(217, 244, 253), RGB(129, 170, 205), RGB(225, 246, 254)});
      } else {
        MirroredBlocks(dc, W, H, W2, H2,
                       {RGB(213, 213, 214), RGB(239, 239, 239), RGB(193, 194, 195), RGB(234, 234, 234)},
                       {RGB(178, 177, 180), RGB(228, 229, 228), RGB(195, 195, 198), RGB(236, 236, 236)});
      }
      break;
    case 9:
      if (focusOrHover) {
        MirroredBlocks(dc, W, H, W2, H2,
                       {RGB(222, 245, 255), RGB(243, 255, 255), RGB(138, 204, 237), RGB(155, 226, 255)},
                       {RGB(79, 161, 210), RGB(93, 181, 226), RGB(160, 214, 245), RGB(177, 233, 255)});
      } else {
        Gradient(dc, RGB(250, 250, 250), RGB(224, 225, 225), 0, 0, W, H2);
        Gradient(dc, RGB(184, 191, 200), RGB(231, 234, 236), 0, H2, W, H);
      }
      break;
    case 10:
      if (mode == ctlButton::kNormal) {
        Fill(dc, 0, 0, W, H, back);
      } else if (focusOrHover) {
        modDrawGradient::FillLineGradient(dc, 0, 0, W, H, hover, hover);
      } else {
        modDrawGradient::FillLineGradient(dc, 0, 0, W, H, pressed, pressed);
      }
      break;
    case 11: {
      // One base colour is chosen for the mode. The shade factors then set how the upper half runs
      // and where the lower half ends, and the pressed mode uses its own set of three.
      const gdi::COLORREF base = mode == ctlButton::kNormal ? back : focusOrHover ? hover : pressed;
      const bool isPressed = mode == ctlButton::kPressed;
      const float a = isPressed ? 0.7f : 0.6f, bb = isPressed ? 0.3f : 0.4f, c = isPressed ? 0.1f : 0.2f;
      Gradient(dc, ShadeColor(base, a), ShadeColor(base, bb), 0, 0, W, H2);
      Gradient(dc, base, ShadeColor(base, c), 0, H2, W, H);
      break;
    }
    // Styles outside 0 to 11 keep only the face colour cleared in step 1.
    default: break;  // no face
  }
}

}  // namespace

// A friend of ctlButton, so it reads and writes the button's private state (mode, colours, region,
// busy flag) directly.
struct ButtonPainter {
  static void Paint(ctlButton& b);
  // The border in the style's colours, with corner pixels for rounded
  // corners, and the window region that goes with it.
  static void PaintBorder(ctlButton& b, gdi::HDC dc, int32_t W, int32_t H);
  // The caption, the focus rectangle and the icon.
  static void PaintCaption(ctlButton& b, gdi::HDC dc, int32_t W, int32_t H);
};

void ctlButton::Paint() { ButtonPainter::Paint(*this); }

void ButtonPainter::Paint(ctlButton& b) {
  // The count goes up before the early return, so it counts paint attempts, not only completed
  // paints.
  ++b.redraws_;
  toolkit::PictureBox& pic = b.Surface();
  gdi::HDC dc = pic.hDC();
  const int32_t W = b.ScaleWidth(), H = b.ScaleHeight();
  // Without a device context or with an empty client area there is nothing to paint into.
  if (dc == nullptr || W <= 0 || H <= 0) return;
  // 1. Clear to the button face.
  Fill(dc, 0, 0, W, H, syscolors::GetSysColor(syscolors::COLOR_BTNFACE));
  // 2. Face.
  const FaceColors colors{Ole(b.backColor_), Ole(b.backColorHover_), Ole(b.backColorPressed_)};
  // The face goes on after the clear and before the border, so the border and corner pixels lie on
  // top of it.
  PaintFace(dc, b.style_, b.mode_, colors, W, H);
  // 3. Border, corner pixels and window region.
  if (b.showBorder_) PaintBorder(b, dc, W, H);
  // 4. Caption, focus rectangle, icon.
  PaintCaption(b, dc, W, H);
  // 5. The container shows through.
  BlendContainerBackground(pic, b.Container(), b.Left(), b.Top(), b.transparent_);
  // The finished picture is shown only after every layer, including the blend, has been drawn.
  b.Host().ShowPicture();
}

void ButtonPainter::PaintBorder(ctlButton& b, gdi::HDC dc, int32_t W, int32_t H) {
  const int mode = b.mode_;
  const int32_t style = b.style_;
  const Corners c = ColorTable(style, mode, b.backColor_, b.borderColorHover_);
  // Without rounded corners the four edges run corner to corner along row 0, column 0, row H-1 and
  // column W-1, and the region is set unrounded.
  if (!b.showCorner_) {
    gdi::LineSegment(dc, 0, 0, W, 0, c.border);
    gdi::LineSegment(dc, 0, 0, 0, H, c.border);
    gdi::LineSegment(dc, 0, H - 1, W, H - 1, c.border);
    gdi::LineSegment(dc, W - 1, 0, W - 1, H, c.border);
    b.region_ = toolkit::WindowRegion{false, W, H};
  } else {
    // The edges stop 3 pixels short of each corner, and the pixels below finish the curve.
    gdi::LineSegment(dc, 3, 0, W - 3, 0, c.border);
    gdi::LineSegment(dc, 0, 3, 0, H - 3, c.border);
    gdi::LineSegment(dc, 3, H - 1, W - 3, H - 1, c.border);
    gdi::LineSegment(dc, W - 1, 3, W - 1, H - 3, c.border);
    // Five pixels per corner. For the top-left corner, c1 goes at (0,2) and (2,0), c2 at (0,1) and
    // (1,0), and c3 at (1,1). Pixel (0,0) is left as painted, and the other three corners mirror
    // this.
    const struct {
      int32_t x, y;
      gdi::COLORREF col;
    } px[] = {
        {0, 2, c.c1}, {2, 0, c.c1}, {0, 1, c.c2}, {1, 0, c.c2}, {1, 1, c.c3},
        {W - 1, 2, c.c1}, {W - 3, 0, c.c1}, {W - 1, 1, c.c2}, {W - 2, 0, c.c2}, {W - 2, 1, c.c3},
        {0, H - 3, c.c1}, {2, H - 1, c.c1}, {0, H - 2, c.c2}, {1, H - 1, c.c2}, {1, H - 2, c.c3},
        {W - 1, H - 3, c.c1}, {W - 3, H - 1, c.c1}, {W - 1, H - 2, c.c2}, {W - 2, H - 1, c.c2}, {W - 2, H - 2, c.c3},
    };
    for (const auto& p : px) gdi::SetPixelV(dc, p.x, p.y, p.col);
    // The region is flagged rounded to match the cut corners. It is passed to the host below in
    // both branches.
    b.region_ = toolkit::WindowRegion{true, W, H};
  }
  b.Host().SetWindowRegion(b.region_);
}

void ButtonPainter::PaintCaption(ctlButton& b, gdi::HDC dc, int32_t W, int32_t H) {
  const int mode = b.mode_;
  const int32_t style = b.style_;
  const int16_t iconSize = b.iconSize_;
  int32_t L = 0;
  // An icon moves the caption's left edge by the icon size plus half the vertical slack. For
  // example, H = 30 and iconSize = 16 give L = 16 + 7 = 23, so the text starts at x = 26.
  if (b.icon_) L = iconSize + static_cast<int32_t>(vb::IDiv(H - iconSize, 2));
  // busy_ stays true only while the caption and focus rectangle are drawn.
  b.busy_ = true;
  const bool enabled = b.enabled_;
  // Style 5 uses a fixed light text colour when enabled. Every style shares the same fixed
  // disabled text colour.
  const gdi::COLORREF textColor = style == 5 ? (enabled ? 0xFFFFFF : 0x92A1A1) : (enabled ? Ole(b.foreColor_) : 0x92A1A1);
  gdi::SetTextColor(dc, textColor);
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  gdi::SelectFont(dc, b.font_);
  gdi::RECT textRect{L + 3, 3, W - 3, H - 3};
  text::DrawText(dc, b.caption_, textRect, text::DT_SINGLELINE | text::DT_CENTER | text::DT_VCENTER);
  // The focus rectangle needs focus, hover or pressed mode, ShowFocus on, and the control actually
  // holding focus. Focus alone is not enough in the disabled or normal mode.
  if ((mode == ctlButton::kFocused || mode == ctlButton::kHover || mode == ctlButton::kPressed) && b.showFocus_ &&
      b.focus_) {
    // The text colour is set to 0 just before the focus rectangle is drawn.
    gdi::SetTextColor(dc, 0);
    DrawFocusRect(dc, gdi::RECT{2, 2, W - 2, H - 2});
  }
  b.busy_ = false;
  // The icon is drawn last, over the caption, and only when it has a positive size.
  if (b.icon_ && iconSize > 0) {
    double x, y;
    if (b.caption_.empty()) {
      x = (W - iconSize) / 2.0;
      y = (H - iconSize) / 2.0;
    } else {
      // With a caption, the icon sits 8 pixels right of the vertical slack. For example, H = 30
      // and iconSize = 16 put it at x = 15, y = 7. A negative slack (icon taller than the button)
      // fixes x at 8.
      const int64_t half = vb::IDiv(H - iconSize, 2);
      x = half < 0 ? 8.0 : static_cast<double>(half + 8);
      y = (H - iconSize) / 2.0;
    }
    toolkit::DrawPicture(dc, *b.icon_, x, y, iconSize, iconSize);
  }
}

}  // namespace controls
