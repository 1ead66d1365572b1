// TGA files: the reader (cTGAparser_load.cpp) and the writer
// (cTGAparser_save.cpp) of the picture library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/base/fileio.h"

class c32bppDIB;

class cTGAparser {
 public:
  // Reads TGA data (streamLength bytes from streamOffset) into the host.
  bool LoadStream(std::span<const uint8_t> inStream, c32bppDIB& cHost, int64_t streamOffset, int64_t streamLength);
  // The header every TGA starts with, as a signature starts other formats.
  static constexpr size_t kHeaderBytes = 18;
  // What the start of data of `length` bytes (`head`) refuses for this
  // reader, judged from its header alone, so that the rest need not be
  // read: no picture when it is no TGA header the data could hold; too
  // large, with its size, when it is one that declares a picture beyond the
  // limits (as the reader tells it once it has read the data). A start
  // shorter than the header is judged by its image type alone, where it
  // holds it. Ok when the reader may take the data.
  static fileio::IoResult StartRefusal(std::span<const uint8_t> head, uint64_t length);
  // The size the header at the start of data of `length` bytes (`head`)
  // declares, when it is a TGA header the data could hold (one StartRefusal
  // does not refuse as no picture); false, the sides untouched, otherwise.
  static bool DeclaredSize(std::span<const uint8_t> head, uint64_t length, int64_t& width, int64_t& height);

  // Writes the host as a TGA 2.0 file (footer always; for a host with alpha an
  // extension area whose attributes type says straight (3) or premultiplied
  // (4) colours). The file is built in outStream; with a file name
  // it is then written, replacing the old file only when every byte was
  // written. False for a missing or empty host.
  bool SaveAsTGA(const std::string& filename, std::vector<uint8_t>& outStream, const c32bppDIB* cHost,
                 bool allowPreMultipliedAlpha, bool useCompression, bool useBitReduction);
};
