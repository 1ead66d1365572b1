// The bridge through which a surface uses the platform imaging service:
// availability, start-up and shut-down, decoding a file or bytes into a
// surface, encoding a surface as PNG or JPEG, and drawing a surface with
// interpolation, mirroring, a colour matrix and rotation.
//
// Decoding uses libpng, libjpeg-turbo, libtiff and giflib; encoding libpng and
// libjpeg-turbo; drawing Cairo plus a colour-matrix pass of our own.
//
// Implemented in:
//   cGDIPlus.cpp         session handling and availability
//   cGDIPlus_codec.cpp   LoadImageToDIB, SaveToPNG, SaveToJPG
//   cGDIPlus_render.cpp  RenderDIB, SetRotateFlip
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/draw/gdi.h"

class c32bppDIB;

// Rotate-flip codes of the wrapped bitmap.
namespace RotateFlip {
constexpr int32_t None = 0;
constexpr int32_t HalfTurn = 2;   // both flips
constexpr int32_t FlipX = 4;      // left-right
constexpr int32_t FlipY = 6;      // top-bottom
}  // namespace RotateFlip

class cGDIPlus {
 public:
  cGDIPlus() = default;
  ~cGDIPlus();
  cGDIPlus(const cGDIPlus&) = delete;
  cGDIPlus& operator=(const cGDIPlus&) = delete;

  // True when the service is usable. With KeepToken false the probe starts
  // and shuts down at once; with KeepToken true `gdiToken` receives a running
  // start-up the caller must shut down. True at once when the bridge already
  // holds its own start-up.
  bool isGDIplusOk(uint32_t* gdiToken = nullptr, bool KeepToken = false);
  bool SaveToPNG(const std::string& filename, std::vector<uint8_t>& outStream, c32bppDIB& cHost,
                 uint32_t GlobalToken = 0);
  bool SaveToJPG(const std::string& filename, std::vector<uint8_t>& outStream, c32bppDIB& cHost,
                 int32_t Quality = 80, uint32_t GlobalToken = 0);

  // Library-internal.
  bool LoadImageToDIB(const std::string& filename, const std::vector<uint8_t>& inStream, c32bppDIB& cHost,
                      uint32_t GlobalToken = 0);
  // Start (stop false): token receives the new start-up. Stop: forgets the
  // wrapped bitmap, shuts the token's start-up down, resets the rotate-flip.
  bool StartOrStopSession(uint32_t& token, bool stop);
  bool RenderDIB(c32bppDIB& cHost, gdi::HDC destinationDC, float Angle, int32_t Opacity, int32_t destX,
                 int32_t destY, int32_t destWidth, int32_t destHeight, int32_t SrcX, int32_t SrcY, int32_t srcWidth,
                 int32_t srcHeight, bool HighQualityInterpolation, int32_t grayScale, uint32_t GlobalToken,
                 float LightAdjustment);

  uint32_t OwnToken() const { return m_OwnToken; }
  int32_t RotateFlipState() const { return m_RotateFlipState; }
  bool HasWrapBitmap() const { return m_WrapHost != nullptr; }

 private:
  // Makes sure a start-up is running for an operation: the caller's token,
  // or the bridge's own (started here when missing).
  bool EnsureRunning(uint32_t GlobalToken);
  // Brings the wrapped bitmap to the wanted rotate-flip code.
  void SetRotateFlip(int32_t wanted);
  void WrapHost(c32bppDIB& cHost);

  // The surface whose pixels the bridge draws and encodes (its "wrapped
  // bitmap"); the pixels are addressed in place, never copied for the wrap.
  const c32bppDIB* m_WrapHost = nullptr;
  uint32_t m_OwnToken = 0;
  int32_t m_RotateFlipState = RotateFlip::None;
};
