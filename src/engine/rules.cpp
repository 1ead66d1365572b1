#include "engine/rules.h"

#include <cmath>

#include "engine/color_text.h"
#include "platform/base/interface_text.h"
#include "platform/base/modCommon.h"
#include "platform/base/vb.h"

namespace engine {

int Position(const ports::SettingsReader& settings, std::string_view key) {
  double value = 0;
  int32_t position = -1;
  if (!vb::TryParseNumber(settings.ComboListIndexFromKey(key), value) || !vb::TryToInt32(value, position)) return -1;
  return position < -1 ? -1 : position;
}

std::optional<int32_t> StrictInt(std::string_view text) {
  double value = 0;
  int32_t out = 0;
  if (!vb::TryParseNumber(text, value) || !vb::TryToInt32(value, out)) return std::nullopt;
  return out;
}

int32_t LenientInt(std::string_view text) {
  int32_t out = 0;
  return vb::TryToInt32(vb::Val(text), out) ? out : 0;
}

std::optional<std::string> MaskFilePath(const std::string& programFolder, const std::string& maskValue) {
  if (maskValue.empty() || maskValue.front() == '/') return std::nullopt;
  size_t start = 0;
  while (start <= maskValue.size()) {
    const size_t slash = maskValue.find('/', start);
    const size_t end = slash == std::string::npos ? maskValue.size() : slash;
    if (maskValue.compare(start, end - start, "..") == 0) return std::nullopt;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return modCommon::AddBackslash(programFolder) + "Mask/" + maskValue;
}

namespace {

// The folder part of a path ("" for a bare file name).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::string BuildOutputFileName(const ports::SettingsReader& settings, const std::string& sourceFileName,
                                const std::string& fileNameTag) {
  const std::string tag =
      Position(settings, "ImageMask") > 0 ? uitext::InterfaceText(kMaskTagText) : settings.ListFromKey("ImageSize");
  const std::string stem = modCommon::GetPathPart(sourceFileName, ".");
  std::string folder;
  if (Position(settings, "OutputToSource") == 0) {
    folder = FolderOf(sourceFileName);
  } else {
    folder = settings.ListFromKey("OutputFolder");
    folder = folder.empty() ? FolderOf(sourceFileName) : modCommon::AddBackslash(folder);
  }
  return folder + stem + "_" + tag + fileNameTag + "." + settings.ListFromKey("ImageFormat");
}

namespace {

bool SideFits(int64_t side) { return side >= 1 && side <= kMaxOutputSide; }

// Probes a picture; the output takes its size, or the fallback size when it
// does not decode.
void SizeFromPicture(const SizeProbe& probe, const std::string& path, OutputSize& size, OutputSize& loaded,
                     double percent) {
  int32_t w = 0, h = 0;
  if (!probe || !probe(path, w, h)) {
    size = {kFallbackSide, kFallbackSide};
    return;
  }
  loaded = {w, h};
  const double ws = vb::RoundHalfEven(w * percent), hs = vb::RoundHalfEven(h * percent);
  const int64_t nw = static_cast<int64_t>(ws) / 100, nh = static_cast<int64_t>(hs) / 100;
  if (std::isfinite(ws) && std::fabs(ws) < 1e15 && SideFits(nw)) size.width = static_cast<int32_t>(nw);
  if (std::isfinite(hs) && std::fabs(hs) < 1e15 && SideFits(nh)) size.height = static_cast<int32_t>(nh);
}

}  // namespace

void ComputeOutputSize(const ports::SettingsReader& settings, const std::string& sourceFileName,
                       const std::string& programFolder, const SizeProbe& probe, OutputSize& size,
                       OutputSize& loaded) {
  if (Position(settings, "ImageSizeControl") == 0 && Position(settings, "ImageMask") > 0) {
    const auto mask = MaskFilePath(programFolder, settings.ListFromKey("ImageMask"));
    if (mask && modCommon::FileExists(*mask)) {
      SizeFromPicture(probe, *mask, size, loaded, 100);
      return;
    }
  }
  const std::string sizeText = settings.ListFromKey("ImageSize");
  if (Position(settings, "ImageSize") == 0) {
    if (sourceFileName.empty()) {
      size = {kFallbackSide, kFallbackSide};
    } else {
      SizeFromPicture(probe, sourceFileName, size, loaded, 100);
    }
    return;
  }
  if (sizeText.find('%') != std::string::npos) {
    if (sourceFileName.empty()) {
      size = {kFallbackSide, kFallbackSide};
      return;
    }
    std::string number;
    for (char c : sizeText) {
      if (c != '%') number += c;
    }
    SizeFromPicture(probe, sourceFileName, size, loaded, vb::Val(number));
    return;
  }
  // "WxH": split at each lower-case "x"; a piece that is not a whole number
  // (or a side out of range) leaves that side unchanged.
  const size_t x = sizeText.find('x');
  const auto width = StrictInt(std::string_view(sizeText).substr(0, x));
  if (width && SideFits(*width)) size.width = *width;
  if (x == std::string::npos) return;
  const size_t x2 = sizeText.find('x', x + 1);
  const auto height = StrictInt(std::string_view(sizeText).substr(x + 1, x2 == std::string::npos ? x2 : x2 - x - 1));
  if (height && SideFits(*height)) size.height = *height;
}

FrameParameters ReadFrameParameters(const ports::SettingsReader& settings) {
  FrameParameters p;
  int16_t value16 = 0;
  if (vb::TryToInt16(vb::Val(settings.ListFromKey("ImageFrameWidth")), value16)) p.FrameWidth = value16;
  if (vb::TryToInt16(vb::Val(settings.ListFromKey("ImageRadiusSize")), value16)) p.CornerRadius = value16;
  p.FrameColor = ColorTextToRGB(settings.ListFromKey("ImageFrameColor"));
  p.BackShapeFillColor1 = ColorTextToRGB(settings.ListFromKey("ImageBackShapeColor1"));
  p.BackShapeFillColor2 = ColorTextToRGB(settings.ListFromKey("ImageBackShapeColor2"));
  p.BackShapePenColor = ColorTextToRGB(settings.ListFromKey("ImageBackShapeColor3"));
  if (Position(settings, "ImageBackShapeFrameWidth") != 0) {
    if (const auto width = StrictInt(settings.ListFromKey("ImageBackShapeFrameWidth"))) p.BackShapePenWidth = *width;
  }
  // The inset adds as 16-bit numbers; a sum beyond 16 bits skips the
  // statement and leaves the inset at 0.
  int16_t extra = 0;
  if (vb::TryToInt16(vb::Val(settings.ListFromKey("ImageBackShapeWidth")), extra)) {
    const int32_t sum = int32_t{p.FrameWidth} + extra;
    if (sum >= INT16_MIN && sum <= INT16_MAX) p.LayerInset = sum;
  }
  return p;
}

int32_t RulerStep(int32_t side) {
  if (side < 64) return side;
  return std::stoi(std::to_string(side).substr(0, 2));
}

}  // namespace engine
