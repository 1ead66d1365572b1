// Placeholders of the overlay stages until they are built: each draws
// nothing.
#include "engine/layer_context.h"

namespace engine {

void DrawSeeThroughBar(const LayerContext&) {}
void DrawIconWatermark(const LayerContext&) {}
void DrawBadgeLayer(const LayerContext&) {}
void DrawTextLayer(const LayerContext&) {}

}  // namespace engine
