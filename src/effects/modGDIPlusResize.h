// Loading a picture file fitted to a size: the file is decoded, drawn with
// high-quality (bicubic) resampling onto an opaque bitmap filled with a back
// colour, and handed back as a picture object. The file's own size is kept
// in two process-wide values, which is what most callers are after.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pictureio/stdpicture.h"

namespace modGDIPlusResize {

// Width and height in pixels of the last file that decoded (never reset).
extern int32_t LoadedImageWidth;
extern int32_t LoadedImageHeight;

// Decodes `Path` and returns a Width x Height picture of it over BackColor
// (an OLE colour; transparent parts of the file show it), or no picture when
// the file cannot be decoded (the sizes and the two values then keep theirs).
//   Width or Height -1: both become the file's size x Percent / 100, rounded
//     half to even, and are written back.
//   KeepAspect 0: stretched to the full size; any other value: fitted inside,
//     centred (offsets rounded half to even).
//   ShrinkOnly -1 (only -1), with KeepAspect: a file smaller than the size in
//     both directions keeps its own size.
// Files of more than MaxDecodePixels() pixels are not decoded (no picture),
// nor is a picture made whose bitmap cannot be made.
toolkit::StdPicture LoadResizedPicture(const std::string& Path, int32_t& Width, int32_t& Height, int32_t BackColor,
                                       int16_t KeepAspect, int16_t ShrinkOnly, int16_t Percent);

// The largest file the loader decodes, in pixels (default 2^27). Tests lower it.
uint64_t MaxDecodePixels();
void SetMaxDecodePixels(uint64_t pixels);

}  // namespace modGDIPlusResize
