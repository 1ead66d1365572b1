// The child editors on GTK: a frameless entry and a choice editor (an entry
// with a non-modal popover holding a fixed-height list) laid into a GtkFixed
// over an owner-drawn control. The list is a tree view in fixed-height mode,
// so a thousand font names open at once; a single click picks.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "platform/ports/child_editors.h"

namespace toolkit {

class GtkChildEditors : public ports::ChildEditors {
 public:
  // `fixed` is the GtkFixed that holds the control's drawing area; the
  // editors are put into it (above the area). `focusBack` takes the focus
  // when a focused editor is hidden (the control's area); may be null.
  GtkChildEditors(GtkWidget* fixed, GtkWidget* focusBack);
  ~GtkChildEditors() override;
  GtkChildEditors(const GtkChildEditors&) = delete;
  GtkChildEditors& operator=(const GtkChildEditors&) = delete;

  void ShowText(const ports::EditorRect& rect, const ports::EditorFont& font, const std::string& text,
                ports::EditorCallbacks callbacks) override;
  void ShowChoice(const ports::EditorRect& rect, const ports::EditorFont& font, const std::string& text,
                  const std::vector<std::string>& choices, ports::EditorCallbacks callbacks) override;
  void HideText() override;
  void HideChoice() override;
  bool TextVisible() const override { return gtk_widget_get_visible(text_); }
  bool ChoiceVisible() const override { return gtk_widget_get_visible(choice_); }
  void SetFont(const ports::EditorFont& font) override;
  int32_t ChoiceHeight(const ports::EditorFont& font) const override;

  GtkWidget* TextEntry() const { return text_; }
  GtkWidget* ChoiceEntry() const { return choice_; }
  GtkWidget* ChoicePopover() const { return popover_; }
  GtkWidget* ChoiceList() const { return tree_; }
  // The drop-down list's size as last opened.
  ports::DropDownSize ListSize() const { return listSize_; }

 private:
  void Place(GtkWidget* w, const ports::EditorRect& rect);
  void Hide(GtkWidget* entry);
  void SizeList(int32_t fieldWidth, const std::vector<std::string>& choices);
  void RememberOpeningClick();
  static gboolean OnChoiceButton(GtkWidget*, GdkEventButton* e, gpointer self);
  static gboolean OnTextKey(GtkWidget*, GdkEventKey* e, gpointer self);
  static gboolean OnChoiceKey(GtkWidget*, GdkEventKey* e, gpointer self);
  static void OnTextActivate(GtkEntry*, gpointer self);
  static void OnChoiceActivate(GtkEntry*, gpointer self);
  static gboolean OnTextFocusOut(GtkWidget*, GdkEventFocus*, gpointer self);
  static gboolean OnChoiceFocusOut(GtkWidget*, GdkEventFocus*, gpointer self);
  static gboolean OnTextButton(GtkWidget*, GdkEventButton* e, gpointer self);
  static void OnRowActivated(GtkTreeView*, GtkTreePath* path, GtkTreeViewColumn*, gpointer self);

  GtkWidget* fixed_;
  GtkWidget* focusBack_;
  GtkWidget* text_;
  GtkWidget* choice_;
  GtkWidget* popover_;
  GtkWidget* tree_;
  GtkWidget* scroll_ = nullptr;
  GtkTreeViewColumn* column_ = nullptr;
  GtkCellRenderer* cell_ = nullptr;
  GtkListStore* store_;
  ports::DropDownSize listSize_;
  // The click that opened the choice editor (server time, 0 for none) and
  // where it was on the screen.
  guint32 openTime_ = 0;
  double openX_ = 0, openY_ = 0;
  GtkCssProvider* css_;
  ports::EditorCallbacks textCb_, choiceCb_;
  bool hiding_ = false;
};

// Gives a key press to a focused editable (entry) before the window's
// accelerators and mnemonics see it, so keys typed into an editor never
// trigger a window command.
void GiveKeysToFocusedEditable(GtkWindow* window);

}  // namespace toolkit
