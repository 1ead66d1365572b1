// The main window's procedures without the window: loading, the commands,
// the source intake and its apply rule (frmMain_intake.cpp), the quick
// schemes, committed settings, closing, the layout, the settings panel's
// slide, the two timers (frmMain_logic.cpp) and the crop-region mode
// (frmMain_crop.cpp). The GTK window (frmMain.h) shows this state and feeds
// events in; tests drive it directly with a recording host and manual
// timers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/main_window_state.h"
#include "listcontrol/list_store.h"
#include "platform/draw/picturebox.h"
#include "platform/ports/pickers.h"
#include "platform/toolkit/toolkit_timer.h"

namespace windows {

// Pixels per twip conversion of stored placements.
inline constexpr int kTwipsPerPixel = 15;
inline constexpr int kBottomBarHeight = 48;
inline constexpr int kListWidth = 200;
// The browser view's status field under the page.
inline constexpr int kStatusHeight = 22;
inline constexpr int kHiddenListLeft = -200;
inline constexpr int kTimer1 = 1, kTimer2 = 2;

// The pointer shapes of the crop view.
enum class CropCursor { Default, SizeNWSE, SizeNESW, SizeNS, SizeWE, Cross, SizeAll };

struct Rect {
  double Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const Rect&) const = default;
};

// Window placement: state 0 normal, 1 minimised, 2 maximised; pixels.
struct Placement {
  int state = 0;
  int x = 0, y = 0, width = 0, height = 0;
};

// What a file dialog is for; the window titles it with the toolkit's own
// words for that ("Open", "Save As", "Save").
enum class FileDialog { Open, SaveAs, Save };

// A file dialog as the commands ask for it: what it is for, where it
// starts, the name it fills in (save dialogs) and its filters, whose
// patterns match in any letter case.
struct FileRequest {
  FileDialog kind = FileDialog::Open;
  std::string folder;  // "" or a missing folder: the system's choice
  std::string name;
  std::vector<ports::FileFilter> filters;
  bool operator==(const FileRequest&) const = default;
};

// What only the window can do. The defaults do nothing (tests override).
class FormHost {
 public:
  virtual ~FormHost() = default;
  virtual void PumpEvents() {}
  // Paints the window now, from inside a handler: drawing only; keys, clicks
  // and drops wait in the queue in their order.
  virtual void PaintNow() {}
  // The settings list's look for the main window (the load's step 9).
  virtual void ConfigureList() {}
  // The settings list takes input (true) or not.
  virtual void SetListEnabled(bool) {}
  // The open and save dialogs: the chosen path, "" when cancelled.
  virtual std::string ChooseOpenFile(const FileRequest& /*request*/) { return ""; }
  virtual std::string ChooseSaveFile(const FileRequest& /*request*/) { return ""; }
  virtual void RequestClose() {}
  // While on, nothing runs the window's event loop from inside (a list's
  // repaint would): input waits in the queue for the loop. Calls nest: each
  // true is ended by one false.
  virtual void HoldInput(bool /*on*/) {}
  virtual void FocusWorkspace() {}
  virtual void FocusCropView() {}
  virtual void OpenUri(const std::string& /*uri*/) {}
  // The state changed: menus, panel, label, crop view, opacity.
  virtual void Sync() {}
  virtual void SetCropCursor(CropCursor) {}
  virtual Placement CurrentPlacement() { return {}; }
  virtual void ApplyPlacement(const Placement&, bool /*sizeKnown*/, bool /*positionKnown*/) {}
  virtual void ShowWindow() {}
  // Screen size in pixels (centring defaults).
  virtual void ScreenSize(int& width, int& height) { width = 1280, height = 1024; }
  // The embedded browser: made with its waiting page and sent to the
  // maker's page (the load), and one of its navigation commands (0 back,
  // 1 forward, 2 stop, 4 refresh).
  virtual void PrepareBrowser() {}
  virtual void NavigateBrowser(int /*index*/) {}
  // The camera button: the click tone, then the snapshot window, modal;
  // returns when it has closed.
  virtual void OpenCamera() {}
  // A composition starts (true: show the processing text and the busy
  // pointer now, before its work holds the loop) or has ended (false).
  virtual void ShowBusy(bool /*busy*/) {}
};

