// Preparing the process for the platform's themed common controls and
// letting standard frames and graphical buttons paint themed.
//
// This system has no platform visual-style service and no standard frames
// or graphical command buttons on its windows (every button is the
// owner-drawn ctlButton), so the themed path never engages: the common
// controls report no version-6 library, FixThemeSupport subclasses nothing
// and answers False, and IsVisualStyleActive answers False. The small
// helpers the themed painting uses are kept and tested.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/draw/gdi.h"

namespace modXpThemeSupport {

// Once per run; later calls do nothing.
void InitCommonControlsXp();
// Whether InitCommonControlsXp has run (the once flag).
bool InitDone();
// How many times the extended common-control classes were registered.
int ExtendedClassRegistrations();

// The major version of the common-controls library: 0 when there is none.
int CommonControlsMajorVersion();
bool IsComCtl6Loaded();
bool IsVisualStyleActive();

// A control of a window as the pass sees it: its kind and its Style.
struct ControlInfo {
  enum Kind { Frame, CommandButton, OptionButton, CheckBox, Other } kind = Other;
  int32_t style = 0;
  std::string name;
};
// Subclasses frames and graphical (Style 1) buttons when themed controls are
// available; returns False when they are not. `subclassed` receives the names
// of the controls that were hooked.
bool FixThemeSupport(const std::vector<ControlInfo>& controls, std::vector<std::string>* subclassed = nullptr);

// A colour with the top bit set is the system colour of its low byte.
gdi::COLORREF TranslateColor(uint32_t color);
// HIMETRIC units (0.01 mm) to pixels: 1440 / twips per pixel x value / 2540,
// rounded halves to even.
int32_t HimetricToPixels(double himetric);
// Fills (x, y, x + width, y + height) with a solid colour.
void pvDrawRect(gdi::HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t color);

}  // namespace modXpThemeSupport
