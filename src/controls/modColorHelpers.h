// Colour helpers of the owner-drawn controls and the see-through step that
// lets a control's container show through its face.
//
// Colours are OLE colours 0x00BBGGRR taken as plain RGB (a system colour is
// not translated here).
#pragma once

#include <cstdint>

#include "platform/draw/gdi.h"
#include "platform/draw/picturebox.h"

namespace controls {

struct RGBColor {
  int32_t Red = 0;
  int32_t Green = 0;
  int32_t Blue = 0;
};

// red = c AND 0xFF, green = (c \ 256) AND 0xFF, blue = (c \ 65536) AND 0xFF.
RGBColor SplitColor(int64_t color);
// red + green x 256 + blue x 65536, no masking.
int64_t PackColor(int32_t red, int32_t green, int32_t blue);

// (c2 - c1) x factor + c1 per channel, rounded halves to even, each channel
// kept within 0..255 (a factor outside 0..1 can push a channel past the
// ends; the pack would spill it into its neighbour).
int64_t BlendColors(int64_t color1, int64_t color2, float factor);
// amount x 255 (in single precision) + channel, rounded halves to even;
// amount > 0 lightens and clamps at 255, otherwise darkens and clamps at 0.
int64_t ShadeColor(int64_t color, float amount);

// The last step of a control's redraw: the part of the container's
// persistent picture under the control, blended over the control's picture
// with a constant alpha (0 leaves the face, 255 shows the container). The
// container's auto-redraw switch and scale unit are set for the blend and
// restored afterwards. Nothing happens without a container, or when the
// control's rectangle does not lie wholly inside the container's picture.
void BlendContainerBackground(toolkit::PictureBox& control, toolkit::PictureBox* container, int32_t left,
                              int32_t top, uint8_t alpha);

}  // namespace controls
