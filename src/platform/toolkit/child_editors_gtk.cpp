/*
 * Lays two frameless entries over an owner-drawn control inside its GtkFixed: a text editor, and a
 * choice editor whose non-modal popover holds a one-column list. ShowText and ShowChoice store the
 * caller's callbacks, restyle and place the entry, and then either focus it or fill and open the
 * list. The GTK signal handlers report commit, cancel, lost focus, double clicks and picked rows
 * through those callbacks, each under a NoPumpScope. Hide sets hiding_, so the focus-out that
 * hiding causes is not reported, and then returns the focus to focusBack_. Both entries share one
 * CSS provider, so the font set last applies to both.
 */
#include "platform/toolkit/child_editors_gtk.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/draw/text.h"
#include "platform/toolkit/toolkit_gtk.h"

namespace toolkit {

namespace {

// The tallest drop-down list; longer lists scroll.
constexpr int kListHeight = 220;
// The widest drop-down list unless the field is wider.
constexpr int kListMaxWidth = 480;

// Sinking the floating reference leaves the caller holding its own reference, so the entry
// survives removal from its container until the destructor's unref.
GtkWidget* FramelessEntry(GtkCssProvider* css) {
  GtkWidget* e = gtk_entry_new();
  g_object_ref_sink(e);
  gtk_entry_set_has_frame(GTK_ENTRY(e), FALSE);
  // No minimum width of its own: the editor is exactly as wide as the cell
  // it edits (an entry otherwise asks for 150 pixels at least).
  gtk_entry_set_width_chars(GTK_ENTRY(e), 0);
  // Application priority lets the shared rules override the theme's frame, padding and minimum
  // height for this entry.
  gtk_style_context_add_provider(gtk_widget_get_style_context(e), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // A gtk_widget_show_all on an ancestor leaves the editor hidden; only ShowText or ShowChoice
  // shows it.
  gtk_widget_set_no_show_all(e, TRUE);
  return e;
}

// Reports run inside other input handlers (a focus change comes from the
// press that moved the focus): the event pump must not run there, or it
// would handle later input (that press's release) before this one.
void Call(const std::function<void(const std::string&)>& f, const std::string& text) {
  NoPumpScope noPump;
  // The callback is copied before it runs, so a callback that replaces textCb_ or choiceCb_ (by
  // opening an editor again) does not destroy the function object while it is running.
  if (auto copy = f) copy(text);
}
void Call(const std::function<void()>& f) {
  NoPumpScope noPump;
  if (auto copy = f) copy();
}

}  // namespace

// Both entries start at the container's origin; Place moves and sizes them each time they are
// shown.
GtkChildEditors::GtkChildEditors(GtkWidget* fixed, GtkWidget* focusBack)
    : fixed_(fixed), focusBack_(focusBack), css_(gtk_css_provider_new()) {
  text_ = FramelessEntry(css_);
  choice_ = FramelessEntry(css_);
  gtk_widget_set_name(text_, "ListText");
  gtk_widget_set_name(choice_, "ListChoice");
  gtk_fixed_put(GTK_FIXED(fixed_), text_, 0, 0);
  gtk_fixed_put(GTK_FIXED(fixed_), choice_, 0, 0);

  // One string column holds the choices' text, drawn by the only column's text renderer.
  store_ = gtk_list_store_new(1, G_TYPE_STRING);
  tree_ = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store_));
  GtkCellRenderer* cell = gtk_cell_renderer_text_new();
  GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes("", cell, "text", 0, nullptr);
  // Fixed sizing is what fixed-height mode below requires; the view then measures one row instead
  // of every row.
  gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
  column_ = column;
  cell_ = cell;
  gtk_tree_view_append_column(GTK_TREE_VIEW(tree_), column);
  gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(tree_), FALSE);
  gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(tree_), TRUE);
  // A single click on a row emits row-activated, which OnRowActivated takes as the pick.
  gtk_tree_view_set_activate_on_single_click(GTK_TREE_VIEW(tree_), TRUE);
  gtk_tree_view_set_enable_search(GTK_TREE_VIEW(tree_), FALSE);
  // The list cannot take keyboard focus, so the focus stays in the choice entry while the list is
  // open.
  gtk_widget_set_can_focus(tree_, FALSE);
  GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
  // No horizontal scrolling; the vertical bar appears only when the rows are taller than the list.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  // A scroll bar beside the rows, never over them: the width is counted.
  gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scroll), FALSE);
  // This is only a starting height; SizeList sets the computed size on every open.
  gtk_widget_set_size_request(scroll, -1, kListHeight);
  gtk_container_add(GTK_CONTAINER(scroll), tree_);
  scroll_ = scroll;
  // The list points at the field's rectangle in the control's container,
  // known at once: placed by the field's own allocation it would lie at a
  // stale place until the next layout, under the pointer that opened it.
  popover_ = gtk_popover_new(fixed_);
  g_object_ref_sink(popover_);
  // Non-modal, so a press elsewhere in the window still reaches the control while the list is
  // open.
  gtk_popover_set_modal(GTK_POPOVER(popover_), FALSE);
  gtk_popover_set_position(GTK_POPOVER(popover_), GTK_POS_BOTTOM);
  gtk_container_add(GTK_CONTAINER(popover_), scroll);
  // Only the content is shown here; the popover itself appears only through gtk_popover_popup.
  gtk_widget_show_all(scroll);

  g_signal_connect(text_, "activate", G_CALLBACK(OnTextActivate), this);
  g_signal_connect(text_, "key-press-event", G_CALLBACK(OnTextKey), this);
  g_signal_connect(text_, "focus-out-event", G_CALLBACK(OnTextFocusOut), this);
  g_signal_connect(text_, "button-press-event", G_CALLBACK(OnTextButton), this);
  g_signal_connect(choice_, "activate", G_CALLBACK(OnChoiceActivate), this);
  g_signal_connect(choice_, "key-press-event", G_CALLBACK(OnChoiceKey), this);
  g_signal_connect(choice_, "focus-out-event", G_CALLBACK(OnChoiceFocusOut), this);
  g_signal_connect(choice_, "button-press-event", G_CALLBACK(OnChoiceButton), this);
  g_signal_connect(tree_, "row-activated", G_CALLBACK(OnRowActivated), this);
  // A press on the popover is also checked as the second click of the opening double click.
  g_signal_connect(popover_, "button-press-event", G_CALLBACK(OnChoiceButton), this);
  // Loads the rules once with a default font, so the entries are styled before their first show.
  SetFont(ports::EditorFont{});
}

