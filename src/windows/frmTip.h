// The first-run notes window: a greeting, four notes on the program, links
// to the maker's page and a feedback mail, and the check box that switches
// instant saving on. Shown modally over the main window after a first start
// or an upgrade.
#pragma once

#include <array>
#include <string>

#include "controls/ctlButton.h"
#include "listcontrol/ctlListbox.h"
#include "listcontrol/list_store.h"

namespace windows {

class frmMain;

// A control's place in the window design, in twips (15 to a pixel), and the
// same in pixels.
struct TwipRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
};
struct PixelRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const PixelRect&) const = default;
};
PixelRect ToPixels(const TwipRect& r);

// The design: the client area, the notes list, the three link buttons (in
// the list's own coordinates: the list is their container), the check box
// and the OK button.
inline constexpr TwipRect kTipClient{0, 0, 8745, 6240};
inline constexpr TwipRect kTipListbox1{120, 120, 8505, 5415};
inline constexpr std::array<TwipRect, 3> kTipButton2{
    {{120, 3900, 8265, 390}, {120, 4380, 8265, 390}, {120, 4860, 8265, 390}}};
inline constexpr TwipRect kTipCheck1{330, 5760, 5775, 270};
inline constexpr TwipRect kTipButton1{6570, 5685, 1725, 390};

inline constexpr int kTipWidth = 583;
inline constexpr int kTipHeight = 416;

// The five rows of the notes list (a header and four notes).
void FillTipRows(listcontrol::ListStore& list);
// What closing the window writes: "DeverovuSaveNow" := text 104 when the
// box is ticked, else text 105, through the keyed write that raises no
// change event.
void WriteTipChoice(listcontrol::ListStore& mainList, bool checked);
// The targets of the three link buttons ("" for an unknown index or an
// empty setting): the maker's page twice, then the feedback mail link.
std::string TipLinkTarget(int index, const std::string& homePage, const std::string& mailAddress);

// The window's state without the window: its controls as models (with
// their design values from construction on), the load, the clicks and what
// closing writes. The GTK window shows it and feeds the clicks in.
class TipForm {
 public:
  TipForm();
  TipForm(const TipForm&) = delete;
  TipForm& operator=(const TipForm&) = delete;

  listcontrol::ctlListbox Listbox1;
  std::array<controls::ctlButton, 3> Button2;
  controls::ctlButton Button1;
  std::string Caption;
  std::string Check1Caption;
  bool Check1Value = false;
  // The OK button asked the window to close.
  bool CloseRequested = false;

  // Captions, the list's look and its rows.
  void Load();
  void Button1_Click() { CloseRequested = true; }
  // The address a link button opens ("" for none).
  std::string Button2_Click(int index, const std::string& homePage, const std::string& mailAddress) const {
    return TipLinkTarget(index, homePage, mailAddress);
  }
  // Closing, however it happens: the check box's choice goes to the main
  // window's settings list.
  void Unload(listcontrol::ListStore& mainList) const { WriteTipChoice(mainList, Check1Value); }
};

// Runs the window for `form` modally over `owner`; returns when it is closed
// (its choice written into the owner's settings list).
void ShowTipWindow(frmMain& owner, TipForm& form);

}  // namespace windows
