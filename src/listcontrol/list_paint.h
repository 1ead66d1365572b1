// Drawing helpers of the settings list: thumbnails fitted into a box, text
// with an optional outline, solid boxes and thin lines in OLE colours, the
// lightening of a colour, the classic edges of the border, and the
// see-through blend of the container's picture. All draw through the device
// layer without antialiasing (shapes fill whole pixels).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/draw/gdi.h"
#include "platform/draw/picturebox.h"
#include "platform/pictureio/stdpicture.h"
#include "platform/toolkit/toolkit_propertybag.h"

namespace listcontrol {

// The scale that fits a source inside a box (1 when a source side is 0).
double FitRatio(int32_t sourceWidth, int32_t sourceHeight, int32_t boxWidth, int32_t boxHeight);

// Where RenderThumb puts a source of this size in the box.
gdi::RECT ThumbPlacement(int32_t sourceWidth, int32_t sourceHeight, int32_t x, int32_t y, int32_t width,
                         int32_t height);
// Draws a picture fitted and centred into the box, on black first when
// `black`.
void RenderThumb(gdi::HDC dc, const toolkit::Picture& picture, int32_t x, int32_t y, int32_t width, int32_t height,
                 bool black);
void RenderThumb(gdi::HDC dc, const gdi::Bitmap& bitmap, int32_t x, int32_t y, int32_t width, int32_t height,
                 bool black);

// Text in a rectangle with the text-drawing flags: effect 0 plain, 1 with a
// one-pixel outline in the effect colour, other values draw nothing.
void DrawEffectText(gdi::HDC dc, std::string_view text, const gdi::RECT& rect, uint32_t flags, uint32_t color,
                    uint32_t effectColor, int32_t effect);

// Solid fill, right and bottom edges excluded; system colours translated.
void FillRectColor(gdi::HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t color);
// One-pixel line, end point excluded; system colours translated.
void DrawThinLine(gdi::HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color);
// Each byte plus factor x 255 (the single-precision factor taken exactly,
// rounded halves to even), clamped at 255 (factor > 0) or 0. Raw bytes: a
// system colour is not translated.
uint32_t LightenDarken(int64_t color, float factor);
int64_t PackRGB(int32_t red, int32_t green, int32_t blue);

// Outline box with both corners included (a line when x1 = x2 or y1 = y2),
// drawn with a pen `penWidth` pixels wide centred on the outline.
void OutlineBox(gdi::HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color, int32_t penWidth = 1);
// Filled box with both corners included.
void FilledBox(gdi::HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color);

// The classic edges around a rectangle (right and bottom excluded).
enum class Edge { Bump, Etched, Raised, Sunken };
void DrawEdge(gdi::HDC dc, const gdi::RECT& rect, Edge edge);

// Blends the part of the container's picture under the control over the
// control's picture with a constant alpha. Only the part of the control that
// lies over the container's picture is blended (a control sliding past the
// container's edge reads nothing outside it).
void BlendContainerBackground(toolkit::PictureBox& control, toolkit::PictureBox* container, int32_t left,
                              int32_t top, uint8_t alpha);

}  // namespace listcontrol
