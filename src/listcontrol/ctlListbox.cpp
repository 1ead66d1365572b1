/*
 * A list-box control drawn on a pixel-scaled picture surface, with its own vertical scrollbar,
 * property persistence, a gutter at the right and in-place editors. Properties live in p_, and
 * most setters go through SetStandard, which stores the value, reports it and redraws when
 * Refresh() is on. scrollOffset_ is the pixel distance scrolled past the top of row 0. It is
 * bounded by scrollMax_ and kept in step with scrollbar_, whose Change and Scroll events write it
 * back through OnBarChange. Presses in the 18-pixel gutter step on a repeating timer or drag the
 * offset. Releases over rows select, toggle check boxes and open an editor or picker, which finds
 * its row again by serial. LockControl keeps at most one list frozen; a frozen list draws without
 * showing.
 */
#include "listcontrol/ctlListbox.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/pictureio/dragdrop.h"
#include "platform/draw/text.h"
#include "platform/toolkit/toolkit_events.h"
#include "platform/base/vb.h"

namespace listcontrol {

namespace {

// The one timer id used by StartRepeat, StopRepeat, RepeatTick and the destructor.
constexpr int kRepeatTimerId = 1;

// Half to even, then saturated: 2.5 gives 2 and 3.5 gives 4.
int32_t Nearest(double v) { return vb::ToInt32Saturated(vb::RoundHalfEven(v)); }

}  // namespace

ports::EditorFont EditorFontOf(const gdi::Font& f) { return ports::EditorFont{f.name, f.size, f.bold, f.italic}; }

gdi::Font DefaultListFont() {
  gdi::Font f;
  f.name = "Verdana";
  f.size = 8.25;
  return f;
}

// Pixel scale mode makes every coordinate in this file a pixel. Both bar events go to OnBarChange,
// so dragging the thumb scrolls as it moves.
ctlListbox::ctlListbox() {
  toolkit::PictureBox& s = Surface();
  s.SetScaleMode(toolkit::vbPixels);
  s.SetAutoRedraw(true);
  s.SetFont(DefaultListFont());
  s.SetBackColor(0x00FFFFFF);
  scrollbar_.SetStyle(2);
  scrollbar_.Change = [this] { OnBarChange(); };
  scrollbar_.Scroll = [this] { OnBarChange(); };
}

// Only the frozen list has frozen_ set, so thawing here also clears g_frozen.
ctlListbox::~ctlListbox() {
  if (Timers() != nullptr) Timers()->Kill(kRepeatTimerId);
  if (frozen_) LockControl(*this, false);
  if (editors_ != nullptr) {
    editors_->HideText();
    editors_->HideChoice();
  }
}

void ctlListbox::SetEditors(ports::ChildEditors* editors) {
  editors_ = editors;
  // The editors take the list's font at once.
  if (editors_ != nullptr) editors_->SetFont(EditorFontOf(Font()));
}

// ---- refresh --------------------------------------------------------------

void ctlListbox::OnRefresh(bool hideEditors) {
  if (hideEditors) HideEditors();
  RefreshNow();
}

void ctlListbox::OnRefreshSet() { RefreshNow(); }

void ctlListbox::RefreshNow() {
  // The range comes first so the drawing uses a clamped offset.
  UpdateScrollRange();
  Repaint(kGutterNormal);
}

void ctlListbox::Repaint(int32_t gutterState) {
  DrawList(gutterState);
  // While frozen, the list is drawn but not shown.
  if (!frozen_) Host().ShowPicture();
}

void ctlListbox::OnWindowPaint() {}

void ctlListbox::OnShow() { RefreshNow(); }

namespace {
// The frozen list, shared by every instance.
ctlListbox* g_frozen = nullptr;
}

// Freezing B after A thaws A without redrawing it. Any unlock thaws whichever list is frozen, then
// redraws only objX.
void ctlListbox::LockControl(ctlListbox& objX, bool cLock) {
  if (cLock) {
    // One frozen list at a time: freezing another thaws the previous one.
    if (g_frozen != nullptr && g_frozen != &objX) g_frozen->frozen_ = false;
    objX.frozen_ = true;
    g_frozen = &objX;
    return;
  }
  if (g_frozen != nullptr) {
    g_frozen->frozen_ = false;
    g_frozen = nullptr;
  }
  objX.frozen_ = false;
  objX.RefreshNow();
}

// ---- properties -------------------------------------------------------------

template <typename T>
void ctlListbox::SetStandard(T& field, T value, const char* name) {
  // Order: store the value, report it, then redraw only if Refresh() is on.
  field = std::move(value);
  PropertyChanged(name);
  if (Refresh()) RefreshNow();
}

// The reported name is the field name: SetForeColor reports "ForeColor".
#define DV_STANDARD(Setter, Type, Field) \
  void ctlListbox::Setter(Type v) { SetStandard(p_.Field, std::move(v), #Field); }

DV_STANDARD(SetTextEffect, int32_t, TextEffect)
DV_STANDARD(SetThumbBlack, bool, ThumbBlack)
DV_STANDARD(SetShowFocus, bool, ShowFocus)
DV_STANDARD(SetShowSegmentationLine, bool, ShowSegmentationLine)
DV_STANDARD(SetShowHighlight, bool, ShowHighlight)
DV_STANDARD(SetItemBack, bool, ItemBack)
DV_STANDARD(SetShowGridLine, bool, ShowGridLine)
DV_STANDARD(SetEditable, bool, Editable)
DV_STANDARD(SetShowCheckBox, bool, ShowCheckBox)
DV_STANDARD(SetHoverSelection, bool, HoverSelection)
DV_STANDARD(SetProgressBarHeight, int32_t, ProgressBarHeight)
DV_STANDARD(SetProgressBarStyle, int32_t, ProgressBarStyle)
DV_STANDARD(SetTitleStyle, int32_t, TitleStyle)
DV_STANDARD(SetBorderStyle, int32_t, BorderStyle)
DV_STANDARD(SetShowBorder, bool, ShowBorder)
DV_STANDARD(SetTextAlign, int32_t, TextAlign)
DV_STANDARD(SetForeColor, uint32_t, ForeColor)
DV_STANDARD(SetForeColorSelected, uint32_t, ForeColorSelected)
DV_STANDARD(SetTextEffectColor, uint32_t, TextEffectColor)
DV_STANDARD(SetBorderColor, uint32_t, BorderColor)
DV_STANDARD(SetBackColor, uint32_t, BackColor)
DV_STANDARD(SetItemColor, uint32_t, ItemColor)
DV_STANDARD(SetGridLineColor, uint32_t, GridLineColor)
DV_STANDARD(SetSegmentationLineColor, uint32_t, SegmentationLineColor)
DV_STANDARD(SetItemColorPressed, uint32_t, ItemColorPressed)
DV_STANDARD(SetProgressBarPointColor, uint32_t, ProgressBarPointColor)
DV_STANDARD(SetProgressBarColor, uint32_t, ProgressBarColor)
DV_STANDARD(SetPictureImage, toolkit::PictureRef, PictureImage)
DV_STANDARD(SetPictureVideo, toolkit::PictureRef, PictureVideo)
DV_STANDARD(SetPictureAudio, toolkit::PictureRef, PictureAudio)
DV_STANDARD(SetPictureOther, toolkit::PictureRef, PictureOther)
DV_STANDARD(SetPictureCheckBox, toolkit::PictureRef, PictureCheckBox)
DV_STANDARD(SetTitleWidth, int32_t, TitleWidth)
DV_STANDARD(SetDefaultImage, toolkit::PictureRef, DefaultImage)
DV_STANDARD(SetListTipText, std::string, ListTipText)
DV_STANDARD(SetDefaultText, std::string, DefaultText)

#undef DV_STANDARD

void ctlListbox::Setpadding(int32_t v) { SetStandard(p_.padding, v, "Padding"); }

void ctlListbox::SetShowListTip(bool v) {
  // Turning the tip on also turns on the border. Turning it off leaves the border as it is.
  if (v) p_.ShowBorder = true;
  SetStandard(p_.ShowListTip, v, "ShowListTip");
}

void ctlListbox::SetEnabled(bool v) {
  p_.Enabled = v;
  PropertyChanged("Enabled");
  // Redraws even when Refresh() is off.
  RefreshNow();
}

void ctlListbox::SetItemHeight(int32_t v) {
  // Stored and redrawn without a PropertyChanged call.
  p_.ItemHeight = v;
  if (Refresh()) RefreshNow();
}

void ctlListbox::SetTransparent(int64_t v) {
  p_.Transparent = vb::LowByte(v);
  PropertyChanged("Transparent");
  if (Refresh()) {
    // Editors are hidden before the redraw of the list under them.
    HideEditors();
    RefreshNow();
  }
}

void ctlListbox::SetFont(const gdi::Font& f) {
  Surface().SetFont(f);
  if (editors_ != nullptr) editors_->SetFont(EditorFontOf(f));
  PropertyChanged("Font");
  if (Refresh()) RefreshNow();
}

namespace {

// One row of the style palette; -1 leaves the property as it is.
struct Palette {
  // 64-bit fields let kKeep (−1) stand apart from every 32-bit colour.
  int64_t ForeColor, ForeColorSelected, BackColor, ItemColor, ItemColorPressed, SegmentationLineColor,
      ProgressBarColor, TextEffectColor;
  int ShowGridLine;  // 1 on, 0 off, -1 unchanged
};

constexpr int64_t kKeep = -1;

Palette PaletteOf(int32_t style) {
  switch (style) {
    case 0: return {0x000000, 0x000000, 0xFFFFFF, 0xFFFFFF, 0xC0C0C0, 0x400000, 0xFF0000, 0x000000, 1};
    case 1: return {0x000000, 0xFF0000, 0xFFFFFF, 0xDAE2E2, 0xDAE2E2, 0x808080, 0xFF0000, 0xFFFFFF, 1};
    case 2: return {0x000000, 0xFF0000, 0xFFFFFF, 0xCEE4EC, 0xCEE4EC, 0x808080, 0xFF0000, 0xFFFFFF, 1};
    case 3: return {0x000000, 0xFF0000, 0xFFFFFF, 0xBDABAC, 0xBDABAC, 0x808080, 0xFF0000, 0xFFFFFF, 1};
    case 5: return {0xFFFFFF, 0xFF0000, 0xFFFFFF, kKeep, kKeep, 0x808080, 0xFF0000, 0xFFFFFF, 1};
    case 6: return {0x000000, 0x000000, 0xFFFFFF, 0xD9C192, 0xCD954E, 0xFF0000, 0x404040, 0xFFFFFF, 1};
    case 7: return {0x000000, 0x000000, 0xFFFFFF, 0xC5BBB4, 0x3E97FD, 0x0080FF, 0x404040, 0xFFFFFF, 1};
    case 10: return {0x000000, 0x000000, 0xFFFFFF, 0xFFFFFF, 0xBF5F39, 0xB65834, 0xFF0000, 0xFFFFFF, 0};
    case 11: return {0xFFFFFF, 0xFF0000, 0xFFFFFF, 0x000000, 0x372013, 0x808080, 0xFF0000, 0xFFFFFF, 1};
    // Any style number not listed keeps the item colours and the grid line.
    default: return {0x000000, 0xFF0000, 0xFFFFFF, kKeep, kKeep, 0xE0E0E0, 0xFF0000, 0xFFFFFF, -1};
  }
}

void Apply(uint32_t& field, int64_t value) {
  if (value != kKeep) field = static_cast<uint32_t>(value);
}

}  // namespace

void ctlListbox::SetStyle(int32_t v) {
  p_.Style = v;
  PropertyChanged("Style");
  const Palette pal = PaletteOf(v);
  Apply(p_.ForeColor, pal.ForeColor);
  Apply(p_.ForeColorSelected, pal.ForeColorSelected);
  Apply(p_.BackColor, pal.BackColor);
  Apply(p_.ItemColor, pal.ItemColor);
  Apply(p_.ItemColorPressed, pal.ItemColorPressed);
  Apply(p_.SegmentationLineColor, pal.SegmentationLineColor);
  Apply(p_.ProgressBarColor, pal.ProgressBarColor);
  Apply(p_.TextEffectColor, pal.TextEffectColor);
  // Only the Style change is reported, not the colours it sets.
  if (pal.ShowGridLine >= 0) p_.ShowGridLine = pal.ShowGridLine != 0;
  if (Refresh()) RefreshNow();
}

// ---- property bag -------------------------------------------------------------

namespace {

// The bag's defaults (they differ from a new control's in six places).
struct BagDefaults {
  ListProperties p;
  // Used as the fallback when reading a missing key and as the default passed when writing.
  BagDefaults() {
    p.ThumbBlack = true;
    p.TitleStyle = 1;
    p.ProgressBarColor = 0x00FFFFFF;
    p.SegmentationLineColor = 0;
    p.ItemColorPressed = 0;
    p.ItemHeight = 64;
  }
};

// One table drives both directions, in the bag's key order.
template <typename Props, typename Visitor>
void VisitBagKeys(Props& p, const ListProperties& d, Visitor&& v) {
  // Reader and Writer both walk this table, so keys, order and defaults stay the same in both
  // directions. Refresh, Font and Enabled have no field here and are handled by the visitor.
  v.Long("ItemHeight", p.ItemHeight, d.ItemHeight);
  v.Long("Padding", p.padding, d.padding);
  v.Long("TitleWidth", p.TitleWidth, d.TitleWidth);
  v.Refresh();
  v.Bool("ThumbBlack", p.ThumbBlack, d.ThumbBlack);
  v.Font();
  v.Long("Style", p.Style, d.Style);
  v.Long("TextEffect", p.TextEffect, d.TextEffect);
  v.Color("ForeColor", p.ForeColor, d.ForeColor);
  v.Color("ForeColorSelected", p.ForeColorSelected, d.ForeColorSelected);
  v.Color("ProgressBarColor", p.ProgressBarColor, d.ProgressBarColor);
  v.Color("ProgressBarPointColor", p.ProgressBarPointColor, d.ProgressBarPointColor);
  v.Color("BackColor", p.BackColor, d.BackColor);
  v.Color("ItemColor", p.ItemColor, d.ItemColor);
  v.Color("ItemColorPressed", p.ItemColorPressed, d.ItemColorPressed);
  v.Color("BorderColor", p.BorderColor, d.BorderColor);
  v.Color("TextEffectColor", p.TextEffectColor, d.TextEffectColor);
  v.Color("SegmentationLineColor", p.SegmentationLineColor, d.SegmentationLineColor);
  v.Color("GridLineColor", p.GridLineColor, d.GridLineColor);
  v.Enabled();
  v.Bool("ShowFocus", p.ShowFocus, d.ShowFocus);
  v.Bool("ShowBorder", p.ShowBorder, d.ShowBorder);
  v.Long("BorderStyle", p.BorderStyle, d.BorderStyle);
  v.Long("TitleStyle", p.TitleStyle, d.TitleStyle);
  v.Long("ProgressBarStyle", p.ProgressBarStyle, d.ProgressBarStyle);
  v.Long("ProgressBarHeight", p.ProgressBarHeight, d.ProgressBarHeight);
  v.Long("TextAlign", p.TextAlign, d.TextAlign);
  v.Picture("PictureVideo", p.PictureVideo, d.PictureVideo);
  v.Picture("PictureAudio", p.PictureAudio, d.PictureAudio);
  v.Picture("PictureImage", p.PictureImage, d.PictureImage);
  v.Picture("PictureOther", p.PictureOther, d.PictureOther);
  v.Picture("PictureCheckBox", p.PictureCheckBox, d.PictureCheckBox);
  v.Picture("DefaultImage", p.DefaultImage, d.DefaultImage);
  v.Byte("Transparent", p.Transparent, d.Transparent);
  v.Text("DefaultText", p.DefaultText, d.DefaultText);
  v.Text("ListTipText", p.ListTipText, d.ListTipText);
  v.Bool("HoverSelection", p.HoverSelection, d.HoverSelection);
  v.Bool("ShowCheckBox", p.ShowCheckBox, d.ShowCheckBox);
  v.Bool("Editable", p.Editable, d.Editable);
  v.Bool("ShowGridLine", p.ShowGridLine, d.ShowGridLine);
  v.Bool("ShowHighlight", p.ShowHighlight, d.ShowHighlight);
  v.Bool("ShowListTip", p.ShowListTip, d.ShowListTip);
  v.Bool("ShowSegmentationLine", p.ShowSegmentationLine, d.ShowSegmentationLine);
  v.Bool("ItemBack", p.ItemBack, d.ItemBack);
}

const ListProperties& Defaults() {
  // Built once, on first use.
  static const BagDefaults defaults;
  return defaults.p;
}

}  // namespace

void ctlListbox::ReadProperties(const toolkit::PropertyBag& bag, const gdi::Font& ambientFont) {
  struct Reader {
    ctlListbox& c;
    const toolkit::PropertyBag& bag;
    const gdi::Font& ambient;
    // Read as 64-bit, then narrowed through vb::LowInt32.
    void Long(const char* key, int32_t& f, int32_t d) { f = vb::LowInt32(bag.ReadLong(key, d)); }
    void Color(const char* key, uint32_t& f, uint32_t d) {
      f = static_cast<uint32_t>(vb::LowInt32(bag.ReadLong(key, int64_t{d})));
    }
    void Bool(const char* key, bool& f, bool d) { f = bag.ReadBool(key, d); }
    void Byte(const char* key, uint8_t& f, uint8_t d) { f = vb::LowByte(bag.ReadLong(key, d)); }
    void Text(const char* key, std::string& f, const std::string& d) { f = bag.ReadString(key, d); }
    // The default is ignored; a missing key gives whatever ReadPicture returns.
    void Picture(const char* key, toolkit::PictureRef& f, const toolkit::PictureRef&) { f = bag.ReadPicture(key); }
    void Refresh() { c.StoreRefresh(bag.ReadBool("Refresh", true)); }
    void Enabled() { c.p_.Enabled = bag.ReadBool("Enabled", true); }
    // A missing Font key falls back to the ambient font.
    void Font() { c.Surface().SetFont(bag.ReadFont("Font", ambient)); }
  };
  VisitBagKeys(p_, Defaults(), Reader{*this, bag, ambientFont});
  // The font once more for the surface and each editor.
  Surface().SetFont(bag.ReadFont("Font", Surface().Font()));
  // The editors get the bag's font, or the surface's when the key is missing.
  if (editors_ != nullptr) editors_->SetFont(EditorFontOf(bag.ReadFont("Font", Surface().Font())));
}

void ctlListbox::WriteProperties(toolkit::PropertyBag& bag, const gdi::Font& ambientFont) const {
  struct Writer {
    const ctlListbox& c;
    toolkit::PropertyBag& bag;
    const gdi::Font& ambient;
    void Long(const char* key, int32_t f, int32_t d) { bag.WriteProperty(key, int64_t{f}, int64_t{d}); }
    void Color(const char* key, uint32_t f, uint32_t d) {
      bag.WriteProperty(key, int64_t{vb::LowInt32(f)}, int64_t{vb::LowInt32(d)});
    }
    void Bool(const char* key, bool f, bool d) { bag.WriteProperty(key, f, d); }
    void Byte(const char* key, uint8_t f, uint8_t d) { bag.WriteProperty(key, int64_t{f}, int64_t{d}); }
    void Text(const char* key, const std::string& f, const std::string& d) { bag.WriteProperty(key, f, d); }
    void Picture(const char* key, const toolkit::PictureRef& f, const toolkit::PictureRef&) {
      // No picture is the default: nothing is written.
      if (f) bag.WriteProperty(key, f);
    }
    // Refresh and Enabled both default to true.
    void Refresh() { bag.WriteProperty("Refresh", c.Refresh(), true); }
    void Enabled() { bag.WriteProperty("Enabled", c.p_.Enabled, true); }
    void Font() { bag.WriteProperty("Font", c.Surface().Font(), ambient); }
  };
  VisitBagKeys(p_, Defaults(), Writer{*this, bag, ambientFont});
}

std::string ctlListbox::AboutText() { return "Zivided - ListBox Control\n\nauthor: listbox@deverovu.invalid"; }

// ---- scrolling ----------------------------------------------------------------

void ctlListbox::SetBarValue(int32_t v) { scrollbar_.SetValue(v); }

void ctlListbox::SetBarMax(int32_t v) { scrollbar_.SetMax(v); }

void ctlListbox::OnBarChange() {
  // scrollbar_ is the source of truth. The offset is copied even when Refresh() is off; only the
  // redraw waits for it.
  scrollOffset_ = scrollbar_.Value();
  if (Refresh()) {
    HideEditors();
    UpdateScrollRange();
    Repaint(kGutterNormal);
  }
}

void ctlListbox::UpdateScrollRange() {
  if (ListCount() == 0) {
    scrollMax_ = 0;
    SetBarMax(0);
  } else {
    // Example: 10 rows of 64 pixels, ScaleHeight 300 and no tip bar give a = 340 and scrollMax_
    // 339. When a ≤ 0, every row fits and the offset returns to 0.
    const int64_t a = int64_t{ListCount()} * p_.ItemHeight - ScaleHeight() + tipBarHeight_;
    if (a <= 0) {
      scrollMax_ = 0;
      scrollOffset_ = 0;
      SetBarMax(0);
      SetBarValue(0);
    } else {
      scrollMax_ = static_cast<int32_t>(std::min<int64_t>(a - 1, std::numeric_limits<int32_t>::max()));
      SetBarMax(scrollMax_);
    }
    if (scrollOffset_ > scrollMax_) {
      scrollOffset_ = scrollMax_;
      SetBarValue(scrollbar_.Max());
    }
  }
  // Events are not pumped while inPaint_ is set.
  if (!inPaint_) Host().PumpEvents();
}

void ctlListbox::OnBringIntoView() {
  // This offset puts the bottom of the row after the selected one at the bottom edge. Example:
  // index 5, ItemHeight 64, ScaleHeight 300 gives 448 − 300 = 148. A value of 1 or less scrolls to
  // the top.
  const int64_t t = (int64_t{ListIndex()} + 2) * p_.ItemHeight - ScaleHeight();
  if (t - 1 <= 0) {
    scrollOffset_ = 0;
    SetBarValue(0);
  } else if (scrollOffset_ > scrollMax_) {
    scrollOffset_ = scrollMax_ - 1;
    SetBarValue(scrollbar_.Max());
  } else {
    scrollOffset_ = static_cast<int32_t>(std::min<int64_t>(t, std::numeric_limits<int32_t>::max()));
    SetBarValue(scrollOffset_);
  }
}

void ctlListbox::OnRemoveScroll() {
  // Moves one row up, clamped at 0. The offset and the bar move separately by the same step.
  if (int64_t{scrollOffset_} - p_.ItemHeight < 0) {
    scrollOffset_ = 0;
    SetBarValue(0);
  } else {
    scrollOffset_ -= p_.ItemHeight;
    SetBarValue(vb::LowInt32(int64_t{scrollbar_.Value()} - p_.ItemHeight));
  }
}

void ctlListbox::Scroll(int32_t value) {
  // A positive value scrolls up: offset 100 with value 30 gives 70. The result is clamped to
  // 0..scrollMax_.
  int64_t o = int64_t{scrollOffset_} - value;
  if (o < 0) o = 0;
  if (o > scrollMax_) o = scrollMax_;
  scrollOffset_ = static_cast<int32_t>(o);
  UpdateScrollRange();
  Repaint(kGutterNormal);
}

void ctlListbox::PlaceScrollbar() {
  const int32_t w = ScaleWidth(), h = ScaleHeight();
  ScrollbarPlacement place = barPlace_;
  place.top = 1;
  place.width = 18;
  // The bar sits 1 pixel in from the right, top and bottom. Example: width 200, height 300 gives
  // left 181 and height 298.
  place.left = w - place.width - 1;
  place.height = h - 2;
  // One row per small change, three rows per large change.
  scrollbar_.SetSmallChange(p_.ItemHeight);
  scrollbar_.SetLargeChange(vb::LowInt32(int64_t{3} * p_.ItemHeight));
  if (place.width > 0 && place.height > 0) scrollbar_.OnResize(place.width, place.height);
  if (!(place == barPlace_)) {
    barPlace_ = place;
    // Raised only when the placement actually changed.
    if (ScrollbarPlacementChanged) ScrollbarPlacementChanged();
  }
}

void ctlListbox::OnResize(int32_t width, int32_t height) {
  UserControl::OnResize(width, height);
  PlaceScrollbar();
  RefreshNow();
}

int32_t ctlListbox::RowAt(double y) const {
  if (p_.ItemHeight <= 0) return -1;
  // Example: y 10.5 and offset 100 round to 110, and 110 / 64 gives row 1. isfinite rejects NaN
  // and infinite positions.
  const double v = vb::RoundHalfEven(y + scrollOffset_);
  if (!std::isfinite(v)) return -1;
  const int64_t r = static_cast<int64_t>(v) / p_.ItemHeight;
  if (r < 0 || r >= ListCount()) return -1;
  return static_cast<int32_t>(r);
}

uint32_t ctlListbox::RepeatInterval() const { return repeating_ ? repeatInterval_ : 0; }

void ctlListbox::StartRepeat() {
  // The first step comes 100 ms after the press.
  repeatInterval_ = 100;
  repeating_ = true;
  if (Timers() != nullptr) Timers()->Start(kRepeatTimerId, repeatInterval_, [this] { RepeatTick(); });
}

void ctlListbox::StopRepeat() {
  repeating_ = false;
  if (Timers() != nullptr) Timers()->Kill(kRepeatTimerId);
}

void ctlListbox::StepUp() {
  const int64_t o = int64_t{scrollOffset_} - p_.ItemHeight;
  // StepUp and StepDown move only scrollOffset_, clamped to 0..scrollMax_. The bar is not set
  // here.
  scrollOffset_ = o < 0 ? 0 : static_cast<int32_t>(o);
}

void ctlListbox::StepDown() {
  const int64_t o = int64_t{scrollOffset_} + p_.ItemHeight;
  scrollOffset_ = o > scrollMax_ ? scrollMax_ : static_cast<int32_t>(o);
}

void ctlListbox::RepeatTick() {
  if (repeatInterval_ > 10) {
    // Each tick is 2 ms faster, from 100 down to 10; after 45 ticks the rate holds steady.
    repeatInterval_ -= 2;
    if (Timers() != nullptr) Timers()->Start(kRepeatTimerId, repeatInterval_, [this] { RepeatTick(); });
  }
  switch (gutterPart_) {
    case 0: StepUp(); break;
    case 1: StepDown(); break;
    case 2: {
      const double track = static_cast<double>(ScaleHeight()) - tipBarHeight_ - 54;
      if (track <= 0) break;  // no track to aim at
      // Target offset for the pressed track position. Example: track 246, press at 141: 123 / 246
      // = 0.5 of scrollMax_. Each tick steps one row toward the target.
      const double p = (gutterPressY_ - 18) / track * scrollMax_;
      if (p > scrollOffset_) {
        StepDown();
      } else if (p < scrollOffset_) {
        StepUp();
      }
      break;
    }
    default: break;
  }
  Repaint(kGutterPressed);
}

bool ctlListbox::InGutter(double x, double y) const {
  const double sw = ScaleWidth(), sh = ScaleHeight();
  // The last 18 pixels of the width (ends excluded), above the tip bar, on an enabled list with a
  // gutter.
  return p_.Enabled && gutterWidth_ > 0 && sw - 18 < x && x < sw && 0 < y && y < sh - tipBarHeight_ - 1;
}

void ctlListbox::OnMouseDown(int button, int /*shift*/, double x, double y) {
  HideEditors();
  doubleClicked_ = false;
  if (button == toolkit::kLeftButton && InGutter(x, y)) {
    const double sh = ScaleHeight();
    gutterPressY_ = Nearest(y);
    // Above 17 is the up arrow (0), within 17 of the bottom is the down arrow (1), and in between
    // is the track (2). A press at exactly either boundary keeps the previous part.
    if (y < 17) {
      gutterPart_ = 0;
    } else if (y > sh - tipBarHeight_ - 17) {
      gutterPart_ = 1;
    } else if (17 < y && y < sh - tipBarHeight_ - 17) {
      gutterPart_ = 2;
    }
    StartRepeat();
    gutterPressed_ = true;
  } else {
    StopRepeat();
    gutterPressed_ = false;
  }
}

void ctlListbox::OnMouseMove(int buttons, int shift, double x, double y) {
  const double sh = ScaleHeight();
  // Once a press started in the gutter, moves are treated as a drag even outside it.
  if (gutterPressed_ || (buttons == toolkit::kLeftButton && InGutter(x, y))) {
    HideEditors();
    if (17 < y && y < sh - tipBarHeight_ - 17) {
      StopRepeat();
      const double track = sh - tipBarHeight_ - 54;
      // Without a track (a very short list) the drag keeps the offset.
      if (track > 0) {
        // Example: scrollMax_ 339, track 246, y 150: 339 × 123 / 246 = 169.5, rounded half to
        // even, gives 170.
        const double v = vb::RoundHalfEven(static_cast<double>(scrollMax_) * (y - 27) / track);
        int32_t o = 0;
        if (vb::TryToInt32(v, o)) scrollOffset_ = std::clamp(o, 0, std::max(0, scrollMax_));
      }
    }
    // Over the arrows the drag only redraws the pressed gutter.
    Repaint(kGutterPressed);
    return;
  }
  StopRepeat();
  gutterPressed_ = false;
  int32_t index = RowAt(y);
  if (MouseMove) {
    int16_t b = static_cast<int16_t>(buttons), s = static_cast<int16_t>(shift);
    float fx = static_cast<float>(x), fy = static_cast<float>(y);
    MouseMove(b, s, fx, fy, index);
  }
  if (p_.HoverSelection && p_.Enabled) {
    StoreListIndex(index < ListCount() ? index : -1);
    if (Refresh()) RefreshNow();
  }
}

void ctlListbox::OnKeyDown(int keyCode, int shift) {
  if (ListCount() == 0) return;
  const int32_t h = p_.ItemHeight;
  // Rows per page, with ScaleHeight rounded: 300 / 64 gives 4.
  const int32_t n = h > 0 ? Nearest(ScaleHeight()) / h : 0;
  const int32_t i = ListIndex(), count = ListCount();
  switch (keyCode) {
    case toolkit::vbKeyUp:
      if (i > 0) SetListIndex(i - 1);
      break;
    case toolkit::vbKeyDown:
      if (int64_t{i} + 1 < count) SetListIndex(i + 1);
      break;
    case toolkit::vbKeyPageUp:
      // Example with 4 rows per page: PageUp from 6 gives 2, and from 3 gives 0. PageDown is held
      // at the last row.
      SetListIndex(i > n ? i - n : 0);
      break;
    case toolkit::vbKeyPageDown:
      SetListIndex(int64_t{i} + n < count ? i + n : count - 1);
      break;
    case toolkit::vbKeyHome:
      SetListIndex(0);
      break;
    case toolkit::vbKeyEnd:
      SetListIndex(count - 1);
      break;
    default:
      break;
  }
  if (Refresh()) RefreshNow();
  // Navigation runs even on a disabled list; only the KeyDown event needs Enabled.
  if (p_.Enabled && KeyDown) KeyDown(static_cast<int16_t>(keyCode), static_cast<int16_t>(shift));
}

void ctlListbox::OnKeyUp(int keyCode, int shift) {
  // Shift is passed on only as −1 (any) or 0.
  if (p_.Enabled && KeyUp) KeyUp(static_cast<int16_t>(keyCode), static_cast<int16_t>(shift != 0 ? -1 : 0));
}

void ctlListbox::OnWheel(double steps) {
  if (!p_.Enabled || scrollMax_ <= 0) return;
  // Three rows per step: one step at offset 100 with ItemHeight 64 aims at 292, clamped to
  // 0..scrollMax_.
  const double target = scrollOffset_ + steps * 3.0 * p_.ItemHeight;
  const double limited = std::clamp(vb::RoundHalfEven(target), 0.0, static_cast<double>(scrollMax_));
  // Only the bar's value is set; scrollOffset_ itself changes only through OnBarChange.
  SetBarValue(static_cast<int32_t>(limited));
}

void ctlListbox::OnDrop(const dragdrop::DataObject& data, int32_t effect, int16_t button, int16_t shift, float x,
                        float y) {
  if (OLEDragDrop) OLEDragDrop(data, effect, button, shift, x, y);
}

// ---- clicks and editors ---------------------------------------------------------

void ctlListbox::OnMouseUp(int button, int shift, double x, double y) {
  HideEditors();
  StopRepeat();
  int16_t b = static_cast<int16_t>(button), s = static_cast<int16_t>(shift);
  float fx = static_cast<float>(x), fy = static_cast<float>(y);
  const double sw = ScaleWidth(), sh = ScaleHeight();
  // The release must land inside the rows area, left of the gutter and above the tip bar, on an
  // enabled list, after a press that was not in the gutter.
  const bool accepted = x > 0 && y > 0 && x < sw - gutterWidth_ - 1 && y < sh - tipBarHeight_ - 1 && p_.Enabled &&
                        !gutterPressed_;
  if (!accepted) {
    lastReleaseRow_ = -1;
    int32_t none = -1;
    if (MouseUp) MouseUp(b, s, fx, fy, none);
    if (Refresh()) RefreshNow();
    gutterPressed_ = false;
    return;
  }
  int32_t r = RowAt(y);
  lastReleaseRow_ = r;
  if (button == toolkit::kLeftButton) {
    if (r == -1) {
      StoreListIndex(-1);
    } else if (Row(r)->Enable) {
      StoreListIndex(r);
      const int32_t pad = p_.padding;
      if (p_.ShowCheckBox) {
        const int32_t lc = p_.TitleStyle > 0 ? p_.TitleWidth + 3 * pad : pad;
        // The check box is 12 pixels, centred in the row. Example: ItemHeight 64, row 2, offset
        // 100: 26 + 128 − 100 = 54, so y must fall between 54 and 66.
        const int64_t by = int64_t{Nearest((p_.ItemHeight - 12) / 2.0)} + int64_t{r} * p_.ItemHeight - scrollOffset_;
        if (lc < x && x < lc + 12 && by < y && y < by + 12) MutableRow(r)->ItemChecked = !Row(r)->ItemChecked;
      }
      const int32_t t = p_.TitleStyle > 0 ? pad + p_.TitleWidth : 0;
      // The release that ends a double click opens no editor: the double
      // click has stepped the row, and a list dropped down again would
      // catch the next click.
      if (p_.Editable && x > t + pad && !doubleClicked_) {
        HideEditors();
        OpenEditor(r);
      }
    }
  }
  if (Refresh()) RefreshNow();
  // MouseUp follows the redraw and carries the released row, or −1.
  if (MouseUp) MouseUp(b, s, fx, fy, r);
  gutterPressed_ = false;
  doubleClicked_ = false;
}

void ctlListbox::OnClick() {
  if (p_.Enabled && Click) Click();
}

void ctlListbox::OnDblClick() {
  // The flag stops the release that follows from opening an editor.
  doubleClicked_ = true;
  StepChoice(lastReleaseRow_);
}

// The double click: the selected row steps to its next choice when it is
// the row under the pointer (a release on a disabled row leaves another row
// selected).
void ctlListbox::StepChoice(int32_t releasedRow) {
  if (!p_.Enabled) return;
  // DblClick is raised even when no row steps.
  if (DblClick) DblClick();
  const int32_t row = ListIndex();
  if (row < 0 || row != releasedRow) return;
  const std::string items = Row(row)->ComboBoxItems;
  // Only rows whose items contain '|' step.
  if (items.find('|') == std::string::npos) return;
  const std::string key = Key(row);
  int32_t n = 0, k = -1;
  ParseWholeNumber(ComboListCountFromKey(key), n);
  ParseWholeNumber(ComboListIndexFromKey(key), k);
  // Parse failures leave n 0 and k −1, which gives 0. Example: n 3 with k 2 wraps to 0; with k 0
  // it gives 1.
  const int32_t next = k >= n - 1 ? 0 : k + 1;
  SetComboListIndexFromKey(key, std::to_string(next));
  // ListIndex is read again after the step, falling back to row when it is negative.
  const int32_t now = ListIndex() >= 0 ? ListIndex() : row;
  RaiseValueChange(now);
}

void ctlListbox::HideEditors() {
  if (editors_ == nullptr) return;
  editors_->HideText();
  editors_->HideChoice();
}

// Looked up by serial, so an edit follows its row when rows move and gives −1 when the row is
// gone.
int32_t ctlListbox::EditRow() const { return IndexOfSerial(editSerial_); }

void ctlListbox::RaiseValueChange(int32_t row) {
  if (ValueChange) ValueChange(row, ListCount());
}

int32_t ctlListbox::TextHeightM() const {
  gdi::Font f = Font();
  // Not bold, to match NotBold, the font the editors are given.
  f.bold = false;
  return text::GetFontMetrics(text::ToPixelFont(f)).height;
}

void ctlListbox::OpenEditor(int32_t row) {
  // The serial is recorded first so the callbacks and pickers can find the row later.
  editSerial_ = RowSerial(row);
  switch (Row(row)->ModeStyle) {
    case ModeStyleText: OpenTextEditor(row); break;
    case ModeStyleCombo: OpenChoiceEditor(row, ChoiceList(Row(row)->ComboBoxItems)); break;
    case ModeStyleDirList: OpenChoiceEditor(row, DirectoryChoices(Row(row)->ComboBoxItems)); break;
    case ModeStyleColor: PickColour(row); break;
    case ModeStyleFile: PickFile(row); break;
    case ModeStyleFolder: PickFolder(row); break;
    default: break;
  }
}

namespace {
ports::EditorFont NotBold(const gdi::Font& f) { return ports::EditorFont{f.name, f.size, false, f.italic}; }
}  // namespace

void ctlListbox::OpenTextEditor(int32_t row) {
  if (editors_ == nullptr) return;
  const int32_t pad = p_.padding;
  const int32_t t = p_.TitleStyle > 0 ? pad + p_.TitleWidth : 0;
  const int32_t c = p_.ShowCheckBox ? 12 + pad : 0;
  ports::EditorRect rect;
  // Example: width 300, padding 4, title column 84, check box 16, gutter 18 give 171 wide at left
  // 107. The choice editor is 1 pixel narrower and starts 1 pixel further right.
  rect.width = ScaleWidth() - 3 * pad - t - c - gutterWidth_ + 1;
  rect.height = TextHeightM();
  rect.left = t + c + 2 * pad - 1;
  const int64_t rowTop = int64_t{row} * p_.ItemHeight - scrollOffset_;
  // Centred in the row: ItemHeight 64 with height 16 puts the top 24 pixels below the row top.
  rect.top = vb::LowInt32(rowTop + Nearest((p_.ItemHeight - rect.height) / 2.0));
  ports::EditorCallbacks cb;
  // Commit always stores the text; losing focus stores it only when it changed. Both raise
  // ValueChange and hide the editors.
  cb.commit = [this](const std::string& text) { CommitText(text, true, true, true); };
  cb.focusLost = [this](const std::string& text) { CommitText(text, false, true, true); };
  cb.doubleClick = [this] {
    if (editors_ != nullptr) editors_->HideText();
  };
  editors_->ShowText(rect, NotBold(Font()), Row(row)->Text, std::move(cb));
}

void ctlListbox::OpenChoiceEditor(int32_t row, const std::vector<std::string>& choices) {
  if (editors_ == nullptr) return;
  const int32_t pad = p_.padding;
  const int32_t t = p_.TitleStyle > 0 ? pad + p_.TitleWidth : 0;
  const int32_t c = p_.ShowCheckBox ? 12 + pad : 0;
  const ports::EditorFont font = NotBold(Font());
  ports::EditorRect rect;
  rect.width = ScaleWidth() - 3 * pad - t - c - gutterWidth_;
  rect.height = editors_->ChoiceHeight(font);
  rect.left = t + c + 2 * pad;
  const int64_t rowTop = int64_t{row} * p_.ItemHeight - scrollOffset_;
  rect.top = vb::LowInt32(rowTop + Nearest((p_.ItemHeight - rect.height) / 2.0));
  ports::EditorCallbacks cb;
  cb.chosen = [this](const std::string& text) {
    if (editors_ != nullptr) editors_->HideChoice();
    const int32_t r = EditRow();
    // Nothing happens if the row is gone, the list is not editable or the text is unchanged.
    // Otherwise ValueChange is raised before Click.
    if (r < 0 || !p_.Editable || Row(r)->Text == text) return;
    MutableRow(r)->Text = text;
    RaiseValueChange(r);
    if (p_.Enabled && Click) Click();
    if (Refresh()) RefreshNow();
  };
  // The second click of a double click lands on the field the first one
  // opened: the list folds away and the row steps.
  cb.doubleClick = [this] {
    const int32_t r = EditRow();
    HideEditors();
    StepChoice(r);
  };
  cb.commit = [this](const std::string& text) { CommitText(text, true, true, true); };
  // A value typed and left by a click elsewhere is stored without ValueChange.
  cb.focusLost = [this](const std::string& text) { CommitText(text, true, false, true); };
  editors_->ShowChoice(rect, font, Row(row)->Text, choices, std::move(cb));
  // Events are pumped once the list is shown.
  Host().PumpEvents();
}

void ctlListbox::CommitText(const std::string& text, bool always, bool raise, bool hide) {
  const int32_t r = EditRow();
  if (r < 0 || !p_.Editable) return;
  // always stores even an unchanged text. raise sends ValueChange. hide takes effect only when
  // Refresh() is on.
  if (!always && Row(r)->Text == text) return;
  MutableRow(r)->Text = text;
  if (raise) RaiseValueChange(r);
  if (hide && Refresh()) {
    HideEditors();
    RefreshNow();
  }
}

void ctlListbox::PickColour(int32_t row) {
  const uint64_t serial = RowSerial(row);
  const ColorDialogResult result =
      pickers_ != nullptr ? modColorDialog::ShowColor(*pickers_, owner_, -1, ColorFromText(Row(row)->Text))
                          : ColorDialogResult{};
  // The row is found again by serial after the dialog, so a removed row is left alone and a moved
  // one is still updated.
  const int32_t r = IndexOfSerial(serial);
  if (r < 0 || result.Cancelled) return;
  const std::string text = ColorToText(result.Color);
  // An unchanged colour raises no event.
  if (text == Row(r)->Text) return;
  MutableRow(r)->Text = text;
  RaiseValueChange(r);
  if (Refresh()) RefreshNow();
}

void ctlListbox::PickFolder(int32_t row) {
  const uint64_t serial = RowSerial(row);
  const std::string chosen = pickers_ != nullptr ? modBrowseDirectorys::BrowseForFolder(
                                                       *pickers_, owner_, Row(row)->Title, Row(row)->Text)
                                                 : std::string();
  const int32_t r = IndexOfSerial(serial);
  if (r < 0) return;
  // An empty choice clears the text only when SelectFileClear is set. ValueChange is raised either
  // way, and nothing is redrawn here.
  if (!chosen.empty()) {
    MutableRow(r)->Text = chosen;
  } else if (Row(r)->SelectFileClear) {
    MutableRow(r)->Text.clear();
  }
  RaiseValueChange(r);
}

void ctlListbox::PickFile(int32_t row) {
  const uint64_t serial = RowSerial(row);
  const std::string& value = Row(row)->Text;
  const size_t slash = value.rfind('/');
  // The dialog starts in the text up to the last '/': "/a/b/c.txt" gives "/a/b". A text with no
  // slash is used whole.
  const std::string folder = slash == std::string::npos ? value : value.substr(0, slash);
  std::optional<std::string> chosen;
  if (pickers_ != nullptr) {
    chosen = pickers_->PickFile(owner_, "打开", folder, ports::ParseFileFilter(Row(row)->SelectFileFilter));
  }
  const int32_t r = IndexOfSerial(serial);
  if (r < 0) return;
  // No choice clears the text only with SelectFileClear. ValueChange follows either way.
  if (chosen) {
    MutableRow(r)->Text = *chosen;
  } else if (Row(r)->SelectFileClear) {
    MutableRow(r)->Text.clear();
  }
  RaiseValueChange(r);
}

}  // namespace listcontrol
