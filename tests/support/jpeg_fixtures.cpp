/*
 * Builds small JPEG files for decoder tests with libjpeg and patches single header bytes to make
 * odd files. Encoded compresses a colour ramp into memory. Marker finds the first occurrence of a
 * marker. Declaring rewrites the frame header's size fields, and WithAnUndefinedHuffmanTable
 * rewrites the scan header's table choices. The last two give an empty vector when the marker is
 * not found.
 */
#include "support/jpeg_fixtures.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace jpegfix {

std::vector<uint8_t> Encoded(int w, int h, bool progressive) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg mallocs the buffer and sets its size during compression, so the bytes are copied out
  // only after jpeg_finish_compress and the buffer is then released with std::free.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(w);
  info.image_height = static_cast<JDIMENSION>(h);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  // Setting 1x1 sampling on every component turns off the default chroma subsampling before the
  // progressive scan script is chosen.
  if (progressive) {
    for (int c = 0; c < info.num_components; ++c) {
      info.comp_info[c].h_samp_factor = 1;
      info.comp_info[c].v_samp_factor = 1;
    }
    jpeg_simple_progression(&info);
  }
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  while (info.next_scanline < info.image_height) {
    const int y = static_cast<int>(info.next_scanline);
    for (int x = 0; x < w; ++x) {
      // Red rises with x and green with y, truncated; for example w = 16 and x = 15 give 15 * 255
      // / 16 = 239.
      row[static_cast<size_t>(x) * 3] = static_cast<uint8_t>(x * 255 / w);
      row[static_cast<size_t>(x) * 3 + 1] = static_cast<uint8_t>(y * 255 / h);
      row[static_cast<size_t>(x) * 3 + 2] = 128;
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  jpeg_destroy_compress(&info);
  return out;
}

size_t Marker(const std::vector<uint8_t>& jpeg, uint8_t code) {
  // The search starts past the two-byte start-of-image marker, so 0 can never be a real match and
  // serves as "none".
  for (size_t i = 2; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
  }
  return 0;
}

std::vector<uint8_t> Declaring(uint16_t w, uint16_t h, bool progressive) {
  std::vector<uint8_t> jpeg = Encoded(16, 16, progressive);
  const size_t sof = Marker(jpeg, progressive ? 0xC2 : 0xC0);
  if (sof == 0) return {};
  // In the frame header the marker (2 bytes), length (2) and precision (1) come first, then height
  // and width, each big-endian; for example h = 300 writes 0x01, 0x2C.
  jpeg[sof + 5] = static_cast<uint8_t>(h >> 8), jpeg[sof + 6] = static_cast<uint8_t>(h);
  jpeg[sof + 7] = static_cast<uint8_t>(w >> 8), jpeg[sof + 8] = static_cast<uint8_t>(w);
  return jpeg;
}

std::vector<uint8_t> WithAnUndefinedHuffmanTable() {
  std::vector<uint8_t> jpeg = Encoded(64, 48);
  const size_t sos = Marker(jpeg, 0xDA);
  if (sos == 0) return {};
  // Scan header byte 4 is the component count; each component then has an id byte and a table byte
  // (DC table in the high nibble, AC in the low), so 0x33 selects table 3 for both.
  for (int c = 0; c < jpeg[sos + 4]; ++c) jpeg[sos + 6 + 2 * c] = 0x33;
  return jpeg;
}

}  // namespace jpegfix
