// The composition engine: turns the current source picture and the settings
// into the output picture, shows it on the workspace with its reflection and
// saves it.
//
// It reads and writes the main window's state (main_window_state.h), which
// the window owns and hands in, and draws on picture-box models (the
// workspace `picBack`, which the window shows, and the hidden staging box
// `picShow`); each composition returns what it produced. The picture goes
// from step to step as their results: PrepareSource returns the prepared
// source in the staging box, ComposeLayers the composed picture, which
// CreateImage hands to the window state's cache. Settings are read by key
// from the settings list on every use; questions and messages go through
// the user-interface port. The clock and the Mask folder can be set, so
// everything runs and is tested without a display; a composition makes no
// file but its output.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/composed_image.h"
#include "engine/layer_context.h"
#include "engine/main_window_state.h"
#include "engine/notices.h"
#include "engine/rules.h"
#include "engine/source_cache.h"
#include "image/c32bppDIB.h"
#include "platform/base/fileio.h"
#include "platform/draw/picturebox.h"
#include "platform/ports/settings_reader.h"

namespace engine {

// Colour of the workspace texts (0x00BBGGRR).
constexpr uint32_t kInfoTextColor = 0x404040;

// What the last saving step did.
enum class SaveOutcome { NotAsked, Saved, Declined, Failed };

// How ShowImage places a picture in a box: the fit style (placement.h), the
// box size, the cut position and offset, the zoom, and whether the box is
// cleared to the frame colour first.
struct ShowImageArgs {
  int16_t Style = 0;
  int32_t newWidth = 0;
  int32_t newHeight = 0;
  int32_t CutPos = 0;
  int32_t CutOffset = 0;
  float Zoom = 1.0f;
  bool ClsPicBox = true;
};

// How PrepareSource stages the source: placed as ShowImage places it, and
// given what a file in FileFormat at Quality keeps of it.
//   PrepareSource(box, file, {.placement = {.Style = 1, .newWidth = 60, .newHeight = 50},
//                             .FileFormat = "jpg"});
struct PrepareSourceArgs {
  ShowImageArgs placement{};
  // {} on the fields without another default: a designated initializer may
  // leave any field out, and GCC 12 then warns of those with no initializer
  // of their own (-Wmissing-field-initializers).
  std::string FileFormat{};
  uint8_t Quality = 100;
};

// What PrepareSource drew into the staging box: the prepared source, or why
// there is none.
struct PreparedSource {
  enum class Outcome {
    None,        // nothing was drawn: no source is named
    Prepared,    // `picture` holds the prepared source
    Undrawable,  // the placement could not draw the source's picture at this size
    Unkept,      // drawn, but what a file of the output format keeps of it
                 // could not be made
  };
  Outcome outcome = Outcome::None;
  // The box's picture holding the prepared source (Prepared only): the
  // texture the picture layer takes. It lives while the box keeps its size.
  gdi::HBITMAP picture = nullptr;
  // The box drawn into (none when nothing was drawn).
  toolkit::PictureBox* box = nullptr;
  // Lets the box's pixels go, the prepared picture with them: their memory
  // serves the composition's next picture.
  void LetGo();
};

// One text of the status line as drawn on the workspace, with its left and
// top.
struct StatusLinePiece {
  std::string text;
  int32_t x = 0, y = 0;
};

// What one composition produced.
struct CompositionResult {
  // False: nothing ran, because a composition was already running (a modal
  // question pumps events); everything else is empty.
  bool Ran = false;
  int32_t OutputWidth = 0;
  int32_t OutputHeight = 0;
  std::string OutputFileName;
  // The state's ComposedPicture (nullptr when nothing ran), which holds
  // this composition's picture until the next one replaces it.
  const ComposedImage* ComposedPicture = nullptr;
  // What the saving step did and, after a failure, why (one short line,
  // told in a message box when the save failed). Showing the cached picture
  // again without saving reports the save of the composition that made it.
  SaveOutcome Outcome = SaveOutcome::NotAsked;
  std::string SaveFailure;
  // The output information drawn on the workspace ("" when none): the
  // file's size or "未保存" and the path in brackets ("未保存 [path]"; the
  // message box tells why), or after a declined overwrite question that the
  // file there was kept.
  std::string OutputInfo;
  // The two texts of the status line ("" when it is off).
  std::string StatusFormatText;
  std::string StatusFolderText;
  // The status line as drawn: the format text, then the folder text unless
  // it was left out (shortened where the workspace is too narrow for it
  // beside the format text).
  std::vector<StatusLinePiece> StatusPieces;
  // The messages about values over their limits, sizes that could not be
  // made, or a source that gave no picture, in the order given (each is
  // shown once while it stays the same, see notices.h).
  std::vector<std::string> Notices;
};

class Engine {
 public:
  // `state` is the main window's, which outlives the engine.
  Engine(const ports::SettingsReader& settings, MainWindowState& state);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The largest output area a composition makes, in pixels; a size over it
  // keeps the previous size and shows a message.
  int64_t MaxOutputPixels = kMaxOutputPixels;

