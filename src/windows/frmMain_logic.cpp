#include "windows/frmMain_logic.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/interface_texts.h"
#include "app/modRegistry.h"
#include "app/settings_catalogue.h"
#include "codecs/modSavePic.h"
#include "platform/base/fileio.h"
#include "platform/base/vb.h"
#include "platform/ports/ui_port.h"
#include "windows/WebPage.h"
#include "windows/frmMain_parts.h"

namespace windows {

using formparts::FolderPart;
using formparts::ReadyScope;
using formparts::RoundEven;
using formparts::T;

namespace {

const char* const kKeyPath = app::kSettingsKeyPath;
constexpr uint32_t HKCU = modRegistry::HKEY_CURRENT_USER;

// Interface text shown on the bottom bar while a composition runs.
constexpr int kProcessingText = 239;

}  // namespace

// ---- plain rules -------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> PresetValues(int index) {
  struct Row {
    const char* size;  // nullptr: interface text 255
    const char* radius;
    bool corners;
    const char* frame;
    const char* button;  // nullptr: interface text 249
  };
  static const Row rows[10] = {
      {},
      {"240x240", "10", true, "10", "1"},
      {"240x240", "10", true, "10", nullptr},
      {nullptr, "0", false, "0", nullptr},
      {"240x320", "0", false, "0", nullptr},
      {"480x640", "0", false, "0", nullptr},
      {"480x272", "0", false, "0", nullptr},
      {"320x480", "0", false, "0", nullptr},
      {"480x90", "10", true, "5", "1"},
      {"75x75", "0", false, "0", nullptr},
  };
  std::vector<std::pair<std::string, std::string>> out;
  if (index < 1 || index > 9) return out;
  const Row& r = rows[index];
  out.emplace_back("ImageSize", r.size ? r.size : T(255));
  out.emplace_back("ImageRadiusSize", r.radius);
  if (r.corners) {
    for (const char* k : {"ImageRadiusTL", "ImageRadiusTR", "ImageRadiusBL", "ImageRadiusBR"}) out.emplace_back(k, T(142));
  }
  out.emplace_back("ImageFrameWidth", r.frame);
  out.emplace_back("ImageBackShapeFrameWidth", r.button ? r.button : T(249));
  return out;
}

std::string PixelReadout(int workspaceW, int workspaceH, int outputW, int outputH, double x, double y) {
  auto axis = [](int space, int out, double p) {
    const int32_t offset = RoundEven((space - out) / 2.0);
    const double d = p - offset;
    if (d < 0) return 0;
    if (d > out) return out;
    return static_cast<int>(RoundEven(d));
  };
  return std::to_string(axis(workspaceW, outputW, x)) + "x" + std::to_string(axis(workspaceH, outputH, y));
}

bool OpacityFromWholeText(const std::string& text, uint8_t& out) {
  double v = 0;
  if (!vb::TryParseNumber(text, v)) return false;
  const double r = std::nearbyint(v);
  if (r < 0 || r > 255) return false;
  out = static_cast<uint8_t>(r);
  return true;
}

bool OpacityFromLeadingNumber(const std::string& text, uint8_t& out) {
  const double r = std::nearbyint(vb::Val(text));
  if (!(r >= 0 && r <= 255)) return false;
  out = static_cast<uint8_t>(r);
  return true;
}

bool PixelsFromTwips(const std::string& text, int& pixels) {
  double v = 0;
  if (!vb::TryParseNumber(text, v) || !std::isfinite(v) || std::fabs(v) > 1e9) return false;
  pixels = RoundEven(static_cast<float>(v) / kTwipsPerPixel);
  return true;
}

FileRequest SaveRequest(FileDialog kind, const std::string& ext, const std::string& output,
                        const std::string& fallbackFolder) {
  FileRequest r;
  r.kind = kind;
  if (!output.empty()) {
    r.folder = FolderPart(output);
    r.name = output.substr(output.rfind('/') + 1);
  } else {
    r.folder = fallbackFolder;
  }
  r.filters = {{"*." + ext, {"*." + ext}}};
  return r;
}

std::string WithDefaultExtension(const std::string& path, const std::string& ext) {
  if (path.empty() || ext.empty()) return path;
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + "." + ext;
  return path;
}

