// The icon (ICO) and cursor (CUR) reader: picks the entry that best fits a
// wanted size and depth and converts it into a surface. Bitmap entries are
// decoded here (1, 4, 8, 16, 24 and 32 bits with their AND mask); entries that
// hold a PNG file go to the PNG reader.
//
// The reader never writes into the caller's bytes: the directory it reports
// is its own copy, with the adjustments the load makes (planes 1 for a bitmap
// entry and 255 for a PNG entry, the bit count found in the entry's data).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

class c32bppDIB;

class cICOparser {
 public:
  // The directory of the last load; Index counts entries from 1. Out-of-range
  // indexes read 0 / false.
  int32_t Height(int32_t Index) const;
  int32_t Width(int32_t Index) const;
  bool IsIconPNG(int32_t Index) const;
  int16_t bitDepth(int32_t Index) const;
  int32_t IconCount() const;
  // Colour-table entries of a bitmap entry of 8 bits or less (0 otherwise).
  int32_t ColorCount(int32_t Index) const;
  // Position of a bitmap entry's colour bits, counted from the start of the
  // icon data (0 for PNG entries).
  int32_t ColorByteOffset(int32_t Index) const;
  // True when the directory marks the data as a cursor file.
  bool IsCursor() const { return m_Type == 2; }

  // Reads the icon data that starts at inStream[streamOffset], in place; a
  // streamLength of 0 means "to the end of the bytes" and receives that byte
  // count. False when the data is no valid icon directory (the host is
  // untouched). True for a valid directory: the best entry for desiredWidth x
  // desiredHeight (values below 1 read as 32) at icoBitDepth bits is loaded
  // into the host, which is left empty when no entry is usable or the entry
  // cannot be decoded.
  bool LoadStream(std::span<const uint8_t> inStream, c32bppDIB& cHost, int64_t streamOffset, int64_t& streamLength,
                  int32_t desiredWidth, int32_t desiredHeight, int32_t icoBitDepth = 32, uint32_t GlobalToken = 0);
  // Reads the directory only (the properties above), with the range and the
  // result of LoadStream.
  bool LoadDirectory(std::span<const uint8_t> inStream, int64_t streamOffset, int64_t& streamLength);

 private:
  struct Entry {
    int32_t width = 0;   // 0 in the file reads as 256
    int32_t height = 0;
    uint16_t planes = 0;
    int16_t bitCount = 0;
    uint32_t bytes = 0;   // bytes in resource
    uint32_t offset = 0;  // from the start of the icon data
    uint32_t headerSize = 0;
    bool usable = false;  // its data passed the checks and can be decoded
  };
  // The directory and entry checks of both loads; first receives where the
  // icon data starts.
  bool ReadDirectory(std::span<const uint8_t> inStream, int64_t streamOffset, int64_t& streamLength, size_t& first);
  bool CheckPngEntry(const uint8_t* icon, Entry& e);
  void CheckBitmapEntry(const uint8_t* icon, Entry& e);
  int32_t BestEntry(int32_t W, int32_t H, int32_t D) const;
  bool LoadBitmapEntry(const uint8_t* icon, const Entry& e, c32bppDIB& host) const;
  const Entry* At(int32_t Index) const;

  std::vector<Entry> m_Entries;
  uint16_t m_Type = 0;
};
