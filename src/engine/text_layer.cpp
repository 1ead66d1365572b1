// The text layer: the user's lines of text set in a font on a block of their
// own and drawn onto the picture layer, tiled, at an anchor inset from the
// frame or at a custom position, optionally over a drop shadow and rotated.
#include "engine/color_text.h"
#include "engine/layer_context.h"
#include "engine/overlay_placement.h"
#include "engine/rules.h"
#include "platform/base/vb.h"

namespace engine {

void DrawTextLayer(const LayerContext& context) {
  const ports::SettingsReader& settings = context.settings;
  const OverlayMargins margins = TextMargins(context.frame.FrameWidth);

  const std::string positionText = settings.ListFromKey("ImageTextPos");
  if (OverlayIsOff(positionText)) return;

  const gdi::Font font = OverlayFont(settings, "ImageTextFontName", "ImageTextFontSize", "ImageTextFontBold",
                                     MaxFontPoints(context.dibLayer.Width(), context.dibLayer.Height()), context.notices);
  const int32_t alignment = TextAlignmentCode(ChoicePosition(settings, "ImageTextAlignment"));
  if (alignment < 0) return;

  c32bppDIB block;
  block.SetHighQualityInterpolation(true);
  block.DrawText_stdFont(font, ExpandLineBreaks(settings.ListFromKey("ImageText")), alignment, 0, 0, 0, 0,
                         static_cast<int32_t>(ColorTextToRGB(settings.ListFromKey("ImageTextColor"))), -1, 100, -1,
                         0, false);
  if (block.Width() == 0) return;

  const int32_t style = ChoicePosition(settings, "ImageTextShadowStyle");
  const int32_t position = ChoicePosition(settings, "ImageTextPos");
  const int32_t W = context.dibLayer.Width(), H = context.dibLayer.Height();
  const OverlayPlacement placement =
      style == kShadowSpread
          ? PlaceOverlayCentre(position, positionText, W, H, block.Width(), block.Height(), margins)
          : PlaceOverlay(position, positionText, W, H, block.Width(), block.Height(), margins);

  OverlayShadow shadow{style, std::nullopt, ColorTextToRGB(settings.ListFromKey("ImageTextShadowColor"))};
  if (int32_t depth = 0; StrictWholeSetting(settings, "ImageTextShadowDepth", depth)) shadow.depth = depth;
  DrawPlacedOverlay(context.dibLayer, block, placement, shadow, OpacitySetting(settings, "ImageTextOpacity"),
                    vb::Sng(vb::Val(settings.ListFromKey("ImageTextFontAngel"))));
}

}  // namespace engine
