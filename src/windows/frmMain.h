// The main window on GTK: the menu bar, the workspace picBack with the
// settings panel (Listbox1 and its tab Button1) and the crop view
// picPreview laid over it, and the bottom bar picButtom with the product
// label Label1. It shows the state of MainForm and feeds its events in.
// Making one assembles the program (application.h) with this window as the
// host.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <memory>
#include <string>

#include "controls/controls_gtk.h"
#include "listcontrol/ctlListbox.h"
#include "listcontrol/listbox_gtk.h"
#include "platform/toolkit/pickers_gtk.h"
#include "platform/toolkit/toolkit_gtk.h"
#include "windows/WebPage.h"
#include "windows/application.h"
#include "windows/frmMain_logic.h"

namespace windows {

class frmMain : public FormHost {
 public:
  frmMain();
  ~frmMain() override;
  frmMain(const frmMain&) = delete;
  frmMain& operator=(const frmMain&) = delete;

  Application& App() { return app_; }
  MainForm& Form() { return form_; }
  GtkWidget* Window() const { return window_; }
  // True once the window is closed.
  bool Closed() const { return closed_; }

  // FormHost
  void PumpEvents() override;
  void ConfigureList() override;
  void SetListEnabled(bool on) override;
  std::string ChooseOpenFile(const FileRequest& request) override;
  std::string ChooseSaveFile(const FileRequest& request) override;
  void RequestClose() override;
  void HoldInput(bool on) override;
  void FocusWorkspace() override;
  void FocusCropView() override;
  void OpenUri(const std::string& uri) override;
  void Sync() override;
  void SetCropCursor(CropCursor) override;
  Placement CurrentPlacement() override;
  void ApplyPlacement(const Placement&, bool sizeKnown, bool positionKnown) override;
  void ShowWindow() override;
  void ScreenSize(int& width, int& height) override;
  void PrepareBrowser() override;
  void NavigateBrowser(int index) override;
  void OpenCamera() override;
  void ShowBusy(bool busy) override;

 private:
  void BuildMenus(GtkWidget* box);
  void MakeDropTarget(GtkWidget* w);
  void DropReceived(GtkSelectionData* data);
  bool KeyPress(GdkEventKey* e);
  void Close();
  void BuildBottomBar(GtkWidget* box);
  void SyncBrowserView();
  void SetHandCursor(GtkWidget* w, bool on);
  bool OverLabel(double x, double y) const;
  void RepaintPanel();
  void PaintNow() override;

  // The program this window shows, with the window as its host.
  Application app_;
  listcontrol::ctlListbox& list_ = app_.List();
  toolkit::GlibTimers& timers_ = app_.Timers();
  MainForm& form_ = app_.Form();

  GtkWidget* window_ = nullptr;
  GtkWidget* layout_ = nullptr;  // the workspace container
  GtkWidget* picBack = nullptr;
  GtkWidget* picPreview = nullptr;
  GtkWidget* Listbox1 = nullptr;
  std::unique_ptr<listcontrol::ListboxView> listView_;
  int listHeight_ = 0;
  // The settings panel's tab.
  controls::ctlButton button1_;
  std::unique_ptr<controls::ButtonView> button1View_;
  GtkWidget* Button1 = nullptr;
  GtkWidget* picButtom = nullptr;
  GtkWidget* Label1 = nullptr;
  // The bottom bar's buttons: 0 the camera, 1 the Update command.
  std::array<controls::ctlButton, 2> Button2;
  std::array<toolkit::GlibTimers, 2> button2Timers_;
  std::array<std::unique_ptr<controls::ButtonView>, 2> button2View_;
  // The window's activation for the tab's and the bottom bar's clicks.
  std::unique_ptr<toolkit::FormAdapter> buttonsForm_;
  guint button2Idle_ = 0;
  int button2Pending_ = -1;
  bool cameraOpen_ = false;
  GdkCursor* HandCursor = nullptr;
  GdkCursor* BusyCursor = nullptr;
  std::unique_ptr<toolkit::NoPumpScope> inputHeld_;
  int inputHolds_ = 0;
  // The open and save dialogs.
  toolkit::GtkPickers pickers_;
  // The browser view: the page and its status field with progress.
  std::unique_ptr<WebPage> WebBrowser1;
  controls::ctlText Text1;
  std::unique_ptr<controls::TextView> text1View_;
  int text1Width_ = 0;
  GtkWidget* mnuFile = nullptr;
  GtkWidget* mnuMode = nullptr;
  GtkWidget* mnuNavigateBase = nullptr;
  std::array<GtkWidget*, 5> mnuNavigate{};
  GtkWidget* mnuUpdate = nullptr;
  GtkWidget* mnuSelectRegion = nullptr;
  std::array<GtkWidget*, 10> mnuCustom{};
  bool syncingMenus_ = false;
  bool closed_ = false;
  int lastW_ = -1, lastH_ = -1;
  guint layoutIdle_ = 0;
  // A press of the left button that becomes a move of the window once the
  // pointer passes the drag threshold; anything else stays a click.
  struct MoveDrag {
    bool pressed = false;
    bool dragged = false;
    double x = 0, y = 0;
    void Press(const GdkEventButton* e) {
      pressed = e->button == 1;
      dragged = false;
      x = e->x;
      y = e->y;
    }
    // True when this motion started the move.
    bool Motion(GtkWidget* w, const GdkEventMotion* e, GtkWidget* window) {
      if (!pressed || dragged || !gtk_drag_check_threshold(w, (int)x, (int)y, (int)e->x, (int)e->y)) return false;
      dragged = true;
      pressed = false;
      gtk_window_begin_move_drag(GTK_WINDOW(window), 1, (int)e->x_root, (int)e->y_root, e->time);
      return true;
    }
  };
  // The window drag from the workspace and from the bottom bar.
  MoveDrag workspaceDrag_;
  guint32 pressTime_ = 0;
  MoveDrag barDrag_;
};

}  // namespace windows
