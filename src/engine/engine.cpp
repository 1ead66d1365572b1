#include "engine/engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <optional>

#include "codecs/bmp_write.h"
#include "codecs/modSavePic.h"
#include "effects/GDIPlusAPI.h"
#include "effects/ModResFiles.h"
#include "effects/clsCalendar.h"
#include "effects/modDrawImage.h"
#include "effects/modImageEffect.h"
#include "image/modParsers.h"
#include "engine/color_text.h"
#include "engine/placement.h"
#include "engine/rules.h"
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

// A surface's device context for the lifetime of the object.
class SurfaceDC {
 public:
  explicit SurfaceDC(c32bppDIB& surface) : surface_(surface), dc_(surface.LoadDIBinDC(true)) {}
  ~SurfaceDC() {
    if (dc_ != nullptr) surface_.LoadDIBinDC(false);
  }
  SurfaceDC(const SurfaceDC&) = delete;
  SurfaceDC& operator=(const SurfaceDC&) = delete;
  gdi::HDC get() const { return dc_; }

 private:
  c32bppDIB& surface_;
  gdi::HDC dc_;
};

// An opaque ARGB colour of an OLE colour.
uint32_t OpaqueArgb(uint32_t oleColor) {
  const GDIPlusAPI::RGBColor c = GDIPlusAPI::SplitColor(static_cast<int32_t>(oleColor));
  return GDIPlusAPI::ColorARGB(255, static_cast<uint8_t>(c.Red), static_cast<uint8_t>(c.Green),
                               static_cast<uint8_t>(c.Blue));
}

int32_t R(double x) { return vb::ToInt32Saturated(vb::RoundHalfEven(x)); }

// A whole number that fits 16 bits.
bool Fits16(int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

// The calendar a preparation draws: its anchor (1 to 9) and size, when one is
// chosen with a size it takes (one larger than any output is refused before
// anything is drawn).
struct CalendarChoice {
  int anchor = 0;
  int32_t width = 0, height = 0;
};
std::optional<CalendarChoice> ChosenCalendar(const ports::SettingsReader& settings) {
  const int anchor = Position(settings, "ImageCalendar");
  if (anchor < 1 || anchor > 9) return std::nullopt;
  const std::string sizeText = settings.ListFromKey("ImageCalendarSize");
  const size_t x = sizeText.find('x');
  CalendarChoice c{anchor};
  if (const auto w = StrictInt(std::string_view(sizeText).substr(0, x))) c.width = *w;
  if (x != std::string::npos) {
    if (const auto h = StrictInt(std::string_view(sizeText).substr(x + 1))) c.height = *h;
  }
  if (c.width <= 0 || c.height <= 0 || c.width > kMaxOutputSide || c.height > kMaxOutputSide) return std::nullopt;
  return c;
}

// The calendar's font size in a box of BW x BH, checked before it is rounded:
// one that is no size (below 1 point) keeps the default size, and so does one
// over the limit, which is told in `notices`.
double CalendarFontPoints(const ports::SettingsReader& settings, double BW, double BH,
                          std::vector<std::string>& notices) {
  constexpr double kDefaultCalendarPoints = 9;
  const double fontSize = vb::Val(settings.ListFromKey("ImageCalendarFontSize"));
  if (const double most = MaxFontPoints(R(BW), R(BH)); fontSize > most) {
    notices.push_back(OverLimitMessage(settings.TitleTextFromKey("ImageCalendarFontSize"),
                                       settings.ListFromKey("ImageCalendarFontSize"), NumberText(most),
                                       NumberText(kDefaultCalendarPoints)));
    return kDefaultCalendarPoints;
  }
  return fontSize >= 1 ? fontSize : kDefaultCalendarPoints;
}

}  // namespace

Engine::Engine(const ports::SettingsReader& settings, MainWindowState& state) : settings_(settings), state_(state) {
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
  if (cache_.Size(path, w, h) && w > 0 && h > 0) return {};
  int64_t declaredWidth = 0, declaredHeight = 0;
  if (cache_.TooLarge(declaredWidth, declaredHeight)) return fileio::IoResult::Because(fileio::Reason::TooLarge);
  return fileio::IoResult::Because(fileio::Reason::NotAPicture);
}

SizeOutcome Engine::OutputSizeNow(OutputSize& size, OutputSize& loaded) {
  loaded = {state_.LoadedImageWidth, state_.LoadedImageHeight};
  return ComputeOutputSize(
      settings_, state_.SourceFileName, MaskFolder,
      [this](const std::string& path, int32_t& w, int32_t& h) { return ProbeSize(path, w, h); }, size, loaded,
      MaxOutputPixels);
}

std::string Engine::OutputFileNameNow() {
  if (state_.SourceFileName.empty()) return "";
  OutputSize size{state_.OutputWidth, state_.OutputHeight}, loaded;
  const SizeOutcome sized = OutputSizeNow(size, loaded);
  return BuildOutputFileName(settings_, state_.SourceFileName, state_.FileNameTag, SizeTag(settings_, sized, size));
}

