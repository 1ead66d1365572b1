/*
 * Draws haloed text and blurs a picture box in place. DrawHaloText prints the text four times at
 * offsets in the halo colour and may blur the whole box. It then prints the text once more on top.
 * BlurPicture edits the box's bitmap bytes directly and repaints the box at the end.
 */
#include "effects/modDrawImage.h"

#include "platform/base/vb.h"
#include "platform/ports/ui_port.h"

namespace modDrawImage {

void DrawHaloText(toolkit::PictureBox& box, const std::string& Text, uint32_t ForeColor, uint32_t HaloColor,
                  int16_t HaloSize, int16_t Blur, int32_t X, int32_t Y, Progress* progress) {
  // The halo offsets and positions below count as pixels only after this switch.
  if (box.ScaleMode() != toolkit::vbPixels) box.SetScaleMode(toolkit::vbPixels);
  const double x = X, y = Y, h = HaloSize;
  const double places[4][2] = {{x, y + h}, {x, y - h}, {x + h, y}, {x - h, y}};
  box.SetForeColor(HaloColor);
  for (const auto& p : places) {
    box.SetCurrentX(p[0]);
    box.SetCurrentY(p[1]);
    box.Print(Text);
  }
  // The blur covers the whole box, not just the halo.
  if (Blur == -1) BlurPicture(box, 2, progress);
  box.SetCurrentX(x);
  box.SetCurrentY(y);
  box.SetForeColor(ForeColor);
  box.Print(Text);
}

void BlurPicture(toolkit::PictureBox& picture, int16_t Passes, Progress* progress) {
  const gdi::HBITMAP image = picture.Image();
  const int32_t width = image != nullptr ? picture.PixelWidth() : 0;
  const int32_t height = image != nullptr ? picture.PixelHeight() : 0;
  // The running channel values, carried from block to block.
  int64_t r = 0, g = 0, b = 0;
  const auto at = [&](int32_t x, int32_t y) { return image->RowTop(y) + static_cast<ptrdiff_t>(x) * 4; };
  for (int32_t pass = 1; pass <= Passes; ++pass) {
    for (int32_t i = 0; i <= width - 2; ++i) {
      // The loops stop one short so each block has a right and bottom neighbour; a width or height
      // under 2 runs no blocks.
      for (int32_t y = 0; y <= height - 2; ++y) {
        uint8_t* block[4] = {at(i, y), at(i + 1, y), at(i + 1, y + 1), at(i, y + 1)};
        for (const uint8_t* p : block) {
          r += p[2];
          g += p[1];
          b += p[0];
        }
        // Each channel on its own: the mean of the four pixels and the block before.
        r = static_cast<int64_t>(vb::RoundHalfEven(static_cast<double>(r) / 5));
        g = static_cast<int64_t>(vb::RoundHalfEven(static_cast<double>(g) / 5));
        b = static_cast<int64_t>(vb::RoundHalfEven(static_cast<double>(b) / 5));
        for (uint8_t* p : block) {
          p[0] = static_cast<uint8_t>(b);
          p[1] = static_cast<uint8_t>(g);
          p[2] = static_cast<uint8_t>(r);
          p[3] = 255;
        }
      }
      if (progress != nullptr) {
        progress->SetValue(i + 1);
        progress->SetMax(width - 1);
      }
      // Events run after each column, so the interface stays responsive during long blurs.
      uiport::PumpEvents();
    }
  }
  if (progress != nullptr) {
    progress->SetValue(0);
    progress->SetMax(100);
  }
  picture.Refresh();
}

}  // namespace modDrawImage