// ---- plain rules -------------------------------------------------------------

// The preset values of quick scheme `index` (1..9) in the order they are
// written: key and value pairs. Index 0 and others: nothing.
std::vector<std::pair<std::string, std::string>> PresetValues(int index);

// The size ratio of an "ImageSize" text: split at each lower-case "x", the
// width before the first and the height between the first and the second.
bool SizeRatio(const std::string& sizeText, double& ratio);
// The selection rectangle when crop mode is entered on a pw x ph view.
// `ratioKnown` false keeps the old width (the full-height arrangement). A
// stored offset is clamped into the view.
Rect EnterCropRect(bool ratioKnown, double ratio, double pw, double ph, int32_t cropOffset, double previewScale,
                   const Rect& old);
// The pointer shape over the crop view at (x, y) for rectangle r.
CropCursor CropZone(const Rect& r, double x, double y);
// The crop offset of a rectangle (rounded half to even); false when the scale is 0.
bool CropOffsetOf(const Rect& r, double previewScale, int32_t& offset);
// The message that refuses the crop view of a source so thin that, fitted
// to the workspace, it would be less than a pixel wide (`narrow`) or high:
// its size, that side, and the file.
std::string NoCropViewMessage(const std::string& path, int32_t width, int32_t height, bool narrow);
// The pixel read-out "column x row" at workspace point (x, y).
std::string PixelReadout(int workspaceW, int workspaceH, int outputW, int outputH, double x, double y);
// The opacity rules: the slide converts the whole text, the deferred redraw
// its leading number; false leaves the property as it is.
bool OpacityFromWholeText(const std::string& text, uint8_t& out);
bool OpacityFromLeadingNumber(const std::string& text, uint8_t& out);
// A window placement value as a whole number of pixels, from stored twips.
bool PixelsFromTwips(const std::string& text, int& pixels);
// The Open dialog: it starts in the folder of the current source; without
// one, or when that folder is gone, in the desktop's pictures folder (the
// home folder when there is none). It lists JPEG, BMP, GIF and PNG files.
FileRequest OpenRequest(const std::string& sourceFileName);
// A save dialog (`kind` SaveAs or Save) for files of extension `ext`,
// starting in the folder of `output` with its name filled in; without an
// output, in `fallbackFolder`.
FileRequest SaveRequest(FileDialog kind, const std::string& ext, const std::string& output,
                        const std::string& fallbackFolder);
// A chosen save path with ".<ext>" added when its name has no extension.
std::string WithDefaultExtension(const std::string& path, const std::string& ext);
// "&" access keys as GTK mnemonics ("_" doubled first).
std::string Mnemonic(const std::string& caption);
// The feedback mail link: mailto:<address>?subject=<subject>&body=<body>,
// text 113 split at its "&body=", both parts percent-encoded.
std::string FeedbackMailLink(const std::string& address, const std::string& text113);

// What a composition was made from: the source file as it was on disk (its
// path, size and change time), the crop offset, and the value of every
// setting row that shapes the picture or its file name. A cached
// composition may stand for the current one only while this is unchanged.
struct CompositionOrigin {
  std::string source;
  fileio::FileStamp sourceStamp;
  int32_t cropOffset = -1;
  std::vector<std::pair<std::string, std::string>> settings;
  bool operator==(const CompositionOrigin&) const = default;
};
// The origin the composition would have now.
CompositionOrigin CurrentOrigin(const listcontrol::ListStore& list, const std::string& source, int32_t cropOffset);

