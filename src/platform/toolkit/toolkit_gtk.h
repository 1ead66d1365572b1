// The thin window layer of the owner-drawn controls on GTK 3.
//
// ControlView puts a UserControl on screen: a drawing area with its own
// window that can take the focus, shows the control's persistent picture 1:1
// and feeds GDK's input in, mapped as the controls count it
// (toolkit_events.h). FormAdapter is the window side: the activation of the
// top-level window and its access keys. GlibTimers runs a control's timers
// on GLib timeouts. Nothing here draws: painting belongs to the models.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/draw/picturebox.h"
#include "platform/ports/ui_port.h"
#include "platform/toolkit/toolkit_control.h"
#include "platform/toolkit/toolkit_events.h"
#include "platform/toolkit/toolkit_timer.h"

namespace toolkit {

// Timers on GLib timeouts, keyed by id; intervals below 10 ms run at 10 ms
// (the shortest window timer). Every timer is removed with the object.
class GlibTimers : public TimerService {
 public:
  GlibTimers() = default;
  ~GlibTimers() override;
  GlibTimers(const GlibTimers&) = delete;
  GlibTimers& operator=(const GlibTimers&) = delete;
  void Start(int id, uint32_t intervalMs, std::function<void()> tick) override;
  void Kill(int id) override;
  bool IsRunning(int id) const override { return sources_.count(id) != 0; }
  void KillAll() override;

 private:
  std::map<int, guint> sources_;
};

// One bounded pass over the pending window events (at most `limit`).
// Refused (false) while a paint or a size allocation runs.
bool PumpEvents(int limit = 200);
// Marks a paint or size allocation in progress for its lifetime.
class NoPumpScope {
 public:
  NoPumpScope();
  ~NoPumpScope();
  NoPumpScope(const NoPumpScope&) = delete;
  NoPumpScope& operator=(const NoPumpScope&) = delete;
};

// Paints a top-level window now, from inside a handler that holds the loop
// (long work about to start): the window system's drawing events (a dialog
// that just closed left its place to repaint) are handled, every other event
// (keys, clicks, drops) waits in the queue in its order for the loop, and the
// laid-out window is painted.
void PaintWindowNow(GtkWidget* window);

// Destroys a modal dialog that its loop has finished with: the display has
// it gone when this returns, so that work which holds the loop right after
// the dialog does not leave the dialog on the screen until it ends. When
// the dialog lay over its owner on a screen without a compositing manager,
// the owner is told to repaint the dialog's place only once the window
// manager has taken the dialog's frame away: this waits for that (at most
// `maxMs`; at once when the frame is gone) and paints the owner, so that
// the dialog's picture is not left on the owner either.
void DestroyDialog(GtkWidget* dialog, int maxMs = 1500);

// Where a widget shown with SetShown lies among its siblings where they
// overlap: on top of them all (a view laid over the others, an editor), or
// in the order they were put in its container, under those put after it (a
// ground such as the workspace, which the views put after it lie on; shown
// again, it would otherwise cover them).
enum class Stacking { OnTop, PutOrder };

// Shows or hides a widget. A widget shown again is measured anew: GTK does
// not take note of a size asked of a hidden widget, so one given a new size
// while hidden (a layout's child laid out again while the window was resized
// under another view) would come back at the size it had when it was hidden.
void SetShown(GtkWidget* widget, bool shown, Stacking stacking = Stacking::OnTop);

// The toolkit's own wording of one of its texts (a button label such as
// "_OK" or "_Cancel"), in the desktop's language, as the toolkit's own
// dialogs show it.
std::string ToolkitLabel(const char* text);

// The toolkit's own wording of one of its texts (of `context`, none when
// null) as a title: in the desktop's language, without its access key
// ("打开(_O)" gives "打开", "Save _As" gives "Save As").
std::string ToolkitTitle(const char* context, const char* text);

// The width a window may take on its monitor (the one it lies on, else its
// owner's, else the pointer's): the monitor's work area, where no panel
// lies, less the window manager's frame at its sides; 0 when unknown.
int ScreenWidthFor(GtkWidget* window);

// Widens a dialog, when needed, so that its frame has room for its whole
// title: the title's width in the dialog's font, in bold as frames draw
// titles, and room for the frame's icon and its buttons; never wider than
// ScreenWidthFor.
void WidenForTitle(GtkWidget* dialog);

// Lets the text of a message box wrap where a word has no room on a line of
// its own (a path or a name without spaces): between two characters, never
// inside one. With `maxWidth` above 0, its lines are narrowed, when needed,
// until the box is at most that wide.
void WrapMessage(GtkWidget* box, int maxWidth);

// A modal message box over the active window: `text` with the look of
// `icon`, titled `caption`, with `buttons` in the toolkit's wording and
// `defaultResponse` (0: none) as the default, wide enough for its frame to
// show its whole title and no wider than the screen (ScreenWidthFor: a long
// name wraps). Returns the response.
int RunMessageBox(const std::string& text, const std::string& caption, uiport::Icon icon, GtkButtonsType buttons,
                  int defaultResponse);

// Shows a picture box's persistent picture (a container's background).
class PictureView {
 public:
  explicit PictureView(PictureBox& box);
  GtkWidget* Widget() const { return area_; }
  // Shows the picture again after it was drawn into.
  void Refresh() { gtk_widget_queue_draw(area_); }
  // How many times the picture was put on screen.
  uint64_t DrawCount() const { return draws_; }