bool Engine::ProbeSize(const std::string& path, int32_t& width, int32_t& height) {
  int32_t w = 0, h = 0;
  c32bppDIB own;
  if (path == state_.SourceFileName) {
    if (!cache_.Size(path, w, h)) return false;
  } else if (own.LoadPicture_File(path, 0, 0, false, 32) && own.Width() > 0) {
    w = own.Width();
    h = own.Height();
  } else {
    return false;
  }
  width = state_.LoadedImageWidth = w;
  height = state_.LoadedImageHeight = h;
  return true;
}

// ---------------------------------------------------------------------------
// The driver

CompositionResult Engine::CreateImage(const std::string& filename, bool SaveNow, bool RefreshNow) {
  // A composition asked for while one runs (a modal question pumps events)
  // returns at once.
  if (running_) return {};
  running_ = true;
  struct Finish {
    Engine& e;
    ~Finish() {
      e.running_ = false;
      if (e.ShowBusy) e.ShowBusy(false);
    }
  } finish{*this};

  preparedPicture_ = nullptr;
  if (ShowBusy) ShowBusy(true);
  // Showing the cached picture again says what became of its file when it
  // was composed; everything else reports on its own save.
  const bool showOnly = !RefreshNow && !SaveNow;
  if (!showOnly) {
    last_.Outcome = SaveOutcome::NotAsked;
    last_.SaveFailure.clear();
    last_.OutputInfo.clear();
  }
  last_.StatusFormatText.clear();
  last_.StatusFolderText.clear();
  last_.StatusPieces.clear();
  last_.Notices.clear();

  // A source that can no longer be read (removed, replaced by something that
  // is no picture, no longer readable for the user) gives no picture: that
  // is told, nothing is written, and the workspace shows no picture, neither
  // one made of the frame colour nor the previous one, which a redraw would
  // otherwise show and a save write as this one. Its picture kept in memory
  // is let go with it.
  if (RefreshNow && !state_.SourceFileName.empty()) {
    if (const fileio::IoResult readable = SourceDecodes(state_.SourceFileName); !readable) {
      // A picture refused for the memory its size needs is told with it.
      int64_t declaredWidth = 0, declaredHeight = 0;
      last_.Notices.push_back(readable.reason == fileio::Reason::TooLarge &&
                                      cache_.TooLarge(declaredWidth, declaredHeight)
                                  ? TooLargeSourceMessage(state_.SourceFileName, declaredWidth, declaredHeight)
                                  : LostSourceMessage(state_.SourceFileName, readable.Text()));
      cache_.Clear();
      state_.ComposedImageBytes.clear();
      state_.OutputFileName.clear();
      PaintWorkspace(0, 0, false);
      EndComposition(ReadFrameParameters(settings_), last_.Notices.size(), RefreshNow);
      return last_;
    }
  }

  // Output size, then the output name, which states the size made. A value
  // that gave no size, or a size over the limits, is told.
  OutputSize size{state_.OutputWidth, state_.OutputHeight}, loaded;
  const SizeOutcome sized = OutputSizeNow(size, loaded);
  if (sized.verdict == SizeVerdict::OverLimit) {
    const std::string limit =
        "每边最多 " + std::to_string(kMaxOutputSide) + " 像素，共最多 " + std::to_string(MaxOutputPixels) + " 像素";
    if (sized.byMask) {
      // The mask decided the size: the message names the mask and its size.
      last_.Notices.push_back(OverLimitMessage(settings_.TitleTextFromKey("ImageMask"),
                                               settings_.ListFromKey("ImageMask") + "（" + SizeText(loaded) + "）",
                                               limit, SizeText(size)));
    } else {
      last_.Notices.push_back(OverLimitMessage(settings_.TitleTextFromKey("ImageSize"),
                                               settings_.ListFromKey("ImageSize"), limit, SizeText(size)));
    }
  } else if (sized.verdict == SizeVerdict::Unusable) {
    last_.Notices.push_back(UnusableSizeMessage(settings_.TitleTextFromKey("ImageSize"),
                                                settings_.ListFromKey("ImageSize"), SizeText(size)));
  }
  state_.OutputWidth = size.width;
  state_.OutputHeight = size.height;
  if (!filename.empty() || state_.SourceFileName.empty()) {
    state_.OutputFileName = filename;
  } else {
    state_.OutputFileName = BuildOutputFileName(settings_, state_.SourceFileName, state_.FileNameTag,
                                                SizeTag(settings_, sized, size));
  }

  const FrameParameters frame = ReadFrameParameters(settings_);

  // The pictures of the steps up to the composed one are of one size: a
  // block one step lets go serves the next. The picture of the last
  // composition goes first, as this one replaces it: the cache holds this
  // composition's picture or none, and a composition that makes no picture
  // must not leave an older one behind.
  std::optional<pixelmem::Reuse> reuse(std::in_place);
  if (RefreshNow) state_.ComposedImageBytes.clear();

  // Source preparation. A source whose picture cannot be drawn at this
  // size, or laid into the picture layer, makes no picture: nothing is
  // composed or written, and that is told. A redisplay shows the cached
  // picture and needs no prepared source: it only tells again what the
  // preparation tells (a calendar font over its limit), so that a value
  // told once is not told anew by the next composition.
  bool prepared = true;
  if (!state_.SourceFileName.empty() && !RefreshNow) {
    if (ChosenCalendar(settings_)) {
      CalendarFontPoints(settings_, state_.OutputWidth, state_.OutputHeight, last_.Notices);
    }
  } else if (!state_.SourceFileName.empty()) {
    picShow.Cls();
    int16_t style = kCover;
    int32_t cut = 0;
    const int cutChoice = Position(settings_, "ImageCut");
    if (cutChoice == 4) {
      style = kStretch;
    } else {
      cut = state_.CropOffset != -1 ? state_.CropOffset : cutChoice;
    }
    prepared = PrepareSource(picShow, state_.SourceFileName,
                             {.placement = {.Style = style,
                                            .newWidth = state_.OutputWidth,
                                            .newHeight = state_.OutputHeight,
                                            .CutPos = cut,
                                            .CutOffset = frame.LayerInset},
                              .FileFormat = settings_.ListFromKey("ImageFormat")});
  }

  PaintWorkspace(state_.OutputWidth, state_.OutputHeight);

  c32bppDIB dibMain;
  // The notices so far come from the steps every call runs; the layer
  // stages add theirs after them.
  const size_t layerNoticesFrom = last_.Notices.size();
  bool made = true;
  if (RefreshNow) {
    made = prepared && ComposeLayers(frame, dibMain);
    if (!made) {
      picShow.SetSize(0, 0);
      const OutputSize output{state_.OutputWidth, state_.OutputHeight};
      if (prepared) {
        last_.Notices.push_back(UnlaidSourceMessage(state_.SourceFileName, output));
      } else {
        OutputSize own;
        cache_.Size(state_.SourceFileName, own.width, own.height);
        last_.Notices.push_back(UndrawableSourceMessage(state_.SourceFileName, own, output));
      }
    }
  } else if (SaveNow || !state_.ComposedImageBytes.ReadsBackUnchanged()) {
    // The picture as its file reads back, which a redisplay that saves
    // writes (and which the alpha of a few pictures changes).
    dibMain.LoadPicture_Stream(state_.ComposedImageBytes.Bytes(), 0, 0, 0, 0, false, 32);
    // The cache is a 32-bit picture; an opaque one reloads without the alpha
    // flag, and a BMP written from it must still be 32-bit.
    if (dibMain.Width() > 0) dibMain.SetAlpha(true);
  }
  reuse.reset();
  // The composed picture is the cache's own (a redisplay shows the cached
  // picture itself when reading its file back gives the same pixels).
  c32bppDIB& shown =
      dibMain.Handle() == nullptr && !state_.ComposedImageBytes.empty() ? state_.ComposedImageBytes.Picture() : dibMain;

  DrawPreview(shown);

  const bool haveSource = !state_.SourceFileName.empty() && modCommon::FileExists(state_.SourceFileName);
  if (SaveNow && RefreshNow && !made) {
    if (Position(settings_, "OutputInfo") == 0) {
      last_.OutputInfo = std::string(kNotSavedText) + " [" + state_.OutputFileName + "]";
      DrawOutputInfo();
    }
  } else if (SaveNow && (!filename.empty() || haveSource)) {
    SaveOutput(shown);
  } else if (showOnly) {
    DrawOutputInfo();
  }

  dibMain.DestroyDIB();
  EndComposition(frame, layerNoticesFrom, RefreshNow);
  return last_;
}

