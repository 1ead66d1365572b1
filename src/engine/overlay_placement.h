// Where an overlay (the icon watermark, the badge, the text block) goes on
// the picture layer, and the drawing steps the overlay stages share.
//
// The position settings of the three overlays offer the same choices: "无"
// (position 0, tested by each stage before placing), "平铺" (1: tile), the
// nine anchors (2 to 10) and custom positions such as "35x35" or "15%x10%".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/c32bppDIB.h"
#include "platform/draw/gdi.h"
#include "platform/ports/settings_reader.h"

namespace engine {

// Choice positions of the overlay position settings.
constexpr int32_t kOverlayNone = 0;
constexpr int32_t kOverlayTile = 1;
constexpr int32_t kOverlayFirstAnchor = 2;  // bottom left
constexpr int32_t kOverlayLastAnchor = 10;  // top right
// The gap between tiles, both ways.
constexpr int32_t kOverlayTileGap = 5;

// Shadow styles of the badge and the text, by choice position.
constexpr int32_t kShadowNone = 0;
constexpr int32_t kShadowOffset = 1;  // shares the owner's top-left corner
constexpr int32_t kShadowSpread = 2;  // centred on the owner's centre

// Line alignment codes of a text block.
constexpr int32_t kTextAlignLeft = 0;
constexpr int32_t kTextAlignRight = 2;
constexpr int32_t kTextAlignCentre = 6;
// The code of the text layer's alignment choice: 0 centred, 1 left, 2 right;
// -1 (draw no text) for any other position.
int32_t TextAlignmentCode(int32_t alignmentPosition);

// How far the anchors stay from the edges they name.
struct OverlayMargins {
  int32_t x = 0;
  int32_t y = 0;
};

// The icon watermark's margins: 2 x frame width across (16-bit arithmetic;
// an overflow leaves 0) and 1.5 x frame width rounded down the sides.
OverlayMargins IconMargins(int16_t frameWidth);
// The text layer's: 2 x frame width + 10 (16-bit; an overflow leaves 0) and
// 1.5 x frame width + 5 rounded.
OverlayMargins TextMargins(int16_t frameWidth);

struct OverlayPlacement {
  enum class Kind { Nothing, Tile, Point };
  Kind kind = Kind::Nothing;
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const OverlayPlacement&) const = default;
};

// The top-left corner of an overlay of w x h on a layer of W x H for the
// choice at `position` with value text `text`:
//   1 tiles; 2 to 10 are the anchors, inset by the margins at the edges they
//   name and centred ((W - w) / 2 rounded) on the other axis;
//   any other position is a custom position when `text` holds a lower-case
//   "x": two numbers (read leniently; a missing one is 0) in pixels, or in
//   percent of the layer when the text holds a "%" anywhere; a negative
//   number measures the overlay's right (bottom) edge from the layer's right
//   (bottom) edge. Custom positions ignore the margins.
// Nothing for any other text, and for a custom number whose result leaves the
// 32-bit range.
OverlayPlacement PlaceOverlay(int32_t position, std::string_view text, int32_t W, int32_t H, int32_t w, int32_t h,
                              OverlayMargins margins);
// The same placement given as the overlay's centre point (the spread shadow
// style draws centred): the anchors' centres are computed exactly and then
// rounded; a custom position's corner moves by half the overlay's size,
// rounded.
OverlayPlacement PlaceOverlayCentre(int32_t position, std::string_view text, int32_t W, int32_t H, int32_t w,
                                    int32_t h, OverlayMargins margins);

// ---- helpers of the overlay stages ---------------------------------------

// Whether a position value text switches its overlay off: exactly the
// interface text for "none" (number 249).
bool OverlayIsOff(std::string_view positionText);

// The choice position of a setting as a number (-1 for a value outside its
// list).
int32_t ChoicePosition(const ports::SettingsReader& settings, std::string_view key);
// A percentage setting read leniently and rounded; 0 when it leaves the
// 32-bit range (which draws nothing).
int32_t OpacitySetting(const ports::SettingsReader& settings, std::string_view key);
// A whole number read strictly from the whole value text; false (value
// unusable) when the text is not a number or leaves the 32-bit range.
bool StrictWholeSetting(const ports::SettingsReader& settings, std::string_view key, int32_t& out);
// The text with every "\n" (backslash and lower-case n) turned into a line
// break (carriage return and line feed).
std::string ExpandLineBreaks(std::string_view text);

// The largest font size a font object takes, in points.
constexpr double kMaxFontPoints = 2160;
// The font of a text stage: the scratch font (design face "Verdana" at 8.25
// points) given the face named by `faceKey` (an empty name keeps the face),
// the size of `sizeKey` and bold when `boldKey` holds its first choice. A
// size that is not a number above 0 keeps 8.25 points; so does one above
// `maxPoints` (or kMaxFontPoints), which also adds a message to `notices`.
gdi::Font OverlayFont(const ports::SettingsReader& settings, std::string_view faceKey, std::string_view sizeKey,
                      std::string_view boldKey, double maxPoints = kMaxFontPoints,
                      std::vector<std::string>* notices = nullptr);

// A surface's device context for the span of one stage: selected on creation
// and, unless it was already selected before, deselected again at the end.
class SurfaceDC {
 public:
  explicit SurfaceDC(c32bppDIB& surface);
  ~SurfaceDC();
  SurfaceDC(const SurfaceDC&) = delete;
  SurfaceDC& operator=(const SurfaceDC&) = delete;
  gdi::HDC get() const { return dc_; }

 private:
  c32bppDIB& surface_;
  bool wasSelected_;
  gdi::HDC dc_;
};

// The drop shadow an overlay is drawn over: its style (kShadowNone,
// kShadowOffset, kShadowSpread), its depth (none when the depth setting is
// not usable) and its colour (0x00BBGGRR).
struct OverlayShadow {
  int32_t style = kShadowNone;
  std::optional<int32_t> depth;
  uint32_t color = 0;
};

// Draws `overlay` onto `layer` as placed:
//   tile: the overlay's own size repeated with the tile gap at `opacity`, no
//   shadow, not rotated;
//   a point, with shadow style 1 or 2 and a depth: the overlay's drop shadow
//   (depth, colour) and then the overlay, both top-left at the point (style
//   1) or both centred on it (style 2);
//   a point otherwise: the overlay alone, centred on the point for style 2
//   (whose placement is a centre), else with its top-left corner there.
// Rotated overlays turn about their own centres by `angle` degrees.
void DrawPlacedOverlay(c32bppDIB& layer, c32bppDIB& overlay, const OverlayPlacement& placement,
                       const OverlayShadow& shadow, int32_t opacity, float angle);

}  // namespace engine
