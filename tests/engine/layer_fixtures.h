// Fixtures of the overlay stage tests: the settings rows the stages read,
// with the catalogue's choice lists and defaults, a picture layer of one
// colour, and pixel readers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/layer_context.h"
#include "image/c32bppDIB.h"
#include "support/settings_map.h"

namespace layertest {

inline std::string Steps(int from, int to, int step) {
  std::string out;
  for (int v = from; v <= to; v += step) {
    // Appended apart: GCC 12 takes "|" + text for an overlapping copy
    // (-Wrestrict, GCC bug 105651).
    if (!out.empty()) out += '|';
    out += std::to_string(v);
  }
  return out;
}

inline const char* kOverlayPositions = "无|平铺|左下角|下面|右下角|左面|中心|右面|左上角|上面|右上角|35x35|15%x10%";
inline const char* kFontSizes = "8.25|9|10|11|12|14|16|18|20|22|24|26|28|32|36|48|72";

// Every row the four overlay stages read, at its default.
inline testutil::SettingsMap OverlayDefaults() {
  testutil::SettingsMap s;
  s.Set("ImageAlphaLine", "无", "无|左下角|下面|右下角|左面|中心|右面|左上角|上面|右上角|对角1|对角2|对角3|对角4")
      .Set("ImageAlphaLineWidth", "30", Steps(5, 100, 5))
      .Set("ImageAlphaLineOpacity", "20", Steps(5, 100, 5))
      .Set("ImageAlphaLineColor", "FFFFFF");
  s.Set("ImageIcon", "无", kOverlayPositions).Set("ImageIconFile", "").Set("ImageIconOpacity", "100", Steps(5, 100, 5));
  s.Set("ImageBadgePos", "无", kOverlayPositions)
      .Set("ImageBadge", "New")
      .Set("ImageBadgeSize", "75", "60|75|90|100|110|120|150")
      .Set("ImageBadgeColor", "FFFFFF")
      .Set("ImageBadgeFontName", "Trebuchet MS", "#Font#")
      .Set("ImageBadgeFontSize", "10", kFontSizes)
      .Set("ImageBadgeFontBold", "是", "是|否")
      .Set("ImageBadgeFontAngel", "0", Steps(0, 330, 30))
      .Set("ImageBadgeFrameWidth", "1", "1|2|4|6|8")
      .Set("ImageBadgeTouch", "20", "10|20|30|40|50")
      .Set("ImageBadgeTouchSize", "5", Steps(1, 10, 1))
      .Set("ImageBadgeColorStyle", "4", "1|2|3|4")
      .Set("ImageBadgeColor1", "804000")
      .Set("ImageBadgeColor2", "FFC993")
      .Set("ImageBadgeColor3", "FFFFFF")
      .Set("ImageBadgeShadowStyle", "扩散", "无|阴影|扩散")
      .Set("ImageBadgeShadowColor", "0")
      .Set("ImageBadgeShadowDepth", "1", Steps(1, 10, 1))
      .Set("ImageBadgeOpacity", "100", Steps(5, 100, 5));
  s.Set("ImageTextPos", "无", kOverlayPositions)
      .Set("ImageTextAlignment", "中心", "中心|左面|右面")
      .Set("ImageText", "Deverovu\\n你自己的个性化图片工具")
      .Set("ImageTextColor", "FFFFFF")
      .Set("ImageTextFontName", "Trebuchet MS", "#Font#")
      .Set("ImageTextFontSize", "10", kFontSizes)
      .Set("ImageTextFontBold", "否", "是|否")
      .Set("ImageTextFontAngel", "0", Steps(0, 330, 30))
      .Set("ImageTextShadowStyle", "扩散", "无|阴影|扩散")
      .Set("ImageTextShadowColor", "0")
      .Set("ImageTextShadowDepth", "1", Steps(1, 10, 1))
      .Set("ImageTextOpacity", "100", Steps(5, 100, 5));
  return s;
}

// Premultiplied B, G, R, A of a surface pixel, y from the top.
struct Bgra {
  int b = 0, g = 0, r = 0, a = 0;
  bool operator==(const Bgra&) const = default;
};
inline Bgra At(const c32bppDIB& s, int x, int y) {
  const uint8_t* p = s.RowTop(y) + x * 4;
  return {p[0], p[1], p[2], p[3]};
}
inline void Fill(c32bppDIB& s, Bgra c) {
  for (int y = 0; y < s.Height(); ++y) {
    uint8_t* p = s.RowTop(y);
    for (int x = 0; x < s.Width(); ++x, p += 4) {
      p[0] = static_cast<uint8_t>(c.b), p[1] = static_cast<uint8_t>(c.g), p[2] = static_cast<uint8_t>(c.r);
      p[3] = static_cast<uint8_t>(c.a);
    }
  }
}

// The rectangle of pixels that differ from `c` (empty: right <= left).
struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  bool Empty() const { return right <= left || bottom <= top; }
  bool operator==(const Box&) const = default;
};
// Only rows from `fromRow` up to, not including, `toRow` when given.
inline Box Changed(const c32bppDIB& s, Bgra c, int fromRow = 0, int toRow = -1) {
  if (toRow < 0) toRow = s.Height();
  Box box{s.Width(), s.Height(), 0, 0};
  for (int y = fromRow; y < toRow; ++y) {
    for (int x = 0; x < s.Width(); ++x) {
      if (At(s, x, y) == c) continue;
      box.left = std::min(box.left, x), box.top = std::min(box.top, y);
      box.right = std::max(box.right, x + 1), box.bottom = std::max(box.bottom, y + 1);
    }
  }
  if (box.right <= box.left) return {};
  return box;
}

// A composition's view for one test: the settings, frame parameters and an
// opaque layer of one colour.
struct Stage {
  testutil::SettingsMap settings = OverlayDefaults();
  engine::FrameParameters frame;
  c32bppDIB layer;
  Bgra ground;
  Stage(int w, int h, Bgra colour = {40, 40, 40, 255}) : ground(colour) {
    layer.InitializeDIB(w, h);
    Fill(layer, colour);
  }
  engine::LayerContext Context() { return {settings, frame, layer}; }
  Box ChangedBox() const { return Changed(layer, ground); }
};

}  // namespace layertest
