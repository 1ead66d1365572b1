// The text field's repaint: face and progress layers for the style, border,
// edit box placement, text, and the see-through blend last.
#include <glib.h>

#include <algorithm>
#include <cmath>

#include "controls/ctlText.h"
#include "controls/modColorHelpers.h"
#include "controls/modDrawGradient.h"
#include "platform/base/vb.h"
#include "platform/draw/syscolors.h"
#include "platform/draw/text.h"

namespace controls {

namespace {

using gdi::RGB;

// Every derived band edge and the progress width go through vb::ToInt32Saturated, so values too
// large for int32 stop at its limits.
int32_t R(double v) { return vb::ToInt32Saturated(v); }

// FillGradient reads the program-wide rectangle, so it must be set right before each fill; the
// band runs from colour a on its top row toward b, with its right and bottom edges excluded.
void Band(gdi::HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int64_t a, int64_t b) {
  modDrawGradient::SetGradientRect(x1, y1, x2, y2);
  modDrawGradient::FillGradient(dc, modDrawGradient::GRADIENT_FILL_RECT_V, a, b);
}

// A positive amount lifts each channel by amount x 255 and stops at 255: L(0x0000FF, 0.2f) keeps
// red at 255 and lifts green and blue from 0 to 51.
int64_t L(int64_t c, float k) { return ShadeColor(c, k); }

}  // namespace

void ctlText::Repaint() {
  ++repaints_;
  toolkit::PictureBox& pic = Surface();
  const int32_t W = pic.PixelWidth(), H = pic.PixelHeight();

  // 1. The progress fraction: Value / Max in single precision; a Max of 0
  // (only a stored one) draws no progress, and the fraction stays in 0..1.
  float F = 0.0f;
  // Value 30 and Max 120 give F = 0.25; Value 150 and Max 100 give 1.5, which the cap below brings
  // to 1.
  if (max_ != 0) F = static_cast<float>(value_) / static_cast<float>(max_);
  // A negative fraction, such as Value -5 over Max 100 or a positive Value over a negative Max, is
  // reset to 0, so its progress band has no width.
  if (!(F >= 0.0f)) F = 0.0f;
  F = std::min(F, 1.0f);
  const bool progress = value_ > 0 && max_ != 0;

  // 2. Clear, text colour, persistent picture.
  pic.Cls();
  pic.SetForeColor(foreColor_);
  pic.SetAutoRedraw(true);
  gdi::HDC dc = pic.hDC();
  // Drawing steps check canDraw, but the edit box placement and text mirroring in step 6 run even
  // when nothing can be drawn.
  const bool canDraw = dc != nullptr && W > 0 && H > 0;

  // While the edit box shows, no face or progress layer is drawn; only the back colour becomes
  // white.
  if (edit_.visible) {
    // 3. White under the edit box.
    pic.SetBackColor(RGB(255, 255, 255));
  } else if (canDraw) {
    // 4. Face and progress layers.
    const int64_t BC = syscolors::TranslateColor(backColor_);
    const int64_t PC = syscolors::TranslateColor(progressColor_);
    // These are the half, third and two-thirds marks of the height: H = 24 gives 12, 8 and 16.
    const int32_t H2 = R(H / 2.0), H3 = R(H / 3.0), H64 = R(H / 6.0 * 4.0);
    // W = 200 and F = 0.25 give WF = 50; the band excludes its right edge, so columns 0 to 49 are
    // filled.
    const int32_t WF = R(static_cast<float>(W) * F);
    switch (style_) {
      case 0:
      case 10:
        Band(dc, 0, 0, W, H, RGB(255, 255, 255), RGB(255, 255, 255));
        if (progress) Band(dc, 0, 0, WF, H, PC, PC);
        break;
      case 1:
      case 2:
      case 3:
        // Styles 1 to 3 fade from white on the top row toward the translated back colour.
        Band(dc, 0, 0, W, H, RGB(255, 255, 255), BC);
        if (progress) Band(dc, 0, 0, WF, H, RGB(255, 255, 255), PC);
        break;
      case 4:
        Band(dc, 0, 0, W, H2, RGB(253, 254, 254), RGB(227, 235, 243));
        Band(dc, 0, H2, W, H, RGB(208, 220, 235), RGB(166, 184, 207));
        if (progress) {
          Band(dc, 0, 0, WF, H2, L(PC, 0.6f), L(PC, 0.4f));
          Band(dc, 0, H2, WF, H, PC, L(PC, 0.2f));
        }
        break;
      case 5:
        Band(dc, 0, 0, W, H2, RGB(196, 204, 204), RGB(85, 100, 119));
        // Style 5 stacks three bands: 0 to H2, H2 to the two-thirds mark, and from there to the
        // bottom.
        Band(dc, 0, H2, W, H64, RGB(0, 0, 0), RGB(13, 29, 51));
        Band(dc, 0, H64, W, H, RGB(13, 29, 51), RGB(25, 79, 111));
        if (progress) {
          Band(dc, 0, 0, WF, H2, L(PC, 0.6f), L(PC, 0.4f));
          Band(dc, 0, H2, WF, H64, PC, L(PC, 0.2f));
          Band(dc, 0, H64, WF, H, L(PC, 0.2f), L(PC, 0.4f));
        }
        break;
      case 6:
        Band(dc, 0, 0, W, H2, L(BC, 0.6f), L(BC, 0.1f));
        Band(dc, 0, H2, W, H, BC, L(BC, 0.3f));
        if (progress) {
          Band(dc, 0, 0, WF, H2, L(PC, 0.6f), L(PC, 0.1f));
          Band(dc, 0, H2, WF, H, PC, L(PC, 0.3f));
        }
        break;
      case 7:
        Band(dc, 0, 0, W, H3, L(BC, 0.1f), L(BC, 0.05f));
        Band(dc, 0, H3, W, H, BC, L(BC, 0.2f));
        if (progress) {
          Band(dc, 0, 0, WF, H3, L(PC, 0.1f), L(PC, 0.05f));
          Band(dc, 0, H3, WF, H, PC, L(PC, 0.2f));
        }
        break;
      case 8:
        // FillGradient4 takes a width and a height rather than a right and a bottom, so both
        // halves here are H2 rows tall and together cover 2 x H2 rows; H = 24 covers rows 0 to 23
        // exactly.
        modDrawGradient::FillGradient4(dc, 0, 0, W, H2, RGB(213, 213, 214), RGB(213, 213, 214), RGB(193, 194, 195),
                                       RGB(193, 194, 195));
        modDrawGradient::FillGradient4(dc, 0, H2, W, H2, RGB(178, 177, 180), RGB(178, 177, 180), RGB(195, 195, 198),
                                       RGB(195, 195, 198));
        if (progress) {
          const int64_t a = L(PC, 0.6f), b = L(PC, 0.4f);
          modDrawGradient::FillGradient4(dc, 0, 0, WF, H2, a, a, a, a);
          // The lower progress half has top corners b and bottom corners a, so it runs from the
          // 0.4 shade at its top to the lighter 0.6 shade at its bottom.
          modDrawGradient::FillGradient4(dc, 0, H2, WF, H2, b, b, a, a);
        }
        break;
      case 9:
        Band(dc, 0, 0, W, H2, RGB(250, 250, 250), RGB(224, 225, 225));
        Band(dc, 0, H2, W, H, RGB(184, 191, 200), RGB(231, 234, 236));
        if (progress) {
          Band(dc, 0, 0, WF, H2, L(PC, 0.6f), L(PC, 0.4f));
          Band(dc, 0, H2, WF, H, PC, L(PC, 0.2f));
        }
        break;
      case 11:
        Band(dc, 0, 0, W, H2, L(BC, 0.8f), L(BC, 0.4f));
        Band(dc, 0, H2, W, H, L(BC, 0.2f), BC);
        if (progress) {
          Band(dc, 0, 0, WF, H2, L(PC, 0.8f), L(PC, 0.4f));
          Band(dc, 0, H2, WF, H, L(PC, 0.2f), PC);
        }
        break;
      default: break;  // the cleared picture stays
    }
  }

  // 5. Border: the focus colour while the edit box has the focus.
  if (canDraw) {
    // The focus colour needs the edit box both focused and visible; a focused but hidden box still
    // gets the plain border.
    const uint32_t border = edit_.hasFocus && edit_.visible ? borderColorFocus_ : borderColor_;
    pic.Line(0, 0, W - 1, H - 1, border, true, false);
  }

  // 6. The edit box over the face.
  edit_.top = transparent_ > 0 ? 2 : 3;
  edit_.left = 2;
  edit_.width = W - 4;
  edit_.height = H - 4;
  // Only a real difference between the mirrored text and text_ clamps the selection and, at the
  // end, raises Change.
  const bool textChanged = edit_.text != text_;
  if (textChanged) {
    edit_.text = text_;
    // The length is in UTF-8 characters, not bytes: for a five-character text with a selection
    // start of 9 and length 3, the start becomes 5 and the length becomes min(3, 0) = 0.
    const int64_t n = g_utf8_strlen(text_.c_str(), static_cast<gssize>(text_.size()));
    edit_.selStart = static_cast<int32_t>(std::min<int64_t>(edit_.selStart, n));
    edit_.selLength = static_cast<int32_t>(std::min<int64_t>(edit_.selLength, n - edit_.selStart));
  }
  const std::string shown = ShownText();
  // The tool tip is overwritten with the shown text on every repaint, so a value given to
  // SetToolTipText lasts only until the next repaint.
  edit_.toolTipText = shown;
  edit_.locked = locked_;

  // 7. The text.
  if (canDraw) {
    // Going to twips and straight back leaves a finite width unchanged, so W = 200 gives 200.
    const int32_t Wo = R(static_cast<double>(W) * syscolors::kTwipsPerPixel / syscolors::kTwipsPerPixel);
    const int32_t Ho = R(static_cast<double>(H) * syscolors::kTwipsPerPixel / syscolors::kTwipsPerPixel);
    // The text is inset 4 pixels on the left and 3 on the other sides: W = 200 and H = 24 give {4,
    // 3, 197, 21}.
    gdi::RECT r{4, 3, Wo - 3, Ho - 3};
    uint32_t flags = text::DT_SINGLELINE | text::DT_VCENTER;
    // An alignment of 0 or any value other than 1 and 2 adds no flag and draws left-aligned.
    if (edit_.alignment == 1) flags |= text::DT_RIGHT;
    if (edit_.alignment == 2) flags |= text::DT_CENTER;
    // The face text uses foreColor_, the colour last given to SetForeColor, and not the edit box's
    // own colour.
    gdi::SetTextColor(dc, syscolors::TranslateColor(foreColor_));
    text::DrawText(dc, shown, r, flags);
  }

  // 8. The container shows through.
  if (canDraw) BlendContainerBackground(pic, Container(), Left(), Top(), transparent_);
  Host().ShowPicture();
  // Sync runs before Change, so the adapter has mirrored the new text and selection by the time
  // handlers run.
  Sync();
  // The edit box's text changed: its change event follows.
  if (textChanged && Change) Change();
}

}  // namespace controls
