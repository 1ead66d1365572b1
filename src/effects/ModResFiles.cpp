/*
 * Decodes encoded picture bytes with the system picture loader, then copies the decoded pixels row
 * by row into a new 32-bit DIB section wrapped as a picture object.
 */
#include "effects/ModResFiles.h"

#include <cstring>

#include "platform/pictureio/imageio.h"

namespace ModResFiles {

toolkit::StdPicture PictureFromBytes(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return nullptr;
  imageio::Picture picture;
  if (!imageio::SystemPictureLoad(bytes, picture) || picture.empty()) return nullptr;
  toolkit::StdPicture result = toolkit::MakePicture(gdi::CreateDIBSection(picture.width, picture.height, 32));
  if (!result) return nullptr;
  // The decoded rows are packed, so each one is width x 4 bytes and the next starts right after
  // it.
  const size_t rowBytes = static_cast<size_t>(picture.width) * 4;
  for (int32_t y = 0; y < picture.height; ++y) {
    std::memcpy(result->RowTop(y), picture.bgra.data() + static_cast<size_t>(y) * rowBytes, rowBytes);
  }
  return result;
}

}  // namespace ModResFiles
