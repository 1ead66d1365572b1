// Picture objects: a device bitmap owned by the object. Copies share the
// bitmap, which is deleted with the last copy (it must not be selected into
// a device context then).
#pragma once

#include <memory>

#include "platform/draw/gdi.h"

namespace toolkit {

using StdPicture = std::shared_ptr<gdi::Bitmap>;

// Takes ownership of a bitmap; nullptr gives no picture.
inline StdPicture MakePicture(gdi::HBITMAP bitmap) {
  if (bitmap == nullptr) return nullptr;
  return StdPicture(bitmap, [](gdi::HBITMAP b) { gdi::DeleteObject(b); });
}

}  // namespace toolkit
