/*
 * Builds the GTK main window around the form logic that the application object holds, and keeps
 * the widgets in step with it. Each GTK event is translated and handed to a form_ handler, and
 * most are followed by Sync, which copies the form's captions, visibilities, positions and sizes
 * onto the widgets. SyncBrowserView does the same for the browser view and also runs alone on each
 * change of the page. Work that must wait for GTK, such as layout after an allocation or
 * bottom-bar commands after a click, goes to idle callbacks that Close and the destructor remove.
 * The window also serves the form as its host for dialogs, cursors, placement, screen size, the
 * busy sign and closing.
 */
#include "windows/frmMain.h"

#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/interface_texts.h"
#include "app/link_settings.h"
#include "app/product.h"
#include "platform/draw/gdi.h"
#include "platform/ports/ui_port.h"
#include "windows/button_design.h"
#include "windows/frmVideo.h"

namespace windows {
namespace {

std::string T(int id) { return app::InterfaceText(id); }

// Design size of the window's client area (9885 x 7515 twips).
constexpr int kDesignWidth = 659;
constexpr int kDesignHeight = 501;

// The picture box's image becomes a cairo surface painted at the origin; an image that yields no
// surface paints nothing.
void PaintBox(cairo_t* cr, toolkit::PictureBox& box) {
  cairo_surface_t* s = gdi::CreateCairoView(box.Image());
  if (!s) return;
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_paint(cr);
  cairo_surface_destroy(s);
}

// Connects a plain function pointer, which the captureless lambdas below become through unary
// plus, with the frmMain passed as the user data.
template <typename F>
void OnSignal(gpointer instance, const char* signal, F* fn, gpointer data) {
  g_signal_connect(instance, signal, G_CALLBACK(fn), data);
}

}  // namespace

// app_ gets *this as its host while frmMain is still being built, which is safe only because it
// just keeps the reference.
frmMain::frmMain() : app_(*this) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), "Deverovu");
  // The default size is the design client area: 9885 by 7515 twips at 15 twips a pixel is 659 by
  // 501.
  gtk_window_set_default_size(GTK_WINDOW(window_), kDesignWidth, kDesignHeight + 24);
  gtk_widget_set_name(window_, "frmMain");
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window_), box);
  BuildMenus(box);

  // The workspace: a layout whose children may lie partly outside it.
  layout_ = gtk_layout_new(nullptr, nullptr);
  gtk_widget_set_hexpand(layout_, TRUE);
  gtk_widget_set_vexpand(layout_, TRUE);
  gtk_widget_set_size_request(layout_, 1, 1);
  gtk_box_pack_start(GTK_BOX(box), layout_, TRUE, TRUE, 0);

  picBack = gtk_drawing_area_new();
  gtk_widget_set_name(picBack, "picBack");
  gtk_widget_set_can_focus(picBack, TRUE);
  gtk_widget_add_events(picBack, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                     GDK_KEY_PRESS_MASK);
  // Every child goes in at 0, 0; Sync and the idle layout then move and size them from the form's
  // values.
  gtk_layout_put(GTK_LAYOUT(layout_), picBack, 0, 0);
  // Painting holds a NoPumpScope, the same guard HoldInput keeps, and copies the engine's
  // workspace image.
  OnSignal(picBack, "draw", +[](GtkWidget*, cairo_t* cr, gpointer self) -> gboolean {
    toolkit::NoPumpScope scope;
    PaintBox(cr, static_cast<frmMain*>(self)->form_.engine.picBack);
    return TRUE;
  }, this);
  OnSignal(picBack, "button-press-event", +[](GtkWidget* w, GdkEventButton* e, gpointer p) -> gboolean {
    auto* self = static_cast<frmMain*>(p);
    gtk_widget_grab_focus(w);
    // Double and triple presses only take the focus, so a drag and its press time start on the
    // first press alone.
    if (e->type != GDK_BUTTON_PRESS) return TRUE;
    self->workspaceDrag_.Press(e);
    self->pressTime_ = e->time;
    return TRUE;
  }, this);
  OnSignal(picBack, "button-release-event", +[](GtkWidget*, GdkEventButton* e, gpointer p) -> gboolean {
    auto* self = static_cast<frmMain*>(p);
    self->workspaceDrag_.pressed = false;
    // A press that became a window drag is no click. Otherwise the timer stops and the button goes
    // to the form as 1 for left, 2 for right and 4 for any other: a middle press, GTK button 2,
    // arrives as 4.
    if (self->workspaceDrag_.dragged) return TRUE;
    self->form_.StopTimer1();  // the click
    self->form_.picBack_MouseUp(e->button == 1 ? 1 : e->button == 3 ? 2 : 4);
    return TRUE;
  }, this);
  OnSignal(picBack, "motion-notify-event", +[](GtkWidget* w, GdkEventMotion* e, gpointer p) -> gboolean {
    auto* self = static_cast<frmMain*>(p);
    // While a press drags the window, the motion goes no further; otherwise the form learns
    // whether Shift, Ctrl or Alt is held.
    if (self->workspaceDrag_.Motion(w, e, self->window_)) return TRUE;
    const bool modifier = (e->state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK)) != 0;
    self->form_.picBack_MouseMove(e->x, e->y, modifier);
    return TRUE;
  }, this);

  // The crop view.
  picPreview = gtk_drawing_area_new();
  gtk_widget_set_name(picPreview, "picPreview");
  gtk_widget_set_can_focus(picPreview, TRUE);
  gtk_widget_add_events(picPreview, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
  gtk_layout_put(GTK_LAYOUT(layout_), picPreview, 0, 0);
  OnSignal(picPreview, "draw", +[](GtkWidget*, cairo_t* cr, gpointer p) -> gboolean {
    auto* self = static_cast<frmMain*>(p);
    toolkit::NoPumpScope scope;
    PaintBox(cr, self->form_.picPreview);
    const Rect& r = self->form_.Shape1;
    // White drawn with the difference operator inverts what lies under the frame, so it shows on
    // any image. The half-pixel offset and sides one pixel shorter keep the one-pixel line on the
    // rectangle's own pixels: Left 10 with Width 20 strokes from 10.5 to 29.5 and covers columns
    // 10 to 29. Without Shape1Solid the line is dashed one on, one off.
    cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 1);
    if (!self->form_.Shape1Solid) {
      const double dash[] = {1, 1};
      cairo_set_dash(cr, dash, 2, 0);
    }
    cairo_rectangle(cr, r.Left + 0.5, r.Top + 0.5, r.Width > 1 ? r.Width - 1 : 0, r.Height > 1 ? r.Height - 1 : 0);
    cairo_stroke(cr);
    return TRUE;
  }, this);
  OnSignal(picPreview, "button-press-event", +[](GtkWidget*, GdkEventButton* e, gpointer p) -> gboolean {
    // Only single presses count, with the left button as 1 and any other as 2.
    if (e->type == GDK_BUTTON_PRESS)
      static_cast<frmMain*>(p)->form_.picPreview_MouseDown(e->button == 1 ? 1 : 2, e->x, e->y);
    return TRUE;
  }, this);
  OnSignal(picPreview, "motion-notify-event", +[](GtkWidget*, GdkEventMotion* e, gpointer p) -> gboolean {
    // The held buttons form a mask of left 1, right 2 and middle 4, so dragging with left and
    // right gives 3 and a plain move gives 0.
    int button = 0;
    if (e->state & GDK_BUTTON1_MASK) button |= 1;
    if (e->state & GDK_BUTTON3_MASK) button |= 2;
    if (e->state & GDK_BUTTON2_MASK) button |= 4;
    static_cast<frmMain*>(p)->form_.picPreview_MouseMove(button, e->x, e->y);
    return TRUE;
  }, this);
  OnSignal(picPreview, "button-release-event", +[](GtkWidget*, GdkEventButton*, gpointer p) -> gboolean {
    static_cast<frmMain*>(p)->form_.picPreview_MouseUp();
    return TRUE;
  }, this);

  // The settings panel: the list and its tab.
  listView_ = std::make_unique<listcontrol::ListboxView>(list_, kListWidth, 386);
  Listbox1 = listView_->Widget();
  gtk_widget_set_name(Listbox1, "Listbox1");
  gtk_layout_put(GTK_LAYOUT(layout_), Listbox1, 0, 0);
  // The list takes its position relative to the engine's workspace picture, which it shows
  // through.
  list_.SetContainer(&form_.engine.picBack, 0, 0);
  // Sync follows the form's handler so the widgets show whatever the handler changed.
  list_.ValueChange = [this](int32_t index, int32_t) {
    form_.Listbox1_ValueChange(index);
    Sync();
  };
  list_.MouseUp = [this](int16_t&, int16_t&, float&, float&, int32_t& index) { form_.Listbox1_MouseUp(index); };
  // The tooltip follows the item under the pointer, in the form's words.
  list_.MouseMove = [this](int16_t&, int16_t&, float&, float&, int32_t& index) {
    gtk_widget_set_tooltip_text(listView_->ListView().Widget(), form_.Listbox1_ToolTip(index).c_str());
  };
  // Drops are taken by MakeDropTarget on the list's view widget below; the control's own drop
  // handler stays unset.
  list_.OLEDragDrop = nullptr;
  // The see-through panel shows the workspace under it: whenever the
  // workspace is painted anew, so are the list and its tab.
  form_.engine.picBack.SetRefreshHandler([this] { RepaintPanel(); });

  // The tab: a see-through button as tall as the workspace.
  ApplyButtonDesign(button1_, {"", 35, 32});
  // At kListWidth - 1 the tab overlaps the list's last column by one pixel; Sync later makes it as
  // tall as the workspace.
  button1_.SetContainer(&form_.engine.picBack, kListWidth - 1, 0);
  button1View_ = std::make_unique<controls::ButtonView>(button1_, 8, 87);
  Button1 = button1View_->Widget();
  gtk_widget_set_name(Button1, "Button1");
  gtk_layout_put(GTK_LAYOUT(layout_), Button1, kListWidth - 1, 0);
  button1_.Click = [this] { form_.Button1_Click(); };
  // Moving over the tab stops the form's timer, as a click on the workspace does.
  button1_.MouseMove = [this](int16_t&, int16_t&, float&, float&) { form_.StopTimer1(); };
  buttonsForm_ = std::make_unique<toolkit::FormAdapter>(GTK_WINDOW(window_));
  buttonsForm_->Add(button1View_.get());

  BuildBottomBar(box);

  // Files can be dropped on the window and on each of its large areas, and all of them go through
  // DropReceived.
  MakeDropTarget(window_);
  MakeDropTarget(picBack);
  MakeDropTarget(picButtom);
  MakeDropTarget(Label1);
  MakeDropTarget(listView_->ListView().Widget());

  // The layout runs after the allocation: sizes set while GTK allocates
  // would be lost.
  OnSignal(layout_, "size-allocate", +[](GtkWidget*, GdkRectangle* a, gpointer p) {
    auto* self = static_cast<frmMain*>(p);
    // An allocation of the size already seen is ignored, and one idle callback serves any number
    // of allocations that arrive before it runs, using the last size.
    if (a->width == self->lastW_ && a->height == self->lastH_) return;
    self->lastW_ = a->width;
    self->lastH_ = a->height;
    if (self->layoutIdle_) return;
    self->layoutIdle_ = g_idle_add(+[](gpointer q) -> gboolean {
      auto* me = static_cast<frmMain*>(q);
      me->layoutIdle_ = 0;
      // The form's size includes the bottom bar under the layout, so the bar is added back: a
      // layout 501 high gives the form 501 + kBottomBarHeight.
      me->form_.Resize(me->lastW_, me->lastH_ + kBottomBarHeight);
      gtk_widget_set_size_request(me->picBack, me->lastW_, me->lastH_);
      gtk_layout_set_size(GTK_LAYOUT(me->layout_), me->lastW_, me->lastH_);
      me->Sync();
      return G_SOURCE_REMOVE;
    }, self);
  }, this);
  OnSignal(window_, "key-press-event", +[](GtkWidget*, GdkEventKey* e, gpointer p) -> gboolean {
    return static_cast<frmMain*>(p)->KeyPress(e);
  }, this);
  // Under the trace, every key let go over the window leaves a line with
  // its name: the press before it has been acted on by then.
  OnSignal(window_, "key-release-event", +[](GtkWidget*, GdkEventKey* e, gpointer p) -> gboolean {
    const char* name = gdk_keyval_name(e->keyval);
    // Returning FALSE lets the release go on to the focused widget.
    static_cast<frmMain*>(p)->form_.Trace(std::string("key ") + (name != nullptr ? name : "?"));
    return FALSE;
  }, this);
  OnSignal(window_, "delete-event", +[](GtkWidget*, GdkEvent*, gpointer p) -> gboolean {
    auto* self = static_cast<frmMain*>(p);
    // Returning TRUE keeps GTK from destroying the window itself. The window stays while the
    // snapshot window is open or the form refuses to unload; otherwise Close destroys it and ends
    // the loop.
    if (self->cameraOpen_ || !self->form_.Unload()) return TRUE;  // the snapshot window closes first
    self->Close();
    return TRUE;
  }, this);
  gtk_widget_show_all(box);
  gtk_widget_hide(picPreview);
}

