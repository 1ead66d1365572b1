/*
 * Binds a ctlText field to a GTK entry placed over the control's drawing area inside a GtkFixed.
 * Sync copies the field's edit-box state into the entry: font and colours as CSS, position, size,
 * text, limits and visibility. The field reaches Sync through EditBoxSync. The entry's signals
 * carry input back the other way, turning text changes, keys, focus, clicks and motion into calls
 * on the field.
 */
#include "controls/controls_gtk.h"

#include <cmath>
#include <cstdio>

#include "platform/draw/syscolors.h"
#include "platform/toolkit/toolkit_events.h"

namespace controls {

namespace {

std::string CssColor(uint32_t ole) {
  const gdi::COLORREF c = syscolors::TranslateColor(ole);
  char buf[32];
  // TranslateColor turns the OLE colour value into a concrete RGB triple before it is written as
  // CSS hex.
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", gdi::GetRValue(c), gdi::GetGValue(c), gdi::GetBValue(c));
  return buf;
}

}  // namespace

TextView::TextView(ctlText& field, int32_t width, int32_t height)
    : ControlView(field, width, height, false),
      field_(field),
      fixed_(gtk_fixed_new()),
      entry_(gtk_entry_new()),
      css_(gtk_css_provider_new()) {
  // Taking the floating references makes the view own both widgets until the destructor releases
  // them, whatever containers do with them.
  g_object_ref_sink(fixed_);
  g_object_ref_sink(entry_);
  gtk_widget_set_name(entry_, "MyTxt");
  gtk_entry_set_has_frame(GTK_ENTRY(entry_), FALSE);
  gtk_style_context_add_provider(gtk_widget_get_style_context(entry_), GTK_STYLE_PROVIDER(css_),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // no_show_all stops a parent's show_all from revealing the entry, so Sync alone decides whether
  // it is visible.
  gtk_widget_set_no_show_all(entry_, TRUE);
  gtk_fixed_put(GTK_FIXED(fixed_), Area(), 0, 0);
  gtk_fixed_put(GTK_FIXED(fixed_), entry_, 0, 0);
  gtk_widget_add_events(entry_, GDK_POINTER_MOTION_MASK);
  changedHandler_ = g_signal_connect(entry_, "changed", G_CALLBACK(OnChanged), this);
  g_signal_connect(entry_, "key-press-event", G_CALLBACK(OnEntryKeyPress), this);
  g_signal_connect(entry_, "focus-in-event", G_CALLBACK(OnEntryFocusIn), this);
  g_signal_connect(entry_, "focus-out-event", G_CALLBACK(OnEntryFocusOut), this);
  g_signal_connect(entry_, "button-press-event", G_CALLBACK(OnEntryButtonPress), this);
  g_signal_connect(entry_, "button-release-event", G_CALLBACK(OnEntryButtonRelease), this);
  g_signal_connect(entry_, "motion-notify-event", G_CALLBACK(OnEntryMotion), this);
  g_signal_connect(entry_, "preedit-changed", G_CALLBACK(OnPreedit), this);
  // The first Sync runs here so the entry starts out matching the field.
  field_.EditBoxSync = [this] { Sync(); };
  Sync();
}

TextView::~TextView() {
  // The callback is cleared and the signals disconnected before the widgets are released, so
  // neither the field nor GTK can call into a destroyed view.
  field_.EditBoxSync = nullptr;
  g_signal_handlers_disconnect_by_data(entry_, this);
  g_object_unref(css_);
  g_object_unref(entry_);
  g_object_unref(fixed_);
}

void TextView::Sync() {
  // syncing_ turns away re-entry while the entry is being updated.
  if (syncing_) return;
  syncing_ = true;
  const EditBoxState& e = field_.EditBox();
  // Look: no frame or padding, the field's font and colours.
  const double px = std::round(e.font.size * 96.0 / 72.0);
  char css[512];
  std::snprintf(css, sizeof css,
                "entry { min-height: 0; padding: 0 1px; margin: 0; border: none; box-shadow: none; border-radius: 0;"
                " background: %s; color: %s; font-family: \"%s\"; font-size: %dpx; }",
                CssColor(e.backColor).c_str(), CssColor(e.foreColor).c_str(), e.font.name.c_str(),
                static_cast<int>(px));
  // The provider is reloaded only when the CSS text changes.
  if (cssText_ != css) {
    cssText_ = css;
    gtk_css_provider_load_from_data(css_, css, -1, nullptr);
  }
  gtk_fixed_move(GTK_FIXED(fixed_), entry_, e.left, e.top);
  // A size below 1 is raised to 1, so a collapsed edit box never passes 0 or -1 (unset) to GTK.
  gtk_widget_set_size_request(entry_, std::max(1, e.width), std::max(1, e.height));
  // Text is written only when it differs, which keeps the caret for an unchanged value. The
  // changed handler is blocked so this write does not reach the field as typing.
  if (std::string(gtk_entry_get_text(GTK_ENTRY(entry_))) != e.text) {
    g_signal_handler_block(entry_, changedHandler_);
    gtk_entry_set_text(GTK_ENTRY(entry_), e.text.c_str());
    g_signal_handler_unblock(entry_, changedHandler_);
  }
  gtk_editable_set_editable(GTK_EDITABLE(entry_), !e.locked);
  gtk_entry_set_max_length(GTK_ENTRY(entry_), e.maxLength);
  gtk_entry_set_visibility(GTK_ENTRY(entry_), e.passwordChar.empty());
  // Only the first character of passwordChar is used as the mask.
  if (!e.passwordChar.empty()) gtk_entry_set_invisible_char(GTK_ENTRY(entry_), g_utf8_get_char(e.passwordChar.c_str()));
  // Alignment 1 is right, 2 is centre, and anything else is left.
  const gfloat align = e.alignment == 1 ? 1.0f : e.alignment == 2 ? 0.5f : 0.0f;
  gtk_entry_set_alignment(GTK_ENTRY(entry_), align);
  gtk_widget_set_tooltip_text(entry_, e.toolTipText.empty() ? nullptr : e.toolTipText.c_str());
  const bool wasVisible = gtk_widget_get_visible(entry_);
  if (e.visible && !wasVisible) {
    gtk_widget_show(entry_);
  } else if (!e.visible && wasVisible) {
    const bool hadFocus = gtk_widget_has_focus(entry_);
    gtk_widget_hide(entry_);
    // The focus stays within the field's window.
    if (hadFocus) {
      // Focus moves to the drawing area, which is made focusable just long enough to take it, so
      // the hidden entry gives up focus without it leaving the window.
      gtk_widget_set_can_focus(Area(), TRUE);
      gtk_widget_grab_focus(Area());
      gtk_widget_set_can_focus(Area(), FALSE);
    }
  }
  // The guard is released before the focus grab, so a Sync that the grab leads to is not skipped.
  syncing_ = false;
  if (e.visible && e.wantFocus && !gtk_widget_has_focus(entry_)) gtk_widget_grab_focus(entry_);
}

void TextView::OnChanged(GtkEditable*, gpointer self) {
  auto* view = static_cast<TextView*>(self);
  view->field_.OnEditChange(gtk_entry_get_text(GTK_ENTRY(view->entry_)));
}

void TextView::OnPreedit(GtkEntry*, gchar* preedit, gpointer self) {
  static_cast<TextView*>(self)->composing_ = preedit != nullptr && preedit[0] != '\0';
}

gboolean TextView::OnEntryKeyPress(GtkWidget*, GdkEventKey* e, gpointer self) {
  auto* view = static_cast<TextView*>(self);
  // While an input method composes text, its keys (Enter included) are its own.
  if (view->composing_) return FALSE;
  // Keys with Ctrl or Alt are left to GTK's own bindings.
  if (e->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) return FALSE;
  const int ascii = toolkit::MapGdkKeyAscii(e->keyval);
  if (ascii == 0) return FALSE;
  // The field may swallow the key (0), pass it on (same code) or return another character to type
  // in its place.
  const int result = view->field_.OnEditKeyPress(ascii);
  if (result == 0 || ascii == 13) return TRUE;  // swallowed, or Enter closed the box
  if (result != ascii) {
    // The host replaced the character: type that one instead.
    char buf[8] = {};
    const int n = g_unichar_to_utf8(static_cast<gunichar>(result), buf);
    gint pos = gtk_editable_get_position(GTK_EDITABLE(view->entry_));
    // The typed character replaces any selection, as ordinary typing would; the position is read
    // again because deleting the selection moves the caret.
    gtk_editable_delete_selection(GTK_EDITABLE(view->entry_));
    pos = gtk_editable_get_position(GTK_EDITABLE(view->entry_));
    gtk_editable_insert_text(GTK_EDITABLE(view->entry_), buf, n, &pos);
    gtk_editable_set_position(GTK_EDITABLE(view->entry_), pos);
    return TRUE;
  }
  return FALSE;
}

gboolean TextView::OnEntryFocusIn(GtkWidget*, GdkEventFocus*, gpointer self) {
  static_cast<TextView*>(self)->field_.OnEditGotFocus();
  return FALSE;
}

gboolean TextView::OnEntryFocusOut(GtkWidget*, GdkEventFocus*, gpointer self) {
  auto* view = static_cast<TextView*>(self);
  // Losing focus ends any half-made click, so a release after refocusing cannot count as a click.
  view->entryClicks_.Reset();
  view->field_.OnEditLostFocus();
  view->field_.OnExitFocus();
  return FALSE;
}

gboolean TextView::OnEntryButtonPress(GtkWidget*, GdkEventButton* e, gpointer self) {
  auto* view = static_cast<TextView*>(self);
  // Only single presses are fed to the sequencer; GTK's extra double- and triple-press events are
  // ignored, because the sequencer detects double clicks itself.
  if (e->type != GDK_BUTTON_PRESS) return FALSE;
  for (const auto& ev : view->entryClicks_.Press(toolkit::MapGdkButton(e->button), e->time, e->x, e->y)) {
    if (ev.kind == toolkit::ClickSequencer::Kind::DblClick) view->field_.OnEditDblClick();
  }
  return FALSE;
}

gboolean TextView::OnEntryButtonRelease(GtkWidget* w, GdkEventButton* e, gpointer self) {
  auto* view = static_cast<TextView*>(self);
  // A release counts as a click only inside the entry's allocation.
  const bool inside = e->x >= 0 && e->y >= 0 && e->x < gtk_widget_get_allocated_width(w) &&
                      e->y < gtk_widget_get_allocated_height(w);
  for (const auto& ev : view->entryClicks_.Release(toolkit::MapGdkButton(e->button), inside)) {
    if (ev.kind == toolkit::ClickSequencer::Kind::Click) view->field_.OnEditClick();
  }
  return FALSE;
}

gboolean TextView::OnEntryMotion(GtkWidget*, GdkEventMotion* e, gpointer self) {
  static_cast<TextView*>(self)->field_.OnEditMouseMove(toolkit::MapGdkButtons(e->state), toolkit::MapGdkShift(e->state),
                                                        e->x, e->y);
  return FALSE;
}

}  // namespace controls
