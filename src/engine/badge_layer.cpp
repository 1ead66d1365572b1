// The badge layer: a toothed disc like a seal with a short text in its middle,
// built on a square surface of its own and drawn onto the picture layer,
// tiled, at an anchor flush with the edges or at a custom position.
#include "engine/badge_layer.h"

#include <algorithm>
#include <string>

#include "effects/GDIPlusAPI.h"
#include "engine/color_text.h"
#include "engine/layer_context.h"
#include "engine/overlay_placement.h"
#include "engine/rules.h"
#include "platform/base/vb.h"

namespace engine {

namespace {

// The text on the badge sits this far right of and below the centred place
// unless it is spread-shadowed.
constexpr double kTextNudge = 2;

uint32_t OpaqueArgb(const ports::SettingsReader& settings, std::string_view key) {
  const GDIPlusAPI::RGBColor c =
      GDIPlusAPI::SplitColor(static_cast<int32_t>(ColorTextToRGB(settings.ListFromKey(key))));
  return GDIPlusAPI::ColorARGB(255, static_cast<uint8_t>(c.Red), static_cast<uint8_t>(c.Green),
                               static_cast<uint8_t>(c.Blue));
}

bool Int16Setting(const ports::SettingsReader& settings, std::string_view key, int16_t& out) {
  return vb::TryToInt16(vb::Val(settings.ListFromKey(key)), out);
}

// The toothed disc on the badge surface. A tooth count outside what the
// drawing can step with, or a value beyond 16 bits, leaves the disc out.
void DrawDisc(const ports::SettingsReader& settings, c32bppDIB& badge, int32_t side) {
  const std::optional<BadgeDisc> disc =
      BadgeDiscGeometry(side, vb::Val(settings.ListFromKey("ImageBadgeTouchSize")));
  int16_t teeth = 0, penWidth = 0;
  if (!disc || !Int16Setting(settings, "ImageBadgeTouch", teeth) ||
      !Int16Setting(settings, "ImageBadgeFrameWidth", penWidth)) {
    return;
  }
  if (teeth < kMinBadgeTeeth || teeth > kMaxBadgeTeeth) return;
  SurfaceDC dc(badge);
  if (dc.get() == nullptr) return;
  // The fill style is the choice position: "1" (position 0) is no fill.
  GDIPlusAPI::DrawToothedBadge(dc.get(), {.CenterX = disc->centre,
                                          .CenterY = disc->centre,
                                          .Radius = disc->radius,
                                          .ToothLength = disc->toothLength,
                                          .ToothCount = teeth,
                                          .FillType = ChoicePosition(settings, "ImageBadgeColorStyle"),
                                          .PenWidth = penWidth,
                                          .PenType = GDIPlusAPI::PenSolid,
                                          .PenColor = OpaqueArgb(settings, "ImageBadgeColor3"),
                                          .Color1 = OpaqueArgb(settings, "ImageBadgeColor1"),
                                          .Color2 = OpaqueArgb(settings, "ImageBadgeColor2")});
}

}  // namespace

int32_t MaxBadgeSide(int32_t W, int32_t H) {
  return std::min(kMaxBadgeSide, std::max({kMaxListedBadgeSide, W, H}));
}

std::optional<BadgeDisc> BadgeDiscGeometry(int32_t side, double toothPercent) {
  BadgeDisc disc;
  const double half = side / 2.0;
  if (!vb::TryToInt16(half, disc.centre) || !vb::TryToInt16(half - 10, disc.radius) ||
      !vb::TryToInt16(side * toothPercent / 100, disc.toothLength)) {
    return std::nullopt;
  }
  return disc;
}

void DrawBadgeLayer(const LayerContext& context) {
  const ports::SettingsReader& settings = context.settings;
  const std::string positionText = settings.ListFromKey("ImageBadgePos");
  if (OverlayIsOff(positionText)) return;

  const gdi::Font font = OverlayFont(settings, "ImageBadgeFontName", "ImageBadgeFontSize", "ImageBadgeFontBold",
                                     MaxFontPoints(context.dibLayer.Width(), context.dibLayer.Height()), context.notices);

  // The side is checked before the surface is made, as the number read (a
  // run of digits can read as infinity, which no whole number holds).
  const double sideRead = vb::RoundHalfEven(vb::Val(settings.ListFromKey("ImageBadgeSize")));
  if (const int32_t most = MaxBadgeSide(context.dibLayer.Width(), context.dibLayer.Height()); sideRead > most) {
    if (context.notices != nullptr) {
      context.notices->push_back(OverLimitMessage(settings.TitleTextFromKey("ImageBadgeSize"),
                                                  settings.ListFromKey("ImageBadgeSize"), std::to_string(most),
                                                  "无徽章"));
    }
    return;
  }
  int32_t side = 0;
  if (!vb::TryToInt32(sideRead, side) || side < 1) return;
  c32bppDIB badge;
  if (!badge.InitializeDIB(side, side)) return;
  badge.SetHighQualityInterpolation(true);

  DrawDisc(settings, badge, side);

  const int32_t style = ChoicePosition(settings, "ImageBadgeShadowStyle");
  OverlayShadow shadow{style, std::nullopt, ColorTextToRGB(settings.ListFromKey("ImageBadgeShadowColor"))};
  if (int32_t depth = 0; StrictWholeSetting(settings, "ImageBadgeShadowDepth", depth)) shadow.depth = depth;

  // The text, always in centred lines, at full strength on the badge; it and
  // its shadow turn together about their own centres.
  {
    c32bppDIB block;
    block.SetHighQualityInterpolation(true);
    block.DrawText_stdFont(font, ExpandLineBreaks(settings.ListFromKey("ImageBadge")), kTextAlignCentre, 0, 0, 0,
                           0, static_cast<int32_t>(ColorTextToRGB(settings.ListFromKey("ImageBadgeColor"))), -1, 100,
                           -1, 0, false);
    if (block.Width() > 0) {
      OverlayPlacement at;
      at.kind = OverlayPlacement::Kind::Point;
      const double x = style == kShadowSpread ? side / 2.0 : (side - block.Width()) / 2.0 + kTextNudge;
      const double y = style == kShadowSpread ? side / 2.0 : (side - block.Height()) / 2.0 + kTextNudge;
      if (vb::TryToInt32(x, at.x) && vb::TryToInt32(y, at.y)) {
        DrawPlacedOverlay(badge, block, at, shadow, 100, vb::Sng(vb::Val(settings.ListFromKey("ImageBadgeFontAngel"))));
      }
    }
  }

  // The badge itself is never rotated; the anchors lie flush with the edges.
  const int32_t position = ChoicePosition(settings, "ImageBadgePos");
  const int32_t W = context.dibLayer.Width(), H = context.dibLayer.Height();
  const OverlayPlacement placement = style == kShadowSpread
                                         ? PlaceOverlayCentre(position, positionText, W, H, side, side, {})
                                         : PlaceOverlay(position, positionText, W, H, side, side, {});
  DrawPlacedOverlay(context.dibLayer, badge, placement, shadow, OpacitySetting(settings, "ImageBadgeOpacity"), 0);
}

}  // namespace engine
