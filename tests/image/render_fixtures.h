// Small helpers for the render tests: pictures made pixel by pixel, pixel
// reads counted from the top, and the switches that pin a back end.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "image/c32bppDIB.h"
#include "platform/draw/gdiplus_session.h"

namespace renderfx {

struct Px {
  uint8_t b = 0, g = 0, r = 0, a = 0;
  bool operator==(const Px&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Px& p) {
  return os << "(b" << int(p.b) << " g" << int(p.g) << " r" << int(p.r) << " a" << int(p.a) << ")";
}
// An opaque pixel of one grey value, and a premultiplied pixel.
inline Px Grey(uint8_t v) { return Px{v, v, v, 255}; }
inline Px Bgra(uint8_t b, uint8_t g, uint8_t r, uint8_t a) { return Px{b, g, r, a}; }

inline Px At(const c32bppDIB& s, int x, int y) {
  const uint8_t* p = s.RowTop(y) + x * 4;
  return Px{p[0], p[1], p[2], p[3]};
}
inline void Set(c32bppDIB& s, int x, int y, Px v) {
  uint8_t* p = s.RowTop(y) + x * 4;
  p[0] = v.b;
  p[1] = v.g;
  p[2] = v.r;
  p[3] = v.a;
}
inline void FillAll(c32bppDIB& s, Px v) {
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) Set(s, x, y, v);
}
// A picture of w x h pixels given top row first.
inline void Make(c32bppDIB& s, int w, int h, const std::vector<Px>& topDown) {
  ASSERT_TRUE(s.InitializeDIB(w, h));
  ASSERT_EQ(static_cast<int>(topDown.size()), w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) Set(s, x, y, topDown[y * w + x]);
}
// A picture whose pixel (x, y) is f(x, y).
inline void Make(c32bppDIB& s, int w, int h, const std::function<Px(int, int)>& f) {
  ASSERT_TRUE(s.InitializeDIB(w, h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) Set(s, x, y, f(x, y));
}

enum class Back { AlphaBlend, GDIplus, Pixels };
inline const char* Name(Back b) {
  return b == Back::AlphaBlend ? "AlphaBlend" : (b == Back::GDIplus ? "GDI+" : "pixels");
}
// Takes capabilities away from a surface so that renders reach one back end.
inline void Pin(c32bppDIB& s, Back back) {
  uint32_t flags = s.OSFlags() | OSFlagBits::AlphaBlend | OSFlagBits::GDIplus;
  if (back != Back::AlphaBlend) flags &= ~OSFlagBits::AlphaBlend;
  if (back == Back::Pixels) flags &= ~OSFlagBits::GDIplus;
  s.SetOSFlagsForTesting(flags);
}

// Switches the platform imaging service off for a scope.
struct ImagingOff {
  ImagingOff() { gdiplus::SetAvailable(false); }
  ~ImagingOff() { gdiplus::SetAvailable(true); }
};

}  // namespace renderfx