// The steps that end every composition: the status line, the workspace
// shown, the panel's strength, the notices told and what it made.
void Engine::EndComposition(const FrameParameters& frame, size_t layerNoticesFrom, bool RefreshNow) {
  const uint32_t haloColor = Position(settings_, "CreateCheckerBoard") == 0 ? 0xFFFFFFu : frame.FrameColor;
  if (Position(settings_, "OutputInfo") == 0) DrawStatusLine(haloColor);
  picBack.Refresh();
  if (const auto opacity = StrictInt(settings_.ListFromKey("ToolbarOpacity"));
      opacity && *opacity >= 0 && *opacity <= 255 && ApplyPanelOpacity) {
    ApplyPanelOpacity(static_cast<uint8_t>(*opacity));
  }
  // A value over its limit is told once, not again on every redraw while it
  // stays. A redisplay from the cache runs no layer stage: what those told
  // stays as it was.
  const auto shown = [](const std::vector<std::string>& told, const std::string& notice) {
    return std::find(told.begin(), told.end(), notice) != told.end();
  };
  for (const std::string& notice : last_.Notices) {
    if (!shown(shownNotices_, notice) && !shown(shownLayerNotices_, notice)) {
      uiport::ShowMessage(notice, "Deverovu", uiport::Icon::Exclamation);
    }
  }
  const auto layerNotices = last_.Notices.begin() + static_cast<ptrdiff_t>(layerNoticesFrom);
  shownNotices_.assign(last_.Notices.begin(), layerNotices);
  if (RefreshNow) shownLayerNotices_.assign(layerNotices, last_.Notices.end());
  last_.Ran = true;
  last_.OutputWidth = state_.OutputWidth;
  last_.OutputHeight = state_.OutputHeight;
  last_.OutputFileName = state_.OutputFileName;
  last_.ComposedImageBytes = &state_.ComposedImageBytes;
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
    return picture->RenderMapped(PicBox.hDC(), {.scaleX = scale, .scaleY = scale, .clipWidth = w, .clipHeight = h});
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
    c32bppDIB* picture = PicBox.hDC() != nullptr ? cache_.Get(filename, scale) : nullptr;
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
                                                   .clipX = rect->x,
                                                   .clipY = rect->y,
                                                   .clipWidth = rect->width,
                                                   .clipHeight = rect->height});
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
  const ptrdiff_t stride = bitmap->bottomUp ? -static_cast<ptrdiff_t>(bitmap->stride) : bitmap->stride;
  imageio::Picture picture;
  if (!imageio::Decode(bytes, picture) || picture.width != bitmap->width || picture.height != bitmap->height) {
    return false;
  }
  imageio::CopyPremultiplied(picture, bitmap->RowTop(0), stride);
  return true;
}

}  // namespace