// The bottom bar: the Update button, the camera button and the product
// label, placed as designed. A press and drag on the bar or the label moves
// the window; a click on the label opens the maker's page.
void frmMain::BuildBottomBar(GtkWidget* box) {
  // The event box gives the bar the press, release and motion events for the window drag and the
  // label link.
  picButtom = gtk_event_box_new();
  gtk_widget_set_name(picButtom, "picButtom");
  gtk_widget_set_can_focus(picButtom, TRUE);
  gtk_widget_set_size_request(picButtom, -1, kBottomBarHeight);
  gtk_widget_add_events(picButtom, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
  GtkWidget* bar = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(picButtom), bar);
  Label1 = gtk_label_new("");
  gtk_widget_set_name(Label1, "Label1");
  gtk_fixed_put(GTK_FIXED(bar), Label1, 308, 16);
  gtk_box_pack_end(GTK_BOX(box), picButtom, FALSE, FALSE, 0);

  // Index 0, the camera button that SyncBrowserView shows or hides, sits at 160, and index 1 sits
  // at 24.
  static const int lefts[2] = {160, 24};
  static const char* const names[2] = {"Button2_0", "Button2_1"};
  for (int i = 0; i < 2; ++i) {
    controls::ctlButton& b = Button2[i];
    button2View_[i] = std::make_unique<controls::ButtonView>(b, 131, 26);
    // Each button gets its own timer service.
    b.SetTimers(&button2Timers_[i]);
    ApplyButtonDesign(b, {form_.Button2Caption[i]});
    // The command runs after the button has finished with its click: the
    // camera's window is modal and runs its own loop.
    b.Click = [this, i] {
      // Only the latest index is kept: two clicks before the idle runs give a single command, for
      // the second button.
      button2Pending_ = i;
      if (button2Idle_) return;
      button2Idle_ = g_idle_add(+[](gpointer p) -> gboolean {
        auto* self = static_cast<frmMain*>(p);
        self->button2Idle_ = 0;
        const int index = self->button2Pending_;
        self->button2Pending_ = -1;
        self->form_.Button2_Click(index);
        self->Sync();
        return G_SOURCE_REMOVE;
      }, this);
    };
    GtkWidget* w = button2View_[i]->Widget();
    gtk_widget_set_name(w, names[i]);
    gtk_fixed_put(GTK_FIXED(bar), w, lefts[i], 11);
    buttonsForm_->Add(button2View_[i].get());
    // The hand cursor is set after realize, since a widget has no GdkWindow before then.
    g_signal_connect_after(w, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer p) {
                             static_cast<frmMain*>(p)->SetHandCursor(widget, true);
                           }), this);
  }

  OnSignal(picButtom, "button-press-event", +[](GtkWidget* w, GdkEventButton* e, gpointer p) -> gboolean {
    auto* self = static_cast<frmMain*>(p);
    gtk_widget_grab_focus(w);
    if (e->type != GDK_BUTTON_PRESS) return TRUE;
    self->barDrag_.Press(e);
    return TRUE;
  }, this);
  OnSignal(picButtom, "motion-notify-event", +[](GtkWidget* w, GdkEventMotion* e, gpointer p) -> gboolean {
    auto* self = static_cast<frmMain*>(p);
    if (self->barDrag_.Motion(w, e, self->window_)) return TRUE;
    self->SetHandCursor(w, self->OverLabel(e->x, e->y));
    return TRUE;
  }, this);
  OnSignal(picButtom, "button-release-event", +[](GtkWidget*, GdkEventButton* e, gpointer p) -> gboolean {
    auto* self = static_cast<frmMain*>(p);
    // A click is a press that did not drag. Only a left click on the label opens the page, and the
    // focus returns to the workspace after any release.
    const bool click = self->barDrag_.pressed && !self->barDrag_.dragged;
    self->barDrag_.pressed = false;
    if (click && e->button == 1 && self->OverLabel(e->x, e->y))
      self->OpenUri(app::MakerPage());  // an empty setting: no link
    self->FocusWorkspace();
    return TRUE;
  }, this);
}

