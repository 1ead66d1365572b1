/*
 * Gives the program's owner-drawn buttons one look by writing the shared design values into a
 * property bag, along with each button's caption, transparency and icon size, which the button
 * then reads as if loaded from storage.
 */
#include "windows/button_design.h"

#include "platform/toolkit/toolkit_propertybag.h"

namespace windows {

gdi::Font DesignFont() {
  gdi::Font f;
  f.name = "Trebuchet MS";
  f.size = 8.25;
  return f;
}

void ApplyButtonDesign(controls::ctlButton& button, const ButtonDesign& design) {
  toolkit::PropertyBag bag;
  bag.WriteProperty("Caption", design.Caption);
  bag.WriteProperty("Font", DesignFont());
  bag.WriteProperty("Style", int64_t{10});
  bag.WriteProperty("Transparent", design.Transparent);
  bag.WriteProperty("IconSize", design.IconSize);
  bag.WriteProperty("ShowCorner", false);
  bag.WriteProperty("BackColorPressed", int64_t{8438015});  // red 255, green 192, blue 128
  bag.WriteProperty("BackColorHover", int64_t{12640511});   // red 255, green 224, blue 192
  bag.WriteProperty("BorderColorHover", int64_t{33023});    // red 255, green 128, blue 0
  // The button takes every value in one read, so buttons built this way differ only in the three
  // ButtonDesign fields.
  button.ReadProperties(bag);
}

}  // namespace windows
