// Small pictures on picture boxes for the effect tests. Coordinates given to
// these helpers count from 1 (x from the left, y from the top).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "effects/modImageEffect.h"
#include "platform/draw/picturebox.h"

namespace effecttest {

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(r " << c.r << ", g " << c.g << ", b " << c.b << ")";
}
inline Rgb Grey(int v) { return {v, v, v}; }

// A box of w x h pixels, each from `colour(x, y)`; every fourth byte is set
// to a marker that no effect may change.
inline std::unique_ptr<toolkit::PictureBox> MakeBox(int w, int h, const std::function<Rgb(int, int)>& colour,
                                                    uint8_t fourth = 0x5A) {
  auto box = std::make_unique<toolkit::PictureBox>(w, h);
  box->SetScaleMode(toolkit::vbPixels);
  for (int y = 1; y <= h; ++y) {
    uint8_t* row = box->Image()->RowTop(y - 1);
    for (int x = 1; x <= w; ++x) {
      const Rgb c = colour(x, y);
      uint8_t* p = row + 4 * (x - 1);
      p[0] = static_cast<uint8_t>(c.b);
      p[1] = static_cast<uint8_t>(c.g);
      p[2] = static_cast<uint8_t>(c.r);
      p[3] = fourth;
    }
  }
  return box;
}

inline std::unique_ptr<toolkit::PictureBox> Filled(int w, int h, Rgb c) {
  return MakeBox(w, h, [c](int, int) { return c; });
}

inline Rgb At(const toolkit::PictureBox& box, int x, int y) {
  const uint8_t* p = box.Image()->RowTop(y - 1) + 4 * (x - 1);
  return {p[2], p[1], p[0]};
}

inline void Set(toolkit::PictureBox& box, int x, int y, Rgb c) {
  uint8_t* p = box.Image()->RowTop(y - 1) + 4 * (x - 1);
  p[0] = static_cast<uint8_t>(c.b);
  p[1] = static_cast<uint8_t>(c.g);
  p[2] = static_cast<uint8_t>(c.r);
}

// All bytes of the box, top row first.
inline std::vector<uint8_t> Bytes(const toolkit::PictureBox& box) {
  const gdi::Bitmap* b = box.Image();
  std::vector<uint8_t> out;
  for (int y = 0; y < b->height; ++y) {
    const uint8_t* row = b->RowTop(y);
    out.insert(out.end(), row, row + 4 * b->width);
  }
  return out;
}

// The effect on a 1 x 1 picture of colour c.
inline Rgb OnePixel(int effect, Rgb c) {
  auto box = Filled(1, 1, c);
  modImageEffect::ApplyEffect(*box, static_cast<int16_t>(effect));
  return At(*box, 1, 1);
}

// A deterministic photo-like picture: smooth gradients, soft shapes, fine
// texture and a few hard edges, different in every channel.
inline Rgb PhotoLike(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  const int grain = static_cast<int>(h % 17) - 8;
  const auto clamp = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
  const int disc = ((x - 30) * (x - 30) + (y - 25) * (y - 25) < 300) ? 60 : 0;
  const int edge = x > 60 ? 50 : 0;
  return {clamp(40 + 2 * x + disc + grain), clamp(200 - y * 2 + edge + grain / 2),
          clamp(90 + ((x * 7 + y * 5) % 64) + (grain * 3) / 2 - disc / 2)};
}

}  // namespace effecttest