void frmMain::RepaintPanel() {
  if (!window_) return;
  gtk_widget_queue_draw(picBack);
  // Hidden parts are left alone; only the visible list and tab repaint over the new workspace.
  if (form_.ListboxVisible && list_.Refresh()) list_.SetRefresh(true);  // repaints, editors stay
  if (form_.Button1Visible) button1_.Refresh();
}

// Long work shows its sign before it starts: the processing text on the
// bottom bar and the busy pointer are on screen while the work holds the
// window's loop.
void frmMain::ShowBusy(bool busy) {
  if (!window_) return;
  GdkWindow* gw = gtk_widget_get_window(window_);
  if (!gw) return;
  if (busy) {
    // Each cursor is made once and kept until the destructor unrefs it.
    if (!BusyCursor) BusyCursor = gdk_cursor_new_from_name(gdk_window_get_display(gw), "wait");
    gdk_window_set_cursor(gw, BusyCursor);
    gtk_label_set_text(GTK_LABEL(Label1), form_.Label1Caption.c_str());
    // PaintNow paints before returning, since the work that follows holds the loop and no paint
    // would come until it ends.
    PaintNow();
  } else {
    gdk_window_set_cursor(gw, nullptr);
    gtk_label_set_text(GTK_LABEL(Label1), form_.Label1Caption.c_str());
  }
  // Flushing sends the cursor change to the display before the work starts.
  gdk_display_flush(gdk_window_get_display(gw));
}