std::string Mnemonic(const std::string& caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    const char c = caption[i];
    if (c == '_') {
      out += "__";
    } else if (c == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        out += '&';
        ++i;
      } else {
        out += '_';
      }
    } else {
      out += c;
    }
  }
  return out;
}

std::string FeedbackMailLink(const std::string& address, const std::string& text113) {
  const size_t cut = text113.find("&body=");
  const std::string subject = text113.substr(0, cut);
  const std::string body = cut == std::string::npos ? std::string() : text113.substr(cut + 6);
  auto enc = [](const std::string& s) {
    gchar* e = g_uri_escape_string(s.c_str(), nullptr, FALSE);
    std::string r = e ? e : "";
    g_free(e);
    return r;
  };
  std::string link = "mailto:" + address + "?subject=" + enc(subject);
  if (cut != std::string::npos) link += "&body=" + enc(body);
  return link;
}

// ---- the form ------------------------------------------------------------------

MainForm::MainForm(listcontrol::ListStore& list, toolkit::TimerService& timers, FormHost& host)
    : Listbox1(list), engine(list, state), timers_(timers), host_(host) {
  picPreview.SetScaleMode(toolkit::vbPixels);
  picPreview.SetAutoRedraw(true);
  engine.ApplyPanelOpacity = [this](uint8_t v) { ApplyOpacity(v); };
  engine.ShowBusy = [this](bool busy) { Busy(busy); };
  trace_ = std::getenv("DEVEROVU_TRACE") != nullptr;
  // Under the trace every failed read or write of a file says why.
  if (trace_) {
    fileio::SetFailureObserver([](const fileio::Failure& f) {
      TraceLine(std::string(f.write ? "write" : "read") + " failed [" + f.path + "]: " + f.reason);
    });
  }
}

// With DEVEROVU_TRACE set, every composition asked for, every end of a
// slide of the settings panel (and the stop of its slide-away after the
// start), every switch between the workspace and the
// browser view and every key let go over the main window leave one line on
// standard error, so window tests can count compositions, know when the
// panel rests and when a key was taken.
void MainForm::Trace(const std::string& what) {
  if (trace_) TraceLine(what);
}

void MainForm::TraceLine(const std::string& what) {
  std::fprintf(stderr, "deverovu-trace: %s\n", what.c_str());
  std::fflush(stderr);
}

void MainForm::Compose(const std::string& filename, bool saveNow, bool refreshNow) {
  Trace(std::string("compose save=") + (saveNow ? "1" : "0") + " refresh=" + (refreshNow ? "1" : "0"));
  // The crop view and the web page stand in the workspace's place: nothing
  // is composed under them.
  if (picPreviewVisible || WebBrowserVisible) return;
  // Taken before the composition: what it is made from.
  std::optional<CompositionOrigin> origin;
  if (refreshNow) origin = CurrentOrigin(Listbox1, state.SourceFileName, state.CropOffset);
  const auto start = std::chrono::steady_clock::now();
  // The composition runs no event loop of its own (the settings list's
  // repaint at its end would): a key, click or drop that comes meanwhile
  // waits and acts on the finished composition, never on a half-made one,
  // and is not refused as busy and lost. Its questions and messages run
  // their own dialogs.
  host_.HoldInput(true);
  const engine::CompositionResult result = engine.CreateImage(filename, saveNow, refreshNow);
  host_.HoldInput(false);
  const bool ran = result.Ran;
  if (ran && trace_) {
    // Its own tag: the trace's readers count and follow the composition
    // lines, the timing is for people timing the program.
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::fprintf(stderr, "deverovu-time: compose %lld ms\n", static_cast<long long>(took.count()));
    std::fflush(stderr);
  }
  if (!ran || !refreshNow) return;
  if (result.ComposedPicture != nullptr && !result.ComposedPicture->empty()) {
    cachedOrigin_ = std::move(origin);
  } else {
    cachedOrigin_.reset();
  }
}

void MainForm::Busy(bool busy) {
  IsReady = !busy;
  Label1Caption = busy ? T(kProcessingText) : std::string();
  host_.ShowBusy(busy);
}

bool MainForm::InstantOn() const { return Listbox1.ComboListIndexFromKey("DeverovuNow") == "0"; }
bool MainForm::SaveNowOn() const { return Listbox1.ComboListIndexFromKey("DeverovuSaveNow") == "0"; }

void MainForm::ApplyOpacity(uint8_t value) {
  PanelTransparent = value;
  host_.Sync();
}

