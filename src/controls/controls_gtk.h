// The window adapters of the owner-drawn controls. The button and the scroll
// bar are shown by the plain ControlView; the text field adds a real
// single-line entry that mirrors the field's edit box ("MyTxt").
#pragma once

#include <gtk/gtk.h>

#include "controls/ctlButton.h"
#include "controls/ctlScrollbar.h"
#include "controls/ctlText.h"
#include "platform/toolkit/toolkit_gtk.h"

namespace controls {

class ButtonView : public toolkit::ControlView {
 public:
  ButtonView(ctlButton& button, int32_t width, int32_t height) : ControlView(button, width, height, true) {}
};

class ScrollbarView : public toolkit::ControlView {
 public:
  // The bar never takes the focus itself.
  ScrollbarView(ctlScrollbar& bar, int32_t width, int32_t height) : ControlView(bar, width, height, false) {}
};

class TextView : public toolkit::ControlView {
 public:
  TextView(ctlText& field, int32_t width, int32_t height);
  ~TextView() override;
  GtkWidget* Widget() const override { return fixed_; }
  GtkWidget* Entry() const { return entry_; }

 private:
  void Sync();
  static void OnChanged(GtkEditable*, gpointer self);
  static gboolean OnEntryKeyPress(GtkWidget*, GdkEventKey* e, gpointer self);
  static gboolean OnEntryFocusIn(GtkWidget*, GdkEventFocus*, gpointer self);
  static gboolean OnEntryFocusOut(GtkWidget*, GdkEventFocus*, gpointer self);
  static gboolean OnEntryButtonPress(GtkWidget*, GdkEventButton* e, gpointer self);
  static gboolean OnEntryButtonRelease(GtkWidget*, GdkEventButton* e, gpointer self);
  static gboolean OnEntryMotion(GtkWidget*, GdkEventMotion* e, gpointer self);
  static void OnPreedit(GtkEntry*, gchar* preedit, gpointer self);

  ctlText& field_;
  GtkWidget* fixed_;
  GtkWidget* entry_;
  GtkCssProvider* css_;
  std::string cssText_;
  gulong changedHandler_ = 0;
  bool composing_ = false;
  bool syncing_ = false;
  toolkit::ClickSequencer entryClicks_;
};

}  // namespace controls
