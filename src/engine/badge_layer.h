// The disc of the badge layer.
#pragma once

#include <cstdint>
#include <optional>

namespace engine {

// The toothed disc on a badge of side S: centre (S / 2 rounded, both ways),
// valley radius S / 2 - 10 rounded and tooth length S x toothPercent / 100
// rounded, as the 16-bit values the disc drawing takes.
struct BadgeDisc {
  int16_t centre = 0;
  int16_t radius = 0;
  int16_t toothLength = 0;
  bool operator==(const BadgeDisc&) const = default;
};
// Nothing when a value leaves the 16-bit range.
std::optional<BadgeDisc> BadgeDiscGeometry(int32_t side, double toothPercent);

// Tooth counts the disc drawing can step around the circle with: the step
// 360 / count must round to at least one degree.
constexpr int32_t kMinBadgeTeeth = 1;
constexpr int32_t kMaxBadgeTeeth = 719;
// The largest badge side made (a badge surface of at most 256 MB); a larger
// size draws no badge.
constexpr int32_t kMaxBadgeSide = 8192;
// The largest badge side listed in the settings.
constexpr int32_t kMaxListedBadgeSide = 150;
// The largest badge side on a picture layer of W x H: the layer's longer
// side (a larger badge never shows whole), never below the largest listed
// side, never above kMaxBadgeSide.
int32_t MaxBadgeSide(int32_t W, int32_t H);

}  // namespace engine