void MainForm::Load() {
  auto step = [this](const char* name) { LoadTrace.emplace_back(name); };
  step("graphics");  // Cairo needs no start-up of its own.
  step("browser");
  host_.PrepareBrowser();
  WebBrowserVisible = false;
  step("text1-hidden");
  Text1Visible = false;
  step("navigate-hidden");
  mnuNavigateBaseVisible = false;
  step("label-empty");
  Label1Caption.clear();
  step("captions");
  Button2Caption = {T(125), T(299)};
  mnuUpdateCaption = T(299);
  step("list-refresh-off");
  Listbox1.SetRefresh(false);
  host_.ConfigureList();
  step("catalogue");
  app::LoadSettings(Listbox1, modRegistry::Store(), engine.MaskFolders);
  settingsRead_ = true;
  step("tab-placed");
  PlaceTab();
  Button1ToolTip = T(237);
  step("list-refresh-on");
  Listbox1.SetRefresh(true);
  step("caption");
  WindowCaption = AppTitle;
  step("placement");
  Placement p;
  {
    int32_t stored = 0;
    if (listcontrol::ParseWholeNumber(modRegistry::GetStringValue(HKCU, kKeyPath, "WindowState", "0"), stored) &&
        stored >= 0 && stored <= 2)
      p.state = stored;
  }
  bool sizeKnown = false, posKnown = false;
  if (p.state == 0) {
    const bool wOk = PixelsFromTwips(modRegistry::GetStringValue(HKCU, kKeyPath, "WindowWidth", ""), p.width);
    const bool hOk = PixelsFromTwips(modRegistry::GetStringValue(HKCU, kKeyPath, "WindowHeight", ""), p.height);
    sizeKnown = wOk && hOk;
    const Placement now = host_.CurrentPlacement();
    if (!wOk) p.width = now.width;
    if (!hOk) p.height = now.height;
    int sw = 0, sh = 0;
    host_.ScreenSize(sw, sh);
    const std::string dx = std::to_string((sw - p.width) * kTwipsPerPixel / 2);
    const std::string dy = std::to_string((sh - p.height) * kTwipsPerPixel / 2);
    const bool xOk = PixelsFromTwips(modRegistry::GetStringValue(HKCU, kKeyPath, "WindowPosX", dx), p.x);
    const bool yOk = PixelsFromTwips(modRegistry::GetStringValue(HKCU, kKeyPath, "WindowPosY", dy), p.y);
    posKnown = xOk && yOk;
  }
  LoadedPlacement = p;
  host_.ApplyPlacement(p, sizeKnown, posKnown);
  step("scheme-ticked");
  {
    int32_t mode = -1;
    if (listcontrol::ParseWholeNumber(modRegistry::GetStringValue(HKCU, kKeyPath, "UserMode", "0"), mode) &&
        mode >= 0 && mode <= 9)
      mnuCustomChecked[mode] = true;
  }
  step("ready");
  IsReady = true;
  step("show");
  host_.Sync();
  host_.ShowWindow();
  step("pump");
  host_.PumpEvents();
  if (destroyed_) return;  // closed while the window came up
  step("refresh");
  // The composition draws for the size the window has now. A resize that
  // comes while it runs (its question or message runs the loop, and so does
  // the list's repaint at its end) may find its redraw's tick inside the
  // load: that redraw comes once the load is over.
  redrawOwed_ = false;
  mnuRefresh_Click();
  if (destroyed_) return;
  if (redrawOwed_) RestartTimer2();
  step("timer1");
  if (!timer1Stopped_) timers_.Start(kTimer1, 1000, [this] { Timer1_Tick(); });
  loaded_ = true;
}

bool MainForm::Unload() {
  if (!IsReady || tellingUnsaved_) return false;
  timers_.Kill(kTimer1);
  timers_.Kill(kTimer2);
  state.ComposedPicture.clear();
  WriteSettings();
  // Settings that could not be saved are told before the window goes: the
  // file and why, once (a failure told already in this run is not told
  // again). A close asked for while the box shows is refused; this one
  // closes the window once it is answered.
  if (const std::optional<modRegistry::UnsavedSettings> unsaved = modRegistry::TakeUnsavedSettings()) {
    tellingUnsaved_ = true;
    uiport::ShowMessage(app::UnsavedSettingsMessage(unsaved->file, unsaved->why), modSavePic::kErrorCaption,
                        uiport::Icon::Exclamation);
    tellingUnsaved_ = false;
  }
  return true;
}