// Handlers on the entries and the list are disconnected first, so the teardown reports nothing
// through them; the own references are dropped afterwards.
GtkChildEditors::~GtkChildEditors() {
  g_signal_handlers_disconnect_by_data(text_, this);
  g_signal_handlers_disconnect_by_data(choice_, this);
  g_signal_handlers_disconnect_by_data(tree_, this);
  gtk_widget_destroy(popover_);
  g_object_unref(popover_);
  g_object_unref(store_);
  g_object_unref(text_);
  g_object_unref(choice_);
  g_object_unref(css_);
}

void GtkChildEditors::SetFont(const ports::EditorFont& font) {
  const int px = text::PixelHeight(font.size);
  char css[512];
  // The rules strip the entry's frame, padding, margins, minimum sizes and rounding, so the text
  // fills exactly the cell's rectangle, and they keep the theme's named colours.
  std::snprintf(css, sizeof css,
                "entry, entry.flat { min-height: 0; min-width: 0; padding: 0 1px; margin: 0; border: none;"
                " box-shadow: none; border-radius: 0; background-color: @theme_base_color; background-image: none;"
                " color: @theme_text_color; font-family: \"%s\"; font-size: %dpx; font-weight: %s; }",
                font.name.c_str(), px, font.bold ? "bold" : "normal");
  // Replaces the provider's previous rules; length -1 means the text ends at its null byte.
  gtk_css_provider_load_from_data(css_, css, -1, nullptr);
}

int32_t GtkChildEditors::ChoiceHeight(const ports::EditorFont& font) const {
  gdi::Font f;
  f.name = font.name;
  f.size = font.size;
  f.bold = font.bold;
  f.italic = font.italic;
  // The height a choice field needs is the pixel font's line height plus 6 pixels; a 15-pixel line
  // gives 21.
  return text::GetFontMetrics(text::ToPixelFont(f)).height + 6;
}

void GtkChildEditors::Place(GtkWidget* w, const ports::EditorRect& rect) {
  gtk_fixed_move(GTK_FIXED(fixed_), w, rect.left, rect.top);
  // Sizes below 1 become 1, so no negative value reaches the request, where -1 would mean the
  // natural size.
  gtk_widget_set_size_request(w, std::max(1, rect.width), std::max(1, rect.height));
}

