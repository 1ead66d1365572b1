#include "engine/composed_image.h"

#include <cstring>
#include <new>

#include "codecs/bmp_write.h"

namespace engine {
namespace {

// The bytes of the rows of a 32-bit BMP of width x height; 0 when the file
// would not fit its 32-bit size fields.
uint64_t ImageSize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  const uint64_t bytes = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * 4;
  return bytes > 0xFFFFFFFFull - bmpwrite::kHeadersSize ? 0 : bytes;
}

}  // namespace

void ComposedImage::clear() {
  picture_.DestroyDIB();
  change_.reset();
  unchanged_.reset();
}

bool ComposedImage::Take(c32bppDIB& picture) {
  clear();
  // The rows of a surface are its memory bottom-up, four bytes a pixel with
  // no padding: the BMP file's rows as they are.
  if (picture.Handle() == nullptr || !picture.Alpha() || ImageSize(picture.Width(), picture.Height()) == 0) {
    return false;
  }
  picture_.SwapDIBs(&picture);
  picture.DestroyDIB();
  return true;
}

size_t ComposedImage::size() const {
  const uint64_t image = ImageSize(picture_.Width(), picture_.Height());
  return image == 0 ? 0 : static_cast<size_t>(image) + bmpwrite::kHeadersSize;
}

std::vector<uint8_t> ComposedImage::Bytes() const {
  std::vector<uint8_t> bytes;
  const uint64_t image = ImageSize(picture_.Width(), picture_.Height());
  if (empty() || image == 0) return bytes;
  try {
    bytes.resize(static_cast<size_t>(image) + bmpwrite::kHeadersSize);
  } catch (const std::bad_alloc&) {
    return {};
  }
  bmpwrite::PutHeaders(bytes.data(), picture_.Width(), picture_.Height(), 32, static_cast<uint32_t>(image));
  std::memcpy(bytes.data() + bmpwrite::kHeadersSize, picture_.BitsPointer(), static_cast<size_t>(image));
  return bytes;
}

modParsers::AlphaChange ComposedImage::ReadBackChange() const {
  if (!change_) {
    const int64_t count = int64_t{picture_.Width()} * picture_.Height();
    change_ = empty() ? modParsers::AlphaChange::None
                      : modParsers::DecideAlpha(picture_.BitsPointer(), count, 0).change;
  }
  return *change_;
}

bool ComposedImage::ReadsBackUnchanged() const {
  if (!unchanged_) {
    const modParsers::AlphaChange change = ReadBackChange();
    bool same = change == modParsers::AlphaChange::None;
    if (change == modParsers::AlphaChange::Opaque) {
      // Made opaque: the same pixels when every alpha byte is 255 already.
      const uint8_t* p = picture_.BitsPointer();
      const int64_t count = int64_t{picture_.Width()} * picture_.Height();
      same = true;
      for (int64_t i = 0; i < count && same; ++i) same = p[i * 4 + 3] == 255;
    }
    unchanged_ = !empty() && same;
  }
  return *unchanged_;
}

}  // namespace engine
