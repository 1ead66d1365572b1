#include "engine/engine.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

#include "codecs/modSavePic.h"
#include "codecs/writer_table.h"
#include "effects/GDIPlusAPI.h"
#include "effects/modDrawImage.h"
#include "engine/base_layers.h"
#include "engine/color_text.h"
#include "engine/placement.h"
#include "engine/reflection.h"
#include "engine/rules.h"
#include "engine/source_stages.h"
#include "platform/base/fileio.h"
#include "platform/base/interface_text.h"
#include "platform/base/modCommon.h"
#include "platform/base/random.h"
#include "platform/ports/ui_port.h"
#include "platform/base/vb.h"
#include "platform/draw/pixel_memory.h"
#include "platform/pictureio/imageio.h"

namespace engine {
namespace {

constexpr int kOverwriteQuestion = 245;
// The output information of a save that wrote nothing.
constexpr const char* kNotSavedText = "未保存";

int32_t R(double x) { return vb::ToInt32Saturated(vb::RoundHalfEven(x)); }

}  // namespace

Engine::Engine(const ports::SettingsReader& settings, MainWindowState& state)
    : settings_(settings), state_(state), sourceGuard_([this] { return state_.SourceFileName; }) {
  picBack.SetScaleMode(toolkit::vbPixels);
  picBack.SetAutoRedraw(true);
  picBack.SetBackColor(0xFFFFFF);
  picShow.SetScaleMode(toolkit::vbPixels);
  picShow.SetAutoRedraw(true);
  gdi::Font showFont;
  showFont.name = "Verdana";
  showFont.size = 8.25;
  picShow.SetFont(showFont);
}

Engine::~Engine() = default;

std::chrono::system_clock::time_point Engine::Now() const {
  return Clock ? Clock() : std::chrono::system_clock::now();
}

fileio::IoResult Engine::SourceDecodes(const std::string& path) {
  // A file that cannot be read now says why, even when its picture is still
  // in the cache; one that can holds a picture a reader takes, or none.
  if (const fileio::IoResult readable = fileio::CheckReadable(path); !readable) return readable;
  int32_t w = 0, h = 0;
  if (cache_.Size(path, w, h)) {
    return w > 0 && h > 0 ? fileio::IoResult{} : fileio::IoResult::Because(fileio::Reason::NotAPicture);
  }
  return cache_.Failure();
}

SizeOutcome Engine::OutputSizeNow(OutputSize& size, OutputSize& loaded) {
  loaded = {state_.LoadedImageWidth, state_.LoadedImageHeight};
  return ComputeOutputSize(
      settings_, state_.SourceFileName, MaskFolders,
      [this](const std::string& path, int32_t& w, int32_t& h) { return ProbeSize(path, w, h); }, size, loaded,
      MaxOutputPixels);
}

std::string Engine::OutputFileNameNow() {
  if (state_.SourceFileName.empty()) return "";
  OutputSize size{state_.OutputWidth, state_.OutputHeight}, loaded;
  const SizeOutcome sized = OutputSizeNow(size, loaded);
  // Outside a composition nothing read for the name is kept.
  if (!running_) sideFiles_.Clear();
  return BuildOutputFileName(settings_, state_.SourceFileName, state_.FileNameTag, SizeTag(settings_, sized, size));
}

bool Engine::ProbeSize(const std::string& path, int32_t& width, int32_t& height) {
  int32_t w = 0, h = 0;
  int64_t declaredW = 0, declaredH = 0;
  if (path == state_.SourceFileName) {
    if (!cache_.Size(path, w, h)) return false;
  } else if (sideFiles_.DeclaredSize(path, declaredW, declaredH) &&
             (declaredW > kMaxOutputSide || declaredH > kMaxOutputSide || declaredW * declaredH > MaxOutputPixels)) {
    // A size no output takes is told from the header: the picture is not
    // decoded for it. (Declared sides fit 31 bits: the start refuses more.)
    w = static_cast<int32_t>(declaredW);
    h = static_cast<int32_t>(declaredH);
  } else if (!sideFiles_.Size(path, w, h) || w <= 0) {
    return false;
  }
  width = state_.LoadedImageWidth = w;
  height = state_.LoadedImageHeight = h;
  return true;
}

c32bppDIB* Engine::MaskPicture() {
  if (maskOverLimit_ || Position(settings_, "ImageMask") <= 0) return nullptr;
  const auto mask = MaskFilePath(MaskFolders, settings_.ListFromKey("ImageMask"));
  if (!mask) return nullptr;
  c32bppDIB* picture = sideFiles_.Get(*mask);
  return picture != nullptr && picture->Width() > 0 ? picture : nullptr;
}

// ---------------------------------------------------------------------------
// The driver

void PreparedSource::LetGo() {
  if (box != nullptr) box->SetSize(0, 0);
  box = nullptr;
  picture = nullptr;
}

CompositionResult Engine::CreateImage(const std::string& filename, bool SaveNow, bool RefreshNow) {
  // A composition asked for while one runs (a modal question pumps events)
  // returns at once.
  if (running_) return {};
  running_ = true;
  struct Finish {
    Engine& e;
    ~Finish() {
      e.running_ = false;
      // The pictures read for this composition alone go with it.
      e.sideFiles_.Clear();
      e.maskOverLimit_ = false;
      if (e.ShowBusy) e.ShowBusy(false);
    }
  } finish{*this};

  if (ShowBusy) ShowBusy(true);
  // Showing the cached picture again says what became of its file when it
  // was composed; everything else reports on its own save.
  StartResult(!RefreshNow && !SaveNow);

  if (RefreshNow && EndedOnALostSource()) return last_;
  DecideOutput(filename);
  const FrameParameters frame = ReadFrameParameters(settings_);

  // The pictures of the steps up to the composed one are of one size, the
  // output's: a block one step lets go serves the next, and one of another
  // size (the decoded source, the last composition's picture of another
  // size) goes back to the system as soon as it is freed. The picture of
  // the last composition goes first, as this one replaces it: the cache
  // holds this composition's picture or none, and a composition that makes
  // no picture must not leave an older one behind.
  std::optional<pixelmem::Reuse> reuse(std::in_place);
  const int64_t outputBytes = int64_t{std::max(0, state_.OutputWidth)} * std::max(0, state_.OutputHeight) * 4;
  pixelmem::ServeOnly(static_cast<size_t>(outputBytes));
  if (RefreshNow) state_.ComposedPicture.clear();
  PreparedSource prepared = PrepareComposition(frame, RefreshNow);
  PaintWorkspace(state_.OutputWidth, state_.OutputHeight);
  // The source file's bytes kept for the workspace's view go with it.
  cache_.LetBytesGo();

  // The picture composed now, which the cache takes; on a redisplay the
  // cached picture as its file reads back, which a redisplay that saves
  // writes (and which the alpha of a few pictures changes).
  std::unique_ptr<c32bppDIB> picture;
  bool made = true;
  if (RefreshNow) {
    if (prepared.outcome != PreparedSource::Outcome::Undrawable) picture = ComposeLayers(frame, prepared);
    made = picture != nullptr;
    if (!made) {
      TellNoPicture(prepared);
    } else if (picture->Width() > 0) {
      state_.ComposedPicture.Take(*picture);
    }
  } else if (SaveNow || !state_.ComposedPicture.ReadsBackUnchanged()) {
    picture = ReadBackCachedPicture();
  }
  reuse.reset();
  // What is shown and saved is the cache's own picture unless this call
  // holds one of its own (a redisplay shows the cached picture itself when
  // reading its file back gives the same pixels).
  c32bppDIB none;
  c32bppDIB& shown = picture && picture->Handle() != nullptr ? *picture
                     : !state_.ComposedPicture.empty()     ? state_.ComposedPicture.Picture()
                                                           : none;
  DrawPreview(shown);
  SaveStep(filename, SaveNow, RefreshNow, made, shown);
  picture.reset();
  EndComposition(frame, RefreshNow);
  return last_;
}

// A source that can no longer be read (removed, replaced by something that
// is no picture, no longer readable for the user) gives no picture: that is
// told, nothing is written, and the workspace shows no picture, neither one
// made of the frame colour nor the previous one, which a redraw would
// otherwise show and a save write as this one. Its picture kept in memory is
// let go with it.
bool Engine::EndedOnALostSource() {
  if (state_.SourceFileName.empty()) return false;
  const fileio::IoResult readable = SourceDecodes(state_.SourceFileName);
  if (readable) return false;
  notices_.push_back({UnreadSourceMessage(state_.SourceFileName, readable)});
  cache_.Clear();
  state_.ComposedPicture.clear();
  state_.OutputFileName.clear();
  PaintWorkspace(0, 0, false);
  EndComposition(ReadFrameParameters(settings_), true);
  return true;
}

void Engine::StartResult(bool keepSaveReport) {
  if (!keepSaveReport) {
    last_.Outcome = SaveOutcome::NotAsked;
    last_.SaveFailure.clear();
    last_.OutputInfo.clear();
  }
  last_.StatusFormatText.clear();
  last_.StatusFolderText.clear();
  last_.StatusPieces.clear();
  last_.Notices.clear();
  notices_.clear();
}

// Output size, then the output name, which states the size made. A value
// that gave no size, or a size over the limits, is told.
void Engine::DecideOutput(const std::string& filename) {
  OutputSize size{state_.OutputWidth, state_.OutputHeight}, loaded;
  const SizeOutcome sized = OutputSizeNow(size, loaded);
  // A mask whose size no output takes is not drawn either.
  maskOverLimit_ = sized.verdict == SizeVerdict::OverLimit && sized.byMask;
  if (sized.verdict == SizeVerdict::OverLimit) {
    const std::string limit =
        "每边最多 " + std::to_string(kMaxOutputSide) + " 像素，共最多 " + std::to_string(MaxOutputPixels) + " 像素";
    if (sized.byMask) {
      // The mask decided the size: the message names the mask and its size.
      notices_.push_back({OverLimitMessage(settings_.TitleTextFromKey("ImageMask"),
                                           settings_.ListFromKey("ImageMask") + "（" + SizeText(loaded) + "）",
                                           limit, SizeText(size))});
    } else {
      notices_.push_back({OverLimitMessage(settings_.TitleTextFromKey("ImageSize"), settings_.ListFromKey("ImageSize"),
                                           limit, SizeText(size))});
    }
  } else if (sized.verdict == SizeVerdict::Unusable) {
    notices_.push_back({UnusableSizeMessage(settings_.TitleTextFromKey("ImageSize"),
                                            settings_.ListFromKey("ImageSize"), SizeText(size))});
  }
  state_.OutputWidth = size.width;
  state_.OutputHeight = size.height;
  if (!filename.empty() || state_.SourceFileName.empty()) {
    state_.OutputFileName = filename;
  } else {
    state_.OutputFileName = BuildOutputFileName(settings_, state_.SourceFileName, state_.FileNameTag,
                                                SizeTag(settings_, sized, size));
  }
}

// Source preparation. A source whose picture cannot be drawn at this size,
// or laid into the picture layer, makes no picture: nothing is composed or
// written, and that is told. A redisplay shows the cached picture and needs
// no prepared source: it only tells again what the preparation tells (a
// calendar font over its limit), so that a value told once is not told anew
// by the next composition.
PreparedSource Engine::PrepareComposition(const FrameParameters& frame, bool RefreshNow) {
  if (state_.SourceFileName.empty()) return {};
  if (!RefreshNow) {
    if (ChosenCalendar(settings_)) {
      std::vector<std::string> told;
      CalendarFontPoints(settings_, state_.OutputWidth, state_.OutputHeight, &told);
      for (std::string& text : told) notices_.push_back({std::move(text)});
    }
    return {};
  }
  picShow.Cls();
  int16_t style = kCover;
  int32_t cut = 0;
  const int cutChoice = Position(settings_, "ImageCut");
  if (cutChoice == 4) {
    style = kStretch;
  } else {
    cut = state_.CropOffset != -1 ? state_.CropOffset : cutChoice;
  }
  return PrepareSource(picShow, state_.SourceFileName,
                       {.placement = {.Style = style,
                                      .newWidth = state_.OutputWidth,
                                      .newHeight = state_.OutputHeight,
                                      .CutPos = cut,
                                      .CutOffset = frame.LayerInset},
                        .FileFormat = settings_.ListFromKey("ImageFormat")});
}

void Engine::TellNoPicture(PreparedSource& source) {
  source.LetGo();
  const OutputSize output{state_.OutputWidth, state_.OutputHeight};
  if (source.outcome == PreparedSource::Outcome::Undrawable) {
    // A source whose decode failed says why (damaged, too large with its
    // size, a file too large); one that decodes could not be drawn at this
    // size, which is told with its own size.
    OutputSize own;
    notices_.push_back({cache_.Size(state_.SourceFileName, own.width, own.height)
                            ? UndrawableSourceMessage(state_.SourceFileName, own, output)
                            : UnreadSourceMessage(state_.SourceFileName, cache_.Failure()),
                        true});
  } else {
    notices_.push_back({UnlaidSourceMessage(state_.SourceFileName, output), true});
  }
}

std::unique_ptr<c32bppDIB> Engine::ReadBackCachedPicture() const {
  auto picture = std::make_unique<c32bppDIB>();
  picture->LoadPicture_Stream(state_.ComposedPicture.Bytes(), 0, 0, 0, 0, false, 32);
  // The cache is a 32-bit picture; an opaque one reloads without the alpha
  // flag, and a BMP written from it must still be 32-bit.
  if (picture->Width() > 0) picture->SetAlpha(true);
  return picture;
}

void Engine::SaveStep(const std::string& filename, bool SaveNow, bool RefreshNow, bool made, c32bppDIB& shown) {
  const bool haveSource = !state_.SourceFileName.empty() && modCommon::FileExists(state_.SourceFileName);
  if (SaveNow && RefreshNow && !made) {
    if (Position(settings_, "OutputInfo") == 0) {
      last_.OutputInfo = std::string(kNotSavedText) + " [" + state_.OutputFileName + "]";
      DrawOutputInfo();
    }
  } else if (SaveNow && (!filename.empty() || haveSource)) {
    SaveOutput(shown);
  } else if (!RefreshNow && !SaveNow) {
    DrawOutputInfo();
  }
}

// The steps that end every composition: the status line, the workspace
// shown, the panel's strength, the notices told and what it made.
void Engine::EndComposition(const FrameParameters& frame, bool RefreshNow) {
  const uint32_t haloColor = Position(settings_, "CreateCheckerBoard") == 0 ? 0xFFFFFFu : frame.FrameColor;
  if (Position(settings_, "OutputInfo") == 0) DrawStatusLine(haloColor);
  picBack.Refresh();
  if (const auto opacity = StrictInt(settings_.ListFromKey("ToolbarOpacity"));
      opacity && *opacity >= 0 && *opacity <= 255 && ApplyPanelOpacity) {
    ApplyPanelOpacity(static_cast<uint8_t>(*opacity));
  }
  // A value over its limit is told once, not again on every redraw while it
  // stays. A redisplay from the cache recomposes no layer: what the layers
  // told stays as it was.
  told_.Tell(notices_, RefreshNow);
  for (const Notice& notice : notices_) last_.Notices.push_back(notice.text);
  last_.Ran = true;
  last_.OutputWidth = state_.OutputWidth;
  last_.OutputHeight = state_.OutputHeight;
  last_.OutputFileName = state_.OutputFileName;
  last_.ComposedPicture = &state_.ComposedPicture;
}

void Engine::DrawStatusLine(uint32_t haloColor) {
  const auto item = [this](const char* key) {
    return settings_.TitleTextFromKey(key) + ": " + settings_.ListFromKey(key);
  };
  last_.StatusFormatText = item("ImageFormat") + "     " + item("DeverovuSaveNow") + "    " + item("DeverovuNow");
  const std::string folderTitle = settings_.TitleTextFromKey("OutputFolder") + ": ";
  std::string folder;
  bool folderShown = true;
  const int where = Position(settings_, "OutputToSource");
  if (where == 0) {
    folder = modCommon::TextBefore(state_.SourceFileName, "/", -1);
  } else if (where == 1) {
    folder = settings_.ListFromKey("OutputFolder");
  } else {
    folderShown = false;
  }
  last_.StatusFolderText = folderShown ? folderTitle + folder : std::string();
  const int32_t y = R(picBack.ScaleHeight() - 25);
  constexpr int32_t kFormatLeft = 30, kFolderLeft = 280, kRightMargin = 10;
  const std::string& format = last_.StatusFormatText;
  last_.StatusPieces.assign(1, {format, kFormatLeft, y});
  modDrawImage::DrawHaloText(picBack, format, kInfoTextColor, haloColor, 1, 0, kFormatLeft, y, nullptr);
  if (!folderShown) return;
  // The folder text never runs into the format text (a wider font or longer
  // captions push it right) nor off the workspace: it is shortened to the
  // room there is, or left out.
  const auto measure = [this](const std::string& text) { return picBack.TextWidth(text); };
  const StatusFolderPlace place =
      PlaceStatusFolder(kFormatLeft + measure(format), measure("    "), kFolderLeft,
                        picBack.PixelWidth() - kRightMargin, folderTitle, folder, measure);
  if (place.text.empty()) return;
  const int32_t x = static_cast<int32_t>(std::ceil(place.left));
  last_.StatusPieces.push_back({place.text, x, y});
  modDrawImage::DrawHaloText(picBack, place.text, kInfoTextColor, haloColor, 1, 0, x, y, nullptr);
}

// ---------------------------------------------------------------------------
// Picture placement

namespace {

// The scale the workspace shows the source at when its background is the
// source ("来源图象"), as ShowImage places it there; 0 for any other
// background, or a source that gives no size.
double WorkspaceViewScale(const ports::SettingsReader& settings, const toolkit::PictureBox& back,
                          const MainWindowState& state, SourceCache& cache) {
  int32_t srcW = 0, srcH = 0;
  if (Position(settings, "CreateCheckerBoard") != 2 || state.SourceFileName.empty() ||
      !cache.Size(state.SourceFileName, srcW, srcH) || srcW <= 0 || srcH <= 0) {
    return 0;
  }
  PlacementInput in;
  in.style = kCover;
  in.srcW = srcW;
  in.srcH = srcH;
  in.boxW = R(back.PixelWidth());
  in.boxH = R(back.PixelHeight());
  in.cropOffset = state.CropOffset;
  const auto rect = PlacementRect(in);
  if (!rect || rect->width <= 0 || rect->height <= 0) return 0;
  return std::max(static_cast<double>(rect->width) / srcW, static_cast<double>(rect->height) / srcH);
}

}  // namespace

bool Engine::ShowImage(toolkit::PictureBox& PicBox, const std::string& filename, const ShowImageArgs& a) {
  if (filename.empty() || !modCommon::FileExists(filename)) return true;
  // The picture's own size; the picture itself is decoded below as large as
  // it is drawn.
  int32_t srcW = 0, srcH = 0;
  if (!cache_.Size(filename, srcW, srcH)) srcW = srcH = 0;

  if (a.Style == kScaledView) {
    state_.PreviewScale = PreviewScaleFor(srcW, srcH, a.newWidth, a.newHeight);
    const int32_t w = R(srcW * static_cast<double>(state_.PreviewScale));
    const int32_t h = R(srcH * static_cast<double>(state_.PreviewScale));
    // A box is drawn on with Cairo.
    if (w > gdi::kMaxCairoSide || h > gdi::kMaxCairoSide) return false;
    PicBox.SetSize(w, h);
    if (srcW <= 0 || w <= 0 || h <= 0) return true;
    c32bppDIB* picture = cache_.Get(filename, state_.PreviewScale);
    if (picture == nullptr || PicBox.hDC() == nullptr) return false;
    // See-through parts show white, as in a picture without alpha.
    PicBox.Line(0, 0, w, h, 0xFFFFFF, true, true);
    const double scale = static_cast<double>(state_.PreviewScale) * cache_.Denominator();
    return picture->RenderMapped(PicBox.hDC(), {.scaleX = scale, .scaleY = scale, .clip = {0, 0, w, h}});
  }

  if (a.newWidth > gdi::kMaxCairoSide || a.newHeight > gdi::kMaxCairoSide) return false;
  PicBox.SetSize(a.newWidth, a.newHeight);
  if (a.ClsPicBox) {
    PicBox.Cls();
    PicBox.Line(0, 0, PicBox.ScaleWidth(), PicBox.ScaleHeight(),
                ColorTextToRGB(settings_.ListFromKey("ImageFrameColor")), true, true);
  }
  PlacementInput in;
  in.style = a.Style;
  in.srcW = srcW;
  in.srcH = srcH;
  in.boxW = PicBox.PixelWidth();
  in.boxH = PicBox.PixelHeight();
  in.cutPos = a.CutPos;
  in.cutOffset = a.CutOffset;
  in.zoom = a.Zoom;
  in.cropOffset = state_.CropOffset;
  if (a.Style == kCover) {
    // A fresh seed on every call, from the time of day.
    const auto now = Now().time_since_epoch();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    rnd::Seed(static_cast<uint64_t>(micros % (int64_t{86400} * 1000000)));
    if (state_.CropOffset < 0 && a.CutPos == kCutRandom) in.random = rnd::Uniform();
  }
  const auto rect = PlacementRect(in);
  // A picture that does not decode, and a placement with nothing to draw
  // (an inset of half the box, a picture fitted to less than a pixel), leave
  // the fill.
  bool drawn = true;
  if (rect && rect->width > 0 && rect->height > 0 && srcW > 0 && srcH > 0) {
    const double scale =
        std::max(static_cast<double>(rect->width) / srcW, static_cast<double>(rect->height) / srcH);
    // The workspace only shows the source: a copy reduced for it serves it.
    // When it shows the source, the view it asks for after the staging box
    // is decoded from the file read for the box.
    c32bppDIB* picture =
        PicBox.hDC() == nullptr ? nullptr
        : &PicBox == &picBack   ? cache_.GetView(filename, scale)
        : &PicBox == &picShow   ? cache_.Get(filename, scale, WorkspaceViewScale(settings_, picBack, state_, cache_))
                                : cache_.Get(filename, scale);
    if (picture == nullptr) {
      drawn = false;
    } else {
      // The mapping is of the picture's own pixels; a JPEG decoded at a
      // reduced scale has that many fewer.
      const PictureMapping m = PlacementMapping(in, *rect);
      const int denominator = cache_.Denominator();
      drawn = picture->RenderMapped(PicBox.hDC(), {.originX = m.originX,
                                                   .originY = m.originY,
                                                   .scaleX = m.scaleX * denominator,
                                                   .scaleY = m.scaleY * denominator,
                                                   .clip = {rect->x, rect->y, rect->width, rect->height}});
    }
  }
  PicBox.Refresh();
  return drawn;
}

// ---------------------------------------------------------------------------
// Source preparation

namespace {

// Decodes a picture file's bytes over a bitmap of the same size, as an
// opaque picture read from that file would be drawn. False (the bitmap
// possibly changed) when they do not decode to that size.
bool ReadBackInto(gdi::HBITMAP bitmap, const std::vector<uint8_t>& bytes) {
  if (bitmap == nullptr || bitmap->bitsPerPixel != 32) return false;
  imageio::Picture picture;
  if (!imageio::Decode(bytes, picture) || picture.width != bitmap->width || picture.height != bitmap->height) {
    return false;
  }
  imageio::CopyPremultiplied(picture, bitmap->RowTop(0), bitmap->RowStep());
  return true;
}

// Gives the prepared picture the fidelity of the output format: JPEG and
// GIF lose what a file of theirs loses, and the picture becomes what such a
// file decodes to (a JPEG's loss made in bands on every processor, the same
// pixels); every lossless format keeps the pixels. False when that could
// not be made (the picture may have changed then), also when the memory
// for the encoding runs out; `failureHook` (when set) is asked first.
bool KeepFormatFidelity(gdi::HBITMAP picture, const std::string& format, uint8_t quality,
                        const std::function<bool()>& failureHook) {
  if (picture == nullptr || picture->bitsPerPixel != 32) return false;
  if (format != "jpg" && format != "gif") return true;
  try {
    if (failureHook && !failureHook()) return false;
    if (format == "jpg") {
      return imageio::JpegRoundTrip(picture->RowTop(0), picture->width, picture->height, picture->RowStep(), quality);
    }
    std::vector<uint8_t> encoded;
    return modSavePic::EncodeScratchPicture(picture, ".gif", quality, encoded) && ReadBackInto(picture, encoded);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

PreparedSource Engine::PrepareSource(toolkit::PictureBox& PicBox, const std::string& filename,
                                     const PrepareSourceArgs& a) {
  using Outcome = PreparedSource::Outcome;
  if (filename.empty()) return {};
  if (!ShowImage(PicBox, filename, a.placement)) return {Outcome::Undrawable, nullptr, &PicBox};
  // The box holds the source now: a large decoded picture drawn at about its
  // size goes (a copy for the workspace, when it shows the source, stays),
  // and its memory serves the composition's next picture if it can.
  cache_.LetGoIfLarge(int64_t{PicBox.PixelWidth()} * PicBox.PixelHeight(),
                      WorkspaceViewScale(settings_, picBack, state_, cache_));

  std::vector<std::string> told;
  const SourceContext context{settings_, PicBox, Now(), &told, MaskPicture()};
  ApplySourceEffect(context);
  DrawSourceMask(context);
  DrawScanLines(context);
  DrawGloss(context);
  DrawMonthCalendar(context);
  // The mask has been drawn: what the composition read besides its source
  // goes before the layers take their memory.
  sideFiles_.Clear();
  for (std::string& text : told) notices_.push_back({std::move(text)});

  // The picture layer takes the prepared picture from the box, with the
  // fidelity of the output format.
  if (!KeepFormatFidelity(PicBox.Image(), a.FileFormat, a.Quality, FormatLossHook)) {
    return {Outcome::Unkept, nullptr, &PicBox};
  }
  return {Outcome::Prepared, PicBox.Image(), &PicBox};
}

// ---------------------------------------------------------------------------
// The picture layer, the overlay stages, the base (base_layers.h)

std::unique_ptr<c32bppDIB> Engine::ComposeLayers(const FrameParameters& frame, PreparedSource& source) {
  const int32_t W = state_.OutputWidth, H = state_.OutputHeight;
  const bool sized = W >= 1 && H >= 1 && W <= kMaxOutputSide && H <= kMaxOutputSide;
  c32bppDIB dibLayer;
  if (sized) dibLayer.InitializeDIB(W, H);
  std::vector<std::string> told;
  const LayerContext context{settings_, frame, dibLayer, &told};

  // Picture layer: the prepared source (or the back-shape gradient without a
  // source) inside the cornered rectangle, with its outline. The prepared
  // source that cannot be laid in makes no picture.
  const bool withSource = !state_.SourceFileName.empty() && modCommon::FileExists(state_.SourceFileName);
  if (!DrawPictureLayer(context, source.picture, withSource)) {
    source.LetGo();
    return nullptr;
  }
  if (dibLayer.Width() > 0) {
    DrawSeeThroughBar(context);
    DrawIconWatermark(context);
    DrawBadgeLayer(context);
    DrawTextLayer(context);
  }
  for (std::string& text : told) notices_.push_back({std::move(text), true});

  // The staging box has given the layer its picture. Its pixels are let go
  // before the base is made, which takes their memory: no more than two
  // pictures of the output's size are held at once (the layer and the base;
  // the source was let go when it was large).
  source.LetGo();
  auto dibMain = std::make_unique<c32bppDIB>();
  if (sized) dibMain->InitializeDIB(W, H);
  FillBase(context, *dibMain);
  LayPictureOnBase(context, *dibMain);
  dibLayer.DestroyDIB();
  DrawOuterBorder(context, *dibMain);
  return dibMain;
}

// ---------------------------------------------------------------------------
// Preview with reflection

void Engine::DrawPreview(c32bppDIB& dibMain) {
  const int32_t X = R((picBack.PixelWidth() - static_cast<double>(state_.OutputWidth)) / 2);
  const int32_t Y = R((picBack.PixelHeight() - static_cast<double>(state_.OutputHeight)) / 2);
  if (picBack.hDC() == nullptr) return;
  dibMain.Render(picBack.hDC(), {.destX = X, .destY = Y});
  // The reflection starts one row below the picture's place (the cached
  // picture's own height, which a redisplay places by the new size).
  const int64_t top = int64_t{Y} + state_.OutputHeight + 1;
  if (top > INT32_MAX) return;
  DrawReflection(picBack, state_.ComposedPicture, X, static_cast<int32_t>(top));
}

// ---------------------------------------------------------------------------
// Saving

void Engine::SaveOutput(c32bppDIB& dibMain) {
  using fileio::IoResult;
  using fileio::Reason;
  const std::string& out = state_.OutputFileName;
  // Every format asks before it replaces a file unless overwriting is on.
  const bool prompt = Position(settings_, "ImageOverwrite") != 0;
  IoResult saved;
  if (out.empty()) {
    saved = IoResult::Because(Reason::NoFileName);
  } else if (const IoResult replaceable = fileio::CheckReplaceable(out); !replaceable) {
    // No question about a file that will not be replaced (the source, a
    // read-only file, ...).
    saved = replaceable;
  } else if (prompt && modCommon::FileExists(out) &&
             !uiport::AskYesNo(out + "\n" + uitext::InterfaceText(kOverwriteQuestion), std::string(),
                               uiport::Icon::Question, false)) {
    saved = IoResult::Because(Reason::Declined);
  } else {
    ComposedImage& kept = state_.ComposedPicture;
    saved = writertable::SavePicture({dibMain, kept.empty() ? nullptr : &kept.Picture()},
                                     settings_.ListFromKey("ImageFormat"),
                                     LenientInt(settings_.ListFromKey("ImageQuality")),
                                     Position(settings_, "ImageBMP300DPI") == 0, out);
  }
  if (saved) {
    last_.Outcome = SaveOutcome::Saved;
  } else {
    last_.Outcome = saved.reason == Reason::Declined ? SaveOutcome::Declined : SaveOutcome::Failed;
  }
  last_.SaveFailure = last_.Outcome == SaveOutcome::Failed ? saved.Text() : std::string();
  // A failure is told once, in a message box, whatever the workspace shows.
  if (last_.Outcome == SaveOutcome::Failed) modSavePic::ShowSaveFailure(out, saved);
  if (Position(settings_, "OutputInfo") == 0) {
    if (saved) {
      last_.OutputInfo = modCommon::FileSizeText(out) + " [" + out + "]";
    } else {
      last_.OutputInfo = std::string(kNotSavedText) + " [" + out + "]";
      // A declined question leaves the other file there, as the line says.
      if (last_.Outcome == SaveOutcome::Declined) last_.OutputInfo += ": " + saved.Text();
    }
    DrawOutputInfo();
  }
}

void Engine::DrawOutputInfo() {
  if (last_.OutputInfo.empty() || Position(settings_, "OutputInfo") != 0 || picBack.hDC() == nullptr) return;
  // Centred in a band over the status line, and wrapped inside the
  // workspace clear of its sides by the status line's margin (the panel's
  // tab lies at the left edge): a long path wraps between two of its
  // characters. A text taller than the band ends above the status line and
  // rises from there, so that no line of it is cut.
  constexpr float kSide = 30, kBandTop = 110, kBandHeight = 90, kAboveStatusLine = 27;
  constexpr const char* kFont = "Trebuchet MS";
  constexpr int16_t kPoints = 8;
  const auto W = static_cast<float>(picBack.PixelWidth()), H = static_cast<float>(picBack.PixelHeight());
  const float side = W > 4 * kSide ? kSide : 0;
  const float width = W - 2 * side;
  const float height = GDIPlusAPI::TextHeightInRect(width, last_.OutputInfo, kFont, kPoints, 0);
  const bool tall = height > kBandHeight;
  GDIPlusAPI::DrawTextInRect(picBack.hDC(), side, tall ? H - kAboveStatusLine - height : H - kBandTop, width,
                             tall ? height : kBandHeight, last_.OutputInfo, 1,
                             GDIPlusAPI::ColorARGB(255, 0x40, 0x40, 0x40), kFont, kPoints, 0);
}

// ---------------------------------------------------------------------------
// Workspace background

void Engine::PaintWorkspace(int32_t W, int32_t H, bool withRulers) {
  const uint32_t frameColor = ColorTextToRGB(settings_.ListFromKey("ImageFrameColor"));
  const double BW = picBack.PixelWidth(), BH = picBack.PixelHeight();
  const int background = Position(settings_, "CreateCheckerBoard");
  if (background == 0) {
    picBack.SetBackColor(0xC0C0C0);
    c32bppDIB checker;
    if (picBack.hDC() != nullptr && checker.InitializeDIB(R(BW), R(BH))) {
      checker.CreateCheckerBoard(20, 15, 0xFFFFFF, 0xC0C0C0);
      checker.Render(picBack.hDC());
    }
  } else if (background == 1) {
    picBack.SetBackColor(frameColor);
  } else if (background == 2) {
    picBack.SetBackColor(frameColor);
    ShowImage(picBack, state_.SourceFileName, {.Style = kCover, .newWidth = R(BW), .newHeight = R(BH)});
    // A picture decoded for the workspace alone (in a redisplay, or where no
    // copy kept serves it) is no more kept whole than the composition keeps
    // it.
    if (!state_.SourceFileName.empty()) {
      cache_.LetGoIfLarge(int64_t{state_.OutputWidth} * state_.OutputHeight,
                          WorkspaceViewScale(settings_, picBack, state_, cache_));
    }
  }

  if (Position(settings_, "OutputInfo") == 0 && withRulers) {
    const uint32_t halo = background == 0 ? 0xFFFFFFu : frameColor;
    const int32_t L = R((BW - W) / 2), T = R((BH - H) / 2);
    const int32_t sx = RulerStep(W), sy = RulerStep(H);
    const double th = picBack.TextHeight("M");
    // Only the marks that can show on the workspace are drawn: an output
    // wider or taller than the workspace has thousands beyond its edges, each
    // a text drawn over the whole workspace. A ruler whose marks lie above
    // (left of) the workspace shows nothing at all.
    constexpr int64_t kLabelReach = 100;  // how far a label reaches from its mark
    const auto firstShown = [](int64_t start, int64_t step) {
      if (start >= -kLabelReach || step <= 0) return start;
      return start + (-kLabelReach - start + step - 1) / step * step;
    };
    // Labels that would touch their neighbours are left out (their ticks
    // stay): side by side the gap is the width of one digit, one above the
    // other two pixels.
    const double gap = picBack.TextWidth("0");
    struct Label {
      int64_t at;
      std::string text;
      double width, height;
    };
    const auto labels = [&](int64_t from, int32_t side, int32_t step, double extent) {
      std::vector<Label> out;
      for (int64_t v = firstShown(from, step); v <= from + side && v <= extent + kLabelReach; v += step) {
        std::string text = std::to_string(v - from);
        const double w = picBack.TextWidth(text), h = picBack.TextHeight(text);
        out.push_back({v, std::move(text), w, h});
        if (step <= 0) break;
      }
      return out;
    };
    // Horizontal ruler above the picture.
    const std::vector<Label> top = T - 3 >= 0 ? labels(L, W, sx, BW) : std::vector<Label>();
    std::vector<LabelSpan> spans;
    for (const Label& l : top) spans.push_back({static_cast<double>(R(l.at - l.width / 2)), R(l.at - l.width / 2) + l.width});
    for (const size_t i : SpacedLabels(spans, gap)) {
      modDrawImage::DrawHaloText(picBack, top[i].text, kInfoTextColor, halo, 1, 0, R(top[i].at - top[i].width / 2),
                                 R((BH - H) / 2 - th - 20), nullptr);
    }
    for (const Label& l : top) {
      const bool edge = l.at == L || l.at == int64_t{L} + W;
      picBack.Line(static_cast<double>(l.at - 1), T - 15.0, static_cast<double>(l.at - 1), edge ? T - 3.0 : T - 7.0,
                   kInfoTextColor);
    }
    // Vertical ruler left of the picture.
    const std::vector<Label> left = L - 3 >= 0 ? labels(T, H, sy, BH) : std::vector<Label>();
    spans.clear();
    for (const Label& l : left) spans.push_back({static_cast<double>(R(l.at - l.height / 2)), R(l.at - l.height / 2) + l.height});
    for (const size_t i : SpacedLabels(spans, 2)) {
      modDrawImage::DrawHaloText(picBack, left[i].text, kInfoTextColor, halo, 1, 0, R((BW - W) / 2 - left[i].width - 20),
                                 R(left[i].at - left[i].height / 2), nullptr);
    }
    for (const Label& l : left) {
      const bool edge = l.at == T || l.at == int64_t{T} + H;
      picBack.Line(L - 15.0, static_cast<double>(l.at - 1), edge ? L - 3.0 : L - 7.0, static_cast<double>(l.at - 1),
                   kInfoTextColor);
    }
  }

  if (RefreshSettingsList) RefreshSettingsList();
  if (const auto opacity = StrictInt(settings_.ListFromKey("ToolbarOpacity"));
      opacity && *opacity >= 0 && *opacity <= 255 && ApplyPanelOpacity) {
    ApplyPanelOpacity(static_cast<uint8_t>(*opacity));
  }
}

}  // namespace engine