 private:
  PictureBox& box_;
  GtkWidget* area_;
  uint64_t draws_ = 0;
};

class FormAdapter;

class ControlView : public ControlHost {
 public:
  // `canFocus` false for controls whose own window never takes the focus.
  ControlView(UserControl& control, int32_t width, int32_t height, bool canFocus = true);
  ~ControlView() override;
  ControlView(const ControlView&) = delete;
  ControlView& operator=(const ControlView&) = delete;

  // The widget to place in a container, and the drawing area itself.
  virtual GtkWidget* Widget() const { return area_; }
  GtkWidget* Area() const { return area_; }
  UserControl& Control() { return control_; }
  const std::string& AccessKeys() const { return accessKeys_; }
  // How many times the picture was put on screen.
  uint64_t DrawCount() const { return draws_; }
  void SetForm(FormAdapter* form) { form_ = form; }

  // ControlHost.
  void ShowPicture() override;
  void Invalidate() override;
  void SetWindowEnabled(bool enabled) override;
  void MoveFocus(bool forward) override;
  void SetFocus() override;
  void SetWindowRegion(const WindowRegion& region) override;
  void WarpPointer(int32_t clientX, int32_t clientY) override;
  void SetAccessKeys(const std::string& keys) override { accessKeys_ = keys; }
  void PumpEvents() override { toolkit::PumpEvents(); }
  bool CursorPos(int32_t& x, int32_t& y) override;
  void ResizeWindow(int32_t width, int32_t height) override;

 private:
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static void OnSizeAllocate(GtkWidget*, GdkRectangle* alloc, gpointer self);
  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* e, gpointer self);
  static gboolean OnButtonRelease(GtkWidget*, GdkEventButton* e, gpointer self);
  static gboolean OnMotion(GtkWidget*, GdkEventMotion* e, gpointer self);
  static gboolean OnEnter(GtkWidget*, GdkEventCrossing* e, gpointer self);
  static gboolean OnLeave(GtkWidget*, GdkEventCrossing* e, gpointer self);
  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* e, gpointer self);
  static gboolean OnKeyRelease(GtkWidget*, GdkEventKey* e, gpointer self);
  static gboolean OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer self);
  static gboolean OnFocusOut(GtkWidget*, GdkEventFocus*, gpointer self);
  static gboolean OnGrabBroken(GtkWidget*, GdkEvent*, gpointer self);
  static void OnMap(GtkWidget*, gpointer self);
  void ApplyRegion();

  UserControl& control_;
  GtkWidget* area_;
  FormAdapter* form_ = nullptr;
  ClickSequencer sequencer_;
  std::string accessKeys_;
  WindowRegion region_;
  bool haveRegion_ = false;
  int32_t width_, height_;
  guint resizeIdle_ = 0;
  int32_t pendingW_ = 0, pendingH_ = 0;
  uint64_t draws_ = 0;
};

// The top-level window of a set of controls: tells them when the window is
// activated or deactivated, and delivers Alt + access key to the control
// whose access key it is.
class FormAdapter {
 public:
  explicit FormAdapter(GtkWindow* window);
  ~FormAdapter();
  FormAdapter(const FormAdapter&) = delete;
  FormAdapter& operator=(const FormAdapter&) = delete;
  void Add(ControlView* view);
  GtkWindow* Window() const { return window_; }
  bool Active() const { return active_; }

 private:
  static void OnActiveChanged(GObject*, GParamSpec*, gpointer self);
  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* e, gpointer self);

  GtkWindow* window_;
  std::vector<ControlView*> views_;
  bool active_ = false;
  gulong activeHandler_ = 0, keyHandler_ = 0;
};

}  // namespace toolkit
