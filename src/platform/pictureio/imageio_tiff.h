// What the TIFF decoder tells of a TIFF before decoding it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pictureio/imageio_probe.h"

namespace imageio {

// The size of the picture the TIFF decoder decodes, as the file's first
// directory declares it (its ImageWidth and ImageLength), read by the TIFF
// library as the decoder reads it (either byte order, BigTIFF too) from
// `data`, the whole file: a TIFF's directories may lie anywhere in it, its
// first often at its end. Empty when the bytes are no TIFF or the directory
// does not read (the decoder refuses those).
DeclaredSize TiffDeclaredSize(const uint8_t* data, size_t size);

}  // namespace imageio
