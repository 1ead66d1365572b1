#include "engine/rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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

std::optional<std::string> MaskFilePath(const std::vector<std::string>& maskFolders, const std::string& maskValue) {
  if (maskValue.empty() || maskValue.front() == '/') return std::nullopt;
  size_t start = 0;
  while (start <= maskValue.size()) {
    const size_t slash = maskValue.find('/', start);
    const size_t end = slash == std::string::npos ? maskValue.size() : slash;
    if (maskValue.compare(start, end - start, "..") == 0) return std::nullopt;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  for (const std::string& folder : maskFolders) {
    if (folder.empty()) continue;
    const std::string path = modCommon::AddBackslash(folder) + maskValue;
    if (modCommon::FileExists(path)) return path;
  }
  return std::nullopt;
}

namespace {

// The folder part of a path ("" for a bare file name).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::string BuildOutputFileName(const ports::SettingsReader& settings, const std::string& sourceFileName,
                                const std::string& fileNameTag, const std::string& sizeTag) {
  const std::string tag = Position(settings, "ImageMask") > 0 ? uitext::InterfaceText(kMaskTagText) : sizeTag;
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

// How a size rule went: a side over the limit, a side kept from before, the
// mask's size taken.
struct RuleNotes {
  bool over = false;
  bool kept = false;
  bool byMask = false;
};

// One side of a size rule's result, a whole number (or infinite, or NaN).
// A side that is no size (NaN, below 1) leaves that side as it was; a side
// above the largest refuses the whole size.
void TakeSide(double side, int32_t& out, RuleNotes& notes) {
  if (std::isnan(side) || side < 1) {
    notes.kept = true;
    return;
  }
  if (side > kMaxOutputSide) {
    notes.over = true;
    return;
  }
  out = static_cast<int32_t>(side);
}

// p percent of a picture side: round-half-even(side x p) divided by 100,
// truncating; out-of-range products stay infinite or huge, never converted.
double PercentOfSide(int32_t side, double percent) {
  const double scaled = vb::RoundHalfEven(side * percent);
  if (std::fabs(scaled) < 1e15) return static_cast<double>(static_cast<int64_t>(scaled) / 100);
  return scaled;
}

// Probes a picture; the output takes its size, or the fallback size when it
// does not decode.
void SizeFromPicture(const SizeProbe& probe, const std::string& path, OutputSize& size, OutputSize& loaded,
                     double percent, RuleNotes& notes) {
  int32_t w = 0, h = 0;
  if (!probe || !probe(path, w, h)) {
    size = {kFallbackSide, kFallbackSide};
    return;
  }
  loaded = {w, h};
  TakeSide(PercentOfSide(w, percent), size.width, notes);
  TakeSide(PercentOfSide(h, percent), size.height, notes);
}

// A side of "WxH": the whole text, blanks around it allowed, is one decimal
// number, an exponent included ("1.5E2" is 150, "1e23" is 1e23); NaN for
// anything else ("2e", "1d2", "50px").
double SizeNumber(std::string_view text) {
  double value = 0;
  if (!vb::TryParseNumber(text, value)) return std::nan("");
  return value;
}

// The percentage: the leading number of the text, as the lenient reading
// takes it, but with its exponent read whole ("1e23" is 1e23, not 1; "50px"
// is 50; "2e" is 2, as an "e" with no digits after it is no exponent).
double PercentNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  size_t end = i;
  if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
  bool digits = false, point = false;
  for (; end < text.size(); ++end) {
    if (text[end] >= '0' && text[end] <= '9') {
      digits = true;
    } else if (text[end] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return 0;
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    size_t exponent = end + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    if (exponent < text.size() && text[exponent] >= '0' && text[exponent] <= '9') {
      while (exponent < text.size() && text[exponent] >= '0' && text[exponent] <= '9') ++exponent;
      end = exponent;
    }
  }
  return SizeNumber(text.substr(i, end - i));
}

// A piece of "WxH" as a whole number (halves to even); NaN when the whole
// piece is not a number.
double WholePiece(std::string_view text) { return vb::RoundHalfEven(SizeNumber(text)); }

// The size by the rules, into `size`, and how the rule went.
void SizeByRules(const ports::SettingsReader& settings, const std::string& sourceFileName,
                 const std::vector<std::string>& maskFolders, const SizeProbe& probe, OutputSize& size,
                 OutputSize& loaded, RuleNotes& notes) {
  if (Position(settings, "ImageSizeControl") == 0 && Position(settings, "ImageMask") > 0) {
    if (const auto mask = MaskFilePath(maskFolders, settings.ListFromKey("ImageMask"))) {
      notes.byMask = true;
      SizeFromPicture(probe, *mask, size, loaded, 100, notes);
      return;
    }
  }
  const std::string sizeText = settings.ListFromKey("ImageSize");
  if (Position(settings, "ImageSize") == 0) {
    if (sourceFileName.empty()) {
      size = {kFallbackSide, kFallbackSide};
    } else {
      SizeFromPicture(probe, sourceFileName, size, loaded, 100, notes);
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
    SizeFromPicture(probe, sourceFileName, size, loaded, PercentNumber(number), notes);
    return;
  }
  // "WxH": split at each lower-case "x"; a piece that is not a whole number
  // (or a side below 1) leaves that side unchanged.
  const size_t x = sizeText.find('x');
  TakeSide(WholePiece(std::string_view(sizeText).substr(0, x)), size.width, notes);
  if (x == std::string::npos) {
    notes.kept = true;
    return;
  }
  const size_t x2 = sizeText.find('x', x + 1);
  TakeSide(WholePiece(std::string_view(sizeText).substr(x + 1, x2 == std::string::npos ? x2 : x2 - x - 1)),
           size.height, notes);
}

}  // namespace

SizeOutcome ComputeOutputSize(const ports::SettingsReader& settings, const std::string& sourceFileName,
                              const std::vector<std::string>& maskFolders, const SizeProbe& probe, OutputSize& size,
                              OutputSize& loaded, int64_t maxPixels) {
  OutputSize result = size;
  RuleNotes notes;
  SizeByRules(settings, sourceFileName, maskFolders, probe, result, loaded, notes);
  SizeOutcome outcome;
  outcome.byMask = notes.byMask;
  // Before the first size there is none to keep: the fallback size.
  const auto keepOrFallback = [&size] {
    if (size.width < 1 || size.height < 1) size = {kFallbackSide, kFallbackSide};
  };
  if (notes.over || int64_t{result.width} * result.height > maxPixels) {
    keepOrFallback();
    outcome.verdict = SizeVerdict::OverLimit;
    return outcome;
  }
  // A side that did not read kept the side there was; with none there,
  // nothing usable came of the value.
  if (result.width < 1 || result.height < 1) {
    keepOrFallback();
    outcome.verdict = SizeVerdict::Unusable;
    return outcome;
  }
  size = result;
  outcome.verdict = notes.kept ? SizeVerdict::PartlyKept : SizeVerdict::AsAsked;
  return outcome;
}

std::string SizeText(const OutputSize& size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

std::string SizeTag(const ports::SettingsReader& settings, const SizeOutcome& outcome, const OutputSize& made) {
  if (outcome.verdict == SizeVerdict::AsAsked) return settings.ListFromKey("ImageSize");
  return SizeText(made);
}

double MaxFontPoints(int32_t W, int32_t H) {
  const double shorter = std::max(0, std::min(W, H));
  return std::max(kMaxListedFontPoints, shorter * 3 / 4);
}

std::string NumberText(double value) {
  if (!std::isfinite(value)) return value > 0 ? "∞" : value < 0 ? "-∞" : "?";
  char text[64];
  if (std::fabs(value) >= 1e15) {
    std::snprintf(text, sizeof text, "%.3g", value);
  } else if (value == std::floor(value)) {
    std::snprintf(text, sizeof text, "%.0f", value);
  } else {
    std::snprintf(text, sizeof text, "%.2f", value);
    // "8.25", "8.50" -> "8.5"
    std::string t = text;
    while (!t.empty() && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
    return t;
  }
  return text;
}

namespace {

// A value as a message shows it: a hand-edited value can be any length, so
// only its beginning (cut between characters).
std::string ShownValue(const std::string& value) {
  if (value.size() <= 64) return value;
  size_t cut = 64;
  while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
  return value.substr(0, cut) + "...";
}

}  // namespace

std::string OverLimitMessage(const std::string& caption, const std::string& value, const std::string& limit,
                             const std::string& kept) {
  return "“" + caption + "”的值 " + ShownValue(value) + " 超出上限（" + limit + "），仍用 " + kept + "。";
}

std::string UnusableSizeMessage(const std::string& caption, const std::string& value, const std::string& used) {
  return "“" + caption + "”的值 " + ShownValue(value) + " 不是可用的尺寸，改用 " + used + "。";
}

std::string LostSourceMessage(const std::string& path, const std::string& reason) {
  return "无法读取来源图片（" + reason + "），没有生成图片，也没有写入文件：\n" + path;
}

std::string TooLargeSourceMessage(const std::string& path, int64_t width, int64_t height) {
  return "来源图片（" + std::to_string(width) + "x" + std::to_string(height) +
         "）太大，内存不够读入，没有生成图片，也没有写入文件：\n" + path;
}

std::string UnreadSourceMessage(const std::string& path, const fileio::IoResult& why) {
  if (why.reason == fileio::Reason::PictureTooLarge && why.width > 0 && why.height > 0) {
    return TooLargeSourceMessage(path, why.width, why.height);
  }
  // A picture too large without its size (which no reader gives) is told
  // as memory too short, never with a size of nothing.
  return LostSourceMessage(
      path, why.reason == fileio::Reason::PictureTooLarge ? fileio::ReasonText(fileio::Reason::OutOfMemory) : why.Text());
}

std::string UndrawableSourceMessage(const std::string& path, const OutputSize& source, const OutputSize& output) {
  return "来源图片（" + SizeText(source) + "）太大，内存不够做成 " + SizeText(output) + " 的图片：\n" + path;
}

std::string UnlaidSourceMessage(const std::string& path, const OutputSize& output) {
  return "来源图片不能画进 " + SizeText(output) + " 的图片：\n" + path;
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

std::vector<size_t> SpacedLabels(const std::vector<LabelSpan>& spans, double gap) {
  std::vector<size_t> kept;
  if (spans.empty()) return kept;
  const size_t last = spans.size() - 1;
  kept.push_back(0);
  for (size_t i = 1; i < last; ++i) {
    if (spans[i].start - spans[kept.back()].end >= gap && spans[last].start - spans[i].end >= gap) kept.push_back(i);
  }
  // Every label kept between keeps the gap to the last one, so only the
  // first can touch it: a side too short for both shows only its size.
  if (last > 0) {
    if (spans[last].start - spans[kept.back()].end < gap) kept.pop_back();
    kept.push_back(last);
  }
  return kept;
}

StatusFolderPlace PlaceStatusFolder(double formatRight, double gap, double designLeft, double right,
                                    const std::string& title, const std::string& path,
                                    const std::function<double(const std::string&)>& measure) {
  StatusFolderPlace place;
  place.left = std::max(designLeft, formatRight + gap);
  const double room = right - place.left;
  if (measure(title + path) <= room) {
    place.text = title + path;
    return place;
  }
  // The starts of the path's characters: a cut never splits one.
  std::vector<size_t> starts;
  for (size_t i = 0; i < path.size(); ++i)
    if ((static_cast<unsigned char>(path[i]) & 0xC0) != 0x80) starts.push_back(i);
  starts.push_back(path.size());
  const std::string ellipsis = "\u2026";
  const auto fits = [&](size_t k) { return measure(title + ellipsis + path.substr(starts[k])) <= room; };
  // The longest end of the path that fits (a longer end is never narrower).
  size_t lo = 0, hi = starts.size() - 1;
  if (!fits(hi)) return place;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (fits(mid)) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  place.text = title + ellipsis + path.substr(starts[lo]);
  return place;
}

}  // namespace engine
