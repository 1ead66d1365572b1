/*
 * Hosts a list control in GTK. A GtkFixed holds the list's drawing area, its scroll bar and two
 * in-place editors stacked above the bar. The constructor gives the list its timers, editors and
 * pickers and connects wheel and drop signals; the destructor takes them all back. Wheel steps and
 * dropped file names go to the list's OnWheel and OnDrop. PlaceBar moves, sizes and shows or hides
 * the bar whenever the list reports a new placement.
 */
#include "listcontrol/listbox_gtk.h"

#include "platform/pictureio/dragdrop.h"
#include "platform/toolkit/toolkit_events.h"

namespace listcontrol {

ListboxView::ListboxView(ctlListbox& list, int32_t width, int32_t height)
    : list_(list),
      fixed_(gtk_fixed_new()),
      listView_(list, width, height, true),
      barView_(list.Scrollbar1(), 18, std::max(1, height - 2)),
      editors_(fixed_, listView_.Area()),
      pickers_(fixed_) {
  // Owns the floating reference, so the container outlives any parent that adds and removes it;
  // the destructor releases it.
  g_object_ref_sink(fixed_);
  list_.SetTimers(&listTimers_);
  list_.Scrollbar1().SetTimers(&barTimers_);
  gtk_widget_set_size_request(listView_.Area(), width, height);
  gtk_fixed_put(GTK_FIXED(fixed_), listView_.Widget(), 0, 0);
  gtk_fixed_put(GTK_FIXED(fixed_), barView_.Widget(), 0, 0);
  // Keeps a show-all on the parent from showing the bar; PlaceBar alone decides when it is
  // visible.
  gtk_widget_set_no_show_all(barView_.Widget(), TRUE);
  // The editors were put in before the bar: raise them above it.
  g_object_ref(editors_.TextEntry());
  // Removal drops the container's reference; the reference taken just before keeps the entry alive
  // until it is put back.
  gtk_container_remove(GTK_CONTAINER(fixed_), editors_.TextEntry());
  gtk_fixed_put(GTK_FIXED(fixed_), editors_.TextEntry(), 0, 0);
  g_object_unref(editors_.TextEntry());
  g_object_ref(editors_.ChoiceEntry());
  gtk_container_remove(GTK_CONTAINER(fixed_), editors_.ChoiceEntry());
  gtk_fixed_put(GTK_FIXED(fixed_), editors_.ChoiceEntry(), 0, 0);
  g_object_unref(editors_.ChoiceEntry());
  list_.SetEditors(&editors_);
  list_.SetPickers(&pickers_);
  // The lambda captures this, so the destructor clears it before the view goes.
  list_.ScrollbarPlacementChanged = [this] { PlaceBar(); };
  PlaceBar();
  gtk_widget_add_events(listView_.Area(), GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
  g_signal_connect(listView_.Area(), "scroll-event", G_CALLBACK(OnScroll), this);
  // Dropped file names go to the host through the list's drop event.
  static GtkTargetEntry uriList = {const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_dest_set(listView_.Area(), GTK_DEST_DEFAULT_ALL, &uriList, 1, GDK_ACTION_COPY);
  g_signal_connect(listView_.Area(), "drag-data-received", G_CALLBACK(OnDropData), this);
}

void ListboxView::OnDropData(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData* data, guint, guint,
                             gpointer self) {
  auto* view = static_cast<ListboxView*>(self);
  dragdrop::DataObject dropped;
  const guchar* bytes = gtk_selection_data_get_data(data);
  const gint length = gtk_selection_data_get_length(data);
  // Missing or empty data still reaches OnDrop, with no URI list and no files.
  if (bytes != nullptr && length > 0) {
    dropped.hasUriList = true;
    dropped.uriList.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    dropped.Files = dragdrop::FileNamesFromUriList(dropped.uriList);
  }
  // The drop signal carries no modifiers, so they are read from the pointer now; with no display
  // they stay zero, meaning no buttons and no shift keys.
  GdkModifierType mods = static_cast<GdkModifierType>(0);
  GdkDisplay* display = gdk_display_get_default();
  if (display != nullptr) {
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    gdk_device_get_state(pointer, gtk_widget_get_window(view->listView_.Area()), nullptr, &mods);
  }
  const int16_t shift = static_cast<int16_t>(toolkit::MapGdkShift(mods));
  const int16_t button = static_cast<int16_t>(toolkit::MapGdkButtons(mods));
  view->list_.OnDrop(dropped, 1, button, shift, static_cast<float>(x), static_cast<float>(y));
}

gboolean ListboxView::OnScroll(GtkWidget*, GdkEventScroll* e, gpointer self) {
  auto* view = static_cast<ListboxView*>(self);
  double steps = 0;
  switch (e->direction) {
    case GDK_SCROLL_UP: steps = -1; break;
    case GDK_SCROLL_DOWN: steps = 1; break;
    // Smooth scrolling passes fractional steps as they come, for example 0.5.
    case GDK_SCROLL_SMOOTH: steps = e->delta_y; break;
    // Horizontal directions are not consumed, so GTK passes them on.
    default: return FALSE;
  }
  view->list_.OnWheel(steps);
  return TRUE;
}

ListboxView::~ListboxView() {
  // Disconnects every handler given this view, so no signal reaches a destroyed object.
  g_signal_handlers_disconnect_by_data(listView_.Area(), this);
  list_.ScrollbarPlacementChanged = nullptr;
  list_.SetEditors(nullptr);
  list_.SetPickers(nullptr);
  list_.SetTimers(nullptr);
  list_.Scrollbar1().SetTimers(nullptr);
  g_object_unref(fixed_);
}

void ListboxView::PlaceBar() {
  const ScrollbarPlacement& p = list_.Scrollbar1Placement();
  GtkWidget* bar = barView_.Widget();
  gtk_fixed_move(GTK_FIXED(fixed_), bar, p.left, p.top);
  // A placement of zero or less becomes 1 pixel, because -1 would ask GTK for the natural size.
  gtk_widget_set_size_request(bar, std::max(1, p.width), std::max(1, p.height));
  if (p.visible && !gtk_widget_get_visible(bar)) {
    gtk_widget_show(bar);
  } else if (!p.visible && gtk_widget_get_visible(bar)) {
    gtk_widget_hide(bar);
  }
}

}  // namespace listcontrol
