// The effect, mask, scan-line and gloss stages of the source's preparation.
#include "engine/source_stages.h"

#include "effects/GDIPlusAPI.h"
#include "effects/modImageEffect.h"
#include "engine/rules.h"
#include "image/c32bppDIB.h"
#include "platform/base/vb.h"

namespace engine {
namespace {

// Rounds half to even, then saturates to the int32 range: R(2.5) gives 2 and R(3.5) gives 4.
int32_t R(double x) { return vb::ToInt32Saturated(vb::RoundHalfEven(x)); }

}  // namespace

void ApplySourceEffect(const SourceContext& context) {
  // Position 0 (or below) means no effect; the effect number passed on is one less, so choice 1
  // gives effect 0.
  if (const int effect = Position(context.settings, "ImageEffect"); effect > 0) {
    modImageEffect::ApplyEffect(context.box, static_cast<int16_t>(effect - 1));
  }
}

void DrawSourceMask(const SourceContext& context) {
  if (context.mask == nullptr) return;
  const ports::SettingsReader& settings = context.settings;
  c32bppDIB& dibMask = *context.mask;
  dibMask.SetHighQualityInterpolation(true);
  const double BW = context.box.PixelWidth(), BH = context.box.PixelHeight();
  const int32_t f = LenientInt(settings.ListFromKey("ImageFrameWidth"));
  // The mask fills the box less the frame width on each side. With BW = 400 and f = 10, w = R(380)
  // = 380, drawn from (10, 10); a frame as wide as half the box leaves w <= 0, and nothing is
  // drawn.
  const int32_t w = R(BW - 2.0 * f), h = R(BH - 2.0 * f);
  if (w > 0 && h > 0 && context.box.hDC() != nullptr) {
    dibMask.Render(context.box.hDC(), {.destX = f,
                                       .destY = f,
                                       .destWidth = w,
                                       .destHeight = h,
                                       .srcWidth = dibMask.Width(),
                                       .srcHeight = dibMask.Height()});
  }
}

void DrawScanLines(const SourceContext& context) {
  // The line style and step of each texture choice.
  struct Texture {
    int32_t style, step;
  };
  static constexpr Texture kTextures[] = {{GDIPlusAPI::StripeHorizontal, 2}, {GDIPlusAPI::StripeVertical, 2},
                                          {GDIPlusAPI::StripeFallingRight, 3}, {GDIPlusAPI::StripeFallingRight, 5},
                                          {GDIPlusAPI::StripeFallingLeft, 5}};
  // Choices 1 to 5 index kTextures from 0: choice 3 gives falling-right stripes with step 3.
  const int texture = Position(context.settings, "ImageDraw");
  if (texture < 1 || texture > 5 || context.box.hDC() == nullptr) return;
  const auto alpha = StrictInt(context.settings.ListFromKey("ImageDrawValue"));
  // A missing, non-integer or out-of-range alpha draws no stripes at all.
  if (!alpha || *alpha < 0 || *alpha > 255) return;
  const Texture& t = kTextures[texture - 1];
  GDIPlusAPI::DrawStripes(context.box.hDC(), 0, 0, static_cast<float>(context.box.PixelWidth()),
                          static_cast<float>(context.box.PixelHeight()), 1.0f, static_cast<uint8_t>(*alpha), 0xFFFFFF,
                          t.style, t.step);
}

void DrawGloss(const SourceContext& context) {
  const int gloss = Position(context.settings, "ImageLight");
  if (gloss <= 0) return;
  c32bppDIB dibGloss;
  dibGloss.SetHighQualityInterpolation(true);
  // The gloss resource's name is 100 plus the choice: choice 2 loads "102".
  dibGloss.LoadPicture_Resource(std::to_string(100 + gloss), "CUSTOM", 0, 0, 0, 0, 32);
  const double BW = context.box.PixelWidth(), BH = context.box.PixelHeight();
  // One pixel short of the box: BW = 300 gives w = 299.
  const int32_t w = R(BW - 1), h = R(BH - 1);
  if (w > 0 && h > 0 && context.box.hDC() != nullptr) {
    // The opacity is "ImageLightValue" read by vb::Val and rounded half to even.
    dibGloss.Render(context.box.hDC(), {.destWidth = w,
                                        .destHeight = h,
                                        .Opacity = R(vb::Val(context.settings.ListFromKey("ImageLightValue")))});
  }
}

}  // namespace engine