bool Engine::PrepareSource(toolkit::PictureBox& PicBox, const std::string& filename,
                           const PrepareSourceArgs& a) {
  preparedPicture_ = nullptr;
  if (filename.empty()) return true;
  if (!ShowImage(PicBox, filename, a.placement)) return false;
  // The box holds the source now: a large decoded picture drawn at about its
  // size goes, and its memory serves the composition's next picture.
  cache_.LetGoIfLarge(int64_t{PicBox.PixelWidth()} * PicBox.PixelHeight());
  const double BW = PicBox.PixelWidth(), BH = PicBox.PixelHeight();
  gdi::HDC dc = PicBox.hDC();

  // Effect.
  if (const int effect = Position(settings_, "ImageEffect"); effect > 0) {
    modImageEffect::ApplyEffect(PicBox, static_cast<int16_t>(effect - 1));
  }

  // Mask, stretched over the box less the frame width on each side.
  if (Position(settings_, "ImageMask") > 0) {
    const auto mask = MaskFilePath(MaskFolder, settings_.ListFromKey("ImageMask"));
    if (mask && modCommon::FileExists(*mask)) {
      c32bppDIB dibMask;
      dibMask.SetHighQualityInterpolation(true);
      dibMask.LoadPicture_File(*mask, 0, 0, false, 32);
      const int32_t f = LenientInt(settings_.ListFromKey("ImageFrameWidth"));
      const int32_t w = R(BW - 2.0 * f), h = R(BH - 2.0 * f);
      if (w > 0 && h > 0 && dc != nullptr) {
        dibMask.Render(dc, {.destX = f,
                            .destY = f,
                            .destWidth = w,
                            .destHeight = h,
                            .srcWidth = dibMask.Width(),
                            .srcHeight = dibMask.Height()});
      }
    }
  }

  // Scan-line texture.
  struct Texture {
    int32_t style, step;
  };
  static constexpr Texture kTextures[] = {{GDIPlusAPI::StripeHorizontal, 2}, {GDIPlusAPI::StripeVertical, 2},
                                          {GDIPlusAPI::StripeFallingRight, 3}, {GDIPlusAPI::StripeFallingRight, 5},
                                          {GDIPlusAPI::StripeFallingLeft, 5}};
  if (const int texture = Position(settings_, "ImageDraw"); texture >= 1 && texture <= 5 && dc != nullptr) {
    const auto alpha = StrictInt(settings_.ListFromKey("ImageDrawValue"));
    if (alpha && *alpha >= 0 && *alpha <= 255) {
      const Texture& t = kTextures[texture - 1];
      GDIPlusAPI::DrawStripes(dc, 0, 0, static_cast<float>(BW), static_cast<float>(BH), 1.0f,
                              static_cast<uint8_t>(*alpha), 0xFFFFFF, t.style, t.step);
    }
  }

  // Gloss overlay, one pixel short of the right and bottom edges.
  if (const int gloss = Position(settings_, "ImageLight"); gloss > 0) {
    c32bppDIB dibGloss;
    dibGloss.SetHighQualityInterpolation(true);
    dibGloss.LoadPicture_Resource(std::to_string(100 + gloss), "CUSTOM", 0, 0, 0, 0, 32);
    const int32_t w = R(BW - 1), h = R(BH - 1);
    if (w > 0 && h > 0 && dc != nullptr) {
      dibGloss.Render(
          dc, {.destWidth = w, .destHeight = h, .Opacity = R(vb::Val(settings_.ListFromKey("ImageLightValue")))});
    }
  }

  // Month calendar.
  if (const auto chosen = ChosenCalendar(settings_)) {
    const int anchor = chosen->anchor;
    const int32_t calW = chosen->width, calH = chosen->height;
    constexpr double m = 20;
    const double left[3] = {m, (BW - calW) / 2, BW - calW - m};
    const double top[3] = {BH - calH - m, (BH - calH) / 2, m};
    const int column = (anchor - 1) % 3, row = (anchor - 1) / 3;
    clsCalendar calendar;
    calendar.ShadowColor(0x000000);
    calendar.ShadowStyle(2);
    calendar.shadowdepth(1);
    calendar.Left(R(left[column]));
    calendar.Top(R(top[row]));
    calendar.Width(calW);
    calendar.Height(calH);
    const std::time_t now = std::chrono::system_clock::to_time_t(Now());
    std::tm local{};
    localtime_r(&now, &local);
    calendar.CalendarDay(static_cast<int16_t>(local.tm_mday));
    calendar.CalendarMonth(static_cast<int16_t>(local.tm_mon + 1));
    calendar.CalendarYear(static_cast<int16_t>(local.tm_year + 1900));
    const bool bold = Position(settings_, "ImageCalendarFontBold") == 0;
    const std::string font = settings_.ListFromKey("ImageCalendarFontName");
    const double fontSize = CalendarFontPoints(settings_, BW, BH, last_.Notices);
    const uint32_t dayColor = ColorTextToRGB(settings_.ListFromKey("ImageCalendarColor3"));
    calendar.DayBold(bold);
    calendar.DayColor(dayColor);
    calendar.DayFont(font);
    calendar.DayFontSize(R(fontSize));
    calendar.TodayColor(dayColor);
    calendar.SundayColor(dayColor);
    calendar.LabelBold(bold);
    calendar.LabelColor(ColorTextToRGB(settings_.ListFromKey("ImageCalendarColor2")));
    calendar.LabelFont(font);
    calendar.LabelFontSize(R(fontSize + 1));
    calendar.TitleBold(bold);
    calendar.TitleColor(ColorTextToRGB(settings_.ListFromKey("ImageCalendarColor1")));
    calendar.TitleFont(font);
    calendar.TitleFontSize(R(fontSize + 3));
    calendar.ChineseDate(true);
    calendar.TargetPicture(&PicBox);
    calendar.DrawCalendar();
  }

  // The prepared picture keeps the fidelity of the output format: JPEG and
  // GIF lose what a file of theirs loses, and the box is given what such a
  // file decodes to (a JPEG's loss made in bands on every processor, the
  // same pixels); every lossless format keeps the pixels. The picture layer
  // takes it from the box.
  gdi::HBITMAP box = PicBox.Image();
  bool kept = box != nullptr && box->bitsPerPixel == 32;
  if (kept && a.FileFormat == "jpg") {
    const ptrdiff_t stride = box->bottomUp ? -static_cast<ptrdiff_t>(box->stride) : box->stride;
    kept = imageio::JpegRoundTrip(box->RowTop(0), box->width, box->height, stride, a.Quality);
  } else if (kept && a.FileFormat == "gif") {
    std::vector<uint8_t> encoded;
    kept = modSavePic::EncodeScratchPicture(box, ".gif", a.Quality, encoded) && ReadBackInto(box, encoded);
  }
  if (kept) preparedPicture_ = box;
  return true;
}

