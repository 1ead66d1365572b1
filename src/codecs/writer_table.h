// The one table of the formats a composed picture is saved in: each output
// format is written from the picture's own pixels by the save operation that
// makes it, and every row ends in the one save of files (fileio::SaveFile:
// the target's check, then the atomic write), whose outcome it returns.
//
//   format   operation                                 picture
//   "png"    c32bppDIB::SaveToFile_PNG                 shown
//            (the platform encoder, the program's own
//            PNG writer when that fails)
//   "jpg"    c32bppDIB::SaveToFile_JPG, quality        shown
//            (clamped to 30..100 by the encoder)
//   "tga"    c32bppDIB::SaveToFile_TGA: uncompressed,  shown
//            full depth, straight alpha
//   "gif"    modSavePic::SaveImageFile ".gif"          kept
//   "tif"    modSavePic::SaveImageFile ".tiff",        kept
//            24 bits, no compression
//   "bmp"    c32bppDIB::SaveToFile, stamped 300 DPI    shown
//            in the same write when asked
//   other    c32bppDIB::SaveToFile, never stamped      shown
//
// GIF and TIFF keep the colours alone (the picture drawn over black, the
// alpha byte left out); they take the picture as the composition made it.
// The other formats take the picture shown, which after a redisplay that
// saves is the kept picture's BMP read back (reading it back changes the
// alpha, and with it the colours, of a few pictures).
//
// No question is asked here: the caller asks before it overwrites.
#pragma once

#include <cstdint>
#include <string>

#include "image/c32bppDIB.h"
#include "platform/base/fileio.h"

namespace writertable {

// The composed picture as the rows take it.
struct Pictures {
  c32bppDIB& shown;
  // The picture as the composition made it; null: the shown one is.
  c32bppDIB* kept = nullptr;
};

// Writes the picture as `format` (the "ImageFormat" value) to `path`;
// `quality` is the JPEG quality (GIF and TIFF take it as a byte, and use
// none); `at300Dpi` stamps a "bmp" at 300 dots per inch. An empty path is
// Reason::NoFileName, an empty picture Reason::NotEncoded.
fileio::IoResult SavePicture(const Pictures& pictures, const std::string& format, int32_t quality, bool at300Dpi,
                             const std::string& path);

}  // namespace writertable
