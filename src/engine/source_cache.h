// The decoded source picture, kept for the compositions that follow while
// the file stays the same (same path, size and modification time).
//
// A JPEG is decoded straight into the surface; one that is shown at half
// its size or less is decoded at a reduced scale (1/2, 1/4 or 1/8, never
// smaller than asked), which the later resampling cannot tell from the full
// picture; its own size comes from its header. Other pictures, and JPEG
// files that decoder refuses (CMYK), go through the surface's reader chain.
//
// A large decoded picture is not kept past the step that drew it when the
// composition's pictures are of about its size (LetGoIfLarge): such a
// composition already holds two pictures of that size, and one more kept
// for the next composition would add half again to its peak; the next
// composition decodes the file again. Drawn much smaller, it is kept.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "image/c32bppDIB.h"

namespace engine {

class SourceCache {
 public:
  // The picture's own size; false when it does not decode.
  bool Size(const std::string& path, int32_t& width, int32_t& height);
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
  void Clear();
  // Lets the decoded picture go when it has more than KeepPixels pixels and
  // the picture it was drawn into has at least half as many
  // (`drawnPixels`); the file's size stays known.
  void LetGoIfLarge(int64_t drawnPixels);
  // The largest decoded picture kept between compositions, in pixels (8 Mi:
  // 32 MiB of pixels).
  int64_t KeepPixels = int64_t{8} << 20;
  // How many decodes the cache has made (tests see hits through it).
  uint64_t DecodeCount() const { return decodes_; }
  // The reduction of the kept picture (1 = full size).
  int Denominator() const { return denominator_; }

 private:
  struct Key {
    std::string path;
    int64_t size = -1;
    int64_t mtimeNs = -1;
    bool operator==(const Key&) const = default;
  };
  // Makes `key` current for `path` (dropping what belongs to another file);
  // false when the path is no regular file.
  bool Refresh(const std::string& path);

  Key key_;
  std::unique_ptr<c32bppDIB> picture_;
  int denominator_ = 0;  // of picture_; 0 = none decoded
  int32_t ownWidth_ = 0, ownHeight_ = 0;
  bool sized_ = false;
  bool isJpeg_ = false;
  bool failed_ = false;
  int64_t tooLargeWidth_ = 0, tooLargeHeight_ = 0;  // of a failed decode
  uint64_t decodes_ = 0;
};

}  // namespace engine