  // ---- surroundings ---------------------------------------------------------
  // The folders of the mask pictures, in their order: a value of
  // "ImageMask" names a file below the first of them that holds it. The
  // program gives the folders its settings list took the mask choices from;
  // none (none found) draws no mask.
  std::vector<std::string> MaskFolders;
  // The current time (the calendar's date, the seed of the random cut).
  std::function<std::chrono::system_clock::time_point()> Clock;
  // Called when the settings panel should repaint over the new workspace and
  // with the panel's see-through strength (0 to 100, as a byte alpha).
  std::function<void()> RefreshSettingsList;
  std::function<void(uint8_t)> ApplyPanelOpacity;
  // Called with true once a composition starts, before its work (the
  // window clears its ready flag and shows the processing text and the busy
  // pointer now), and with false when it has ended.
  std::function<void(bool)> ShowBusy;
  // Test hook: when set, called where a preparation begins to give the
  // source the loss of a JPEG or GIF file; returning false fails that step
  // as memory running out during the encoding would (throwing
  // std::bad_alloc, as the encoding itself may, fails it too).
  std::function<bool()> FormatLossHook;

  // The workspace the composition draws on (the window shows it) and the
  // hidden box the source is staged in.
  toolkit::PictureBox picBack;
  toolkit::PictureBox picShow;

  // ---- operations -----------------------------------------------------------
  // One composition: `filename` "" builds the output name from the source;
  // SaveNow writes the file; RefreshNow composes the layers again (false:
  // shows the cached result). Returns at once, with Ran false, while one
  // runs. A composition that makes no picture leaves ComposedPicture
  // empty. One whose source can no longer be read (gone, no picture, no
  // permission) makes none, writes nothing and tells why. Showing the
  // cached result without saving keeps the output information of the
  // composition that made it.
  CompositionResult CreateImage(const std::string& filename, bool SaveNow, bool RefreshNow);

  // Places a picture file in a box by fit style (see placement.h). False
  // when the file's picture could not be drawn as asked: it decodes, but not
  // as large as the placement needs, or drawing it failed (the box then
  // shows the frame fill). A file that is missing or holds no picture draws
  // nothing and is no failure here: the source is judged where it is taken.
  bool ShowImage(toolkit::PictureBox& PicBox, const std::string& filename, const ShowImageArgs& args);

  // Prepares the source in the staging box: placed, with the effect, mask,
  // scan lines, gloss and calendar (source_stages.h), and for JPEG and GIF
  // output the loss of that format (the box then holds what a file of it
  // decodes to; every other format keeps the pixels). No file is written.
  // Returns the box's prepared picture, or why there is none.
  PreparedSource PrepareSource(toolkit::PictureBox& PicBox, const std::string& filename,
                               const PrepareSourceArgs& args);

  // Paints the workspace background and, unless told not to (no picture is
  // shown), the rulers around a W x H output.
  void PaintWorkspace(int32_t W, int32_t H, bool withRulers = true);

  // ---- what the last composition did ---------------------------------------
  // As its result said (see CompositionResult).
  SaveOutcome LastSaveOutcome() const { return last_.Outcome; }
  const std::string& LastOutputInfo() const { return last_.OutputInfo; }
  SourceCache& Cache() { return cache_; }