// The session ends (a log-out, a shutdown, a kill): the settings and the
// placement are kept as a close keeps them, also while a composition waits
// in a question or a dialog is open (the store replaces its file whole, so
// the file is never half written). Before the load has read the settings
// there is nothing of the user's to keep.
void MainForm::SessionEnd() {
  if (!settingsRead_) return;
  timers_.Kill(kTimer1);
  timers_.Kill(kTimer2);
  WriteSettings();
}

// Every keyed row and the window placement, written at once.
void MainForm::WriteSettings() {
  modRegistry::BatchScope batch;
  for (int32_t i = 0; i < Listbox1.ListCount(); ++i) {
    const std::string key = Listbox1.Key(i);
    if (key != "0") modRegistry::SetStringValue(HKCU, kKeyPath, key, Listbox1.ListFromKey(key));
  }
  const Placement p = host_.CurrentPlacement();
  modRegistry::SetStringValue(HKCU, kKeyPath, "WindowState", std::to_string(p.state));
  if (p.state == 0) {
    modRegistry::SetStringValue(HKCU, kKeyPath, "WindowPosX", std::to_string(p.x * kTwipsPerPixel));
    modRegistry::SetStringValue(HKCU, kKeyPath, "WindowPosY", std::to_string(p.y * kTwipsPerPixel));
    modRegistry::SetStringValue(HKCU, kKeyPath, "WindowWidth", std::to_string(p.width * kTwipsPerPixel));
    modRegistry::SetStringValue(HKCU, kKeyPath, "WindowHeight", std::to_string(p.height * kTwipsPerPixel));
  }
}

void MainForm::SetReady(bool flag) {
  IsReady = flag;
  host_.SetListEnabled(flag);
  Listbox1.SetRefresh(flag);
  host_.Sync();
}

void MainForm::mnuRefresh_Click() {
  if (!IsReady || CropMode()) return;
  SetReady(false);
  Compose("", SaveNowOn(), true);
  SetReady(true);
}

void MainForm::mnuSaveAs_Click() {
  if (!IsReady || CropMode()) return;
  const std::string format = Listbox1.ListFromKey("ImageFormat");
  // The dialog offers the file a composition would write.
  const std::string output = engine.OutputFileNameNow();
  const std::string path = WithDefaultExtension(
      host_.ChooseSaveFile(SaveRequest(FileDialog::SaveAs, format, output, Listbox1.ListFromKey("OutputFolder"))),
      format);
  if (path.empty()) return;
  // The save refuses the source, as every save does, and says so.
  std::string target = path;
  Compose(target, true, true);
  host_.Sync();
}

void MainForm::mnuSavePreview_Click() {
  if (!IsReady || CropMode()) return;
  const std::string output = engine.OutputFileNameNow();
  const std::string folder = output.empty() ? Listbox1.ListFromKey("OutputFolder") : FolderPart(output);
  const std::string path =
      WithDefaultExtension(host_.ChooseSaveFile(SaveRequest(FileDialog::Save, "jpg", "", folder)), "jpg");
  if (path.empty()) return;
  double q = 0;
  int quality = 80;
  if (vb::TryParseNumber(Listbox1.ListFromKey("ImageQuality"), q)) quality = std::clamp(RoundEven(q), 0, 100);
  modSavePic::ShowSaveFailure(
      path, modSavePic::SaveImageFile(engine.picBack.Image(), path, ".jpg", static_cast<uint8_t>(quality), 24, 6));
}

void MainForm::mnuExit_Click() {
  if (!IsReady || CropMode()) return;
  host_.RequestClose();
}

void MainForm::mnuCustom_Click(int index) {
  if (!IsReady || CropMode() || index < 0 || index > 9) return;
  modRegistry::SetStringValue(HKCU, kKeyPath, "UserMode", std::to_string(index));
  mnuCustomChecked.fill(false);
  mnuCustomChecked[index] = true;
  for (const auto& [key, value] : PresetValues(index)) Listbox1.SetListFromKey(key, value);
  host_.Sync();
  if (InstantOn()) Compose("", SaveNowOn(), true);
  host_.Sync();
}

