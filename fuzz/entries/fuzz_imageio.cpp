#include <cstring>
#include <vector>

#include "entries/fuzz_entries.h"
#include "platform/pictureio/imageio.h"

namespace codecs::fuzz {

// Every platform decoder and the system picture loader on the same bytes.
// A decoded picture that is small enough is encoded as PNG and JPEG and the
// PNG decoded again: an opaque picture must come back unchanged.
int Imageio(const uint8_t* data, size_t size) {
  const uint64_t savedLimit = imageio::MaxPixels();
  imageio::SetMaxPixels(uint64_t{1} << 22);  // 16 MiB of pixels at most
  imageio::Picture picture;
  const bool decoded = imageio::Decode(data, size, picture);
  imageio::Picture loaded;
  imageio::SystemPictureLoad(data, size, loaded);
  if (decoded && uint64_t(picture.width) * uint64_t(picture.height) <= (uint64_t{1} << 16)) {
    std::vector<uint8_t> pixels(picture.bgra.size());
    const ptrdiff_t stride = static_cast<ptrdiff_t>(picture.width) * 4;
    imageio::CopyPremultiplied(picture, pixels.data(), stride);
    const imageio::PixelView view{pixels.data(), picture.width, picture.height, stride};
    std::vector<uint8_t> png, jpeg;
    if (!imageio::EncodePng(view, png) || !imageio::EncodeJpeg(view, 75, jpeg)) __builtin_trap();
    imageio::Picture back;
    if (!imageio::DecodePng(png.data(), png.size(), back)) __builtin_trap();
    if (!picture.hasAlpha && back.bgra != picture.bgra) __builtin_trap();
  }
  imageio::SetMaxPixels(savedLimit);
  return 0;
}

}  // namespace codecs::fuzz
