// The first-run notes window: a greeting, four notes on the program, links
// to the maker's page and a feedback mail, and the check box that switches
// instant saving on. Shown modally over the main window after a first start
// or an upgrade.
#pragma once

#include <string>

#include "listcontrol/list_store.h"

namespace windows {

class frmMain;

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

// Runs the window modally; returns when it is closed.
void ShowTipWindow(frmMain& owner);

}  // namespace windows
