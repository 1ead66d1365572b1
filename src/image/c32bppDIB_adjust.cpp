// Whole-surface adjustments, imaging-service tokens and file lists.
#include <cmath>
#include <cstring>

#include "image/c32bppDIB.h"
#include "image/cGDIPlus.h"
#include "image/modParsers.h"
#include "platform/base/vb.h"
#include "platform/pictureio/dragdrop.h"

namespace {

// Calls `f(pixel)` for every pixel whose alpha is not 0.
template <typename F>
void ForVisiblePixels(uint8_t* bits, int32_t width, int32_t height, F&& f) {
  // The count is taken in 64 bits so that width times height cannot overflow. The bits are walked
  // as width × height back-to-back 4-byte pixels with no padding between rows, and the fourth byte
  // of each pixel is its alpha.
  const int64_t count = static_cast<int64_t>(width) * height;
  for (int64_t i = 0; i < count; ++i) {
    uint8_t* p = bits + i * 4;
    if (p[3] != 0) f(p);
  }
}

}  // namespace

bool c32bppDIB::MakeGrayScale(int32_t Formula) {
  // A Formula of -1 is refused. It is the same value that Render and BlendPixels take as "no
  // grey".
  if (m_hDIB == nullptr || Formula == -1) return false;
  float wR, wG, wB;
  modParsers::GrayWeights(Formula, wR, wG, wB);
  ForVisiblePixels(m_Bits, m_Width, m_Height, [&](uint8_t* p) {
    // Single-precision sum over the premultiplied bytes, rounded half to even.
    const float g = vb::Sng(p[0] * wB) + vb::Sng(p[1] * wG) + vb::Sng(p[2] * wR);
    // ClampByte holds a rounded sum above 255 at 255. All three colour bytes get the same value
    // and alpha is left as it was, so the pixel stays premultiplied as long as the weights do not
    // push the grey above the alpha.
    const uint8_t v = vb::ClampByte(static_cast<int64_t>(std::nearbyint(g)));
    p[0] = p[1] = p[2] = v;
  });
  return true;
}

bool c32bppDIB::MakeImageInverse() {
  if (m_hDIB == nullptr) return false;
  // Pixels with alpha 0 are skipped and stay all zero. For example, a = 200 and c = 50 gives 150,
  // which is the inverse of the straight colour 64 scaled back by the alpha.
  ForVisiblePixels(m_Bits, m_Width, m_Height, [](uint8_t* p) {
    // The inverse colour stays premultiplied: a - c (a colour byte above its
    // alpha, which no premultiplied pixel holds, gives 0).
    for (int k = 0; k < 3; ++k) p[k] = p[k] <= p[3] ? static_cast<uint8_t>(p[3] - p[k]) : 0;
  });
  return true;
}

bool c32bppDIB::MakeTransparent(int32_t TransparentColor, bool Revert) {
  if (m_hDIB == nullptr) return false;
  const auto color = static_cast<gdi::COLORREF>(TransparentColor);
  // The key is laid out in the surface's byte order, B, G, R, A, with alpha 255. Because of that,
  // only fully opaque pixels can match it.
  const uint8_t opaque[4] = {gdi::GetBValue(color), gdi::GetGValue(color), gdi::GetRValue(color), 255};
  const int64_t count = static_cast<int64_t>(m_Width) * m_Height;
  if (!Revert) {
    bool any = false;
    for (int64_t i = 0; i < count; ++i) {
      uint8_t* p = m_Bits + i * 4;
      // Only an exact, fully opaque match is cleared. A partly transparent pixel of the same hue
      // holds smaller premultiplied bytes and is left alone.
      if (p[0] == opaque[0] && p[1] == opaque[1] && p[2] == opaque[2] && p[3] == 255) {
        // All four bytes are set to zero, which is the premultiplied form of a transparent pixel.
        p[0] = p[1] = p[2] = p[3] = 0;
        any = true;
      }
    }
    // The alpha flag and image type change only when at least one pixel was cleared. An
    // OpaqueBitmap becomes Premultiplied, and any other type is kept.
    if (any) {
      m_Alpha = true;
      if (m_ImageType == ImageTypes::OpaqueBitmap) m_ImageType = ImageTypes::Premultiplied;
    }
    return true;
  }
  for (int64_t i = 0; i < count; ++i) {
    uint8_t* p = m_Bits + i * 4;
    // The revert turns every all-zero pixel into the opaque key colour. That includes pixels that
    // were already transparent before MakeTransparent ran, not just the ones it cleared.
    if ((p[0] | p[1] | p[2] | p[3]) == 0) {
      p[0] = opaque[0], p[1] = opaque[1], p[2] = opaque[2], p[3] = 255;
    }
  }
  bool hasAlpha = false;
  int32_t alphaType = 0;
  // After the revert the whole picture is scanned again, and m_Alpha follows what the scan finds.
  modParsers::ClassifyAlpha(m_Bits, m_Width, m_Height, false, hasAlpha, alphaType);
  m_Alpha = hasAlpha;
  // When no alpha remains, both alpha image types fall back to OpaqueBitmap. Other types are kept.
  if (!hasAlpha && (m_ImageType == ImageTypes::StraightAlpha || m_ImageType == ImageTypes::Premultiplied)) {
    m_ImageType = ImageTypes::OpaqueBitmap;
  }
  return true;
}

