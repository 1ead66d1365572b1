// What the layer stages of a composition (the overlay stages here, the
// picture layer and the base's stages of base_layers.h) share with the
// driver: the frame parameters read once per composition, the settings and
// the picture layer they draw on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/c32bppDIB.h"
#include "platform/ports/settings_reader.h"

namespace engine {

// Read once per composition, right after the output name is built.
struct FrameParameters {
  int16_t FrameWidth = 0;
  int16_t CornerRadius = 0;
  uint32_t FrameColor = 0;  // 0x00BBGGRR
  uint32_t BackShapeFillColor1 = 0;
  uint32_t BackShapeFillColor2 = 0;
  uint32_t BackShapePenColor = 0;
  int32_t BackShapePenWidth = 0;
  int32_t LayerInset = 0;
};

// One overlay stage's view of the composition. The picture layer `dibLayer`
// has the output size and already holds the cornered picture.
struct LayerContext {
  const ports::SettingsReader& settings;
  const FrameParameters& frame;
  c32bppDIB& dibLayer;
  // Where a stage tells of a value over its limit (none: not told).
  std::vector<std::string>* notices = nullptr;
};

// The overlay stages, run in this order while the layers are recomposed.
void DrawSeeThroughBar(const LayerContext& context);
void DrawIconWatermark(const LayerContext& context);
void DrawBadgeLayer(const LayerContext& context);
void DrawTextLayer(const LayerContext& context);

}  // namespace engine