// The message that refuses a source that cannot be read or holds no
// picture: the reason and the file.
std::string UnreadableSourceMessage(const std::string& path, const std::string& reason);
// The message that refuses a source whose picture needs more memory than a
// picture may have: its size as the file declares it, and the file.
std::string TooLargePictureMessage(const std::string& path, int64_t width, int64_t height);
// The message that refuses a source, made from why: a picture that needs
// more memory than a picture may have is told with the size its file
// declares (TooLargePictureMessage), any other reason in its words
// (UnreadableSourceMessage).
std::string RefusedSourceMessage(const std::string& path, const fileio::IoResult& why);

// ---- the form ------------------------------------------------------------------

class MainForm {
 public:
  MainForm(listcontrol::ListStore& list, toolkit::TimerService& timers, FormHost& host);

  listcontrol::ListStore& Listbox1;
  // The state the window shares with the composition, and the composition.
  engine::MainWindowState state;
  engine::Engine engine;

  // False while a composition, a resize, a slide of the panel or a switch
  // of the crop mode runs: the commands, the setting handlers and the
  // timers then do nothing, and the window does not close.
  bool IsReady = false;
  // The caption of the label on the bottom bar.
  std::string Label1Caption;

  // Menu tick marks of the quick schemes and the visible state.
  std::array<bool, 10> mnuCustomChecked{};
  bool mnuNavigateBaseVisible = true;
  bool Text1Visible = true;
  // The settings panel.
  int ListboxLeft = 0;
  bool ListboxVisible = true;
  int Button1Left = kListWidth - 1;
  bool Button1Visible = true;
  bool Button2CameraVisible = true;
  // The bottom bar's buttons (0 camera, 1 update) and the Update menu item.
  std::array<std::string, 2> Button2Caption{"Camera", "Update"};
  std::string mnuUpdateCaption = "Update";
  // The browser view: on exactly while the browser is shown.
  bool WebBrowserVisible = false;
  // The workspace picBack (hidden under the browser view).
  bool picBackVisible = true;
  bool mnuFileVisible = true;
  bool mnuModeVisible = true;
  // Where the browser and its status field lie in the workspace.
  Rect WebBrowser1Rect, Text1Rect;
  std::string Button1ToolTip;
  uint8_t PanelTransparent = 35;
  // The workspace size (picBack) and the crop view.
  int WorkspaceWidth = 659, WorkspaceHeight = 453;
  toolkit::PictureBox picPreview;
  bool picPreviewVisible = false;
  double PreviewLeft = 220, PreviewTop = 176;
  int PreviewWidth = 172, PreviewHeight = 122;
  Rect Shape1;
  bool Shape1Solid = false;
  std::string WindowCaption = "Deverovu";
  std::string AppTitle = "Deverovu";
  // The steps the load ran, in order.
  std::vector<std::string> LoadTrace;
  // The placement the load asked for.
  Placement LoadedPlacement;

  // Start-up and the load.
  void Load();
  bool Loaded() const { return loaded_; }
  // A close request: false refuses it (the window stays open). Writes the
  // settings and the placement; when the settings file cannot be written,
  // a message box says so (the file and why) before the window goes.
  bool Unload();
  // The desktop session ends: the settings and the placement are written
  // as a close writes them, whatever runs; nothing is refused.
  void SessionEnd();
  // The window is gone (stops a load that is still pumping).
  void Destroyed() { destroyed_ = true; }

