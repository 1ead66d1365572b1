/*
 * Splits 0x00BBGGRR colours into channels and packs them back, and blends or shades colours one
 * channel at a time. BlendColors and ShadeColor both go through SplitColor, a per-channel helper
 * and then PackColor. BlendContainerBackground switches the container to auto-redraw and twips for
 * the blend, then restores both before it returns.
 */
#include "controls/modColorHelpers.h"

#include <algorithm>
#include <cmath>

#include "platform/base/vb.h"
#include "platform/draw/syscolors.h"

namespace controls {

RGBColor SplitColor(int64_t color) {
  RGBColor c;
  c.Red = static_cast<int32_t>(color & 0xFF);
  // 0x123456 splits into red 0x56, green 0x34 and blue 0x12.
  c.Green = static_cast<int32_t>(vb::IDiv(color, 256) & 0xFF);
  c.Blue = static_cast<int32_t>(vb::IDiv(color, 65536) & 0xFF);
  return c;
}

int64_t PackColor(int32_t red, int32_t green, int32_t blue) {
  // Nothing is masked, so a channel of 256 spills over: PackColor(256, 0, 0) gives 0x100, which
  // splits back as green 1.
  return static_cast<int64_t>(red) + static_cast<int64_t>(green) * 256 + static_cast<int64_t>(blue) * 65536;
}

namespace {

int32_t BlendChannel(int32_t c1, int32_t c2, float factor) {
  // c1 = 0, c2 = 255 and factor 0.25 give 63.75, which rounds to 64.
  const double v = static_cast<double>(c2 - c1) * static_cast<double>(factor) + c1;
  return vb::ClampByte(vb::ToInt32Saturated(v));
}

int32_t ShadeChannel(int32_t c, float amount) {
  // The amount is a single: amount x 255 is formed in single precision.
  const float lift = amount * 255.0f;
  const int32_t v = vb::ToInt32Saturated(static_cast<double>(lift) + c);
  // An amount of 0 takes the max branch, which leaves the channel as it was because c is never
  // negative; an amount of -0.2 with c = 30 gives -21, clamped to 0.
  return amount > 0 ? std::min(v, 255) : std::max(v, 0);
}

}  // namespace

int64_t BlendColors(int64_t color1, int64_t color2, float factor) {
  const RGBColor a = SplitColor(color1), b = SplitColor(color2);
  return PackColor(BlendChannel(a.Red, b.Red, factor), BlendChannel(a.Green, b.Green, factor),
                   BlendChannel(a.Blue, b.Blue, factor));
}

int64_t ShadeColor(int64_t color, float amount) {
  const RGBColor c = SplitColor(color);
  return PackColor(ShadeChannel(c.Red, amount), ShadeChannel(c.Green, amount), ShadeChannel(c.Blue, amount));
}

void BlendContainerBackground(toolkit::PictureBox& control, toolkit::PictureBox* container, int32_t left,
                              int32_t top, uint8_t alpha) {
  // Without a container it returns before touching any state, so there is nothing to restore.
  if (container == nullptr) return;
  const bool oldAutoRedraw = container->AutoRedraw();
  const int oldScaleMode = container->ScaleMode();
  container->SetAutoRedraw(true);
  container->SetScaleMode(toolkit::vbTwips);
  gdi::BLENDFUNCTION blend;
  blend.BlendOp = gdi::AC_SRC_OVER;
  blend.BlendFlags = 0;
  blend.SourceConstantAlpha = alpha;
  blend.AlphaFormat = 0;
  // Sizes and the placement go through twips, as the container reads them.
  const double tpp = syscolors::kTwipsPerPixel;
  int32_t w = 0, h = 0, x = 0, y = 0;
  // If any size or offset does not fit an int32, the blend is skipped, but the container's
  // settings are still restored below.
  const bool ok = vb::TryToInt32(control.PixelWidth() * tpp / tpp, w) &&
                  vb::TryToInt32(control.PixelHeight() * tpp / tpp, h) &&
                  vb::TryToInt32(static_cast<double>(left) * tpp / tpp, x) &&
                  vb::TryToInt32(static_cast<double>(top) * tpp / tpp, y);
  if (ok && w > 0 && h > 0 && control.hDC() != nullptr && container->hDC() != nullptr) {
    gdi::AlphaBlend(control.hDC(), 0, 0, w, h, container->hDC(), x, y, w, h, blend);
  }
  // Restoring happens on every path past the null check, in the reverse order of setting.
  container->SetScaleMode(oldScaleMode);
  container->SetAutoRedraw(oldAutoRedraw);
}

}  // namespace controls