void frmMain::PaintNow() { toolkit::PaintWindowNow(window_); }

// Whether a point of the bottom bar lies on the product label.
bool frmMain::OverLabel(double x, double y) const {
  GtkAllocation a;
  gtk_widget_get_allocation(Label1, &a);
  // The test is half-open on the right and bottom: x equal to a.x + a.width lies off the label.
  return x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height;
}

// The system's hand over the bottom bar's buttons and the product label.
void frmMain::SetHandCursor(GtkWidget* w, bool on) {
  GdkWindow* gw = gtk_widget_get_window(w);
  if (!gw) return;
  if (!HandCursor) HandCursor = gdk_cursor_new_from_name(gdk_window_get_display(gw), "pointer");
  if (!HandCursor) return;  // the cursor theme has no hand
  // Nothing is set when the window already shows the wanted cursor, so repeated motions over the
  // bar make no calls.
  if (on == (gdk_window_get_cursor(gw) == HandCursor)) return;
  gdk_window_set_cursor(gw, on ? HandCursor : nullptr);
}

frmMain::~frmMain() {
  if (layoutIdle_) g_source_remove(layoutIdle_);
  if (button2Idle_) g_source_remove(button2Idle_);
  if (HandCursor) g_object_unref(HandCursor);
  if (BusyCursor) g_object_unref(BusyCursor);
  timers_.KillAll();
  // After Close the window is already gone, so only an unclosed one is destroyed here.
  if (window_ && !closed_) gtk_widget_destroy(window_);
}

void frmMain::Close() {
  // closed_ makes a second Close do nothing. The form hears of the close first, and the idle
  // callbacks and timers are removed before the widgets go, so none of them runs on a destroyed
  // window; the main loop then ends.
  if (closed_) return;
  closed_ = true;
  form_.Destroyed();
  if (layoutIdle_) g_source_remove(layoutIdle_);
  layoutIdle_ = 0;
  if (button2Idle_) g_source_remove(button2Idle_);
  button2Idle_ = 0;
  timers_.KillAll();
  gtk_widget_destroy(window_);
  window_ = nullptr;
  gtk_main_quit();
}

void frmMain::BuildMenus(GtkWidget* box) {
  GtkAccelGroup* accel = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(window_), accel);
  GtkWidget* bar = gtk_menu_bar_new();
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  // Each top-level item gets its submenu on the shared accelerator group, so the keys added below
  // work anywhere in the window.
  auto top = [&](int text, const char* name) {
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(Mnemonic(T(text)).c_str());
    gtk_widget_set_name(item, name);
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(menu), accel);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), item);
    return menu;
  };
  using Handler = void (*)(GtkMenuItem*, gpointer);
  // An item given a key shows it and is activated by it through the window's accelerator group.
  auto add = [&](GtkWidget* menu, int text, const char* name, Handler h, guint key = 0,
                 GdkModifierType mods = GdkModifierType(0)) {
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(Mnemonic(T(text)).c_str());
    gtk_widget_set_name(item, name);
    if (key) gtk_widget_add_accelerator(item, "activate", accel, key, mods, GTK_ACCEL_VISIBLE);
    g_signal_connect(item, "activate", G_CALLBACK(h), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    return item;
  };
  auto sep = [](GtkWidget* menu) { gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new()); };
