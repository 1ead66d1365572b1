// A header probe for PNG, JPEG and TIFF files: width, height, resolution in
// dots per inch, a bits-per-pixel figure and a grey flag, read from the first
// bytes of the file without decoding the picture.
//
// What each format reports:
//   PNG   size from IHDR; BitsPerPixel the bit depth, except 24 for 8-bit
//         colour (types 2 and 6); IsGray for 8-bit grey (types 0 and 4); DPI
//         from a pHYs chunk in metres (x density), 0 without one.
//   JPEG  size and grey (one component) from the frame header of any coding
//         process (baseline, extended, progressive, lossless); DPI from the
//         JFIF density (dots per inch or per centimetre), 1 when there is
//         none; BitsPerPixel always 24.
//   TIFF  little-endian ("II") files only: size and x resolution from the
//         first directory; the resolution unit defaults to inches; DPI 0
//         without a resolution; BitsPerPixel always 1.
// Values are 16-bit: a width, height or DPI beyond 32767 fails the probe
// (JPEG keeps such a value at 0 instead).
//
// The file is hostile input: every length and offset is checked against the
// file size, reading stops at the end of the file, and nothing is allocated
// from a length found in the file.
#pragma once

#include <cstdint>
#include <string>

class clsImageHeader {
 public:
  // True when the file was recognised and its header read. A missing file
  // (or anything but a regular file) keeps the previous results; any other
  // failure leaves them at 0 or partly filled.
  bool Load(const std::string& filename);

  int16_t DPI() const { return m_DPI; }
  bool IsGray() const { return m_IsGray; }
  int16_t Width() const { return m_Width; }
  int16_t Height() const { return m_Height; }
  uint8_t BitsPerPixel() const { return m_BitsPerPixel; }

 private:
  class Reader;
  bool ReadPNG(Reader& in);
  bool ReadJPG(Reader& in);
  bool ReadTIF(Reader& in);

  int16_t m_Height = 0;
  int16_t m_Width = 0;
  int16_t m_DPI = 0;
  uint8_t m_BitsPerPixel = 0;
  bool m_IsGray = false;
};