void GtkChildEditors::ShowText(const ports::EditorRect& rect, const ports::EditorFont& font, const std::string& text,
                               ports::EditorCallbacks callbacks) {
  // The callbacks stay until the next ShowText replaces them; hiding does not clear them.
  textCb_ = std::move(callbacks);
  SetFont(font);
  Place(text_, rect);
  gtk_entry_set_text(GTK_ENTRY(text_), text.c_str());
  gtk_widget_show(text_);
  gtk_widget_grab_focus(text_);
  // The whole text is selected after the entry takes the focus, so typing replaces it.
  gtk_editable_select_region(GTK_EDITABLE(text_), 0, -1);
}

void GtkChildEditors::ShowChoice(const ports::EditorRect& rect, const ports::EditorFont& font, const std::string& text,
                                 const std::vector<std::string>& choices, ports::EditorCallbacks callbacks) {
  choiceCb_ = std::move(callbacks);
  SetFont(font);
  Place(choice_, rect);
  gtk_entry_set_text(GTK_ENTRY(choice_), text.c_str());
  // Refill the list without the view watching every row.
  gtk_tree_view_set_model(GTK_TREE_VIEW(tree_), nullptr);
  gtk_list_store_clear(store_);
  // current is the index of the first choice equal to text, or -1 when none matches; with choices
  // A, B, B and text B it is 1.
  int current = -1;
  for (size_t i = 0; i < choices.size(); ++i) {
    gtk_list_store_insert_with_values(store_, nullptr, -1, 0, choices[i].c_str(), -1);
    if (current < 0 && choices[i] == text) current = static_cast<int>(i);
  }
  gtk_tree_view_set_model(GTK_TREE_VIEW(tree_), GTK_TREE_MODEL(store_));
  gtk_widget_show(choice_);
  // The rectangle uses the GtkFixed's coordinates because the popover is relative to fixed_.
  const GdkRectangle field{rect.left, rect.top, std::max(1, rect.width), std::max(1, rect.height)};
  gtk_popover_set_pointing_to(GTK_POPOVER(popover_), &field);
  // The list is sized and the opening click recorded before popup, so the popover opens at its
  // final size while the current event is still the opening click.
  SizeList(rect.width, choices);
  RememberOpeningClick();
  gtk_popover_popup(GTK_POPOVER(popover_));
  // The matching row gets the cursor and is scrolled to the middle (row alignment 0.5); with no
  // match, any selection left from the last open is cleared.
  if (current >= 0) {
    GtkTreePath* path = gtk_tree_path_new_from_indices(current, -1);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(tree_), path, nullptr, FALSE);
    gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(tree_), path, nullptr, TRUE, 0.5f, 0.0f);
    gtk_tree_path_free(path);
  } else {
    gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(tree_)));
  }
}

// The list as wide as its widest choice and as tall as its rows, up to the
// limits; the column takes the width the rows have.
void GtkChildEditors::SizeList(int32_t fieldWidth, const std::vector<std::string>& choices) {
  // Measures each choice with the list's own font and keeps the widest pixel width.
  PangoLayout* layout = gtk_widget_create_pango_layout(tree_, nullptr);
  int widest = 0;
  for (const std::string& c : choices) {
    pango_layout_set_text(layout, c.c_str(), static_cast<int>(c.size()));
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    widest = std::max(widest, w);
  }
  g_object_unref(layout);
  gint xpad = 0, ypad = 0;
  gtk_cell_renderer_get_padding(cell_, &xpad, &ypad);
  gint hsep = 0, vsep = 0;
  gtk_widget_style_get(tree_, "horizontal-separator", &hsep, "vertical-separator", &vsep, nullptr);
  gint cellMin = 0, cellNat = 0;
  gtk_cell_renderer_get_preferred_height(cell_, tree_, &cellMin, &cellNat);
  gint barMin = 0, barNat = 0;
  GtkWidget* bar = gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(scroll_));
  if (bar != nullptr) gtk_widget_get_preferred_width(bar, &barMin, &barNat);
  ports::DropDownMetrics m;
  m.fieldWidth = fieldWidth;
  m.widestText = widest;
  // The horizontal room around the text is both cell pads, the separator and 8 more pixels; xpad 2
  // and hsep 4 give 16.
  m.textPadding = 2 * xpad + hsep + 8;
  // At least 1, so the row height is never zero.
  m.rowHeight = std::max(1, cellNat + vsep);
  m.scrollbarWidth = barNat;
  m.maxWidth = kListMaxWidth;
  m.maxHeight = kListHeight;
  const ports::DropDownSize size = ports::DropDownSizeFor(m, choices.size());
  listSize_ = size;
  // When the list scrolls, the column gets the list's width minus the bar: width 300 with a
  // 12-pixel bar gives a 288-pixel column. It never goes below 1.
  gtk_tree_view_column_set_fixed_width(column_, std::max(1, size.width - (size.scrolls ? barNat : 0)));
  gtk_widget_set_size_request(scroll_, size.width, size.height);
}