// FORM makes a captureless lambda, a plain function pointer once unary plus converts it, which
// calls one form_ method through the frmMain in the user data.
#define FORM(call) +[](GtkMenuItem*, gpointer p) { static_cast<frmMain*>(p)->form_.call; }
  GtkWidget* fileMenu = top(130, "mnuFile");
  mnuFile = gtk_menu_get_attach_widget(GTK_MENU(fileMenu));
  add(fileMenu, 127, "mnuOpen", FORM(mnuOpen_Click()), GDK_KEY_o, GDK_CONTROL_MASK);
  mnuSelectRegion = add(fileMenu, 296, "mnuSelectRegion", FORM(mnuSelectRegion_Click()), GDK_KEY_F3);
  add(fileMenu, 128, "mnuSaveAs", FORM(mnuSaveAs_Click()), GDK_KEY_F4);
  add(fileMenu, 270, "mnuClear", FORM(mnuClear_Click()), GDK_KEY_Delete);
  sep(fileMenu);
  add(fileMenu, 275, "mnuSavePreview", FORM(mnuSavePreview_Click()));
  sep(fileMenu);
  add(fileMenu, 129, "mnuRefresh", FORM(mnuRefresh_Click()), GDK_KEY_F5);
  sep(fileMenu);
  add(fileMenu, 126, "mnuExit", FORM(mnuExit_Click()));
  GtkWidget* modeMenu = top(132, "mnuMode");
  mnuMode = gtk_menu_get_attach_widget(GTK_MENU(modeMenu));
  static const int captions[10] = {133, 134, 135, 136, 277, 278, 279, 280, 281, 282};
  for (int i = 0; i < 10; ++i) {
    GtkWidget* item = gtk_check_menu_item_new_with_label(T(captions[i]).c_str());
    gtk_check_menu_item_set_draw_as_radio(GTK_CHECK_MENU_ITEM(item), TRUE);
    gtk_widget_set_name(item, ("mnuCustom" + std::to_string(i)).c_str());
    g_object_set_data(G_OBJECT(item), "index", GINT_TO_POINTER(i));
    g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* it, gpointer p) {
                       auto* self = static_cast<frmMain*>(p);
                       // Sync's set_active activates an item when its tick changes, and this guard
                       // keeps that from calling mnuCustom_Click again.
                       if (self->syncingMenus_) return;
                       self->form_.mnuCustom_Click(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(it), "index")));
                       self->Sync();  // puts back the ticks a refused choice changed
                     }),
                     this);
    gtk_menu_shell_append(GTK_MENU_SHELL(modeMenu), item);
    mnuCustom[i] = item;
  }
  // The browser view's navigation: back, forward, stop, a line, refresh.
  GtkWidget* navigateMenu = top(283, "mnuNavigateBase");
  mnuNavigateBase = gtk_menu_get_attach_widget(GTK_MENU(navigateMenu));
  // Captions for items 0 to 2 and 4; the 0 at the separator's place is never read.
  static const int navigateCaptions[5] = {284, 285, 286, 0, 287};
  for (int i = 0; i < 5; ++i) {
    if (i == 3) {
      mnuNavigate[i] = gtk_separator_menu_item_new();
      gtk_menu_shell_append(GTK_MENU_SHELL(navigateMenu), mnuNavigate[i]);
      continue;
    }
    mnuNavigate[i] = add(navigateMenu, navigateCaptions[i], ("mnuNavigate" + std::to_string(i)).c_str(),
                         +[](GtkMenuItem* it, gpointer p) {
                           static_cast<frmMain*>(p)->form_.mnuNavigate_Click(
                               GPOINTER_TO_INT(g_object_get_data(G_OBJECT(it), "index")));
                         });
    // The index is stored once the item is built and read by the handler on each activation, with
    // the same numbering as mnuNavigate.
    g_object_set_data(G_OBJECT(mnuNavigate[i]), "index", GINT_TO_POINTER(i));
  }
  GtkWidget* mnuHelp = top(123, "mnuHelp");
  mnuUpdate = add(mnuHelp, 299, "mnuUpdate", +[](GtkMenuItem*, gpointer p) {
    auto* self = static_cast<frmMain*>(p);
    self->form_.mnuUpdate_Click();
    // Sync follows because the Update command can change which view is shown.
    self->Sync();
  });
  add(mnuHelp, 124, "mnuAbout", +[](GtkMenuItem*, gpointer) {
    uiport::ShowMessage(app::CurrentTexts().AboutText, T(124) + " " + app::kAppProductName, uiport::Icon::Information);
  });
#undef FORM
}

void frmMain::MakeDropTarget(GtkWidget* w) {
  // The target entry is static, so it outlives the widgets that use it; only URI lists are
  // accepted, and only as copies.
  static GtkTargetEntry uriList = {const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_dest_set(w, GTK_DEST_DEFAULT_ALL, &uriList, 1, GDK_ACTION_COPY);
  g_signal_connect(w, "drag-data-received",
                   G_CALLBACK(+[](GtkWidget* widget, GdkDragContext*, gint, gint, GtkSelectionData* data, guint,
                                  guint, gpointer p) {
                     // The emission stops here, so no later handler of the signal sees the drop.
                     g_signal_stop_emission_by_name(widget, "drag-data-received");
                     static_cast<frmMain*>(p)->DropReceived(data);
                   }),
                   this);
}

void frmMain::DropReceived(GtkSelectionData* data) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(data);
  for (gchar** u = uris; u && *u; ++u) {
    gchar* local = g_filename_from_uri(*u, nullptr, nullptr);  // local files only, %xx decoded
    if (local) paths.emplace_back(local);
    g_free(local);
  }
  g_strfreev(uris);
  // All files of one drop reach the form together, and a drop with no local file gives it an empty
  // list.
  form_.DropFiles(paths);
  Sync();
}

