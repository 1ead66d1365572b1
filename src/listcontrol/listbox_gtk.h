// The window adapter of the settings list: a GtkFixed holding the list's
// focusable drawing area (its picture shown 1:1, input fed in), the hosted
// scroll bar placed as the list asks, and the two in-place editors laid over
// the rows. The pickers open as dialogs of the list's top-level window.
#pragma once

#include <gtk/gtk.h>

#include "controls/controls_gtk.h"
#include "listcontrol/ctlListbox.h"
#include "platform/toolkit/child_editors_gtk.h"
#include "platform/toolkit/pickers_gtk.h"
#include "platform/toolkit/toolkit_gtk.h"

namespace listcontrol {

class ListboxView {
 public:
  ListboxView(ctlListbox& list, int32_t width, int32_t height);
  ~ListboxView();
  ListboxView(const ListboxView&) = delete;
  ListboxView& operator=(const ListboxView&) = delete;

  GtkWidget* Widget() const { return fixed_; }
  toolkit::ControlView& ListView() { return listView_; }
  controls::ScrollbarView& BarView() { return barView_; }
  toolkit::GtkChildEditors& Editors() { return editors_; }

 private:
  void PlaceBar();
  static gboolean OnScroll(GtkWidget*, GdkEventScroll* e, gpointer self);
  static void OnDropData(GtkWidget*, GdkDragContext* context, gint x, gint y, GtkSelectionData* data, guint info,
                         guint time, gpointer self);

  ctlListbox& list_;
  GtkWidget* fixed_;
  toolkit::GlibTimers listTimers_, barTimers_;
  toolkit::ControlView listView_;
  controls::ScrollbarView barView_;
  toolkit::GtkChildEditors editors_;
  toolkit::GtkPickers pickers_;
};

}  // namespace listcontrol
