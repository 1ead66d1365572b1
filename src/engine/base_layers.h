// The stages of a composition around its overlay stages: first the picture
// layer, the prepared source in a rectangle with per-corner rounded, square
// or bevelled corners and an outline; after the overlays the base, which
// carries the frame colour (see-through for PNG) and becomes the output,
// the picture layer's shadow on it, the layer itself blended onto it at the
// chosen opacity, and the outer border.
#pragma once

#include "engine/layer_context.h"
#include "image/c32bppDIB.h"
#include "platform/draw/gdi.h"

namespace engine {

// Lays the prepared source (`prepared`, the texture; rotated or mirrored by
// "ImageRotate" and repeated from the layer's origin) into the picture
// layer's cornered rectangle, inset by the frame, with its outline; without
// a source (`withSource` false) the rectangle shows the back shape's
// gradient. False when the source cannot be laid in: there is no prepared
// picture, its texture cannot be made, or the layer itself could not be
// made (an empty layer).
bool DrawPictureLayer(const LayerContext& context, gdi::HBITMAP prepared, bool withSource);

// The base's fill: for PNG output the frame colour at the background
// opacity of "ImagePNGOpacity" (none at its first choice: see-through),
// for every other format the opaque frame colour.
void FillBase(const LayerContext& context, c32bppDIB& base);

// The picture layer's drop shadow on the base (offset or spread, by
// "ImageShadowStyle"), then the layer onto the base, both at the opacity of
// "ImageOpacity".
void LayPictureOnBase(const LayerContext& context, c32bppDIB& base);

// The outer border of "ImageBorderFrameWidth", its pen centred on the
// base's outermost pixels.
void DrawOuterBorder(const LayerContext& context, c32bppDIB& base);

}  // namespace engine