// The window's keys act whatever has the focus (the list, the panel's tab,
// a bottom-bar button, the workspace), except that an open editor and the
// maker's page see their keys first: what they take stays theirs.
bool frmMain::KeyPress(GdkEventKey* e) {
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window_));
  GtkWidget* page = WebBrowser1 ? WebBrowser1->Widget() : nullptr;
  const bool editing = focus && GTK_IS_EDITABLE(focus) && gtk_widget_get_visible(focus);
  const bool onPage = focus && page && gtk_widget_get_visible(page) && (focus == page || gtk_widget_is_ancestor(focus, page));
  // A focused visible editable widget, or the page, gets the key first; only a key it leaves
  // unhandled reaches the window's own keys.
  if ((editing || onPage) && gtk_window_propagate_key_event(GTK_WINDOW(window_), e)) return true;
  // Esc folds an open choice list of the settings list away, even when the
  // click that opened it handed the focus to the workspace: it never ends
  // the program under an open list.
  toolkit::GtkChildEditors& editors = listView_->Editors();
  if (e->keyval == GDK_KEY_Escape && gtk_widget_get_visible(editors.ChoicePopover())) {
    // The Escape goes to the choice entry, which folds the list away.
    gtk_widget_event(editors.ChoiceEntry(), reinterpret_cast<GdkEvent*>(e));
    return true;
  }
  int code = 0;
  // F2, F10 and Escape reach the form as virtual-key codes 113, 121 and 27; other keys return
  // false and take GTK's normal course.
  if (e->keyval == GDK_KEY_F2) code = 113;
  if (e->keyval == GDK_KEY_F10) code = 121;
  if (e->keyval == GDK_KEY_Escape) code = 27;
  if (code) {
    form_.KeyDown(code);
    Sync();
    return true;  // F10 never opens the menu bar
  }
  return false;
}

void frmMain::PumpEvents() { toolkit::PumpEvents(); }

void frmMain::ConfigureList() {
  list_.SetShowHighlight(false);
  list_.SetShowGridLine(true);
  list_.SetTitleStyle(2);
  list_.SetTitleWidth(72);
  list_.SetItemHeight(30);
  list_.SetEditable(true);
  list_.SetForeColor(0);
  list_.SetForeColorSelected(0);
  list_.SetItemColorPressed(4102141);
  list_.SetSegmentationLineColor(4194304);
  // The list's transparency is 35, the same value the panel's tab is designed with.
  list_.SetTransparent(35);
}

void frmMain::SetListEnabled(bool on) { list_.SetEnabled(on); }

namespace {
// The toolkit's own words for what a file dialog is for, in the desktop's
// language.
std::string DialogTitle(FileDialog kind) {
  switch (kind) {
    case FileDialog::SaveAs: return toolkit::ToolkitTitle("Stock label", "Save _As");
    case FileDialog::Save: return toolkit::ToolkitTitle("Stock label", "_Save");
    default: return toolkit::ToolkitTitle("Stock label", "_Open");
  }
}
}  // namespace

// Both dialogs go through the window's pickers, whose filters match in any
// letter case (camera files are often named IMG_0001.JPG).
std::string frmMain::ChooseOpenFile(const FileRequest& request) {
  // A cancelled dialog gives an empty path, as does the save dialog below.
  return pickers_.PickFile({window_}, DialogTitle(request.kind), request.folder, request.filters).value_or("");
}

std::string frmMain::ChooseSaveFile(const FileRequest& request) {
  return pickers_.SaveFile({window_}, DialogTitle(request.kind), request.folder, request.name, request.filters)
      .value_or("");
}

// Holds nest (a composition inside a held stretch): the input flows again
// when the outermost hold ends.
void frmMain::HoldInput(bool on) {
  if (on) {
    // The first hold makes the scope and later holds only count. Traced: on, on, off keeps input
    // held, and the second off releases it; an off with no hold open is ignored.
    if (inputHolds_++ == 0) inputHeld_ = std::make_unique<toolkit::NoPumpScope>();
  } else if (inputHolds_ > 0 && --inputHolds_ == 0) {
    inputHeld_.reset();
  }
}

void frmMain::RequestClose() {
  if (closed_) return;
  // The form may refuse to unload, and the window then stays open.
  if (form_.Unload()) Close();
}

void frmMain::FocusWorkspace() {
  if (picBack) gtk_widget_grab_focus(picBack);
}

void frmMain::FocusCropView() {
  if (picPreview) gtk_widget_grab_focus(picPreview);
}

void frmMain::OpenUri(const std::string& uri) {
  // An empty address or a closed window opens nothing, and no launch error is collected.
  if (uri.empty() || !window_) return;
  gtk_show_uri_on_window(GTK_WINDOW(window_), uri.c_str(), GDK_CURRENT_TIME, nullptr);
}

