// The fading mirrored reflection under the preview of a composed picture.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/composed_image.h"
#include "image/c32bppDIB.h"
#include "platform/draw/picturebox.h"

namespace engine {

// The reflection under the preview: rows above 0.6 of the height become
// transparent, the rows below keep a share of their alpha that grows to
// about two thirds at the bottom row.
void FadeReflection(c32bppDIB& picture);
// The same for a band of rows of a taller reflection: `rows` holds its rows
// firstRow, firstRow + 1, ... of fullHeight.
void FadeReflectionRows(c32bppDIB& rows, int32_t firstRow, int32_t fullHeight);

// Draws the reflection of the cached picture on the box, upside down with
// its top row at (x, top): the picture as `cached` reads back, faded. The
// picture is the one saved into `cached` or the one read from it; when
// `cached` holds its own 32-bit pixels only the part that shows on the box
// is made, from the picture, with the change the reading back makes to its
// alpha.
void DrawReflection(toolkit::PictureBox& box, const c32bppDIB& picture, const std::vector<uint8_t>& cached,
                    int32_t x, int32_t top);
// The same for the composed picture a state keeps: the reflection of its
// picture as its file reads back.
void DrawReflection(toolkit::PictureBox& box, const ComposedImage& cached, int32_t x, int32_t top);

}  // namespace engine