void MainForm::KeyDown(int keyCode) {
  switch (keyCode) {
    case 113:  // F2
      if (!CropMode() && IsReady) {
        timers_.Kill(kTimer1);
        SlideSettingsPanel(ListboxVisible);
      }
      break;
    case 121:  // F10
      if (!CropMode() && IsReady) ResetSequence();
      break;
    case 27:  // Esc
      mnuExit_Click();
      break;
    default:
      break;
  }
}

void MainForm::ResetSequence() {
  if (!uiport::AskYesNo(T(246), "Deverovu", uiport::Icon::Question, false)) return;
  modRegistry::DeleteKey(HKCU, kKeyPath);
  uiport::ShowMessage(T(247), "Deverovu", uiport::Icon::Information);
  host_.RequestClose();
}

void MainForm::Listbox1_ValueChange(int32_t listIndex) {
  if (listIndex < 0 || !IsReady) return;
  mnuCustomChecked.fill(false);
  mnuCustomChecked[0] = true;
  const std::string key = Listbox1.Key(listIndex);
  if (key == "ToolbarOpacity") {
    uint8_t v = 0;
    if (OpacityFromWholeText(Listbox1.ListFromKey("ToolbarOpacity"), v)) PanelTransparent = v;
  }
  if (key == "ImageSize") state.CropOffset = -1;
  host_.Sync();
  if (InstantOn()) Compose("", SaveNowOn(), true);
  host_.Sync();
}

// The keyboard focus stays where the release left it: in the editor it
// opened (typed keys reach it at once) or in the list (its double click
// stays whole). The window's keys act whatever has the focus.
void MainForm::Listbox1_MouseUp(int32_t index) {
  if (index < 0) return;
  if (Listbox1.Key(index) == "ResetSetting") ResetSequence();
}

std::string MainForm::Listbox1_ToolTip(int32_t index) {
  timers_.Kill(kTimer1);
  return Listbox1.titletext(index) + " [" + Listbox1.List(index) + "]";
}

// ---- the browser view and the bottom bar's buttons ---------------------------

void MainForm::mnuUpdate_Click() {
  // A second Update command that arrives through this one's event pumps
  // never runs inside the first; it waits until the first has finished, and
  // then runs (the user clicked the button on the page the first showed).
  if (updateRunning_) {
    ++updatesWaiting_;
    return;
  }
  if (!IsReady) return;
  updateRunning_ = true;
  struct Reset {
    MainForm& form;
    ~Reset() {
      form.updateRunning_ = false;
      form.updatesWaiting_ = 0;
    }
  } reset{*this};
  ToggleBrowserView();
  while (updatesWaiting_ > 0 && !destroyed_ && IsReady) {
    --updatesWaiting_;
    ToggleBrowserView();
  }
}

void MainForm::ToggleBrowserView() {
  if (ListboxVisible) {
    timers_.Kill(kTimer1);
    SlideSettingsPanel(ListboxVisible);
  }
  WebBrowserVisible = !WebBrowserVisible;
  Text1Visible = WebBrowserVisible;
  const BrowserViewItems items = ViewItems(WebBrowserVisible, CropMode());
  picBackVisible = items.workspace;
  Button1Visible = items.panelTab;
  host_.Sync();
  host_.PumpEvents();
  if (destroyed_) return;
  mnuFileVisible = items.fileMenu;
  mnuModeVisible = items.modeMenu;
  Button2CameraVisible = items.cameraButton;
  mnuNavigateBaseVisible = items.navigateMenu;
  mnuUpdateCaption = Button2Caption[1] = items.updateCaption;
  host_.Sync();
  Trace(WebBrowserVisible ? "view browser" : "view workspace");
  if (WebBrowserVisible) return;
  // Back in the workspace: laid out again, redrawn by the deferred redraw.
  host_.PumpEvents();
  if (destroyed_) return;
  Resize(WorkspaceWidth, WorkspaceHeight + kBottomBarHeight);
  host_.Sync();
}

void MainForm::mnuNavigate_Click(int index) {
  if (index == 0 || index == 1 || index == 2 || index == 4) host_.NavigateBrowser(index);
}

void MainForm::Button2_Click(int index) {
  if (index == 0) host_.OpenCamera();
  if (index == 1) mnuUpdate_Click();
}

// ---- layout, panel and timers ------------------------------------------------