void frmMain::Sync() {
  if (!window_) return;
  // The ticks are set under syncingMenus_, so their activation never reaches the form.
  syncingMenus_ = true;
  for (int i = 0; i < 10; ++i)
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(mnuCustom[i]), form_.mnuCustomChecked[i]);
  syncingMenus_ = false;
  gtk_window_set_title(GTK_WINDOW(window_), form_.WindowCaption.c_str());
  gtk_label_set_text(GTK_LABEL(Label1), form_.Label1Caption.c_str());
  // The tab is 8 wide and as tall as the workspace, and stays at least 1 pixel while that height
  // is 0.
  gtk_widget_set_size_request(Button1, 8, std::max(1, form_.WorkspaceHeight));
  gtk_layout_move(GTK_LAYOUT(layout_), Button1, form_.Button1Left, 0);
  toolkit::SetShown(Button1, form_.Button1Visible);
  gtk_widget_set_tooltip_text(Button1, form_.Button1ToolTip.c_str());
  button1_.SetPosition(form_.Button1Left, 0);
  if (button1_.Transparent() != form_.PanelTransparent) {
    button1_.SetTransparent(form_.PanelTransparent);
  } else {
    button1_.Refresh();  // the workspace under it may have changed
  }
  if (Listbox1) {
    gtk_layout_move(GTK_LAYOUT(layout_), Listbox1, form_.ListboxLeft, 0);
    toolkit::SetShown(Listbox1, form_.ListboxVisible);
    list_.SetPosition(form_.ListboxLeft, 0);
    // The list is resized only when the workspace height changes to a positive value.
    if (form_.WorkspaceHeight != listHeight_ && form_.WorkspaceHeight > 0) {
      listHeight_ = form_.WorkspaceHeight;
      listView_->ListView().ResizeWindow(kListWidth, listHeight_);
    }
    if (list_.Transparent() != form_.PanelTransparent) list_.SetTransparent(form_.PanelTransparent);
  }
  // While shown, the crop view takes the form's size and place on each Sync and is redrawn.
  if (form_.picPreviewVisible) {
    gtk_widget_set_size_request(picPreview, form_.PreviewWidth, form_.PreviewHeight);
    gtk_layout_move(GTK_LAYOUT(layout_), picPreview, (int)form_.PreviewLeft, (int)form_.PreviewTop);
    toolkit::SetShown(picPreview, true);
    gtk_widget_queue_draw(picPreview);
  } else {
    toolkit::SetShown(picPreview, false);
  }
  gtk_widget_queue_draw(picBack);
  SyncBrowserView();
}

// The menus, the bottom bar's buttons, the page and its status field as the
// view asks.
void frmMain::SyncBrowserView() {
  // Runs at the end of every Sync and again after every report of the page; the part before the
  // page check runs even without a browser.
  gtk_widget_set_visible(mnuFile, form_.mnuFileVisible);
  gtk_widget_set_visible(mnuMode, form_.mnuModeVisible);
  gtk_widget_set_visible(mnuNavigateBase, form_.mnuNavigateBaseVisible);
  const std::string updateLabel = Mnemonic(form_.mnuUpdateCaption);
  // The Update label is replaced only when its text differs.
  if (updateLabel != gtk_menu_item_get_label(GTK_MENU_ITEM(mnuUpdate)))
    gtk_menu_item_set_label(GTK_MENU_ITEM(mnuUpdate), updateLabel.c_str());
  for (int i = 0; i < 2; ++i) {
    if (Button2[i].Caption() != form_.Button2Caption[i]) Button2[i].SetCaption(form_.Button2Caption[i]);
  }
  gtk_widget_set_visible(button2View_[0]->Widget(), form_.Button2CameraVisible);
  // Back from under the page, the workspace lies under the views over it
  // (the crop view, the panel), never on them.
  toolkit::SetShown(picBack, form_.picBackVisible, toolkit::Stacking::PutOrder);
  // Before PrepareBrowser there is no page, and only the menus, buttons and workspace follow the
  // form.
  if (!WebBrowser1) return;
  WebPageState& state = WebBrowser1->State();
  // The status field's visibility decides whether the page's progress reports are taken at all.
  state.SetStatusShown(form_.Text1Visible);
  gtk_widget_set_sensitive(mnuNavigate[0], state.BackEnabled());
  gtk_widget_set_sensitive(mnuNavigate[1], state.ForwardEnabled());
  gtk_widget_set_sensitive(mnuNavigate[2], state.StopEnabled());
  GtkWidget* page = WebBrowser1->Widget();
  const Rect& b = form_.WebBrowser1Rect;
  // A rectangle without a positive width and height leaves the page at its last size and place.
  if (b.Width > 0 && b.Height > 0) {
    gtk_widget_set_size_request(page, (int)b.Width, (int)b.Height);
    gtk_layout_move(GTK_LAYOUT(layout_), page, (int)b.Left, (int)b.Top);
  }
  toolkit::SetShown(page, form_.WebBrowserVisible);
  const Rect& t = form_.Text1Rect;
  // The status field is resized only when its width changes, and its height stays kStatusHeight.
  if (t.Width > 0 && (int)t.Width != text1Width_) {
    text1Width_ = (int)t.Width;
    text1View_->ResizeWindow(text1Width_, kStatusHeight);
  }
  gtk_layout_move(GTK_LAYOUT(layout_), text1View_->Widget(), (int)t.Left, (int)t.Top);
  toolkit::SetShown(text1View_->Widget(), form_.Text1Visible);
  // Text and value are set only when they differ from the page's state.
  if (Text1.Text() != state.StatusText()) Text1.SetText(state.StatusText());
  if (Text1.Value() != state.ProgressValue()) Text1.SetValue(state.ProgressValue());
}

