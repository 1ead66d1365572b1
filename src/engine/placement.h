// Where the picture placement draws a picture of srcW x srcH into a box: the
// destination rectangle of each fit style. Rounding is half to even
// throughout.
#pragma once

#include <cstdint>
#include <optional>

namespace engine {

enum FitStyle : int16_t {
  kFitInside = 0,   // fit inside, centred
  kCover = 1,       // cover and cut
  kZoom = 2,        // zoom, centred
  kStretch = 3,     // stretch over the box less the inset
  kShrinkOnly = 4,  // shrink only, centred
  kScaledView = 5,  // the crop view: the box takes the scaled picture's size
};

// Cut positions of the cover style while no crop offset is set.
enum CutPosition : int32_t { kCutCentre = 0, kCutStart = 1, kCutEnd = 2, kCutRandom = 3 };

struct PlacementInput {
  int16_t style = kFitInside;
  int32_t srcW = 0, srcH = 0;   // the picture's own size
  int32_t boxW = 0, boxH = 0;   // the box after resizing
  int32_t cutPos = 0;           // cover: a cut position, or an offset in source pixels
  int32_t cutOffset = 0;        // inset kept on each side
  float zoom = 1.0f;
  int32_t cropOffset = -1;      // below 0: cutPos is a cut position
  float random = 0;             // the random fraction of the random cut
};

struct DestRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const DestRect&) const = default;
};

// The destination rectangle of styles 0 to 4 (style 3 draws from the whole
// picture); nullopt when nothing is drawn: another style, a picture without
// size (except for the stretch), an inset of half the box or more, or an
// unknown cut position.
std::optional<DestRect> PlacementRect(const PlacementInput& in);

// Where the picture's own pixels land in the box: its top-left corner and
// the box pixels one picture pixel spans, before the box cuts it to the
// destination rectangle. The cover style's rectangle reaches one pixel past
// the inset on the left and top (the overdraw); the picture itself starts at
// the inset, at the cover scale exactly, and the overdraw repeats its
// outermost pixels. So a picture of the box's own size is copied pixel for
// pixel, and a scaled one keeps its true proportions whatever the rounding
// of the rectangle. The other styles fill their rectangle.
struct PictureMapping {
  double originX = 0, originY = 0;
  double scaleX = 1, scaleY = 1;
  bool operator==(const PictureMapping&) const = default;
};
PictureMapping PlacementMapping(const PlacementInput& in, const DestRect& rect);

// Style 5: the scale of the crop view (1 when the picture fits).
float PreviewScaleFor(int32_t srcW, int32_t srcH, int32_t targetW, int32_t targetH);

}  // namespace engine