// ---------------------------------------------------------------------------
// Base and picture layers, the overlay stages, shadow, opacity, border

bool Engine::ComposeLayers(const FrameParameters& frame, c32bppDIB& dibMain) {
  const int32_t W = state_.OutputWidth, H = state_.OutputHeight;
  c32bppDIB dibLayer;
  const bool sized = W >= 1 && H >= 1 && W <= kMaxOutputSide && H <= kMaxOutputSide;
  if (sized) dibLayer.InitializeDIB(W, H);

  // Picture layer: the prepared source (or the back-shape gradient without a
  // source) inside the cornered rectangle, with its outline.
  const int32_t inset = frame.LayerInset;
  if (dibLayer.Width() > 0 && Fits16(W - inset - 1) && Fits16(H - inset - 1)) {
    const bool haveSource = !state_.SourceFileName.empty() && modCommon::FileExists(state_.SourceFileName);
    const auto corner = [this](const char* key) { return static_cast<int16_t>(Position(settings_, key)); };
    SurfaceDC dc(dibLayer);
    const bool drawn = GDIPlusAPI::DrawRoundRect(
        dc.get(), {.Left = static_cast<int16_t>(inset),
                   .Top = static_cast<int16_t>(inset),
                   .Right = static_cast<int16_t>(W - inset - 1),
                   .Bottom = static_cast<int16_t>(H - inset - 1),
                   .Radius = frame.CornerRadius,
                   .FillType = haveSource ? GDIPlusAPI::FillTexture : GDIPlusAPI::FillLinearGradient,
                   .PenWidth = static_cast<int16_t>(Fits16(frame.BackShapePenWidth) ? frame.BackShapePenWidth : 0),
                   .PenType = frame.BackShapePenWidth != 0 ? GDIPlusAPI::PenSolid : 0,
                   .PenColor = OpaqueArgb(frame.BackShapePenColor),
                   .Color1 = OpaqueArgb(frame.BackShapeFillColor1),
                   .Color2 = OpaqueArgb(frame.BackShapeFillColor2),
                   .fillTextureBitmap = haveSource && preparedPicture_ == picShow.Image() ? preparedPicture_ : nullptr,
                   .FillRotateFlip = Position(settings_, "ImageRotate"),
                   .CornerTL = corner("ImageRadiusTL"),
                   .CornerTR = corner("ImageRadiusTR"),
                   .CornerBL = corner("ImageRadiusBL"),
                   .CornerBR = corner("ImageRadiusBR"),
                   .GradientDirection = static_cast<int16_t>(Position(settings_, "ImageBackShapeColorStyle"))});
    // The prepared source that cannot be laid in makes no picture.
    if (haveSource && !drawn) {
      picShow.SetSize(0, 0);
      return false;
    }
  }

  if (dibLayer.Width() > 0) {
    const LayerContext context{settings_, frame, dibLayer, &last_.Notices};
    DrawSeeThroughBar(context);
    DrawIconWatermark(context);
    DrawBadgeLayer(context);
    DrawTextLayer(context);
  }

  // The staging box has given the layer its picture. Its pixels are let go
  // before the base is made, which takes their memory: no more than two
  // pictures of the output's size are held at once (the layer and the base;
  // the source was let go when it was large).
  picShow.SetSize(0, 0);
  if (sized) dibMain.InitializeDIB(W, H);

  // Base fill.
  const std::string format = settings_.ListFromKey("ImageFormat");
  if (format == "png") {
    if (Position(settings_, "ImagePNGOpacity") > 0) {
      const auto opacity = StrictInt(settings_.ListFromKey("ImagePNGOpacity"));
      // The fill is one colour over a clear base, so every pixel comes out
      // alike: one row is drawn and copied to the others.
      c32bppDIB dibFill, firstRow;
      if (opacity && dibMain.Width() > 0 && dibFill.InitializeDIB(dibMain.Width(), 1) &&
          firstRow.InitializeDIB(dibMain.Width(), 1)) {
        dibFill.CreateCheckerBoard(12, 12, static_cast<int32_t>(frame.FrameColor),
                                   static_cast<int32_t>(frame.FrameColor));
        {
          SurfaceDC dc(firstRow);
          dibFill.Render(dc.get(), {.Opacity = *opacity});
        }
        for (int32_t y = 0; y < dibMain.Height(); ++y) {
          std::memcpy(dibMain.RowTop(y), firstRow.RowTop(0), static_cast<size_t>(dibMain.Width()) * 4);
        }
      }
    }
  } else if (dibMain.Width() > 0) {
    SurfaceDC dc(dibMain);
    const uint32_t color = OpaqueArgb(frame.FrameColor);
    GDIPlusAPI::DrawRoundRect(dc.get(), {.Right = static_cast<int16_t>(W),
                                         .Bottom = static_cast<int16_t>(H),
                                         .FillType = GDIPlusAPI::FillSolid,
                                         .PenWidth = 1,
                                         .PenType = GDIPlusAPI::PenSolid,
                                         .PenColor = color,
                                         .Color1 = color});
  }

  if (dibMain.Width() > 0 && dibLayer.Width() > 0) {
    const auto opacity = StrictInt(settings_.ListFromKey("ImageOpacity"));
    // Picture shadow.
    if (const int shadowStyle = Position(settings_, "ImageShadowStyle"); shadowStyle > 0) {
      const auto depth = StrictInt(settings_.ListFromKey("ImageShadowDepth"));
      if (depth && opacity) {
        auto dibShadow = dibLayer.CreateDropShadow(
            *depth, static_cast<int32_t>(ColorTextToRGB(settings_.ListFromKey("ImageShadowColor"))));
        if (dibShadow) {
          SurfaceDC dc(dibMain);
          if (shadowStyle == 1) {
            dibShadow->Render(dc.get(), {.Opacity = *opacity});
          } else if (shadowStyle == 2) {
            dibShadow->Render(dc.get(),
                              {.destX = R(W / 2.0), .destY = R(H / 2.0), .Opacity = *opacity, .CenterOnDestXY = true});
          }
        }
      }
    }
    // The picture layer onto the base.
    if (opacity) {
      SurfaceDC dc(dibMain);
      dibLayer.Render(dc.get(), {.Opacity = *opacity});
    }
  }
  dibLayer.DestroyDIB();

  // Outer border, its pen centred on the outermost pixels.
  if (dibMain.Width() > 0 && Position(settings_, "ImageBorderFrameWidth") > 0) {
    const auto width = StrictInt(settings_.ListFromKey("ImageBorderFrameWidth"));
    if (width && Fits16(*width)) {
      SurfaceDC dc(dibMain);
      GDIPlusAPI::DrawRoundRect(dc.get(),
                                {.Right = static_cast<int16_t>(W - 1),
                                 .Bottom = static_cast<int16_t>(H - 1),
                                 .PenWidth = static_cast<int16_t>(*width),
                                 .PenType = GDIPlusAPI::PenSolid,
                                 .PenColor = OpaqueArgb(ColorTextToRGB(settings_.ListFromKey("ImageBorderColor")))});
    }
  }

  // The cache takes the picture itself, as its file holds it.
  if (dibMain.Width() > 0) state_.ComposedImageBytes.Take(dibMain);
  return true;
}

