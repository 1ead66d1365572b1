#include "engine/color_text.h"

#include "listcontrol/ctlListbox.h"

namespace engine {

// The settings list owns the colour convention of value texts; the
// composition reads colours the same way.
ColorBytes ColorTextToBytes(std::string& text) {
  if (text.size() > 6) text.erase(0, text.size() - 6);
  ColorBytes c;
  listcontrol::SplitColorText(text, c.red, c.green, c.blue);
  return c;
}

uint32_t ColorTextToRGB(std::string_view text) { return listcontrol::ColorFromText(std::string(text)); }

}  // namespace engine