// The click that opened the choice editor, as the start of a double click.
void GtkChildEditors::RememberOpeningClick() {
  // Cleared first, so an open without a button event, such as one by key, arms no double click.
  openTime_ = 0;
  GdkEvent* e = gtk_get_current_event();
  if (e == nullptr) return;
  // Either the press or the release of the opening click counts; its time is held as at least 1
  // because 0 means none.
  if (e->type == GDK_BUTTON_RELEASE || e->type == GDK_BUTTON_PRESS) {
    openTime_ = std::max<guint32>(1, e->button.time);
    openX_ = e->button.x_root;
    openY_ = e->button.y_root;
  }
  // gtk_get_current_event returns a copy, which is freed here.
  gdk_event_free(e);
}

void GtkChildEditors::Hide(GtkWidget* entry) {
  // Hiding an entry that is already hidden does nothing, focus included.
  if (!gtk_widget_get_visible(entry)) return;
  const bool hadFocus = gtk_widget_has_focus(entry);
  // hiding_ marks the focus-out that hiding a focused entry emits, so the focus-out handlers do
  // not report it as lost focus.
  hiding_ = true;
  gtk_widget_hide(entry);
  hiding_ = false;
  // The focus goes back only when the entry had it and focusBack_ exists and can take it.
  if (hadFocus && focusBack_ != nullptr && gtk_widget_get_can_focus(focusBack_)) gtk_widget_grab_focus(focusBack_);
}

void GtkChildEditors::HideText() { Hide(text_); }

void GtkChildEditors::HideChoice() {
  // The list is folded away before its field is hidden.
  gtk_popover_popdown(GTK_POPOVER(popover_));
  gtk_widget_hide(popover_);
  Hide(choice_);
}

void GtkChildEditors::OnTextActivate(GtkEntry*, gpointer self) {
  auto* e = static_cast<GtkChildEditors*>(self);
  // Enter in the text editor commits the entry's current text.
  Call(e->textCb_.commit, gtk_entry_get_text(GTK_ENTRY(e->text_)));
}

void GtkChildEditors::OnChoiceActivate(GtkEntry*, gpointer self) {
  auto* e = static_cast<GtkChildEditors*>(self);
  Call(e->choiceCb_.commit, gtk_entry_get_text(GTK_ENTRY(e->choice_)));
}

gboolean GtkChildEditors::OnTextKey(GtkWidget*, GdkEventKey* ev, gpointer self) {
  auto* e = static_cast<GtkChildEditors*>(self);
  if (ev->keyval == GDK_KEY_Escape) {
    Call(e->textCb_.cancel);
    return TRUE;  // the key stays with the editor
  }
  return FALSE;
}

gboolean GtkChildEditors::OnChoiceKey(GtkWidget*, GdkEventKey* ev, gpointer self) {
  auto* e = static_cast<GtkChildEditors*>(self);
  if (ev->keyval == GDK_KEY_Escape) {
    // As any drop-down: Esc folds an open list away, the field stays.
    if (gtk_widget_get_visible(e->popover_)) gtk_popover_popdown(GTK_POPOVER(e->popover_));
    Call(e->choiceCb_.cancel);
    return TRUE;
  }
  return FALSE;
}

gboolean GtkChildEditors::OnTextFocusOut(GtkWidget*, GdkEventFocus*, gpointer self) {
  auto* e = static_cast<GtkChildEditors*>(self);
  // Reported only while the entry is shown and not being hidden by Hide.
  if (!e->hiding_ && gtk_widget_get_visible(e->text_)) {
    Call(e->textCb_.focusLost, gtk_entry_get_text(GTK_ENTRY(e->text_)));
  }
  return FALSE;
}

