#include "platform/toolkit/child_editors_gtk.h"

#include <cmath>
#include <cstdio>

#include "platform/draw/text.h"
#include "platform/toolkit/toolkit_gtk.h"

namespace toolkit {

namespace {

constexpr int kListHeight = 220;

GtkWidget* FramelessEntry(GtkCssProvider* css) {
  GtkWidget* e = gtk_entry_new();
  g_object_ref_sink(e);
  gtk_entry_set_has_frame(GTK_ENTRY(e), FALSE);
  gtk_style_context_add_provider(gtk_widget_get_style_context(e), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_widget_set_no_show_all(e, TRUE);
  return e;
}

// Reports run inside other input handlers (a focus change comes from the
// press that moved the focus): the event pump must not run there, or it
// would handle later input (that press's release) before this one.
void Call(const std::function<void(const std::string&)>& f, const std::string& text) {
  NoPumpScope noPump;
  if (auto copy = f) copy(text);
}
void Call(const std::function<void()>& f) {
  NoPumpScope noPump;
  if (auto copy = f) copy();
}

}  // namespace

GtkChildEditors::GtkChildEditors(GtkWidget* fixed, GtkWidget* focusBack)
    : fixed_(fixed), focusBack_(focusBack), css_(gtk_css_provider_new()) {
  text_ = FramelessEntry(css_);
  choice_ = FramelessEntry(css_);
  gtk_widget_set_name(text_, "ListText");
  gtk_widget_set_name(choice_, "ListChoice");
  gtk_fixed_put(GTK_FIXED(fixed_), text_, 0, 0);
  gtk_fixed_put(GTK_FIXED(fixed_), choice_, 0, 0);

  store_ = gtk_list_store_new(1, G_TYPE_STRING);
  tree_ = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store_));
  GtkCellRenderer* cell = gtk_cell_renderer_text_new();
  GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes("", cell, "text", 0, nullptr);
  gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
  gtk_tree_view_append_column(GTK_TREE_VIEW(tree_), column);
  gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(tree_), FALSE);
  gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(tree_), TRUE);
  gtk_tree_view_set_activate_on_single_click(GTK_TREE_VIEW(tree_), TRUE);
  gtk_tree_view_set_enable_search(GTK_TREE_VIEW(tree_), FALSE);
  gtk_widget_set_can_focus(tree_, FALSE);
  GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_widget_set_size_request(scroll, -1, kListHeight);
  gtk_container_add(GTK_CONTAINER(scroll), tree_);
  popover_ = gtk_popover_new(choice_);
  g_object_ref_sink(popover_);
  gtk_popover_set_modal(GTK_POPOVER(popover_), FALSE);
  gtk_popover_set_position(GTK_POPOVER(popover_), GTK_POS_BOTTOM);
  gtk_container_add(GTK_CONTAINER(popover_), scroll);
  gtk_widget_show_all(scroll);

  g_signal_connect(text_, "activate", G_CALLBACK(OnTextActivate), this);
  g_signal_connect(text_, "key-press-event", G_CALLBACK(OnTextKey), this);
  g_signal_connect(text_, "focus-out-event", G_CALLBACK(OnTextFocusOut), this);
  g_signal_connect(text_, "button-press-event", G_CALLBACK(OnTextButton), this);
  g_signal_connect(choice_, "activate", G_CALLBACK(OnChoiceActivate), this);
  g_signal_connect(choice_, "key-press-event", G_CALLBACK(OnChoiceKey), this);
  g_signal_connect(choice_, "focus-out-event", G_CALLBACK(OnChoiceFocusOut), this);
  g_signal_connect(tree_, "row-activated", G_CALLBACK(OnRowActivated), this);
  SetFont(ports::EditorFont{});
}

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
  std::snprintf(css, sizeof css,
                "entry { min-height: 0; padding: 0 1px; margin: 0; border: none; box-shadow: none;"
                " border-radius: 0; font-family: \"%s\"; font-size: %dpx; font-weight: %s; }",
                font.name.c_str(), px, font.bold ? "bold" : "normal");
  gtk_css_provider_load_from_data(css_, css, -1, nullptr);
}

