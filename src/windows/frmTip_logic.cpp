// The notes window's state: the design values of its controls, the load and
// the conversion of its design from twips.
#include <cmath>

#include "app/interface_texts.h"
#include "platform/toolkit/toolkit_propertybag.h"
#include "windows/button_design.h"
#include "windows/frmMain_logic.h"
#include "windows/frmTip.h"

namespace windows {

PixelRect ToPixels(const TwipRect& r) {
  auto px = [](int twips) { return static_cast<int>(std::lround(static_cast<double>(twips) / kTwipsPerPixel)); };
  return {px(r.Left), px(r.Top), px(r.Width), px(r.Height)};
}

TipForm::TipForm() {
  // The list as designed: only what differs from a new list's stored values.
  toolkit::PropertyBag bag;
  bag.WriteProperty("ItemHeight", int64_t{25});
  bag.WriteProperty("ThumbBlack", false);
  bag.WriteProperty("Font", DesignFont());
  bag.WriteProperty("ForeColor", int64_t{0});
  bag.WriteProperty("ForeColorSelected", int64_t{0});
  bag.WriteProperty("ProgressBarColor", int64_t{0xFF0000});       // red 0, green 0, blue 255
  bag.WriteProperty("ProgressBarPointColor", int64_t{0x0000FF});  // red 255, green 0, blue 0
  bag.WriteProperty("ItemColorPressed", int64_t{0x80C0FF});       // red 255, green 192, blue 128
  bag.WriteProperty("SegmentationLineColor", int64_t{0x400000});  // red 0, green 0, blue 64
  bag.WriteProperty("GridLineColor", int64_t{0xC0C0C0});          // red 192, green 192, blue 192
  bag.WriteProperty("TitleStyle", int64_t{0});
  bag.WriteProperty("ShowGridLine", false);
  Listbox1.ReadProperties(bag, DesignFont());
  for (controls::ctlButton& b : Button2) ApplyButtonDesign(b, {});
  ApplyButtonDesign(Button1, {});
}

void TipForm::Load() {
  Caption = app::InterfaceText(108);
  Check1Caption = app::InterfaceText(109);
  Button1.SetCaption(app::InterfaceText(101));
  Listbox1.SetRefresh(false);  // no repaint while the rows go in
  Listbox1.SetShowHighlight(false);
  Listbox1.SetTitleStyle(0);
  Listbox1.SetTitleWidth(64);
  Listbox1.SetItemHeight(50);
  Listbox1.SetEditable(false);
  FillTipRows(Listbox1);
  Listbox1.SetListIndex(0);
  Listbox1.SetRefresh(true);
  for (size_t i = 0; i < Button2.size(); ++i) Button2[i].SetCaption(app::InterfaceText(110 + static_cast<int>(i)));
}

}  // namespace windows