// ---------------------------------------------------------------------------
// Preview with reflection

void FadeReflection(c32bppDIB& picture) { FadeReflectionRows(picture, 0, picture.Height()); }

void FadeReflectionRows(c32bppDIB& rows, int32_t firstRow, int32_t fullHeight) {
  const int32_t h = rows.Height(), w = rows.Width();
  if (w <= 0 || h <= 0) return;
  // The invisible share of the height, in single precision.
  const double share = static_cast<double>(0.6f) * fullHeight;
  for (int32_t y = 0; y < h; ++y) {
    const int64_t row = int64_t{firstRow} + y;
    uint8_t* pixels = rows.RowTop(y);
    if (row < share) {
      std::fill(pixels, pixels + static_cast<size_t>(w) * 4, uint8_t{0});
      continue;
    }
    const double factor = (row - share) / share;
    for (int32_t x = 0; x < w; ++x) {
      int32_t alpha = 0;
      const int32_t color = rows.GetPixel(x, y, &alpha, false);
      rows.SetPixel(x, y, color, R(alpha * factor), false);
    }
  }
  rows.SetAlpha(true);
}

namespace {

// A BMP file as the surface saves a 32-bit picture of width x height: the
// headers it writes, then its rows as they are in memory.
bool IsOwn32BitBmp(const std::vector<uint8_t>& bytes, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return false;
  const uint64_t imageSize = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * 4;
  if (imageSize > 0xFFFFFFFFull - bmpwrite::kHeadersSize || bytes.size() != bmpwrite::kHeadersSize + imageSize) {
    return false;
  }
  uint8_t headers[bmpwrite::kHeadersSize];
  bmpwrite::PutHeaders(headers, width, height, 32, static_cast<uint32_t>(imageSize));
  return std::memcmp(bytes.data(), headers, sizeof headers) == 0;
}

// The reflection of a picture whose cached file reads back as the picture
// with its alpha changed by `change`: only the part that shows on the box is
// made.
void DrawReflectionOf(toolkit::PictureBox& box, const c32bppDIB& picture, modParsers::AlphaChange change, int32_t x,
                      int32_t top) {
  const int32_t W = picture.Width(), Hr = picture.Height();
  // Rows r of the reflection (0 at its top) show the picture's row Hr - 1 - r;
  // only the rows and columns on the box are made.
  const int64_t r0 = std::max<int64_t>(0, -int64_t{top});
  const int64_t r1 = std::min<int64_t>(Hr, int64_t{box.PixelHeight()} - top);
  const int64_t c0 = std::max<int64_t>(0, -int64_t{x});
  const int64_t c1 = std::min<int64_t>(W, int64_t{box.PixelWidth()} - x);
  if (r0 >= r1 || c0 >= c1) return;
  const auto rows = static_cast<int32_t>(r1 - r0), columns = static_cast<int32_t>(c1 - c0);
  const auto firstRow = static_cast<int32_t>(Hr - r1);  // the picture's rows firstRow ... Hr - r0 - 1
  c32bppDIB band;
  if (!band.InitializeDIB(columns, rows)) return;
  for (int32_t y = 0; y < rows; ++y) {
    std::memcpy(band.RowTop(y), picture.RowTop(firstRow + y) + c0 * 4, static_cast<size_t>(columns) * 4);
  }
  modParsers::ApplyAlphaChange(band.BitsPointer(), static_cast<int64_t>(columns) * rows, change);
  FadeReflectionRows(band, firstRow, Hr);
  band.Render(box.hDC(), {.destX = static_cast<int32_t>(x + c0),
                          .destY = static_cast<int32_t>(top + r0),
                          .destWidth = columns,
                          .destHeight = -rows});
}

}  // namespace

