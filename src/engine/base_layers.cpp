// The picture layer, the base's fill, the picture's shadow and blend onto
// the base, and the outer border.
#include "engine/base_layers.h"

#include <cstring>
#include <string>

#include "effects/GDIPlusAPI.h"
#include "engine/color_text.h"
#include "engine/overlay_placement.h"
#include "engine/rules.h"
#include "platform/base/vb.h"

namespace engine {
namespace {

// Rounds x with vb::RoundHalfEven and converts it with vb::ToInt32Saturated. It is used for the
// base's centre when the shadow is centred.
int32_t R(double x) { return vb::ToInt32Saturated(vb::RoundHalfEven(x)); }

// A whole number that fits 16 bits.
bool Fits16(int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

// An opaque ARGB colour of an OLE colour.
uint32_t OpaqueArgb(uint32_t oleColor) {
  // Rebuilds the colour from its three channels with alpha forced to 255.
  const GDIPlusAPI::RGBColor c = GDIPlusAPI::SplitColor(static_cast<int32_t>(oleColor));
  return GDIPlusAPI::ColorARGB(255, static_cast<uint8_t>(c.Red), static_cast<uint8_t>(c.Green),
                               static_cast<uint8_t>(c.Blue));
}

}  // namespace

// Draws a rectangle inset by frame.LayerInset on every side, with rounded corners. It is filled
// with the prepared bitmap as a texture when withSource is set, or with a linear gradient of the
// two fill colours otherwise. False comes back only when a source was wanted and could not be
// drawn.
bool DrawPictureLayer(const LayerContext& context, gdi::HBITMAP prepared, bool withSource) {
  c32bppDIB& layer = context.dibLayer;
  const FrameParameters& frame = context.frame;
  const int32_t W = layer.Width(), H = layer.Height(), inset = frame.LayerInset;
  // A layer that could not be made (memory ran out) takes no source.
  if (W == 0) return !withSource;
  // The rectangle's right and bottom edges are 16-bit values. A layer 40000 wide with inset 0
  // would need 39999, so nothing is drawn and true is returned.
  if (!Fits16(W - inset - 1) || !Fits16(H - inset - 1)) return true;
  const auto corner = [&context](const char* key) { return static_cast<int16_t>(Position(context.settings, key)); };
  SurfaceDC dc(layer);
  // A pen width outside 16 bits becomes 0, and a width of 0 also selects no pen type.
  const bool drawn = GDIPlusAPI::DrawRoundRect(
      dc.get(), {.Left = static_cast<int16_t>(inset),
                 .Top = static_cast<int16_t>(inset),
                 .Right = static_cast<int16_t>(W - inset - 1),
                 .Bottom = static_cast<int16_t>(H - inset - 1),
                 .Radius = frame.CornerRadius,
                 .FillType = withSource ? GDIPlusAPI::FillTexture : GDIPlusAPI::FillLinearGradient,
                 .PenWidth = static_cast<int16_t>(Fits16(frame.BackShapePenWidth) ? frame.BackShapePenWidth : 0),
                 .PenType = frame.BackShapePenWidth != 0 ? GDIPlusAPI::PenSolid : 0,
                 .PenColor = OpaqueArgb(frame.BackShapePenColor),
                 .Color1 = OpaqueArgb(frame.BackShapeFillColor1),
                 .Color2 = OpaqueArgb(frame.BackShapeFillColor2),
                 .fillTextureBitmap = withSource ? prepared : nullptr,
                 .FillRotateFlip = Position(context.settings, "ImageRotate"),
                 .CornerTL = corner("ImageRadiusTL"),
                 .CornerTR = corner("ImageRadiusTR"),
                 .CornerBL = corner("ImageRadiusBL"),
                 .CornerBR = corner("ImageRadiusBR"),
                 .GradientDirection = static_cast<int16_t>(Position(context.settings, "ImageBackShapeColorStyle")),
                 // The rectangle names the first and last pixels of the
                 // picture: they are the picture's, whole, not half mixed with
                 // what lies under the layer.
                 .FillCoversEdgePixels = true});
  return drawn || !withSource;
}

void FillBase(const LayerContext& context, c32bppDIB& base) {
  const ports::SettingsReader& settings = context.settings;
  const uint32_t frameColor = context.frame.FrameColor;
  if (base.Width() == 0) return;
  // Any format other than exactly "png" gets an opaque base: a solid rectangle with a one-pixel
  // pen, both in the frame colour.
  if (settings.ListFromKey("ImageFormat") != "png") {
    SurfaceDC dc(base);
    const uint32_t color = OpaqueArgb(frameColor);
    GDIPlusAPI::DrawRoundRect(dc.get(), {.Right = static_cast<int16_t>(base.Width()),
                                         .Bottom = static_cast<int16_t>(base.Height()),
                                         .FillType = GDIPlusAPI::FillSolid,
                                         .PenWidth = 1,
                                         .PenType = GDIPlusAPI::PenSolid,
                                         .PenColor = color,
                                         .Color1 = color});
    return;
  }
  // Both the position and the strictly parsed value must allow a fill; otherwise the base is left
  // as it is.
  if (Position(settings, "ImagePNGOpacity") <= 0) return;
  const auto opacity = StrictInt(settings.ListFromKey("ImagePNGOpacity"));
  // The fill is one colour over a clear base, so every pixel comes out
  // alike: one row is drawn and copied to the others.
  c32bppDIB dibFill, firstRow;
  // If a one-row surface cannot be made, the base stays unfilled.
  if (!opacity || !dibFill.InitializeDIB(base.Width(), 1) || !firstRow.InitializeDIB(base.Width(), 1)) return;
  // A checkerboard whose two colours are equal is a uniform fill of the frame colour.
  dibFill.CreateCheckerBoard(12, 12, static_cast<int32_t>(frameColor), static_cast<int32_t>(frameColor));
  {
    SurfaceDC dc(firstRow);
    dibFill.Render(dc.get(), {.Opacity = *opacity});
  }
  // Copies Width x 4 bytes into every row, so the whole base matches the rendered first row.
  for (int32_t y = 0; y < base.Height(); ++y) {
    std::memcpy(base.RowTop(y), firstRow.RowTop(0), static_cast<size_t>(base.Width()) * 4);
  }
}

void LayPictureOnBase(const LayerContext& context, c32bppDIB& base) {
  const ports::SettingsReader& settings = context.settings;
  c32bppDIB& layer = context.dibLayer;
  if (base.Width() == 0 || layer.Width() == 0) return;
  const auto opacity = StrictInt(settings.ListFromKey("ImageOpacity"));
  // The shadow is rendered before the layer, so the picture lies over its shadow. Style 1 renders
  // at the origin, style 2 centres it on the base, and other values draw no shadow.
  if (const int shadowStyle = Position(settings, "ImageShadowStyle"); shadowStyle > 0) {
    const auto depth = StrictInt(settings.ListFromKey("ImageShadowDepth"));
    // A shadow needs both depth and opacity to parse.
    if (depth && opacity) {
      auto dibShadow = layer.CreateDropShadow(
          *depth, static_cast<int32_t>(ColorTextToRGB(settings.ListFromKey("ImageShadowColor"))));
      if (dibShadow) {
        SurfaceDC dc(base);
        if (shadowStyle == 1) {
          dibShadow->Render(dc.get(), {.Opacity = *opacity});
        } else if (shadowStyle == 2) {
          dibShadow->Render(dc.get(), {.destX = R(base.Width() / 2.0),
                                       .destY = R(base.Height() / 2.0),
                                       .Opacity = *opacity,
                                       .CenterOnDestXY = true});
        }
      }
    }
  }
  // Without a valid opacity neither the shadow nor the picture is drawn.
  if (opacity) {
    SurfaceDC dc(base);
    layer.Render(dc.get(), {.Opacity = *opacity});
  }
}

// Draws only an outline in the border colour around the whole base. Its width must parse strictly
// and fit 16 bits.
void DrawOuterBorder(const LayerContext& context, c32bppDIB& base) {
  const ports::SettingsReader& settings = context.settings;
  if (base.Width() == 0 || Position(settings, "ImageBorderFrameWidth") <= 0) return;
  const auto width = StrictInt(settings.ListFromKey("ImageBorderFrameWidth"));
  if (!width || !Fits16(*width)) return;
  const uint32_t color = OpaqueArgb(ColorTextToRGB(settings.ListFromKey("ImageBorderColor")));
  SurfaceDC dc(base);
  // Right and bottom name the last pixel column and row of the base.
  GDIPlusAPI::DrawRoundRect(dc.get(), {.Right = static_cast<int16_t>(base.Width() - 1),
                                       .Bottom = static_cast<int16_t>(base.Height() - 1),
                                       .PenWidth = static_cast<int16_t>(*width),
                                       .PenType = GDIPlusAPI::PenSolid,
                                       .PenColor = color});
}

}  // namespace engine
