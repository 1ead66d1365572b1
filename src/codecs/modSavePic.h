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
#include <functional>
#include <string>
#include <vector>

#include "platform/base/fileio.h"
#include "platform/draw/gdi.h"

namespace modSavePic {

// The message box of a failed save: its caption and first line.
constexpr const char* kErrorCaption = "错误";
constexpr const char* kErrorIntro = "在保存图片的过程中发生错误:";
// The refusal of the 300-DPI copy.
constexpr const char* kTooSmallText = "Source   file   too   small!";

// Writes the picture to fileName in the format chosen by the extension,
// compared exactly: ".jpg" JPEG (quality), ".png" PNG, ".gif" GIF, ".tiff"
// TIFF (compression, colorDepth); anything else a 24-bit BMP. The file is
// replaced only when the whole file was written; a failure leaves any old
// file as it was and returns why (the caller tells the user, with
// ShowSaveFailure). A read-only target is refused. The wait cursor shows
// while it works.
fileio::IoResult SaveImageFile(gdi::HBITMAP picture, const std::string& fileName, const std::string& extension,
                               uint8_t quality, int32_t colorDepth, int32_t compression);

// The bytes of a ".jpg" or ".gif" file of the picture, as SaveImageFile
// encodes it (24 bits, the pixels read in place), made without a file, so
// that a composition can read the picture back as such a file holds it.
// False (`encoded` empty) for an unusable picture, another extension or one
// the encoder refuses.
bool EncodeScratchPicture(gdi::HBITMAP picture, const std::string& extension, uint8_t quality,
                          std::vector<uint8_t>& encoded);

// Saves the pixels of a bitmap (a handle's, or a view of 24- or 32-bit rows
// held elsewhere, such as a camera frame) as a new 24-bit BMP under the
// first free name of nameFor(1) .. nameFor(tries) (fileio::SaveNewFile):
// never replaces a file. `saved` receives the name.
fileio::IoResult SaveNewBmpFile(const gdi::Bitmap& pixels, const std::function<std::string(int n)>& nameFor, int tries,
                                std::string& saved);

// The message of a failed save: the first line, the file and the reason.
std::string SaveFailureMessage(const std::string& fileName, const fileio::IoResult& result);
// Shows it in the error box (nothing for a result that is ok or a declined
// overwrite, which the user chose).
void ShowSaveFailure(const std::string& fileName, const fileio::IoResult& result);

// Copies a BMP file (source and destination may be the same) with both
// resolutions set to 300 dots per inch (11811 pixels a metre, at offsets 38
// and 42). A source of 46 bytes or less is refused with a message; a file
// without the "BM" signature or with an information header shorter than 40
// bytes is refused silently; both are Reason::NotAPicture. The destination
// is replaced only when the whole copy was written.
fileio::IoResult CopyBmpAt300Dpi(const std::string& source, const std::string& destination);

}  // namespace modSavePic
