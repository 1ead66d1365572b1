// The composition's reading of its settings and the rules that turn them into
// an output name, an output size and the frame parameters the stages share.
//
// Two number readers are used on purpose: the lenient one (vb::Val: the
// leading number, 0 when there is none) where a setting is only ever a
// number of the choice list, and the strict whole-text one where a failure
// must skip the statement and keep the value there was.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/layer_context.h"
#include "platform/base/fileio.h"
#include "platform/ports/settings_reader.h"

namespace engine {

// The largest output side the composition makes surfaces for.
constexpr int32_t kMaxOutputSide = 16384;
// The largest output area, in pixels (32 Mi: 8192 x 4096, 5792 x 5792). A
// composition holds about seven surfaces of the output's size at once (base,
// picture layer, staging box, shadow, fill, the cached stream, the
// reflection), some 24 bytes a pixel at its peak: this budget composes in
// under 1 GB, and every camera picture up to 32 megapixels still composes at
// its own size.
constexpr int64_t kMaxOutputPixels = int64_t{1} << 25;
// The largest font size listed in the settings; always allowed.
constexpr double kMaxListedFontPoints = 72;
// Size when no size can be had from a picture.
constexpr int32_t kFallbackSide = 240;
// Interface text of the mask tag in output names.
constexpr int kMaskTagText = 155;

// The choice position of a setting; -1 when the value is not among its
// choices or the position text is not a number.
int Position(const ports::SettingsReader& settings, std::string_view key);
// The value text read strictly as a whole number (halves to even); nullopt
// when it is not one or does not fit 32 bits.
std::optional<int32_t> StrictInt(std::string_view text);
// The leading number of a text, rounded half to even to 32 bits (0 when it
// does not fit).
int32_t LenientInt(std::string_view text);

// The mask file a value of "ImageMask" names: that path below the first of
// `maskFolders` (the folders the choices were listed from, in their order)
// that holds a file there; nullopt when none does, for an empty value, an
// absolute path or one naming "..".
std::optional<std::string> MaskFilePath(const std::vector<std::string>& maskFolders, const std::string& maskValue);

// The output path built from the source (for an empty target name): beside
// the source or in the output folder, the source's stem, "_", the mask tag
// (when a mask is chosen) or `sizeTag` (SizeTag below), the file-name tag,
// "." and the format. An empty output folder means the source's folder.
std::string BuildOutputFileName(const ports::SettingsReader& settings, const std::string& sourceFileName,
                                const std::string& fileNameTag, const std::string& sizeTag);

// Decodes a picture and reports its own size; false when it does not decode.
using SizeProbe = std::function<bool(const std::string& path, int32_t& width, int32_t& height)>;

struct OutputSize {
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const OutputSize&) const = default;
};

// What became of the value that decides the output size.
enum class SizeVerdict {
  AsAsked,     // both sides came from it
  PartlyKept,  // a side that does not read (or reads below 1) kept the side there was
  OverLimit,   // its size is over the limits: the size there was stays, or
               // the fallback size when there was none
  Unusable,    // it gives no size and there was none: the fallback size
};
struct SizeOutcome {
  SizeVerdict verdict = SizeVerdict::AsAsked;
  // The mask's size decided (over the limits: would have decided); the
  // probe's `loaded` holds that size.
  bool byMask = false;
  bool operator==(const SizeOutcome&) const = default;
};

// The output size by the first rule that applies: the mask's size (when the
// mask decides the size and its file exists), the source's own size, a
// percentage of it, or the "WxH" text. Each number of the value (the
// percentage, each side) is read whole, as one decimal number with or
// without an exponent ("150", "1.5E2"). `size` holds the previous size and
// keeps a side whose rule fails (a number that is not one, or below 1); a
// size over the limits (a side above kMaxOutputSide, or more than
// `maxPixels` pixels in all) keeps the previous size on both sides. Where no
// previous size is there to keep, the size is the fallback one. The probe
// reports the picture sizes it decoded through `loaded` (the last decoded
// size).
SizeOutcome ComputeOutputSize(const ports::SettingsReader& settings, const std::string& sourceFileName,
                              const std::vector<std::string>& maskFolders, const SizeProbe& probe, OutputSize& size,
                              OutputSize& loaded, int64_t maxPixels = kMaxOutputPixels);

