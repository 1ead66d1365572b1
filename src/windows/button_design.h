// The design-time look shared by the owner-drawn buttons of the program's
// windows: face style 10 without corner marks, light orange when pressed,
// pale orange under the pointer with an orange border, and the windows'
// font "Trebuchet MS" 8.25 pt.
#pragma once

#include <cstdint>
#include <string>

#include "controls/ctlButton.h"
#include "platform/draw/gdi.h"

namespace windows {

// The windows' font.
gdi::Font DesignFont();

// What differs between the buttons.
struct ButtonDesign {
  std::string Caption;
  int64_t Transparent = 0;
  int64_t IconSize = 16;
};

// Loads the design values into a button, as a stored button is loaded.
void ApplyButtonDesign(controls::ctlButton& button, const ButtonDesign& design);

}  // namespace windows
