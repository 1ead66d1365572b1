// The scroll bar's painter: classic, flat and host-drawn looks (the visual
// style look falls back to classic, as no platform visual style exists).
#include "controls/classic_frames.h"
#include "controls/ctlScrollbar.h"
#include "platform/draw/syscolors.h"

namespace controls {

namespace {

gdi::COLORREF Sys(int index) { return syscolors::GetSysColor(index); }

// The paint context's colours for the one-bit halftone pattern: black text
// on a white background, as a fresh paint context holds them.
constexpr gdi::COLORREF kPatternText = 0x000000;
constexpr gdi::COLORREF kPatternBack = 0xFFFFFF;

void Halftone(gdi::HDC dc, const gdi::RECT& r) { FillHalftone(dc, r, kPatternText, kPatternBack); }

// A flat arrow with a look: 0 normal, 1 pressed (inverted), 2 hot (the glyph
// in the highlight colour on a shadow-coloured square).
void FlatArrow(gdi::HDC dc, const gdi::RECT& r, uint32_t direction, int look) {
  if (r.IsEmpty()) return;
  const int32_t w = r.Width(), h = r.Height();
  gdi::HDC mem = gdi::CreateCompatibleDC(dc);
  gdi::HBITMAP bmp = gdi::CreateDIBSection(w, -h, 32);
  if (mem == nullptr || bmp == nullptr) {
    if (bmp != nullptr) gdi::DeleteObject(bmp);
    if (mem != nullptr) gdi::DeleteDC(mem);
    return;
  }
  gdi::HBITMAP old = gdi::SelectObject(mem, bmp);
  const gdi::RECT local{0, 0, w, h};
  DrawScrollArrow(mem, local, direction | DFCS_FLAT);
  if (look == 1) InvertRect(mem, local);
  if (look == 2) {
    // Pixels of exactly the button-text colour become the highlight colour,
    // every other pixel the shadow colour.
    const gdi::COLORREF glyph = Sys(syscolors::COLOR_BTNTEXT);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const bool on = gdi::GetPixel(mem, x, y) == glyph;
        gdi::SetPixelV(mem, x, y, on ? Sys(syscolors::COLOR_BTNHIGHLIGHT) : Sys(syscolors::COLOR_BTNSHADOW));
      }
    }
  }
  gdi::BitBlt(dc, r.left, r.top, w, h, mem, 0, 0, gdi::SRCCOPY);
  gdi::SelectObject(mem, old);
  gdi::DeleteObject(bmp);
  gdi::DeleteDC(mem);
}

void FrameFlat(gdi::HDC dc, const gdi::RECT& r, gdi::COLORREF fill) {
  if (r.IsEmpty()) return;
  gdi::FillRect(dc, r, fill);
  const gdi::COLORREF c = Sys(syscolors::COLOR_BTNSHADOW);
  gdi::FillRect(dc, gdi::RECT{r.left, r.top, r.right, r.top + 1}, c);
  gdi::FillRect(dc, gdi::RECT{r.left, r.bottom - 1, r.right, r.bottom}, c);
  gdi::FillRect(dc, gdi::RECT{r.left, r.top, r.left + 1, r.bottom}, c);
  gdi::FillRect(dc, gdi::RECT{r.right - 1, r.top, r.right, r.bottom}, c);
}

}  // namespace

void ctlScrollbar::Paint(gdi::HDC dc) {
  if (dc == nullptr) return;
  switch (style_) {
    case 1: PaintClassic(dc, true); break;
    case 3: PaintHost(dc); break;
    default: PaintClassic(dc, false); break;  // 0, and 2 without a visual style
  }
  Host().ShowPicture();
}

void ctlScrollbar::PaintClassic(gdi::HDC dc, bool flat) {
  const bool vertical = Vertical();
  const uint32_t dirFirst = vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT;
  const uint32_t dirSecond = vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT;
  if (!enabled_) {
    const uint32_t extra = DFCS_INACTIVE | (flat ? static_cast<uint32_t>(DFCS_FLAT) : 0u);
    DrawScrollArrow(dc, first_, dirFirst | extra);
    DrawScrollArrow(dc, second_, dirSecond | extra);
    if (thumbShown_) {
      Halftone(dc, pageBefore_);
      Halftone(dc, pageAfter_);
      // A disabled thumb keeps the frame of its look.
      if (flat) {
        FrameFlat(dc, thumb_, Sys(syscolors::COLOR_BTNFACE));
      } else {
        gdi::FillRect(dc, thumb_, Sys(syscolors::COLOR_BTNFACE));
        DrawEdgeRaised(dc, thumb_);
      }
    }
    if (bareTrackShown_) Halftone(dc, bareTrack_);
    return;
  }
  if (flat) {
    FlatArrow(dc, first_, dirFirst, hoverFirst_ ? 2 : pressedFirst_ ? 1 : 0);
    FlatArrow(dc, second_, dirSecond, hoverSecond_ ? 2 : pressedSecond_ ? 1 : 0);
  } else {
    DrawScrollArrow(dc, first_, dirFirst | (pressedFirst_ ? DFCS_FLAT | DFCS_PUSHED : 0));
    DrawScrollArrow(dc, second_, dirSecond | (pressedSecond_ ? DFCS_FLAT | DFCS_PUSHED : 0));
  }
  if (thumbShown_) {
    if (pressedPageBefore_) {
      gdi::FillRect(dc, pageBefore_, 0);
    } else {
      Halftone(dc, pageBefore_);
    }
    if (pressedPageAfter_) {
      gdi::FillRect(dc, pageAfter_, 0);
    } else {
      Halftone(dc, pageAfter_);
    }
    if (flat) {
      if (hoverThumb_ || pressedThumb_) {
        gdi::FillRect(dc, thumb_, Sys(syscolors::COLOR_BTNSHADOW));
      } else {
        FrameFlat(dc, thumb_, Sys(syscolors::COLOR_BTNFACE));
      }
    } else {
      gdi::FillRect(dc, thumb_, Sys(syscolors::COLOR_BTNFACE));
      DrawEdgeRaised(dc, thumb_);
    }
  }
  if (bareTrackShown_) Halftone(dc, bareTrack_);
}

void ctlScrollbar::PaintHost(gdi::HDC dc) {
  if (!OnPaint) return;
  auto raise = [&](const gdi::RECT& r, int part, int state) {
    OnPaint(dc, r.left, r.top, r.right, r.bottom, part, state);
  };
  raise(first_, ePartFirstArrow, hoverFirst_ ? eStateHot : pressedFirst_ ? eStatePressed : eStateNormal);
  raise(second_, ePartSecondArrow, hoverSecond_ ? eStateHot : pressedSecond_ ? eStatePressed : eStateNormal);
  if (thumbShown_) {
    raise(pageBefore_, ePartPageBefore, pressedPageBefore_ ? eStatePressed : eStateNormal);
    raise(pageAfter_, ePartPageAfter, pressedPageAfter_ ? eStatePressed : eStateNormal);
    raise(thumb_, ePartThumb, hoverThumb_ ? eStateHot : pressedThumb_ ? eStatePressed : eStateNormal);
  }
  if (bareTrackShown_) raise(bareTrack_, ePartBareTrack, eStateNormal);
}

}  // namespace controls
