// Pictures from encoded bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pictureio/stdpicture.h"

namespace ModResFiles {

// The picture held in `bytes` (BMP, JPEG, GIF or icon, as the system picture
// loader reads them) as a 32-bit picture object of the same size, its pixels
// as the file gives them; no picture for empty or undecodable bytes.
toolkit::StdPicture PictureFromBytes(const std::vector<uint8_t>& bytes);

}  // namespace ModResFiles
