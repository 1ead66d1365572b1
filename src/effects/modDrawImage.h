// Haloed text and a 2 x 2 blur on a picture box.
#pragma once

#include <cstdint>
#include <string>

#include "platform/draw/picturebox.h"

namespace modDrawImage {

// What a long blur reports its progress to (a progress bar).
class Progress {
 public:
  virtual ~Progress() = default;
  virtual void SetValue(int32_t value) = 0;
  virtual void SetMax(int32_t max) = 0;
};

// Prints `Text` with the box's font at (X, Y) (pixels; the box's scale mode
// becomes pixels) in ForeColor over a halo: the text printed before in
// HaloColor HaloSize pixels below, above, right and left of it. With Blur -1
// (only -1) the halo is blurred (two BlurPicture passes) before the text goes
// on top. The box keeps ForeColor as its fore colour.
void DrawHaloText(toolkit::PictureBox& box, const std::string& Text, uint32_t ForeColor, uint32_t HaloColor,
                  int16_t HaloSize, int16_t Blur, int32_t X, int32_t Y, Progress* progress);

// Softens the box's picture with sliding 2 x 2 averages, `Passes` times, column
// by column: each block of four pixels becomes the mean of its four pixels and
// of the block before it (running values carried from block to block, across
// columns and passes, each colour channel on its own), written back at once so
// that the next block reads it. After every column the progress (when given)
// shows the column and the event pump runs; at the end the progress is reset
// and the box refreshed. Works on the box's pixels whatever its scale mode.
void BlurPicture(toolkit::PictureBox& picture, int16_t Passes, Progress* progress);

}  // namespace modDrawImage