void DrawReflection(toolkit::PictureBox& box, const c32bppDIB& picture, const std::vector<uint8_t>& cached,
                    int32_t x, int32_t top) {
  if (box.hDC() == nullptr) return;
  const int32_t W = picture.Width(), Hr = picture.Height();
  if (!picture.Alpha() || !IsOwn32BitBmp(cached, W, Hr)) {
    c32bppDIB reflection;
    if (!reflection.LoadPicture_Stream(cached, 0, 0, 0, 0, false, 32)) return;
    const int32_t height = reflection.Height();
    FadeReflection(reflection);
    reflection.Render(box.hDC(), {.destX = x, .destY = top, .destWidth = reflection.Width(), .destHeight = -height});
    return;
  }
  DrawReflectionOf(box, picture, modParsers::DecideAlpha(picture.BitsPointer(), static_cast<int64_t>(W) * Hr, 0).change,
                   x, top);
}

void DrawReflection(toolkit::PictureBox& box, const ComposedImage& cached, int32_t x, int32_t top) {
  if (box.hDC() == nullptr || cached.empty()) return;
  DrawReflectionOf(box, cached.Picture(), cached.ReadBackChange(), x, top);
}

void Engine::DrawPreview(c32bppDIB& dibMain) {
  const int32_t X = R((picBack.PixelWidth() - static_cast<double>(state_.OutputWidth)) / 2);
  const int32_t Y = R((picBack.PixelHeight() - static_cast<double>(state_.OutputHeight)) / 2);
  if (picBack.hDC() == nullptr) return;
  dibMain.Render(picBack.hDC(), {.destX = X, .destY = Y});
  // The reflection starts one row below the picture's place (the cached
  // picture's own height, which a redisplay places by the new size).
  const int64_t top = int64_t{Y} + state_.OutputHeight + 1;
  if (top > INT32_MAX) return;
  DrawReflection(picBack, state_.ComposedImageBytes, X, static_cast<int32_t>(top));
}

