/*
 * Holds the region hit test and the basic wiring of UserControl. Its surface draws in pixels with
 * auto-redraw and takes its size from OnResize. A change of DisplayAsDefault is reported through
 * OnAmbientChanged.
 */
#include "platform/toolkit/toolkit_control.h"

namespace toolkit {

bool WindowRegion::Contains(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return false;
  if (!rounded) return true;
  // A rounded region leaves out only the four corner pixels: in a 10 by 10 region, (0,0) and (9,9)
  // miss, while (0,5) hits.
  const bool edgeX = x == 0 || x == width - 1;
  const bool edgeY = y == 0 || y == height - 1;
  return !(edgeX && edgeY);
}

UserControl::UserControl() {
  surface_.SetScaleMode(vbPixels);
  surface_.SetAutoRedraw(true);
}

UserControl::~UserControl() = default;

void UserControl::SetContainer(PictureBox* container, int32_t left, int32_t top) {
  container_ = container;
  left_ = left;
  top_ = top;
}

void UserControl::SetAmbientDisplayAsDefault(bool on) {
  ambientDisplayAsDefault_ = on;
  OnAmbientChanged("DisplayAsDefault");
}

void UserControl::OnResize(int32_t width, int32_t height) { surface_.SetSize(width, height); }

}  // namespace toolkit
