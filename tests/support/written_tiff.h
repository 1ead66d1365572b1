// Grey TIFF files written by the TIFF library, as outside tools write them:
// each page's directory after its data.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testutil {

// A page of w x h pixels of 8-bit grey, Deflate-coded in strips of
// `rowsPerStrip` rows; `fill(y, row)` gives row y its pixels (all 0x80
// without it).
struct GreyPage {
  uint32_t w = 0, h = 0, rowsPerStrip = 0;
  std::function<void(uint32_t y, std::vector<uint8_t>& row)> fill;
};

// Writes the pages to `path` through the library opened with `mode` ("w":
// the machine's byte order; "wb" big-endian; "w8" BigTIFF); false when it
// refuses any of it.
inline bool WriteGreyTiff(const std::string& path, const char* mode, const std::vector<GreyPage>& pages) {
  TIFF* tif = TIFFOpen(path.c_str(), mode);
  if (tif == nullptr) return false;
  bool ok = true;
  for (const GreyPage& page : pages) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.h);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, page.rowsPerStrip);
    std::vector<uint8_t> row(page.w, 0x80);
    for (uint32_t y = 0; ok && y < page.h; ++y) {
      if (page.fill) page.fill(y, row);
      ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
    }
    ok = ok && TIFFWriteDirectory(tif) == 1;
  }
  TIFFClose(tif);
  return ok;
}

}  // namespace testutil
