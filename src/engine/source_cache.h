// The decoded source picture, kept for the compositions that follow while
// the file stays the same (the same file, with the same size, modification
// and change time: a file rewritten in place with its old size and time put
// back is another picture all the same).
//
// The file is read once for each decode: its start first, as far as a
// JPEG's header needs, then the rest, and the decoders take those bytes.
// A JPEG's own size comes from its header; one that is shown at half its
// size or less is decoded at a reduced scale (1/2, 1/4 or 1/8, never
// smaller than asked), which the later resampling cannot tell from the full
// picture. Other pictures, and JPEG files that decoder refuses (CMYK), go
// through the surface's reader chain, and their size comes from that decode.
//
// A large decoded picture is not kept past the step that drew it when the
// composition's pictures are of about its size (LetGoIfLarge): such a
// composition already holds two pictures of that size, and one more kept
// for the next composition would add half again to its peak; the next
// composition decodes the file again. Drawn much smaller, it is kept. When
// the workspace shows the source, a copy of it reduced to the workspace's
// scale is kept in its place, for the workspace alone (GetView).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/c32bppDIB.h"
#include "platform/base/fileio.h"

namespace engine {

class SourceCache {
 public:
  // The picture's own size; false when it does not decode.
  bool Size(const std::string& path, int32_t& width, int32_t& height);
  // After Size or Get failed: why (the file cannot be read, is larger than
  // a picture file is read, holds no picture a reader takes, its picture
  // needs more memory than a picture may have, or memory ran out now).
  fileio::IoResult Failure() const;
  // After Size or Get failed: whether the file's picture was refused for the
  // memory its size needs, and that size as the file declares it.
  bool TooLarge(int64_t& width, int64_t& height) const;
  // The picture of `path` decoded through the surface's reader chain to at
  // least `scale` of its own size in both directions (the surface may be
  // larger), from the cache when the file has not changed and the kept
  // picture is large enough; nullptr when it does not decode, or when the
  // memory for a JPEG at that scale cannot be had (it stays usable: at a
  // smaller scale, or later). The surface stays valid until the next call
  // or Clear().
  c32bppDIB* Get(const std::string& path, double scale = 1.0);
  // The same for a view of the source that is only looked at (the
  // workspace's background): the kept reduced copy serves it too, when it
  // is large enough.
  c32bppDIB* GetView(const std::string& path, double scale);
  void Clear();
  // Lets the decoded picture go when it has more than KeepPixels pixels and
  // the picture it was drawn into has at least half as many
  // (`drawnPixels`); the file's size stays known. With `viewScale` above 0
  // (the workspace shows the source at that scale) and at most 1/2, a copy
  // reduced by averaging to the largest step 1/2, 1/4 or 1/8 that keeps at
  // least that scale takes its place when it has at most KeepPixels pixels.
  void LetGoIfLarge(int64_t drawnPixels, double viewScale = 0);
  // The largest decoded picture kept between compositions, in pixels (8 Mi:
  // 32 MiB of pixels).
  int64_t KeepPixels = int64_t{8} << 20;
  // How many decodes the cache has made (tests see hits through it).
  uint64_t DecodeCount() const { return decodes_; }
  // The reduction of the picture the last call gave (1 = full size).
  int Denominator() const { return denominator_; }
  // The pixels of the picture kept now (0: none).
  int64_t KeptPixels() const;

 private:
  struct Key {
    std::string path;
    fileio::FileStamp stamp;
    bool operator==(const Key&) const = default;
  };
  // Makes `key` current for `path` (dropping what belongs to another file);
  // false when the path is no regular file.
  bool Refresh(const std::string& path);
  // Reads the file on from what has been read, up to `upTo` bytes in all
  // (the whole file at most); a file found changed since Refresh becomes
  // the current one first. Why not, when it cannot be read.
  fileio::IoResult ReadOn(size_t upTo);
  // Records why the file gave no picture; refused until it changes unless
  // memory ran out.
  void Fail(const fileio::IoResult& why);
  void DropBytes();

  Key key_;
  std::vector<uint8_t> bytes_;  // the start of the file, read once, until a decode takes it
  bool whole_ = false;          // bytes_ holds the whole file
  std::unique_ptr<c32bppDIB> picture_;
  int denominator_ = 0;  // of picture_; 0 = none decoded
  bool averaged_ = false;  // picture_ is the reduced copy for views
  int32_t ownWidth_ = 0, ownHeight_ = 0;
  bool sized_ = false;
  bool isJpeg_ = false;
  bool failed_ = false;     // the file gives no picture until it changes
  fileio::IoResult failure_;  // why the last Size or Get failed
  int64_t tooLargeWidth_ = 0, tooLargeHeight_ = 0;  // of a failed decode
  uint64_t decodes_ = 0;
};

}  // namespace engine