int32_t GtkChildEditors::ChoiceHeight(const ports::EditorFont& font) const {
  gdi::Font f;
  f.name = font.name;
  f.size = font.size;
  f.bold = font.bold;
  f.italic = font.italic;
  return text::GetFontMetrics(text::ToPixelFont(f)).height + 6;
}

void GtkChildEditors::Place(GtkWidget* w, const ports::EditorRect& rect) {
  gtk_fixed_move(GTK_FIXED(fixed_), w, rect.left, rect.top);
  gtk_widget_set_size_request(w, std::max(1, rect.width), std::max(1, rect.height));
}

void GtkChildEditors::ShowText(const ports::EditorRect& rect, const ports::EditorFont& font, const std::string& text,
                               ports::EditorCallbacks callbacks) {
  textCb_ = std::move(callbacks);
  SetFont(font);
  Place(text_, rect);
  gtk_entry_set_text(GTK_ENTRY(text_), text.c_str());
  gtk_widget_show(text_);
  gtk_widget_grab_focus(text_);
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
  int current = -1;
  for (size_t i = 0; i < choices.size(); ++i) {
    gtk_list_store_insert_with_values(store_, nullptr, -1, 0, choices[i].c_str(), -1);
    if (current < 0 && choices[i] == text) current = static_cast<int>(i);
  }
  gtk_tree_view_set_model(GTK_TREE_VIEW(tree_), GTK_TREE_MODEL(store_));
  gtk_widget_show(choice_);
  gtk_widget_set_size_request(popover_, std::max(80, rect.width), -1);
  gtk_popover_popup(GTK_POPOVER(popover_));
  if (current >= 0) {
    GtkTreePath* path = gtk_tree_path_new_from_indices(current, -1);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(tree_), path, nullptr, FALSE);
    gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(tree_), path, nullptr, TRUE, 0.5f, 0.0f);
    gtk_tree_path_free(path);
  } else {
    gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(tree_)));
  }
}

void GtkChildEditors::Hide(GtkWidget* entry) {
  if (!gtk_widget_get_visible(entry)) return;
  const bool hadFocus = gtk_widget_has_focus(entry);
  hiding_ = true;
  gtk_widget_hide(entry);
  hiding_ = false;
  if (hadFocus && focusBack_ != nullptr && gtk_widget_get_can_focus(focusBack_)) gtk_widget_grab_focus(focusBack_);
}

void GtkChildEditors::HideText() { Hide(text_); }

void GtkChildEditors::HideChoice() {
  gtk_popover_popdown(GTK_POPOVER(popover_));
  gtk_widget_hide(popover_);
  Hide(choice_);
}

void GtkChildEditors::OnTextActivate(GtkEntry*, gpointer self) {
  auto* e = static_cast<GtkChildEditors*>(self);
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
  if (ev->type == GDK_2BUTTON_PRESS && ev->button == 1) {
    Call(e->textCb_.doubleClick);
  }
  return FALSE;
}

void GtkChildEditors::OnRowActivated(GtkTreeView*, GtkTreePath* path, GtkTreeViewColumn*, gpointer self) {
  auto* e = static_cast<GtkChildEditors*>(self);
  GtkTreeIter it;
  if (!gtk_tree_model_get_iter(GTK_TREE_MODEL(e->store_), &it, path)) return;
  gchar* value = nullptr;
  gtk_tree_model_get(GTK_TREE_MODEL(e->store_), &it, 0, &value, -1);
  const std::string text = value != nullptr ? value : "";
  g_free(value);
  gtk_entry_set_text(GTK_ENTRY(e->choice_), text.c_str());
  gtk_popover_popdown(GTK_POPOVER(e->popover_));
  Call(e->choiceCb_.chosen, text);
}

namespace {
gboolean OnWindowKey(GtkWidget* w, GdkEventKey* ev, gpointer) {
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(w));
  if (focus != nullptr && GTK_IS_EDITABLE(focus) && gtk_widget_get_visible(focus)) {
    if (gtk_window_propagate_key_event(GTK_WINDOW(w), ev)) return TRUE;
  }
  return FALSE;
}
}  // namespace

void GiveKeysToFocusedEditable(GtkWindow* window) {
  g_signal_connect(window, "key-press-event", G_CALLBACK(OnWindowKey), nullptr);
}

}  // namespace toolkit