void MainForm::Resize(int clientWidth, int clientHeight) {
  ReadyScope busy(IsReady);
  const int h = clientHeight - kBottomBarHeight;
  if (clientWidth > 0 && h > 0) {
    WorkspaceWidth = clientWidth;
    WorkspaceHeight = h;
    if (!engine.picBack.SetSize(clientWidth, h)) {
      // A refused size leaves the box as it was.
    }
  }
  PreviewLeft = (WorkspaceWidth - PreviewWidth) / 2.0;
  PreviewTop = (WorkspaceHeight - PreviewHeight) / 2.0;
  Text1Rect = {0, double(WorkspaceHeight - kStatusHeight), double(WorkspaceWidth), double(kStatusHeight)};
  WebBrowser1Rect = {0, 0, double(WorkspaceWidth), double(WorkspaceHeight - kStatusHeight)};
  RestartTimer2();
}

void MainForm::RestartTimer2() {
  timers_.Kill(kTimer2);
  timers_.Start(kTimer2, 50, [this] { Timer2_Tick(); });
}

void MainForm::Timer2_Tick() {
  timers_.Kill(kTimer2);
  // Inside the load the redraw waits for the load's end (the load's own
  // composition draws for the size there was before it).
  if (!loaded_) redrawOwed_ = true;
  if (loaded_ && !WebBrowserVisible && IsReady) ShowCompositionAgain();
  uint8_t v = 0;
  if (OpacityFromLeadingNumber(Listbox1.ListFromKey("ToolbarOpacity"), v)) PanelTransparent = v;
  host_.Sync();
}

// The cached picture again while it is the composition of the current
// source and settings (nothing is written: its file was written, or not,
// when it was composed); otherwise a new composition, saved when saving is
// on.
void MainForm::ShowCompositionAgain() {
  const bool current = CachedCompositionCurrent();
  Compose("", !current && SaveNowOn(), !current);
}

void MainForm::ShowSettingsAgain() {
  if (!loaded_ || !IsReady || WebBrowserVisible) return;
  ShowCompositionAgain();
  host_.Sync();
}

void MainForm::Timer1_Tick() {
  timers_.Kill(kTimer1);
  if (IsReady) SlideSettingsPanel(true);
}

void MainForm::Button1_Click() {
  if (IsReady) SlideSettingsPanel(ListboxVisible);
}

void MainForm::picBack_MouseUp(int button) {
  if (button == 1 && ListboxVisible && IsReady) {
    timers_.Kill(kTimer1);
    SlideSettingsPanel(true);
  }
}

void MainForm::picBack_MouseMove(double x, double y, bool modifier) {
  if (!CropMode() && Listbox1.ComboListIndexFromKey("AutoShowTools") == "0" && x < 20 && !ListboxVisible &&
      IsReady) {
    SlideSettingsPanel(ListboxVisible);
  }
  if (IsReady && modifier) {
    Label1Caption = PixelReadout(WorkspaceWidth, WorkspaceHeight, state.OutputWidth, state.OutputHeight, x, y);
    host_.Sync();
  }
}

// The panel jumps to its end position: an animated slide would hold the
// window's commands off while it runs (a close, a drop or a key would be
// refused and lost), and the jump needs no event pump.
void MainForm::SlideSettingsPanel(bool hidePanel) {
  // A key, click or drop that comes while the panel moves is handled after
  // it, never refused in between.
  host_.HoldInput(true);
  IsReady = false;
  Listbox1.SetRefresh(false);
  slideHide_ = hidePanel;
  if (hidePanel) {
    ListboxLeft = kHiddenListLeft;
    ListboxVisible = false;
  } else {
    ListboxVisible = true;
    ListboxLeft = 0;
  }
  PlaceTab();
  // The list takes its place first: its see-through picture is made from
  // the workspace under that place when its repainting comes back on.
  host_.Sync();
  EndSlide();
}

void MainForm::EndSlide() {
  Button1ToolTip = slideHide_ ? T(237) : T(238);
  Listbox1.SetRefresh(true);
  uint8_t v = 0;
  if (OpacityFromWholeText(Listbox1.ListFromKey("ToolbarOpacity"), v)) PanelTransparent = v;
  host_.FocusWorkspace();
  IsReady = true;
  host_.Sync();
  host_.HoldInput(false);
  Trace(slideHide_ ? "panel hidden" : "panel shown");
}

}  // namespace windows
