// The see-through bar: a translucent band of one colour across the picture
// layer, along an edge, through the middle or across corners.
#include <vector>

#include "effects/GDIPlusAPI.h"
#include "engine/color_text.h"
#include "engine/layer_context.h"
#include "engine/overlay_placement.h"
#include "engine/see_through_bar.h"
#include "platform/base/vb.h"

namespace engine {

std::vector<BarStroke> SeeThroughBarStrokes(int32_t position, double W, double H, double w) {
  // The corner strokes: 45-degree diagonals meeting both edges of their
  // corner 2w from it.
  const BarStroke bottomLeft{0, H - 2 * w, 2 * w, H};
  const BarStroke bottomRight{W - 2 * w, H, W, H - 2 * w};
  const BarStroke topLeft{0, 2 * w, 2 * w, 0};
  const BarStroke topRight{W - 2 * w, 0, W, 2 * w};
  switch (position) {
    case 1: return {bottomLeft};
    case 2: return {{0, H - w / 2, W, H - w / 2}};
    case 3: return {bottomRight};
    case 4: return {{w / 2, 0, w / 2, H}};
    case 5: return {{0, H / 2, W, H / 2}};
    case 6: return {{W - w / 2, 0, W - w / 2, H}};
    case 7: return {topLeft};
    case 8: return {{0, w / 2, W, w / 2}};
    case 9: return {topRight};
    case 10: return {bottomLeft, topRight};
    case 11: return {bottomRight, topLeft};
    case 12: return {topLeft, topRight};
    case 13: return {bottomLeft, topRight, bottomRight, topLeft};
    default: return {};
  }
}

void DrawSeeThroughBar(const LayerContext& context) {
  const ports::SettingsReader& settings = context.settings;
  // The width is both the pen's and the unit of the geometry, unrounded.
  const double w = vb::Val(settings.ListFromKey("ImageAlphaLineWidth"));
  const std::vector<BarStroke> strokes = SeeThroughBarStrokes(ChoicePosition(settings, "ImageAlphaLine"),
                                                              context.dibLayer.Width(), context.dibLayer.Height(), w);
  if (strokes.empty()) return;
  // The pen's alpha: the opacity percentage of 255, rounded; a value that is
  // no byte (above 100 %, below 0 %) draws no stroke.
  uint8_t alpha = 0;
  if (!vb::TryToByte(vb::Val(settings.ListFromKey("ImageAlphaLineOpacity")) / 100 * 255, alpha)) return;
  const GDIPlusAPI::RGBColor colour = GDIPlusAPI::SplitColor(
      static_cast<int32_t>(ColorTextToRGB(settings.ListFromKey("ImageAlphaLineColor"))));
  SurfaceDC dc(context.dibLayer);
  if (dc.get() == nullptr) return;
  for (const BarStroke& s : strokes) {
    GDIPlusAPI::DrawLine(dc.get(), vb::Sng(s.x1), vb::Sng(s.y1), vb::Sng(s.x2), vb::Sng(s.y2), vb::Sng(w), alpha,
                         static_cast<uint8_t>(colour.Red), static_cast<uint8_t>(colour.Green),
                         static_cast<uint8_t>(colour.Blue));
  }
}

}  // namespace engine
