// TGA files: the reader (cTGAparser_load.cpp) and the writer
// (cTGAparser_save.cpp) of the picture library.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class c32bppDIB;

class cTGAparser {
 public:
  // Reads TGA data (streamLength bytes from streamOffset) into the host.
  bool LoadStream(std::span<const uint8_t> inStream, c32bppDIB& cHost, int64_t streamOffset, int64_t streamLength);
  // Whether data of `length` bytes that start with `head` (its first 18 bytes
  // at least) may be a TGA the reader takes, judged from its header alone:
  // false for data LoadStream certainly refuses, so that a file need not be
  // read for it.
  static bool MayHold(std::span<const uint8_t> head, uint64_t length);

  // Writes the host as a TGA 2.0 file (footer always; for a host with alpha an
  // extension area whose attributes type says straight (3) or premultiplied
  // (4) colours). The file is built in outStream; with a file name
  // it is then written, replacing the old file only when every byte was
  // written. False for a missing or empty host.
  bool SaveAsTGA(const std::string& filename, std::vector<uint8_t>& outStream, const c32bppDIB* cHost,
                 bool allowPreMultipliedAlpha, bool useCompression, bool useBitReduction);
};
