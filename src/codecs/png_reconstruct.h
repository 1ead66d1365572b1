// Turns decompressed PNG image data into surface pixels: the size the data
// must have, the five row filters, the seven interlace passes, and every
// sample layout converted to premultiplied B, G, R, A written bottom-up
// (image row y goes to surface row Height - 1 - y).
//
// Sample rules: 16-bit samples keep their high byte (a 16-bit transparent
// colour is matched on all 16 bits of each sample); premultiplication
// truncates (channel x alpha \ 255); greyscale below 8 bits uses the grey
// ramp (255 \ (2^depth - 1)) x sample; palette indexes the palette does not
// define give opaque black (or their transparency-table alpha).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/pictureio/png_format.h"

class c32bppDIB;

namespace codecs::png {

// The header both PNG decoders read alike, and the depth and colour type
// pairs it allows.
using Header = imageio::png::Header;
using imageio::png::AllowedPair;

// Bits of one pixel, and the filter unit: the byte distance a filter looks
// back (at least 1).
int BitsPerPixel(const Header& h);
int FilterUnit(const Header& h);
// Bytes of one row of `columns` pixels, without its filter-type byte.
int64_t RowBytes(const Header& h, int64_t columns);

// Interlace passes 1 to 7; pass 8 stands for a non-interlaced image.
struct PassGeometry {
  int startRow, startColumn, rowStep, columnStep;
};
PassGeometry Pass(int pass);
// Columns of a pass: width \ step, plus 1 when width mod step > start.
int64_t PassColumns(int64_t width, int pass);
int64_t PassRows(int64_t height, int pass);

// Decompressed bytes the header implies; saturates at INT64_MAX (any 32-bit
// width and height is safe). Interlaced: every pass with rows counts one filter byte
// per row even when it has no columns.
int64_t ExpectedSize(const Header& h);

// The colours and transparency a picture's pixels are read with.
struct Colors {
  // 256 red, green, blue triples; entries a palette chunk did not supply are
  // black. Greyscale below 16 bits uses the grey ramp instead.
  uint8_t palette[768] = {};
  bool paletteStored = false;
  // Palette alpha for colour type 3 (entries beyond the table are 255).
  uint8_t alphaTable[256];
  // -1: no transparency. Colour type 0: the low byte of the transparent grey;
  // colour type 2: (red << 16) | (green << 8) | blue of the low bytes;
  // colour type 3: 0, meaning the alpha table is in force.
  int32_t transparentKey = -1;
  // The whole 16-bit transparent grey (index 0) or red, green, blue, as
  // stored; 16-bit samples are matched against these.
  uint16_t key16[3] = {};
  Colors();
};

// Undoes one row's filter in place. `previous` is the row above in the same
// pass (nullptr for the first row). Arithmetic is in int: Average adds
// (left + up) \ 2 without byte wrap; Paeth ties go to left, then up, then
// up-left. False (row untouched) for a filter type above 4.
bool UnfilterRow(uint8_t filterType, uint8_t* row, const uint8_t* previous, size_t rowBytes, int unit);

// Walks the scan lines of a picture in data order (the seven passes of an
// interlaced picture, passes without columns or rows skipped: they consume
// no data), unfilters each row it is given and writes its pixels into the
// host, which must be initialised to the picture's size and hold transparent
// black. The rows are given one at a time, as the data is inflated; the
// host is attached when the first row is in hand, so that data which does
// not give one costs no picture.
class ScanLineWalker {
 public:
  ScanLineWalker(const Header& h, const Colors& colors);
  ~ScanLineWalker();
  ScanLineWalker(const ScanLineWalker&) = delete;
  ScanLineWalker& operator=(const ScanLineWalker&) = delete;

  // False when the header is unusable.
  bool Valid() const { return valid_; }
  // Takes the host the rows are written into; false (nothing taken) when it
  // does not match the header.
  bool Attach(c32bppDIB& host);
  bool Attached() const { return bits_ != nullptr; }
  // Whether Put takes `row` (filter byte first) as the next row: a filter
  // type above 4 fails an interlaced picture.
  bool Takes(const uint8_t* row) const { return !done_ && (row[0] <= 4 || h_.interlace == 0); }
  // Bytes of the next row, its filter-type byte included; 0 when all rows
  // are done.
  size_t NextRowSize() const { return done_ ? 0 : static_cast<size_t>(rowBytes_ + 1); }
  // The largest row of any pass, filter byte included.
  size_t LargestRowSize() const { return static_cast<size_t>(largestRow_); }
  // Whether the next row is the first of its pass (no row above it).
  bool FirstRowOfPass() const { return row_ == 0; }
  // Unfilters `row` (filter byte first) in place against `previous` (the
  // previous row of the pass as Put left it, from its filter byte on;
  // nullptr for the first row of a pass) and writes its pixels into the
  // attached host, then moves on. A filter type above 4 leaves a row of a
  // non-interlaced picture as it stands and fails (false) in an interlaced
  // one; so does a walker without a host.
  bool Put(uint8_t* row, const uint8_t* previous);

  struct Writer;

 private:
  void StartPass(int pass);

  Header h_;
  bool valid_ = false;
  bool done_ = true;
  int unit_ = 1;
  int pass_ = 0;
  int64_t row_ = 0, rows_ = 0, columns_ = 0, rowBytes_ = 0, largestRow_ = 0;
  uint8_t* bits_ = nullptr;
  std::unique_ptr<Writer> writer_;
};

}  // namespace codecs::png
