// Saving a picture through the platform encoders by extension, and the
// 300-DPI BMP copy.
//
// The picture is a bitmap of the device layer: a picture box's persistent
// image (toolkit::PictureBox::Image()) or a surface's bitmap
// (c32bppDIB::Handle()), 24 or 32 bits, bottom-up or top-down. It is taken
// as an opaque picture: the fourth byte of 32-bit pixels is not looked at,
// as the platform's bitmap-to-image conversion does.
#pragma once

#include <cstdint>
#include <string>

#include "platform/draw/gdi.h"

namespace modSavePic {

// The error box of a failed save.
constexpr const char* kErrorCaption = "错误";
constexpr const char* kErrorIntro = "在保存图片的过程中发生错误:";
// The refusal of the 300-DPI copy.
constexpr const char* kTooSmallText = "Source   file   too   small!";

// Error numbers shown in the error box besides the system's errno values.
constexpr int32_t kErrInvalidPicture = 481;   // no bitmap, or not a 24/32-bit one
constexpr int32_t kErrServiceDown = 7;        // the imaging service could not start
constexpr int32_t kErrEncoder = 32755;        // the encoder refused the picture

// Writes the picture to fileName in the format chosen by the extension,
// compared exactly: ".jpg" JPEG (quality), ".png" PNG, ".gif" GIF, ".tiff"
// TIFF (compression, colorDepth); anything else a 24-bit BMP. The file is
// replaced only when the whole file was written; a failure shows the error
// box and leaves any old file as it was. A read-only target is refused. The
// wait cursor shows while it works. True when the file was written.
bool SaveImageFile(gdi::HBITMAP picture, const std::string& fileName, const std::string& extension, uint8_t quality,
                   int32_t colorDepth, int32_t compression);

// Copies a BMP file (source and destination may be the same) with both
// resolutions set to 300 dots per inch (11811 pixels a metre, at offsets 38
// and 42). A source of 46 bytes or less is refused with a message; a file
// without the "BM" signature or with an information header shorter than 40
// bytes is refused silently. The destination is replaced only when the whole
// copy was written. True when it was.
bool CopyBmpAt300Dpi(const std::string& source, const std::string& destination);

}  // namespace modSavePic
