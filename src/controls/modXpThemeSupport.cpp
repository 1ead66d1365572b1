/*
 * Reports the common-controls version as 0, so IsComCtl6Loaded is false, InitCommonControlsXp only
 * sets its once flag, and FixThemeSupport answers false without listing any control. The colour,
 * unit and rectangle helpers at the end do not depend on that version check.
 */
#include "controls/modXpThemeSupport.h"

#include "platform/base/vb.h"
#include "platform/draw/syscolors.h"

namespace modXpThemeSupport {

namespace {

bool g_once = false;
int g_registrations = 0;

}  // namespace

void InitCommonControlsXp() {
  if (g_once) return;
  // A registration is counted only when the version-6 library reports itself loaded, so with a
  // version of 0 the count stays 0.
  if (IsComCtl6Loaded()) ++g_registrations;
  g_once = true;
}

bool InitDone() { return g_once; }
int ExtendedClassRegistrations() { return g_registrations; }

int CommonControlsMajorVersion() { return 0; }

bool IsComCtl6Loaded() { return CommonControlsMajorVersion() > 5; }

bool IsVisualStyleActive() { return false; }

bool FixThemeSupport(const std::vector<ControlInfo>& controls, std::vector<std::string>* subclassed) {
  if (!IsComCtl6Loaded()) return false;
  for (const ControlInfo& c : controls) {
    // Frames qualify whatever their style; command, option and check buttons qualify only with
    // Style 1.
    const bool frame = c.kind == ControlInfo::Frame;
    const bool graphicalButton = (c.kind == ControlInfo::CommandButton || c.kind == ControlInfo::OptionButton ||
                                  c.kind == ControlInfo::CheckBox) &&
                                 c.style == 1;
    // With a null list the hooks are not recorded, but the answer is still true.
    if ((frame || graphicalButton) && subclassed != nullptr) subclassed->push_back(c.name);
  }
  return true;
}

gdi::COLORREF TranslateColor(uint32_t color) {
  // Only the low byte picks the system colour, so 0x80000005 asks GetSysColor for index 5 and any
  // bits between the top bit and that byte are ignored.
  if (color & 0x80000000u) return syscolors::GetSysColor(static_cast<int>(color & 0xFF));
  return color;
}

int32_t HimetricToPixels(double himetric) {
  // 2540 HIMETRIC is one inch, so with 15 twips per pixel it gives 1440 / 15 = 96 pixels.
  return vb::ToInt32Saturated(1440.0 / syscolors::kTwipsPerPixel * (himetric / 2540.0));
}

void pvDrawRect(gdi::HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t color) {
  // The rectangle's right and bottom are x + width and y + height, and the colour goes through
  // TranslateColor first, so system colours work here too.
  gdi::FillRect(dc, gdi::RECT{x, y, x + width, y + height}, TranslateColor(color));
}

}  // namespace modXpThemeSupport