  // Commands.
  void mnuOpen_Click();
  void mnuClear_Click();
  void mnuRefresh_Click();
  void mnuSaveAs_Click();
  void mnuSavePreview_Click();
  void mnuExit_Click();
  void mnuCustom_Click(int index);
  void mnuSelectRegion_Click();
  void DropFiles(const std::vector<std::string>& paths);
  void KeyDown(int keyCode);
  void ResetSequence();
  // The Update command: enters or leaves the browser view. One that arrives
  // through this one's event pumps (a click on the button once the page
  // shows) runs when this one has finished.
  void mnuUpdate_Click();
  void mnuNavigate_Click(int index);
  // The bottom bar's buttons: 0 the camera, 1 the Update command.
  void Button2_Click(int index);
  // A snapshot saved at `path` becomes the source through the apply rule;
  // false (nothing changes) while a composition runs, without a file, or
  // for a file no reader decodes.
  bool TakeSnapshot(const std::string& path);
  // The picture named on the command line becomes the source before the
  // load composes it; a file no reader decodes is refused with a message
  // and the program starts without a source.
  void TakeStartSource(const std::string& path);
  // Settings the program changed without the list's change event (the
  // notes window's choice): the workspace shows them at once (its status
  // line names them), drawn as the redraw after a resize draws it.
  void ShowSettingsAgain();
  // True while the state's ComposedPicture holds the composition of the
  // current source and settings.
  bool CachedCompositionCurrent() const;

  // The settings list's events.
  void Listbox1_ValueChange(int32_t listIndex);
  void Listbox1_MouseUp(int32_t index);
  std::string Listbox1_ToolTip(int32_t index);

  // Window layout and the panel.
  void Resize(int clientWidth, int clientHeight);
  void Timer2_Tick();
  void Timer1_Tick();
  void Button1_Click();
  // The pointer over the panel's tab, or a click, keeps the panel out: the
  // slide-away after the start is stopped, also when this comes before the
  // slide-away is set (the window maps under the pointer while it starts).
  // The trace tells it once.
  void StopTimer1() {
    timers_.Kill(kTimer1);
    if (!timer1Stopped_) Trace("panel kept");
    timer1Stopped_ = true;
  }
  void picBack_MouseUp(int button);
  void picBack_MouseMove(double x, double y, bool modifier);
  // Shows or hides the settings panel at once.
  void SlideSettingsPanel(bool hidePanel);

  // The crop view's mouse.
  void picPreview_MouseDown(int button, double x, double y);
  void picPreview_MouseMove(int button, double x, double y);
  void picPreview_MouseUp();

  bool CropMode() const { return picPreviewVisible; }

  // One line on standard error when DEVEROVU_TRACE is set.
  void Trace(const std::string& what);
  static void TraceLine(const std::string& what);

 private:
  void ApplyRule();
  void SetReady(bool flag);
  void WriteSettings();
  bool InstantOn() const;
  bool SaveNowOn() const;
  void PlaceTab() { Button1Left = ListboxLeft + kListWidth - 1; }
  void EndSlide();
  // Enters or leaves the browser view once.
  void ToggleBrowserView();
  void ApplyOpacity(uint8_t value);
  // The deferred redraw's 50 ms count starts again.
  void RestartTimer2();
  void ShowCompositionAgain();
  void EnterCropMode();
  void LeaveCropMode();
  void SetSource(const std::string& path);
  // False, after a message naming the file and why, for a path that cannot
  // be read or that no reader decodes; the source stays as it was.
  bool SourceReadable(const std::string& path);
  // One composition through the engine (traced when asked for); nothing
  // while the crop view or the web page is shown.
  void Compose(const std::string& filename, bool saveNow, bool refreshNow);
  // The engine's start and end of a composition.
  void Busy(bool busy);

  toolkit::TimerService& timers_;
  FormHost& host_;
  bool loaded_ = false;
  // A redraw's tick came while the load ran.
  bool redrawOwed_ = false;
  bool settingsRead_ = false;  // the load has filled the list
  bool timer1Stopped_ = false;
  // What the cached composition was made from; none while the cache holds
  // no composition.
  std::optional<CompositionOrigin> cachedOrigin_;
  bool destroyed_ = false;
  // The close tells that the settings could not be saved.
  bool tellingUnsaved_ = false;
  bool trace_ = false;
  bool updateRunning_ = false;
  int updatesWaiting_ = 0;  // Update commands that came while one ran
  bool slideHide_ = false;
  double pressX_ = 0, pressY_ = 0, grabX_ = 0, grabY_ = 0;
};

}  // namespace windows
