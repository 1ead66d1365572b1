// The icon watermark: a picture file drawn onto the picture layer, tiled, at
// an anchor inset from the frame, or at a custom position.
#include "engine/layer_context.h"
#include "engine/overlay_placement.h"
#include "platform/base/modCommon.h"

namespace engine {

void DrawIconWatermark(const LayerContext& context) {
  const ports::SettingsReader& settings = context.settings;
  const OverlayMargins margins = IconMargins(context.frame.FrameWidth);

  const std::string positionText = settings.ListFromKey("ImageIcon");
  if (OverlayIsOff(positionText)) return;
  const std::string file = settings.ListFromKey("ImageIconFile");
  if (!modCommon::FileExists(file)) return;

  // Read afresh at every composition: a changed file shows at once. A file
  // that does not load leaves the surface empty, which draws nothing.
  c32bppDIB icon;
  icon.LoadPicture_File(file, 0, 0, false, 32);
  if (icon.Width() == 0) return;

  const OverlayPlacement placement =
      PlaceOverlay(ChoicePosition(settings, "ImageIcon"), positionText, context.dibLayer.Width(),
                   context.dibLayer.Height(), icon.Width(), icon.Height(), margins);
  DrawPlacedOverlay(context.dibLayer, icon, placement, {}, OpacitySetting(settings, "ImageIconOpacity"), 0);
}

}  // namespace engine
