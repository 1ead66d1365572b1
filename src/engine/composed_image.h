// The composed picture of the last full composition, kept for the redraws
// that show it again without composing and for the writers that take it as
// a file's bytes.
//
// It stands for a 32-bit BMP file of the picture (a 14-byte file header, a
// 40-byte information header, then the rows bottom-up, premultiplied), but
// holds its pixels once: the composition's own surface, whose rows are
// exactly that file's rows. The file's bytes are made only when someone asks
// for them; a redisplay shows the picture as reading that file back gives
// it, which for nearly every picture is the surface itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "image/c32bppDIB.h"
#include "image/modParsers.h"

namespace engine {

class ComposedImage {
 public:
  ComposedImage() = default;
  ComposedImage(const ComposedImage&) = delete;
  ComposedImage& operator=(const ComposedImage&) = delete;

  bool empty() const { return picture_.Handle() == nullptr; }
  // Lets the picture go (its memory goes with it).
  void clear();
  // Takes the surface's picture, which must be a 32-bit surface with alpha
  // whose BMP file fits that format's 32-bit sizes; the surface ends empty.
  // False (nothing taken, the cache left empty) otherwise.
  bool Take(c32bppDIB& picture);

  // The size of the BMP file in bytes (0 when empty).
  size_t size() const;
  // The BMP file's bytes, made now (empty when there is no picture).
  std::vector<uint8_t> Bytes() const;

  // The picture as the composition left it.
  c32bppDIB& Picture() { return picture_; }
  const c32bppDIB& Picture() const { return picture_; }
  // How reading the BMP file back changes the picture's alpha (decided by
  // the whole picture, as the file's reader decides it).
  modParsers::AlphaChange ReadBackChange() const;
  // True when the picture read back from the file has exactly the
  // surface's pixels.
  bool ReadsBackUnchanged() const;

 private:
  c32bppDIB picture_;
  // Decided once, when first asked.
  mutable std::optional<modParsers::AlphaChange> change_;
  mutable std::optional<bool> unchanged_;
};

}  // namespace engine
