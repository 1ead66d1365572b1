/*
 * Finds the table row whose format matches exactly and picks the picture that row writes from. It
 * then checks the path and the picture, runs the row's writer and returns its result. Rows are
 * searched in order, and an unmatched format falls to kOther.
 */
#include "codecs/writer_table.h"

#include <string_view>

#include "codecs/bmp_write.h"
#include "codecs/modSavePic.h"
#include "platform/base/vb.h"

namespace writertable {

namespace {

using fileio::IoResult;
using fileio::Reason;

// One save, as a row's operation receives it.
struct Request {
  c32bppDIB& picture;
  int32_t quality;
  bool at300Dpi;
  const std::string& path;
};

// Which picture a row writes: the shown one, or the kept composition when the caller supplied one.
enum class From { Shown, Kept };

struct Row {
  std::string_view format;
  From from;
  IoResult (*write)(const Request&);
};

constexpr Row kRows[] = {
    {"png", From::Shown, [](const Request& r) { return r.picture.SaveToFile_PNG(r.path, false); }},
    {"jpg", From::Shown, [](const Request& r) { return r.picture.SaveToFile_JPG(r.path, r.quality, false); }},
    {"tga", From::Shown,
     [](const Request& r) { return r.picture.SaveToFile_TGA(r.path, false, false, false, false); }},
    {"gif", From::Kept,
     [](const Request& r) {
       return modSavePic::SaveImageFile(r.picture.Handle(), r.path, ".gif", vb::ClampByte(r.quality), 24, 6);
     }},
    {"tif", From::Kept,
     [](const Request& r) {
       return modSavePic::SaveImageFile(r.picture.Handle(), r.path, ".tiff", vb::ClampByte(r.quality), 24, 6);
     }},
    {"bmp", From::Shown,
     [](const Request& r) {
       return r.picture.SaveToFile(r.path, false, r.at300Dpi ? bmpwrite::kPixelsPerMetreAt300Dpi : 0);
     }},
};

// Any other value writes a BMP, which only "bmp" stamps.
constexpr Row kOther = {"", From::Shown, [](const Request& r) { return r.picture.SaveToFile(r.path, false); }};

const Row& RowOf(const std::string& format) {
  for (const Row& row : kRows) {
    // The comparison is exact and case-sensitive, so "PNG" or "jpeg" fall through to the BMP
    // writer.
    if (row.format == format) return row;
  }
  return kOther;
}

}  // namespace

IoResult SavePicture(const Pictures& pictures, const std::string& format, int32_t quality, bool at300Dpi,
                     const std::string& path) {
  const Row& row = RowOf(format);
  // A Kept row with no kept picture falls back to the shown one, so GIF and TIFF still write.
  c32bppDIB& picture = row.from == From::Kept && pictures.kept != nullptr ? *pictures.kept : pictures.shown;
  // The picture is chosen before the checks, so NotEncoded reflects the picture this format would
  // actually write.
  if (path.empty()) return IoResult::Because(Reason::NoFileName);
  if (picture.Handle() == nullptr) return IoResult::Because(Reason::NotEncoded);
  return row.write({picture, quality, at300Dpi, path});
}

}  // namespace writertable
