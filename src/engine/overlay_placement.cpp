/*
 * Turns an overlay's position choice and value text into a tile, a point or nothing, then draws it
 * on the picture layer. PlaceOverlay and PlaceOverlayCentre share the anchor grid and the
 * custom-position parser, and the margin helpers supply the anchor insets. The setting readers and
 * OverlayFont turn setting texts into numbers and fonts, with fallbacks. DrawPlacedOverlay holds
 * the layer's device context through SurfaceDC while it renders the shadow and then the overlay.
 */
#include "engine/overlay_placement.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "engine/rules.h"
#include "platform/base/interface_text.h"
#include "platform/base/vb.h"

namespace engine {
namespace {

bool Fits16(int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; }
bool Fits32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

std::optional<int32_t> Round32(double v) {
  int32_t out;
  if (!vb::TryToInt32(v, out)) return std::nullopt;
  return out;
}

OverlayPlacement Point(int64_t x, int64_t y) {
  if (!Fits32(x) || !Fits32(y)) return {};
  return {OverlayPlacement::Kind::Point, static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

// One axis of a custom position: `value` in pixels or percent of `layer`,
// for an overlay of `size`.
std::optional<int32_t> CustomAxis(double value, bool percent, int32_t layer, int32_t size) {
  // -0 counts as non-negative (the sign test of a real number).
  const bool fromEnd = value < 0;
  if (percent) {
    const std::optional<int32_t> scaled = Round32(static_cast<double>(layer) * value);
    if (!scaled) return std::nullopt;
    // In percent, 15 on a 1000-pixel layer gives 15000, then 150 after the division by 100.
    int64_t v = vb::IDiv(*scaled, 100);
    // From the end, -10 on 1000 with an overlay of 200 gives -100 + 800 = 700, so the overlay's
    // right edge sits 100 from the layer's right edge.
    if (fromEnd) v += int64_t{layer} - size;
    if (!Fits32(v)) return std::nullopt;
    return static_cast<int32_t>(v);
  }
  if (!fromEnd) return Round32(value);
  // In pixels from the end, -35 on 800 with an overlay of 100 gives 665, putting the right edge 35
  // from the layer's right edge.
  return Round32(static_cast<double>(layer) + value - size);
}

// The top-left corner of a custom position text, or nothing.
OverlayPlacement CustomCorner(std::string_view text, int32_t W, int32_t H, int32_t w, int32_t h) {
  // Only a lower-case "x" separates the two numbers.
  if (text.find('x') == std::string_view::npos) return {};
  // A "%" anywhere makes both axes percent; the signs are dropped, so 15%x10% reads as 15 and 10.
  const bool percent = text.find('%') != std::string_view::npos;
  std::string rest;
  rest.reserve(text.size());
  for (char c : text) {
    if (!(percent && c == '%')) rest.push_back(c);
  }
  const size_t cut = rest.find('x');
  const std::string_view first = std::string_view(rest).substr(0, cut);
  std::string_view second = std::string_view(rest).substr(cut + 1);
  second = second.substr(0, second.find('x'));  // parts after the second are ignored
  const std::optional<int32_t> x = CustomAxis(vb::Val(first), percent, W, w);
  const std::optional<int32_t> y = CustomAxis(vb::Val(second), percent, H, h);
  if (!x || !y) return {};
  return {OverlayPlacement::Kind::Point, *x, *y};
}

bool IsAnchor(int32_t position) { return position >= kOverlayFirstAnchor && position <= kOverlayLastAnchor; }

// Anchors are numbered bottom row first: 2-4 bottom, 5-7 middle, 8-10 top,
// each row left, centre, right.
int AnchorColumn(int32_t position) { return (position - kOverlayFirstAnchor) % 3; }
// Position 9 gives column 1, row 2, which is top centre.
int AnchorRow(int32_t position) { return (position - kOverlayFirstAnchor) / 3; }

}  // namespace

OverlayMargins IconMargins(int16_t frameWidth) {
  OverlayMargins m;
  // The doubled width is computed in 64 bits and kept only if it fits 16 bits, so a frame width of
  // 20000 leaves x at 0.
  const int64_t twice = int64_t{2} * frameWidth;
  if (Fits16(twice)) m.x = static_cast<int32_t>(twice);
  // A frame width of 5 gives 7.5, rounded to 8; a width of 3 gives 4.5, rounded to 4.
  m.y = static_cast<int32_t>(vb::RoundHalfEven(1.5 * frameWidth));
  return m;
}

OverlayMargins TextMargins(int16_t frameWidth) {
  OverlayMargins m;
  const int64_t twice = int64_t{2} * frameWidth;
  // Both the doubled width and the doubled width plus 10 must fit 16 bits. A frame width of 5
  // gives x 20 and y 12.5, rounded to 12.
  if (Fits16(twice) && Fits16(twice + 10)) m.x = static_cast<int32_t>(twice + 10);
  m.y = static_cast<int32_t>(vb::RoundHalfEven(1.5 * frameWidth + 5));
  return m;
}

OverlayPlacement PlaceOverlay(int32_t position, std::string_view text, int32_t W, int32_t H, int32_t w, int32_t h,
                              OverlayMargins margins) {
  if (position == kOverlayTile) return {OverlayPlacement::Kind::Tile, 0, 0};
  // Position 0 and any position beyond the anchors fall through to the custom parser.
  if (!IsAnchor(position)) return CustomCorner(text, W, H, w, h);
  int64_t x = 0, y = 0;
  switch (AnchorColumn(position)) {
    case 0: x = margins.x; break;
    // W 101 and w 20 give 40.5, which rounds half to even to 40.
    case 1: x = static_cast<int64_t>(vb::RoundHalfEven((static_cast<double>(W) - w) / 2)); break;
    // The sums stay in 64 bits, so an overlay larger than the layer gives a negative corner, and
    // Point rejects results outside 32 bits.
    default: x = int64_t{W} - w - margins.x; break;
  }
  switch (AnchorRow(position)) {
    case 0: y = int64_t{H} - h - margins.y; break;
    case 1: y = static_cast<int64_t>(vb::RoundHalfEven((static_cast<double>(H) - h) / 2)); break;
    default: y = margins.y; break;
  }
  return Point(x, y);
}

OverlayPlacement PlaceOverlayCentre(int32_t position, std::string_view text, int32_t W, int32_t H, int32_t w,
                                    int32_t h, OverlayMargins margins) {
  if (position == kOverlayTile) return {OverlayPlacement::Kind::Tile, 0, 0};
  const double halfW = w / 2.0, halfH = h / 2.0;
  if (!IsAnchor(position)) {
    const OverlayPlacement corner = CustomCorner(text, W, H, w, h);
    if (corner.kind != OverlayPlacement::Kind::Point) return corner;
    const std::optional<int32_t> x = Round32(corner.x + halfW);
    const std::optional<int32_t> y = Round32(corner.y + halfH);
    if (!x || !y) return {};
    return {OverlayPlacement::Kind::Point, *x, *y};
  }
  double x = 0, y = 0;
  switch (AnchorColumn(position)) {
    case 0: x = margins.x + halfW; break;
    case 1: x = W / 2.0; break;
    default: x = W - halfW - margins.x; break;
  }
  switch (AnchorRow(position)) {
    case 0: y = H - halfH - margins.y; break;
    case 1: y = H / 2.0; break;
    default: y = margins.y + halfH; break;
  }
  const std::optional<int32_t> cx = Round32(x), cy = Round32(y);
  if (!cx || !cy) return {};
  return {OverlayPlacement::Kind::Point, *cx, *cy};
}

bool OverlayIsOff(std::string_view positionText) {
  constexpr int kTextNone = 249;
  return positionText == uitext::InterfaceText(kTextNone);
}

int32_t TextAlignmentCode(int32_t alignmentPosition) {
  switch (alignmentPosition) {
    case 0: return kTextAlignCentre;
    case 1: return kTextAlignLeft;
    case 2: return kTextAlignRight;
    default: return -1;
  }
}

int32_t ChoicePosition(const ports::SettingsReader& settings, std::string_view key) {
  int32_t position = -1;
  // The index text is read leniently; a value outside 32 bits gives -1, the same as a value
  // outside the list.
  if (!vb::TryToInt32(vb::Val(settings.ComboListIndexFromKey(key)), position)) return -1;
  return position;
}

int32_t OpacitySetting(const ports::SettingsReader& settings, std::string_view key) {
  int32_t opacity = 0;
  if (!vb::TryToInt32(vb::Val(settings.ListFromKey(key)), opacity)) return 0;
  return opacity;
}

bool StrictWholeSetting(const ports::SettingsReader& settings, std::string_view key, int32_t& out) {
  double value = 0;
  if (!vb::TryParseNumber(settings.ListFromKey(key), value)) return false;
  return vb::TryToInt32(value, out);
}

std::string ExpandLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a backslash directly followed by "n" is replaced, and both characters are consumed.
    // "a\nb" becomes a, CR, LF, b; a trailing backslash is copied as it is.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += "\r\n";
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

gdi::Font OverlayFont(const ports::SettingsReader& settings, std::string_view faceKey, std::string_view sizeKey,
                      std::string_view boldKey, double maxPoints, std::vector<std::string>* notices) {
  gdi::Font font;
  font.name = "Verdana";
  font.size = 8.25;
  std::string face = settings.ListFromKey(faceKey);
  if (!face.empty()) font.name = std::move(face);
  double size = 0;
  // The limit is the smaller of the caller's limit and the font object's, so a maxPoints of 5000
  // still caps at 2160.
  const double most = std::min(maxPoints, kMaxFontPoints);
  // Zero, negative and non-numeric sizes keep 8.25 points silently. An over-limit size also keeps
  // 8.25, and the notice quotes 8.25 as the size used.
  if (vb::TryParseNumber(settings.ListFromKey(sizeKey), size) && size > 0) {
    if (size <= most) {
      font.size = size;
    } else if (notices != nullptr) {
      notices->push_back(OverLimitMessage(settings.TitleTextFromKey(sizeKey), settings.ListFromKey(sizeKey),
                                          NumberText(most), NumberText(font.size)));
    }
  }
  // Bold only at the first choice; an unreadable setting (-1) is not bold.
  font.bold = ChoicePosition(settings, boldKey) == 0;
  return font;
}

// wasSelected_ is declared before dc_, so it reads PrevBitmap before LoadDIBinDC(true) runs; that
// member order must stay.
SurfaceDC::SurfaceDC(c32bppDIB& surface)
    : surface_(surface), wasSelected_(surface.PrevBitmap() != nullptr), dc_(surface.LoadDIBinDC(true)) {}

SurfaceDC::~SurfaceDC() {
  // Deselects only what this object selected, and only when selection gave a context.
  if (!wasSelected_ && dc_ != nullptr) surface_.LoadDIBinDC(false);
}

void DrawPlacedOverlay(c32bppDIB& layer, c32bppDIB& overlay, const OverlayPlacement& placement,
                       const OverlayShadow& shadow, int32_t opacity, float angle) {
  if (placement.kind == OverlayPlacement::Kind::Nothing) return;
  if (overlay.Width() == 0 || layer.Width() == 0) return;
  SurfaceDC dc(layer);
  if (dc.get() == nullptr) return;
  if (placement.kind == OverlayPlacement::Kind::Tile) {
    // Tiles start at 0,0 and span the whole layer; the shadow and the angle are not used.
    overlay.TileImage(dc.get(), 0, 0, layer.Width(), layer.Height(), 0, 0, kOverlayTileGap, kOverlayTileGap, false,
                      false, false, opacity, -1, 0);
    return;
  }
  // The spread style centres both images, so its point must come from PlaceOverlayCentre.
  const bool centred = shadow.style == kShadowSpread;
  if (shadow.style > kShadowNone && shadow.depth) {
    std::unique_ptr<c32bppDIB> dropShadow = overlay.CreateDropShadow(*shadow.depth, static_cast<int32_t>(shadow.color));
    // If no shadow is made, the overlay is still drawn.
    if (dropShadow) {
      dropShadow->Render(
          dc.get(),
          {.destX = placement.x, .destY = placement.y, .Opacity = opacity, .Angle = angle, .CenterOnDestXY = centred});
    }
  }
  overlay.Render(
      dc.get(),
      {.destX = placement.x, .destY = placement.y, .Opacity = opacity, .Angle = angle, .CenterOnDestXY = centred});
}

}  // namespace engine