// The size tag of an output name: the value text of "ImageSize" as it
// stands when it gave the size ("240x240", "50%", "原始尺寸"), else the size
// that was made ("240x240"), so that the name never states a size the file
// does not hold.
std::string SizeTag(const ports::SettingsReader& settings, const SizeOutcome& outcome, const OutputSize& made);
// A size as the names and messages write it: "240x240".
std::string SizeText(const OutputSize& size);

// The largest font size, in points, of a text drawn on an output of W x H:
// its em (4/3 of the points, at 96 pixels an inch) no taller than the
// output's shorter side, so that a line still fits across the output in
// either direction; never below kMaxListedFontPoints.
double MaxFontPoints(int32_t W, int32_t H);

// The message shown when a setting's value is over a limit and the value
// before it stays: the setting's caption, the value, the limit and what is
// kept.
std::string OverLimitMessage(const std::string& caption, const std::string& value, const std::string& limit,
                             const std::string& kept);
// The message shown when a size setting's value gives no size and another
// size is used in its place: the caption, the value and the size used.
std::string UnusableSizeMessage(const std::string& caption, const std::string& value, const std::string& used);
// The message shown when a composition's source can no longer be read: the
// reason, that nothing was made or written, and the file.
std::string LostSourceMessage(const std::string& path, const std::string& reason);
// The message shown when the source's picture is refused for the memory its
// size needs: that size as the file declares it, that nothing was made or
// written, and the file.
std::string TooLargeSourceMessage(const std::string& path, int64_t width, int64_t height);
// The message shown when a composition's source gives no picture, made
// from why: a picture that needs more memory than a picture may have is
// told with the size its file declares (TooLargeSourceMessage), any other
// reason in its words (LostSourceMessage).
std::string UnreadSourceMessage(const std::string& path, const fileio::IoResult& why);
// The message shown when the source's picture cannot be drawn at the size
// of the output (too large to hold at the scale it is needed, or its
// drawing failed): the source's own size, the output's size and the file.
std::string UndrawableSourceMessage(const std::string& path, const OutputSize& source, const OutputSize& output);
// The message shown when the prepared source cannot be laid into the
// picture layer of an output of that size: the output's size and the file.
std::string UnlaidSourceMessage(const std::string& path, const OutputSize& output);
// A number as the messages write it: whole numbers without decimals, others
// with up to two.
std::string NumberText(double value);

// The frame parameters, read in their order.
FrameParameters ReadFrameParameters(const ports::SettingsReader& settings);

// The step between ruler labels: the side itself below 64, otherwise the
// number its first two decimal digits write (240 gives 24, 1024 gives 10).
int32_t RulerStep(int32_t side);

// A ruler label's extent along its ruler: from `start` to `end` (pixels).
struct LabelSpan {
  double start = 0, end = 0;
};
// Which labels of a ruler are drawn so that no two touch: at least `gap`
// pixels lie between neighbours. The first and the last label (0 and the
// side) always stay; a label between them is kept when it keeps the gap to
// the label kept before it and to the last one. Ascending indices.
std::vector<size_t> SpacedLabels(const std::vector<LabelSpan>& spans, double gap);

// Where the folder text of the status line goes: at `designLeft`, or `gap`
// pixels beyond the format text before it when that reaches further
// (`formatRight`), and no further right than `right`. A folder text too
// long for that room keeps its title and loses the beginning of its path
// ("输出目录: …/pictures/out": the folder's own name stays); when not even
// the title with "…" fits, the text is left out (empty). `measure` gives a
// text's drawn width.
struct StatusFolderPlace {
  double left = 0;
  std::string text;
};
StatusFolderPlace PlaceStatusFolder(double formatRight, double gap, double designLeft, double right,
                                    const std::string& title, const std::string& path,
                                    const std::function<double(const std::string&)>& measure);

}  // namespace engine