gboolean GtkChildEditors::OnChoiceFocusOut(GtkWidget*, GdkEventFocus*, gpointer self) {
  auto* e = static_cast<GtkChildEditors*>(self);
  if (!e->hiding_ && gtk_widget_get_visible(e->choice_)) {
    Call(e->choiceCb_.focusLost, gtk_entry_get_text(GTK_ENTRY(e->choice_)));
  }
  return FALSE;
}

gboolean GtkChildEditors::OnTextButton(GtkWidget*, GdkEventButton* ev, gpointer self) {
  auto* e = static_cast<GtkChildEditors*>(self);
  // GTK sends GDK_2BUTTON_PRESS after the second press of a double click; returning FALSE keeps
  // the entry's own handling of that press.
  if (ev->type == GDK_2BUTTON_PRESS && ev->button == 1) {
    Call(e->textCb_.doubleClick);
  }
  return FALSE;
}

// A press on the field or the list that is the second of a double click
// whose first click opened the editor (the field lies where that click was).
gboolean GtkChildEditors::OnChoiceButton(GtkWidget* w, GdkEventButton* ev, gpointer self) {
  auto* e = static_cast<GtkChildEditors*>(self);
  // Only a left press while an opening click is armed counts. The first such press disarms it, so
  // one opening click gives at most one double click.
  if (ev->type != GDK_BUTTON_PRESS || ev->button != 1 || e->openTime_ == 0) return FALSE;
  const guint32 opened = e->openTime_;
  e->openTime_ = 0;
  // Starting values that the desktop's double-click time and distance overwrite.
  gint ms = 400, distance = 5;
  g_object_get(gtk_widget_get_settings(w), "gtk-double-click-time", &ms, "gtk-double-click-distance", &distance,
               nullptr);
  // soon means the press is no earlier than the opening click and within the double-click time;
  // with the click at 1000 and 400 ms, a press at 1350 passes and one at 1450 does not.
  const bool soon = ev->time >= opened && ev->time - opened <= static_cast<guint32>(std::max(0, ms));
  // near means both screen coordinates lie within the distance; 3 pixels to the right passes with
  // a distance of 5.
  const bool near = std::abs(ev->x_root - e->openX_) <= distance && std::abs(ev->y_root - e->openY_) <= distance;
  if (!soon || !near) return FALSE;
  Call(e->choiceCb_.doubleClick);
  return TRUE;  // the press belonged to the double click, not to the field
}

void GtkChildEditors::OnRowActivated(GtkTreeView*, GtkTreePath* path, GtkTreeViewColumn*, gpointer self) {
  auto* e = static_cast<GtkChildEditors*>(self);
  GtkTreeIter it;
  // A path that no longer names a row is ignored.
  if (!gtk_tree_model_get_iter(GTK_TREE_MODEL(e->store_), &it, path)) return;
  gchar* value = nullptr;
  gtk_tree_model_get(GTK_TREE_MODEL(e->store_), &it, 0, &value, -1);
  // A null cell value becomes the empty string.
  const std::string text = value != nullptr ? value : "";
  g_free(value);
  // The field shows the pick and the list closes before chosen runs, so the callback sees the
  // field already updated.
  gtk_entry_set_text(GTK_ENTRY(e->choice_), text.c_str());
  gtk_popover_popdown(GTK_POPOVER(e->popover_));
  Call(e->choiceCb_.chosen, text);
}

namespace {
// A key for a visible, focused editable goes to the focus widget and its ancestors first and stops
// there when handled; otherwise FALSE lets the window handle it as usual.
gboolean OnWindowKey(GtkWidget* w, GdkEventKey* ev, gpointer) {
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(w));
  if (focus != nullptr && GTK_IS_EDITABLE(focus) && gtk_widget_get_visible(focus)) {
    if (gtk_window_propagate_key_event(GTK_WINDOW(w), ev)) return TRUE;
  }
  return FALSE;
}
}  // namespace

void GiveKeysToFocusedEditable(GtkWindow* window) {
  // Connected before the window's default handler, so it sees each key press first.
  g_signal_connect(window, "key-press-event", G_CALLBACK(OnWindowKey), nullptr);
}

}  // namespace toolkit