// ---------------------------------------------------------------------------
// Saving

void Engine::SaveOutput(c32bppDIB& dibMain) {
  using fileio::IoResult;
  using fileio::Reason;
  const std::string& out = state_.OutputFileName;
  const std::string format = settings_.ListFromKey("ImageFormat");
  // Every format asks before it replaces a file unless overwriting is on.
  const bool prompt = Position(settings_, "ImageOverwrite") != 0;
  IoResult saved;
  if (out.empty()) {
    saved = IoResult::Because(Reason::NoFileName);
  } else if (prompt && modCommon::FileExists(out) &&
             !uiport::AskYesNo(out + "\n" + uitext::InterfaceText(kOverwriteQuestion), std::string(),
                               uiport::Icon::Question, false)) {
    saved = IoResult::Because(Reason::Declined);
  } else {
    const int32_t quality = LenientInt(settings_.ListFromKey("ImageQuality"));
    if (format == "png") {
      saved = dibMain.SaveToFile_PNG(out, false);
    } else if (format == "jpg") {
      saved = dibMain.SaveToFile_JPG(out, quality, false);
    } else if (format == "tga") {
      saved = dibMain.SaveToFile_TGA(out, false, false, false, false);
    } else if (format == "gif" || format == "tif") {
      const toolkit::StdPicture picture = ModResFiles::PictureFromBytes(state_.ComposedImageBytes.Bytes());
      saved = picture ? modSavePic::SaveImageFile(picture.get(), out, format == "gif" ? ".gif" : ".tiff",
                                                  vb::ClampByte(quality), 24, 6)
                      : IoResult::Because(Reason::NotEncoded);
    } else {
      saved = dibMain.SaveToFile(out, false);
    }
  }
  if (saved) {
    last_.Outcome = SaveOutcome::Saved;
  } else {
    last_.Outcome = saved.reason == Reason::Declined ? SaveOutcome::Declined : SaveOutcome::Failed;
  }
  last_.SaveFailure = last_.Outcome == SaveOutcome::Failed ? saved.Text() : std::string();
  // A failure is told once, in a message box, whatever the workspace shows.
  if (last_.Outcome == SaveOutcome::Failed) modSavePic::ShowSaveFailure(out, saved);
  // The 300-DPI stamp goes only into a BMP just written. When it cannot be
  // written the file stays as saved, without it, and that is told (a file
  // too small to stamp was told by the stamp itself).
  if (saved && format == "bmp" && Position(settings_, "ImageBMP300DPI") == 0) {
    const IoResult stamped = modSavePic::CopyBmpAt300Dpi(out, out);
    if (!stamped && stamped.reason != Reason::NotAPicture) modSavePic::ShowSaveFailure(out, stamped);
  }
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
  GDIPlusAPI::DrawTextInRect(picBack.hDC(), 0, static_cast<float>(picBack.PixelHeight() - 110),
                             static_cast<float>(picBack.PixelWidth()), 90, last_.OutputInfo, 1,
                             GDIPlusAPI::ColorARGB(255, 0x40, 0x40, 0x40), "Trebuchet MS", 8, 0);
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