bool c32bppDIB::MirrorImage(bool MirrorAxisX, bool MirrorAxisY) {
  if (m_hDIB == nullptr || (!MirrorAxisX && !MirrorAxisY)) return false;
  int32_t sx = 0, sy = 0;
  // A negative target size on an axis asks MirrorPixels to flip that axis.
  int32_t dw = MirrorAxisX ? -m_Width : m_Width;
  int32_t dh = MirrorAxisY ? -m_Height : m_Height;
  float light = 0;
  PixelGrid copy;
  if (!MirrorPixels(sx, sy, m_Width, m_Height, dw, dh, copy, nullptr, light)) return false;
  // The mirrored grid is copied back over the whole bit buffer. This expects the grid to be
  // m_Width × m_Height.
  std::memcpy(m_Bits, copy.bits, static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height) * 4);
  return true;
}

bool c32bppDIB::MakeLighterDarker(float Percent) {
  if (m_hDIB == nullptr) return false;
  // Values outside -100..100, and NaN, which fails both comparisons, become 0. The call then
  // returns false without touching the picture.
  if (!(Percent >= -100 && Percent <= 100)) Percent = 0;  // NaN too
  if (Percent == 0) return false;
  int32_t sx = 0, sy = 0;
  PixelGrid copy;
  AdjustLight(this, Percent, copy, sx, sy, m_Width, m_Height);
  // An empty grid means AdjustLight produced nothing, and the picture is left unchanged.
  if (copy.Empty()) return false;
  std::memcpy(m_Bits, copy.bits, static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height) * 4);
  return true;
}

bool c32bppDIB::BlendToColor(int32_t BlendColor, int32_t BlendOpacity) {
  if (m_hDIB == nullptr) return false;
  // An opacity of 0 or less succeeds without any change. Values above 100 act as 100.
  if (BlendOpacity <= 0) return true;
  const int32_t pct = BlendOpacity > 100 ? 100 : BlendOpacity;
  const auto color = static_cast<gdi::COLORREF>(BlendColor);
  const uint32_t target[3] = {gdi::GetBValue(color), gdi::GetGValue(color), gdi::GetRValue(color)};
  ForVisiblePixels(m_Bits, m_Width, m_Height, [&](uint8_t* p) {
    const uint32_t a = p[3];
    for (int k = 0; k < 3; ++k) {
      // The blend colour premultiplied by the pixel's alpha, mixed in by pct %.
      const uint32_t t = target[k] * a / 255;
      p[k] = static_cast<uint8_t>((p[k] * static_cast<uint32_t>(100 - pct) + t * static_cast<uint32_t>(pct)) / 100);
    }
  });
  return true;
}

uint32_t c32bppDIB::CreateGDIplusToken() {
  cGDIPlus temporary;
  // The surface's own bridge is used when it has one. Otherwise a bridge lives only for this call.
  cGDIPlus& bridge = m_GdiBridge ? *m_GdiBridge : temporary;
  // A bridge that runs a start-up of its own hands out no token.
  if (bridge.OwnToken() != 0) return 0;
  uint32_t token = 0;
  // The token written by isGDIplusOk is handed to the caller. A failed check gives 0.
  if (!bridge.isGDIplusOk(&token, true)) return 0;
  return token;
}

bool c32bppDIB::DestroyGDIplusToken(uint32_t Token) {
  // A zero token is refused before any bridge is made.
  if (Token == 0) return false;
  cGDIPlus temporary;
  cGDIPlus& bridge = m_GdiBridge ? *m_GdiBridge : temporary;
  bridge.StartOrStopSession(Token, true);
  return false;
}

bool c32bppDIB::GetDroppedFileNames(dragdrop::DataObject* OLEDragDrop_DataObject) {
  // Only data that carries a URI list is read. Files is replaced only when at least one name comes
  // out of it.
  if (OLEDragDrop_DataObject == nullptr || !OLEDragDrop_DataObject->hasUriList) return false;
  std::vector<std::string> names = dragdrop::FileNamesFromUriList(OLEDragDrop_DataObject->uriList);
  if (names.empty()) return false;
  OLEDragDrop_DataObject->Files = std::move(names);
  return true;
}

int32_t c32bppDIB::GetPastedFileNames(std::vector<std::string>& ListOfFiles) {
  std::string uriList;
  // ListOfFiles is left untouched and 0 is returned when the clipboard holds no URI list or the
  // list yields no names.
  if (!dragdrop::ClipboardUriList(uriList)) return 0;
  std::vector<std::string> names = dragdrop::FileNamesFromUriList(uriList);
  if (names.empty()) return 0;
  ListOfFiles = std::move(names);
  return static_cast<int32_t>(ListOfFiles.size());
}