  // Ok when the file at `path` can be read now and a reader decodes its
  // picture (a damaged file that decodes in part counts; the picture stays
  // in the source cache), else why not: the file cannot be read, it is
  // larger than a picture file is read (Reason::TooLarge), its picture
  // needs more memory than a picture may have (Reason::PictureTooLarge,
  // with the size its file declares), or it holds no picture.
  fileio::IoResult SourceDecodes(const std::string& path);

  // The path a composition of the current source would write its output to
  // now ("" without a source): named by the size it would make.
  std::string OutputFileNameNow();

  // The size probe: the picture's own size through the surface's reader
  // chain (the source from the cache); sets LoadedImageWidth/Height. Any
  // other picture (the mask) is read into the composition's own cache, so
  // that the composition that draws it reads and decodes it once; one whose
  // header declares a size over the output's limits is not decoded at all.
  bool ProbeSize(const std::string& path, int32_t& width, int32_t& height);

 private:
  // The output size by the rules from the size there was (`size`), with
  // the size probe; `loaded` ends as the size of the picture probed last.
  SizeOutcome OutputSizeNow(OutputSize& size, OutputSize& loaded);
  // A composition's first steps: what the last one reported is cleared
  // (its save report kept when `keepSaveReport`), then the output's size and
  // name are decided (`filename` "" builds the name from the source).
  void StartResult(bool keepSaveReport);
  void DecideOutput(const std::string& filename);
  // When the source can no longer be read, ends the composition without a
  // picture and tells why; false otherwise.
  bool EndedOnALostSource();
  // The source preparation of a composition (none on a redisplay, which
  // only tells again what the preparation tells).
  PreparedSource PrepareComposition(const FrameParameters& frame, bool RefreshNow);
  // Composes the layers over the prepared source: the composed picture
  // (an empty surface when no base of the output's size could be made), or
  // none when the source cannot be laid into the picture layer. The
  // source's pixels are let go once the layer holds them.
  std::unique_ptr<c32bppDIB> ComposeLayers(const FrameParameters& frame, PreparedSource& source);
  // Tells why a recomposition made no picture and lets the staging box go.
  void TellNoPicture(PreparedSource& source);
  // The cached picture as its file reads back.
  std::unique_ptr<c32bppDIB> ReadBackCachedPicture() const;
  // After the preview: saves `shown` when asked and there is something to
  // save, or tells that nothing was saved (`made` false: no picture).
  void SaveStep(const std::string& filename, bool SaveNow, bool RefreshNow, bool made, c32bppDIB& shown);
  // The end of every composition: the status line, the workspace shown, the
  // notices told and the result.
  void EndComposition(const FrameParameters& frame, bool RefreshNow);
  // Shows the picture centred on the workspace, with the reflection of the
  // cached one under it.
  void DrawPreview(c32bppDIB& dibMain);
  void SaveOutput(c32bppDIB& dibMain);
  void DrawStatusLine(uint32_t haloColor);
  // The output information of the last save on the workspace.
  void DrawOutputInfo();
  std::chrono::system_clock::time_point Now() const;
  // The mask picture the source preparation draws: the chosen mask file's
  // picture, read once for the composition (with its size, when that was
  // probed); none without a mask, when it does not decode, or when it
  // decided the output size and was over the limits.
  c32bppDIB* MaskPicture();

  const ports::SettingsReader& settings_;
  MainWindowState& state_;
  SourceCache cache_;
  // The pictures a composition reads besides its source (the mask), each
  // read and decoded once for it; nothing is kept past the composition.
  SourceCache sideFiles_;
  // The mask decided this composition's size and was over the limits.
  bool maskOverLimit_ = false;
  bool running_ = false;
  // The result of the last composition; a redisplay keeps its save report.
  CompositionResult last_;
  // The notices of the composition running, in the order given, and what
  // the compositions have told.
  std::vector<Notice> notices_;
  ToldNotices told_;
  // No save of this process replaces the source the window holds at the
  // time of the save (the composition's, Save As, the workspace preview's).
  fileio::SourceGuard sourceGuard_;
};

}  // namespace engine
