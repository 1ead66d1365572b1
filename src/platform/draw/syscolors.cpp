#include "platform/draw/syscolors.h"

namespace syscolors {

namespace {

constexpr gdi::COLORREF kColors[] = {
    gdi::RGB(212, 208, 200),  // 0 scroll bar
    gdi::RGB(58, 110, 165),   // 1 desktop
    gdi::RGB(10, 36, 106),    // 2 active caption
    gdi::RGB(128, 128, 128),  // 3 inactive caption
    gdi::RGB(212, 208, 200),  // 4 menu
    gdi::RGB(255, 255, 255),  // 5 window
    gdi::RGB(0, 0, 0),        // 6 window frame
    gdi::RGB(0, 0, 0),        // 7 menu text
    gdi::RGB(0, 0, 0),        // 8 window text
    gdi::RGB(255, 255, 255),  // 9 caption text
    gdi::RGB(212, 208, 200),  // 10 active border
    gdi::RGB(212, 208, 200),  // 11 inactive border
    gdi::RGB(128, 128, 128),  // 12 application workspace
    gdi::RGB(10, 36, 106),    // 13 highlight
    gdi::RGB(255, 255, 255),  // 14 highlight text
    gdi::RGB(212, 208, 200),  // 15 button face
    gdi::RGB(128, 128, 128),  // 16 button shadow
    gdi::RGB(128, 128, 128),  // 17 grey text
    gdi::RGB(0, 0, 0),        // 18 button text
    gdi::RGB(212, 208, 200),  // 19 inactive caption text
    gdi::RGB(255, 255, 255),  // 20 button highlight
    gdi::RGB(64, 64, 64),     // 21 3-D dark shadow
    gdi::RGB(212, 208, 200),  // 22 3-D light
    gdi::RGB(0, 0, 0),        // 23 tool tip text
    gdi::RGB(255, 255, 225),  // 24 tool tip back
    gdi::RGB(181, 181, 181),  // 25 (unused)
    gdi::RGB(0, 0, 128),      // 26 hot light
    gdi::RGB(166, 202, 240),  // 27 gradient active caption
    gdi::RGB(192, 192, 192),  // 28 gradient inactive caption
    gdi::RGB(49, 106, 197),   // 29 menu highlight
    gdi::RGB(236, 233, 216),  // 30 menu bar
};
constexpr int kColorCount = static_cast<int>(sizeof(kColors) / sizeof(kColors[0]));

}  // namespace

gdi::COLORREF GetSysColor(int index) {
  if (index < 0 || index >= kColorCount) return 0;
  return kColors[index];
}

bool TranslateColor(uint32_t oleColor, gdi::COLORREF& out) {
  if ((oleColor & 0x80000000u) == 0) {
    out = oleColor & 0x00FFFFFFu;
    return true;
  }
  const uint32_t index = oleColor & 0x00FFFFFFu;
  if (index >= static_cast<uint32_t>(kColorCount)) return false;
  out = kColors[index];
  return true;
}

gdi::COLORREF TranslateColor(uint32_t oleColor) {
  gdi::COLORREF c = 0;
  TranslateColor(oleColor, c);
  return c;
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return 1280;
    case SM_CYSCREEN: return 1024;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 17;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 19;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    default: return 0;
  }
}

}  // namespace syscolors