// The embedded browser with its waiting page, on its way to the maker's
// page, and the status field under it; both hidden until the Update command.
void frmMain::PrepareBrowser() {
  // A maker's page that is not an http or https address leaves the page with its waiting page
  // alone.
  WebBrowser1 = std::make_unique<WebPage>(app::MakerPage());
  GtkWidget* page = WebBrowser1->Widget();
  gtk_widget_set_name(page, "WebBrowser1");
  gtk_layout_put(GTK_LAYOUT(layout_), page, 0, 0);
  gtk_widget_hide(page);
  // The progress reports come from GTK's own loop: the handler runs no
  // event pump of its own, which would let the page's reports nest.
  WebBrowser1->Changed = [this] { SyncBrowserView(); };
  WebBrowser1->Failed = [this](const std::string& uri, const std::string& reason) {
    form_.Trace("page failed " + uri + " " + reason);
  };

  toolkit::PropertyBag bag;
  // The status field is disabled and styled here; its text and progress come from the page's state
  // in SyncBrowserView.
  bag.WriteProperty("Enabled", false);
  bag.WriteProperty("Font", gdi::Font{"Verdana", 8.25});
  bag.WriteProperty("ForeColor", int64_t{gdi::RGB(64, 64, 64)});
  bag.WriteProperty("BackColor", int64_t{gdi::RGB(235, 235, 228)});
  Text1.ReadProperties(bag);
  Text1.SetStyle(3);
  Text1.SetBackColor(gdi::RGB(235, 235, 228));
  Text1.SetProgressColor(gdi::RGB(255, 182, 48));
  // Its first width is the workspace's, and at least 1.
  text1Width_ = std::max(1, form_.WorkspaceWidth);
  text1View_ = std::make_unique<controls::TextView>(Text1, text1Width_, kStatusHeight);
  gtk_widget_set_name(text1View_->Widget(), "Text1");
  gtk_layout_put(GTK_LAYOUT(layout_), text1View_->Widget(), 0, 0);
  // Showing all and then hiding the top leaves the inner widgets shown, so SetShown on the outer
  // widget alone brings the whole field back.
  gtk_widget_show_all(text1View_->Widget());
  gtk_widget_hide(text1View_->Widget());
}

void frmMain::NavigateBrowser(int index) {
  // Before the browser is prepared, the command does nothing.
  if (WebBrowser1) WebBrowser1->NavigateCommand(index);
}

// The snapshot window, modal over this one; each snapshot comes back
// through the workspace's intake.
void frmMain::OpenCamera() {
  // cameraOpen_ stops a second snapshot window and, through delete-event, keeps the main window
  // from closing while the modal one runs.
  if (cameraOpen_ || !window_) return;
  cameraOpen_ = true;
  FrmVideo::Host host;
  host.takeSnapshot = [this](const std::string& path) {
    form_.TakeSnapshot(path);
    Sync();
  };
  host.isReady = [this] { return form_.IsReady; };
  host.showMessage = [](const std::string& message) { uiport::ShowMessage(message, "", uiport::Icon::None); };
  // Returns when the snapshot window closes; each snapshot goes to the form and is followed by
  // Sync.
  OpenSnapshotWindow(GTK_WINDOW(window_), std::move(host));
  cameraOpen_ = false;
  // The pointer left the button for the modal window unseen.
  Button2[0].OnMouseLeave();
}

void frmMain::SetCropCursor(CropCursor c) {
  GdkWindow* w = gtk_widget_get_window(picPreview);
  if (!w) return;
  const char* name = nullptr;
  // Default sets no cursor of its own, so the view shows its parent's.
  switch (c) {
    case CropCursor::Default: break;
    case CropCursor::SizeNWSE: name = "nwse-resize"; break;
    case CropCursor::SizeNESW: name = "nesw-resize"; break;
    case CropCursor::SizeNS: name = "ns-resize"; break;
    case CropCursor::SizeWE: name = "ew-resize"; break;
    case CropCursor::Cross: name = "crosshair"; break;
    case CropCursor::SizeAll: name = "move"; break;
  }
  GdkCursor* cursor = name ? gdk_cursor_new_from_name(gdk_window_get_display(w), name) : nullptr;
  gdk_window_set_cursor(w, cursor);
  // The window keeps its own reference to the cursor, so this one is released at once.
  if (cursor) g_object_unref(cursor);
}

Placement frmMain::CurrentPlacement() {
  Placement p;
  if (!window_) return p;
  GdkWindow* gw = gtk_widget_get_window(window_);
  const GdkWindowState st = gw ? gdk_window_get_state(gw) : GdkWindowState(0);
  // Iconified wins over maximized, so a minimized maximized window is stored as 1; otherwise 2
  // means maximized and 0 means normal.
  p.state = (st & GDK_WINDOW_STATE_ICONIFIED) ? 1 : (st & GDK_WINDOW_STATE_MAXIMIZED) ? 2 : 0;
  gtk_window_get_position(GTK_WINDOW(window_), &p.x, &p.y);
  gtk_window_get_size(GTK_WINDOW(window_), &p.width, &p.height);
  return p;
}

void frmMain::ApplyPlacement(const Placement& p, bool sizeKnown, bool positionKnown) {
  // A maximized placement only maximizes, and its size and position are not applied.
  if (p.state == 2) {
    gtk_window_maximize(GTK_WINDOW(window_));
    return;
  }
  // An iconified placement still gets its size and position when they are known.
  if (p.state == 1) gtk_window_iconify(GTK_WINDOW(window_));
  if (sizeKnown && p.width > 0 && p.height > 0) gtk_window_resize(GTK_WINDOW(window_), p.width, p.height);
  if (positionKnown) gtk_window_move(GTK_WINDOW(window_), p.x, p.y);
}

void frmMain::ShowWindow() { gtk_widget_show(window_); }

void frmMain::ScreenSize(int& width, int& height) {
  GdkDisplay* d = gdk_display_get_default();
  // Uses the primary monitor, else the first one, else 1280 by 1024 when there is no display or
  // monitor.
  GdkMonitor* m = d ? gdk_display_get_primary_monitor(d) : nullptr;
  if (!m && d) m = gdk_display_get_monitor(d, 0);
  if (!m) {
    width = 1280, height = 1024;
    return;
  }
  GdkRectangle r;
  gdk_monitor_get_geometry(m, &r);
  width = r.width;
  height = r.height;
}

}  // namespace windows
