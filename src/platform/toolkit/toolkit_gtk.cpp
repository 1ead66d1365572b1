#include "platform/toolkit/toolkit_gtk.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include "platform/draw/gdi.h"
#include "platform/draw/text.h"

namespace toolkit {

namespace {

int g_noPumpDepth = 0;

struct TimerEntry {
  std::function<void()> tick;
};

gboolean TimerTrampoline(gpointer data) {
  // GLib keeps the entry alive for the whole tick, even when the tick kills
  // or restarts its own timer.
  static_cast<TimerEntry*>(data)->tick();
  return G_SOURCE_CONTINUE;
}

void TimerDestroy(gpointer data) { delete static_cast<TimerEntry*>(data); }

GdkDevice* Pointer(GtkWidget* widget) {
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  return seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
}

int32_t Floor(double v) { return static_cast<int32_t>(std::floor(v)); }

}  // namespace

// ---------------------------------------------------------------- timers

GlibTimers::~GlibTimers() { KillAll(); }

void GlibTimers::Start(int id, uint32_t intervalMs, std::function<void()> tick) {
  Kill(id);
  auto* entry = new TimerEntry{std::move(tick)};
  sources_[id] =
      g_timeout_add_full(G_PRIORITY_DEFAULT, std::max<uint32_t>(10, intervalMs), TimerTrampoline, entry, TimerDestroy);
}

void GlibTimers::Kill(int id) {
  auto it = sources_.find(id);
  if (it == sources_.end()) return;
  const guint source = it->second;
  sources_.erase(it);
  g_source_remove(source);
}

void GlibTimers::KillAll() {
  while (!sources_.empty()) Kill(sources_.begin()->first);
}

// ---------------------------------------------------------------- event pump

NoPumpScope::NoPumpScope() { ++g_noPumpDepth; }
NoPumpScope::~NoPumpScope() { --g_noPumpDepth; }

bool PumpEvents(int limit) {
  if (g_noPumpDepth > 0) return false;
  for (int n = 0; n < limit && gtk_events_pending(); ++n) gtk_main_iteration_do(FALSE);
  return true;
}

// ---------------------------------------------------------------- painting now

namespace {

// Handles the window system's drawing events that reached the display and
// puts every other event back in its order.
void HandleDrawingEvents(GdkDisplay* display) {
  gdk_display_sync(display);
  std::vector<GdkEvent*> held;
  while (GdkEvent* e = gdk_display_get_event(display)) {
    switch (e->type) {
      case GDK_EXPOSE:
      case GDK_CONFIGURE:
      case GDK_MAP:
      case GDK_UNMAP:
      case GDK_VISIBILITY_NOTIFY:
      case GDK_WINDOW_STATE:
      case GDK_PROPERTY_NOTIFY:
        gtk_main_do_event(e);
        gdk_event_free(e);
        break;
      default:
        held.push_back(e);
        break;
    }
  }
  for (GdkEvent* e : held) {
    gdk_display_put_event(display, e);
    gdk_event_free(e);
  }
}

void PaintLaidOut(GtkWidget* window, GdkWindow* gw) {
  gtk_container_check_resize(GTK_CONTAINER(window));
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_process_updates(gw, TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gdk_display_flush(gdk_window_get_display(gw));
}

// A top-level window on the X server: the window manager's frame around a
// dialog (or the dialog's own window where it has none).
struct ScreenWindow {
  GdkDisplay* display = nullptr;
  Window window = 0;
};

ScreenWindow FrameOf(GdkWindow* w) {
  GdkDisplay* gd = gdk_window_get_display(w);
  if (!GDK_IS_X11_DISPLAY(gd)) return {};
  Display* dpy = gdk_x11_display_get_xdisplay(gd);
  Window at = gdk_x11_window_get_xid(w);
  gdk_x11_display_error_trap_push(gd);
  for (int depth = 0; depth < 16; ++depth) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(dpy, at, &root, &parent, &children, &count) == 0) {
      at = 0;
      break;
    }
    if (children != nullptr) XFree(children);
    if (parent == 0 || parent == root) break;
    at = parent;
  }
  gdk_x11_display_error_trap_pop_ignored(gd);
  return at != 0 ? ScreenWindow{gd, at} : ScreenWindow{};
}

// Whether that window is still on the screen; a window that is gone is not.
bool Showing(const ScreenWindow& w) {
  if (w.display == nullptr) return false;
  XWindowAttributes a{};
  gdk_x11_display_error_trap_push(w.display);
  const Status ok = XGetWindowAttributes(gdk_x11_display_get_xdisplay(w.display), w.window, &a);
  const int error = gdk_x11_display_error_trap_pop(w.display);
  return ok != 0 && error == 0 && a.map_state == IsViewable;
}

}  // namespace

void PaintWindowNow(GtkWidget* window) {
  GdkWindow* gw = window != nullptr ? gtk_widget_get_window(window) : nullptr;
  if (gw == nullptr) return;
  HandleDrawingEvents(gdk_window_get_display(gw));
  PaintLaidOut(window, gw);
}

namespace {

// True when `window` is the widget's own window or that of a widget inside it.
bool WindowOf(GdkWindow* window, GtkWidget* widget) {
  gpointer user = nullptr;
  gdk_window_get_user_data(window, &user);
  return user != nullptr && GTK_IS_WIDGET(user) &&
         (user == widget || gtk_widget_is_ancestor(GTK_WIDGET(user), widget));
}

// Puts the windows of a child that was just shown back under those of the
// shown siblings put after it in its container (GDK shows a window on top
// of its siblings). Hidden windows lie anywhere; each takes its place when
// shown.
void KeepStackingPlace(GtkWidget* widget) {
  GtkWidget* parent = gtk_widget_get_parent(widget);
  if (parent == nullptr || !GTK_IS_CONTAINER(parent) || !gtk_widget_get_realized(widget)) return;
  GdkWindow* layer = gtk_widget_get_parent_window(widget);
  if (layer == nullptr) return;
  std::vector<GtkWidget*> later;
  GList* children = gtk_container_get_children(GTK_CONTAINER(parent));
  GList* self = g_list_find(children, widget);
  for (GList* l = self != nullptr ? self->next : nullptr; l != nullptr; l = l->next)
    later.push_back(GTK_WIDGET(l->data));
  g_list_free(children);
  if (later.empty()) return;
  // The layer's windows, topmost first: the child's own, and the lowest of
  // a later sibling.
  std::vector<GdkWindow*> own;
  GdkWindow* lowestLater = nullptr;
  int index = 0, firstOwn = -1, lowestLaterIndex = -1;
  for (GList* l = gdk_window_peek_children(layer); l != nullptr; l = l->next, ++index) {
    GdkWindow* w = GDK_WINDOW(l->data);
    if (WindowOf(w, widget)) {
      own.push_back(w);
      if (firstOwn < 0) firstOwn = index;
    } else if (gdk_window_is_visible(w) &&
               std::any_of(later.begin(), later.end(), [w](GtkWidget* s) { return WindowOf(w, s); })) {
      lowestLater = w;
      lowestLaterIndex = index;
    }
  }
  if (lowestLater == nullptr || firstOwn < 0 || firstOwn > lowestLaterIndex) return;
  // Keeping their own order, right under that lowest one.
  GdkWindow* above = lowestLater;
  for (GdkWindow* w : own) {
    gdk_window_restack(w, above, FALSE);
    above = w;
  }
}

}  // namespace

void SetShown(GtkWidget* widget, bool shown, Stacking stacking) {
  if (widget == nullptr || gtk_widget_get_visible(widget) == shown) return;
  gtk_widget_set_visible(widget, shown);
  if (!shown) return;
  gtk_widget_queue_resize(widget);
  if (stacking == Stacking::PutOrder) KeepStackingPlace(widget);
}

std::string ToolkitLabel(const char* text) { return g_dgettext("gtk30", text); }

std::string ToolkitTitle(const char* context, const char* text) {
  const std::string label = context != nullptr ? g_dpgettext2("gtk30", context, text) : g_dgettext("gtk30", text);
  std::string out;
  for (size_t i = 0; i < label.size(); ++i) {
    // An access key written after the words, as "(_O)".
    if (label[i] == '(' && i + 3 < label.size() && label[i + 1] == '_' && label[i + 3] == ')') {
      i += 3;
      continue;
    }
    if (label[i] == '_') {
      if (i + 1 < label.size() && label[i + 1] == '_') out += label[++i];  // "__" is one underscore
      continue;
    }
    out += label[i];
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

int ScreenWidthFor(GtkWidget* window) {
  GdkDisplay* display = gtk_widget_get_display(window);
  if (display == nullptr) return 0;
  // The monitor of the window once it is placed, else of its owner, else of
  // the pointer (where a window manager puts a window without an owner).
  GtkWindow* owner = GTK_IS_WINDOW(window) ? gtk_window_get_transient_for(GTK_WINDOW(window)) : nullptr;
  GdkWindow* placed = nullptr;
  if (gtk_widget_get_realized(window)) {
    placed = gtk_widget_get_window(window);
  } else if (owner != nullptr && gtk_widget_get_realized(GTK_WIDGET(owner))) {
    placed = gtk_widget_get_window(GTK_WIDGET(owner));
  }
  GdkMonitor* monitor = placed != nullptr ? gdk_display_get_monitor_at_window(display, placed) : nullptr;
  if (monitor == nullptr) {
    if (GdkDevice* pointer = Pointer(window)) {
      int x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      monitor = gdk_display_get_monitor_at_point(display, x, y);
    }
  }
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return 0;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  // The window manager's frame borders at the sides.
  constexpr int kFrameSides = 16;
  return area.width > kFrameSides ? area.width - kFrameSides : 0;
}

namespace {

// The width of a character of a label's font, as the label counts its
// characters (the wider of an average letter and a digit), in pixels.
int CharWidth(GtkLabel* label) {
  PangoContext* context = gtk_widget_get_pango_context(GTK_WIDGET(label));
  PangoFontMetrics* metrics = pango_context_get_metrics(context, pango_context_get_font_description(context),
                                                        pango_context_get_language(context));
  const int width = std::max(pango_font_metrics_get_approximate_char_width(metrics),
                             pango_font_metrics_get_approximate_digit_width(metrics));
  pango_font_metrics_unref(metrics);
  return std::max(1, PANGO_PIXELS_CEIL(width));
}

}  // namespace

void WrapMessage(GtkWidget* box, int maxWidth) {
  if (!GTK_IS_MESSAGE_DIALOG(box)) return;
  std::vector<GtkLabel*> labels;
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box));
  GList* children = gtk_container_get_children(GTK_CONTAINER(area));
  for (GList* l = children; l != nullptr; l = l->next)
    if (GTK_IS_LABEL(l->data)) labels.push_back(GTK_LABEL(l->data));
  g_list_free(children);
  // A word with no room on a line of its own (a path, a long file name) is
  // broken between two of its characters, never inside one, and shows no
  // hyphen there that the name does not have.
  for (GtkLabel* label : labels) {
    gtk_label_set_line_wrap_mode(label, text::kWrapBetweenCharacters);
    PangoAttrList* had = gtk_label_get_attributes(label);
    PangoAttrList* attributes = had != nullptr ? pango_attr_list_copy(had) : pango_attr_list_new();
    text::BreakWithoutHyphens(attributes);
    gtk_label_set_attributes(label, attributes);
    pango_attr_list_unref(attributes);
  }
  if (maxWidth <= 0) return;
  // Lines of fewer characters until the box fits (a few passes: the box's
  // width follows its widest line, give or take a character's rounding).
  for (int pass = 0; pass < 4; ++pass) {
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_width(box, &minimum, &natural);
    if (natural <= maxWidth) return;
    const int over = natural - maxWidth;
    for (GtkLabel* label : labels) {
      if (!gtk_widget_get_visible(GTK_WIDGET(label))) continue;
      const int charWidth = CharWidth(label);
      int chars = gtk_label_get_max_width_chars(label);
      if (chars < 0) {
        int labelMinimum = 0, labelNatural = 0;
        gtk_widget_get_preferred_width(GTK_WIDGET(label), &labelMinimum, &labelNatural);
        chars = labelNatural / charWidth;
      }
      gtk_label_set_max_width_chars(label, std::max(1, chars - (over + charWidth - 1) / charWidth));
    }
  }
}

void WidenForTitle(GtkWidget* dialog) {
  const char* title = gtk_window_get_title(GTK_WINDOW(dialog));
  if (title == nullptr || *title == '\0') return;
  // The frame's icon at the left and its three buttons at the right, with
  // the gaps around them.
  constexpr int kFrameControls = 160;
  PangoLayout* layout = gtk_widget_create_pango_layout(dialog, title);
  PangoFontDescription* font =
      pango_font_description_copy(pango_context_get_font_description(pango_layout_get_context(layout)));
  pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  int askedWidth = -1, askedHeight = -1;
  gtk_widget_get_size_request(dialog, &askedWidth, &askedHeight);
  // Never wider than the screen, where a title that long could not show
  // whole anyway.
  int wanted = width + kFrameControls;
  if (const int screen = ScreenWidthFor(dialog); screen > 0) wanted = std::min(wanted, screen);
  if (wanted > askedWidth) gtk_widget_set_size_request(dialog, wanted, askedHeight);
}

namespace {

GtkMessageType MessageType(uiport::Icon icon) {
  switch (icon) {
    case uiport::Icon::Information: return GTK_MESSAGE_INFO;
    case uiport::Icon::Question: return GTK_MESSAGE_QUESTION;
    case uiport::Icon::Exclamation: return GTK_MESSAGE_WARNING;
    case uiport::Icon::Critical: return GTK_MESSAGE_ERROR;
    default: return GTK_MESSAGE_OTHER;
  }
}

GtkWindow* ActiveWindow() {
  GList* list = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* l = list; l != nullptr; l = l->next) {
    GtkWindow* w = GTK_WINDOW(l->data);
    if (gtk_window_is_active(w)) found = w;
  }
  g_list_free(list);
  return found;
}

}  // namespace

int RunMessageBox(const std::string& text, const std::string& caption, uiport::Icon icon, GtkButtonsType buttons,
                  int defaultResponse) {
  GtkWidget* box = gtk_message_dialog_new(ActiveWindow(), GTK_DIALOG_MODAL, MessageType(icon), buttons, "%s",
                                          text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
  // A long name makes a wide box: its lines wrap to the screen's width.
  WrapMessage(box, ScreenWidthFor(box));
  // A short text makes a narrow box, whose frame would cut its title.
  WidenForTitle(box);
  if (defaultResponse != 0) gtk_dialog_set_default_response(GTK_DIALOG(box), defaultResponse);
  const int response = gtk_dialog_run(GTK_DIALOG(box));
  DestroyDialog(box);
  return response;
}

void DestroyDialog(GtkWidget* dialog, int maxMs) {
  GtkWindow* owner = GTK_IS_WINDOW(dialog) ? gtk_window_get_transient_for(GTK_WINDOW(dialog)) : nullptr;
  GdkWindow* dw = gtk_widget_get_window(dialog);
  GdkWindow* ow = owner != nullptr ? gtk_widget_get_window(GTK_WIDGET(owner)) : nullptr;
  bool covered = false;
  if (dw != nullptr && ow != nullptr && gtk_widget_get_mapped(dialog) && gdk_window_is_viewable(ow) &&
      !gdk_screen_is_composited(gdk_window_get_screen(ow))) {
    GdkRectangle d, o;
    gdk_window_get_frame_extents(dw, &d);
    gdk_window_get_frame_extents(ow, &o);
    covered = gdk_rectangle_intersect(&d, &o, nullptr);
  }
  const ScreenWindow frame = covered ? FrameOf(dw) : ScreenWindow{};
  if (covered) g_object_ref(owner);
  GdkDisplay* display = gtk_widget_get_display(dialog);
  gtk_widget_destroy(dialog);
  if (!covered) {
    // The request goes to the display now, not with whatever the work that
    // follows sends next.
    gdk_display_flush(display);
    return;
  }
  // The owner's repaint of the dialog's place is asked for when the window
  // manager takes the dialog's frame away, some time after the dialog's own
  // window went: wait for that, handling only drawing events meanwhile.
  // (Waiting for the first repaint request instead may wait in vain: that
  // request can come while the owner paints what it had to before.)
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
  while (gtk_widget_get_window(GTK_WIDGET(owner)) == ow) {
    HandleDrawingEvents(display);
    if (!Showing(frame)) break;
    if (std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (gtk_widget_get_window(GTK_WIDGET(owner)) == ow) {
    HandleDrawingEvents(display);
    if (cairo_region_t* asked = gdk_window_get_update_area(ow)) {
      gdk_window_invalidate_region(ow, asked, TRUE);
      cairo_region_destroy(asked);
    }
    PaintLaidOut(GTK_WIDGET(owner), ow);
  }
  g_object_unref(owner);
}

// ---------------------------------------------------------------- picture view

PictureView::PictureView(PictureBox& box) : box_(box), area_(gtk_drawing_area_new()) {
  gtk_widget_set_size_request(area_, box.PixelWidth(), box.PixelHeight());
  g_signal_connect(area_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer self) -> gboolean {
                     auto* view = static_cast<PictureView*>(self);
                     NoPumpScope scope;
                     cairo_surface_t* s = gdi::CreateCairoView(view->box_.Image());
                     if (s == nullptr) return FALSE;
                     cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                     cairo_set_source_surface(cr, s, 0, 0);
                     cairo_paint(cr);
                     cairo_surface_destroy(s);
                     ++view->draws_;
                     return TRUE;
                   }),
                   this);
}

// ---------------------------------------------------------------- control view

ControlView::ControlView(UserControl& control, int32_t width, int32_t height, bool canFocus)
    : control_(control), area_(gtk_drawing_area_new()), width_(width), height_(height) {
  g_object_ref_sink(area_);
  gtk_widget_set_can_focus(area_, canFocus);
  gtk_widget_set_size_request(area_, width, height);
  gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                   GDK_LEAVE_NOTIFY_MASK | GDK_ENTER_NOTIFY_MASK | GDK_KEY_PRESS_MASK |
                                   GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
  GtkSettings* settings = gtk_settings_get_default();
  if (settings != nullptr) {
    gint ms = 400, distance = 5;
    g_object_get(settings, "gtk-double-click-time", &ms, "gtk-double-click-distance", &distance, nullptr);
    sequencer_.SetDoubleClick(static_cast<uint32_t>(ms), distance);
  }
  g_signal_connect(area_, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(area_, "size-allocate", G_CALLBACK(OnSizeAllocate), this);
  g_signal_connect(area_, "button-press-event", G_CALLBACK(OnButtonPress), this);
  g_signal_connect(area_, "button-release-event", G_CALLBACK(OnButtonRelease), this);
  g_signal_connect(area_, "motion-notify-event", G_CALLBACK(OnMotion), this);
  g_signal_connect(area_, "enter-notify-event", G_CALLBACK(OnEnter), this);
  g_signal_connect(area_, "leave-notify-event", G_CALLBACK(OnLeave), this);
  g_signal_connect(area_, "key-press-event", G_CALLBACK(OnKeyPress), this);
  g_signal_connect(area_, "key-release-event", G_CALLBACK(OnKeyRelease), this);
  g_signal_connect(area_, "focus-in-event", G_CALLBACK(OnFocusIn), this);
  g_signal_connect(area_, "focus-out-event", G_CALLBACK(OnFocusOut), this);
  g_signal_connect(area_, "grab-broken-event", G_CALLBACK(OnGrabBroken), this);
  g_signal_connect(area_, "map", G_CALLBACK(OnMap), this);
  control_.SetHost(this);
  control_.OnResize(width, height);
}

ControlView::~ControlView() {
  if (resizeIdle_ != 0) g_source_remove(resizeIdle_);
  control_.SetHost(nullptr);
  g_signal_handlers_disconnect_by_data(area_, this);
  g_object_unref(area_);
}

void ControlView::ShowPicture() { gtk_widget_queue_draw(area_); }
void ControlView::Invalidate() { gtk_widget_queue_draw(area_); }
void ControlView::SetWindowEnabled(bool enabled) { gtk_widget_set_sensitive(area_, enabled); }

void ControlView::MoveFocus(bool forward) {
  GtkWidget* top = gtk_widget_get_toplevel(area_);
  if (gtk_widget_is_toplevel(top)) {
    gtk_widget_child_focus(top, forward ? GTK_DIR_TAB_FORWARD : GTK_DIR_TAB_BACKWARD);
  }
}

void ControlView::SetFocus() { gtk_widget_grab_focus(area_); }

void ControlView::SetWindowRegion(const WindowRegion& region) {
  if (haveRegion_ && region == region_) return;
  region_ = region;
  haveRegion_ = true;
  ApplyRegion();
}

void ControlView::ApplyRegion() {
  GdkWindow* win = gtk_widget_get_window(area_);
  if (win == nullptr || !haveRegion_) return;
  cairo_rectangle_int_t all{0, 0, region_.width, region_.height};
  cairo_region_t* r = cairo_region_create_rectangle(&all);
  if (region_.rounded) {
    const int32_t xs[2] = {0, region_.width - 1}, ys[2] = {0, region_.height - 1};
    for (int32_t x : xs) {
      for (int32_t y : ys) {
        cairo_rectangle_int_t corner{x, y, 1, 1};
        cairo_region_subtract_rectangle(r, &corner);
      }
    }
  }
  gdk_window_shape_combine_region(win, r, 0, 0);
  cairo_region_destroy(r);
}

void ControlView::WarpPointer(int32_t clientX, int32_t clientY) {
  GdkWindow* win = gtk_widget_get_window(area_);
  GdkDevice* pointer = Pointer(area_);
  if (win == nullptr || pointer == nullptr) return;
  gint rx = 0, ry = 0;
  gdk_window_get_root_coords(win, clientX, clientY, &rx, &ry);
  gdk_device_warp(pointer, gdk_window_get_screen(win), rx, ry);
}

bool ControlView::CursorPos(int32_t& x, int32_t& y) {
  GdkWindow* win = gtk_widget_get_window(area_);
  GdkDevice* pointer = Pointer(area_);
  if (win == nullptr || pointer == nullptr) return false;
  gdouble dx = 0, dy = 0;
  gdk_window_get_device_position_double(win, pointer, &dx, &dy, nullptr);
  x = Floor(dx);
  y = Floor(dy);
  return true;
}

void ControlView::ResizeWindow(int32_t width, int32_t height) {
  // Carried out after the current event: a size request must not change
  // while GTK allocates sizes.
  pendingW_ = width;
  pendingH_ = height;
  if (resizeIdle_ != 0) return;
  resizeIdle_ = g_idle_add(
      +[](gpointer self) -> gboolean {
        auto* view = static_cast<ControlView*>(self);
        view->resizeIdle_ = 0;
        gtk_widget_set_size_request(view->area_, view->pendingW_, view->pendingH_);
        return G_SOURCE_REMOVE;
      },
      this);
}

gboolean ControlView::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
  auto* view = static_cast<ControlView*>(self);
  NoPumpScope scope;
  view->control_.OnWindowPaint();
  cairo_surface_t* s = gdi::CreateCairoView(view->control_.Surface().Image());
  if (s == nullptr) return FALSE;
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_paint(cr);
  cairo_surface_destroy(s);
  ++view->draws_;
  return TRUE;
}

void ControlView::OnSizeAllocate(GtkWidget*, GdkRectangle* alloc, gpointer self) {
  auto* view = static_cast<ControlView*>(self);
  if (alloc->width == view->control_.ScaleWidth() && alloc->height == view->control_.ScaleHeight()) return;
  NoPumpScope scope;
  view->width_ = alloc->width;
  view->height_ = alloc->height;
  view->control_.OnResize(alloc->width, alloc->height);
}

void ControlView::OnMap(GtkWidget*, gpointer self) {
  auto* view = static_cast<ControlView*>(self);
  view->ApplyRegion();
  view->control_.OnShow();
}

gboolean ControlView::OnButtonPress(GtkWidget* w, GdkEventButton* e, gpointer self) {
  auto* view = static_cast<ControlView*>(self);
  if (e->type != GDK_BUTTON_PRESS) return TRUE;  // GDK's own double and triple presses
  if (gtk_widget_get_can_focus(w) && !gtk_widget_has_focus(w)) gtk_widget_grab_focus(w);
  const int button = MapGdkButton(e->button);
  const int shift = MapGdkShift(e->state);
  const int keyState = MapGdkKeyState(e->state) | (button == kLeftButton ? MK_LBUTTON : 0);
  UserControl& c = view->control_;
  for (const auto& ev : view->sequencer_.Press(button, e->time, e->x, e->y)) {
    if (ev.kind == ClickSequencer::Kind::MouseDown) {
      c.OnMouseDown(ev.button, shift, e->x, e->y);
      if (c.WantsRawMouse() && ev.button == kLeftButton) c.OnRawButtonDown(keyState, Floor(e->x), Floor(e->y));
    } else if (ev.kind == ClickSequencer::Kind::DblClick) {
      c.OnDblClick();
      if (c.WantsRawMouse() && ev.button == kLeftButton) c.OnRawDoubleClick(keyState, Floor(e->x), Floor(e->y));
    }
  }
  return TRUE;
}

gboolean ControlView::OnButtonRelease(GtkWidget*, GdkEventButton* e, gpointer self) {
  auto* view = static_cast<ControlView*>(self);
  const int button = MapGdkButton(e->button);
  const int shift = MapGdkShift(e->state);
  const bool inside = e->x >= 0 && e->y >= 0 && e->x < view->control_.ScaleWidth() && e->y < view->control_.ScaleHeight();
  UserControl& c = view->control_;
  const int keyState = MapGdkKeyState(e->state) & ~(button == kLeftButton ? MK_LBUTTON : 0);
  for (const auto& ev : view->sequencer_.Release(button, inside)) {
    if (ev.kind == ClickSequencer::Kind::MouseUp) {
      c.OnMouseUp(ev.button, shift, e->x, e->y);
      if (c.WantsRawMouse() && ev.button == kLeftButton) c.OnRawButtonUp(keyState, Floor(e->x), Floor(e->y));
    } else if (ev.kind == ClickSequencer::Kind::Click) {
      c.OnClick();
    }
  }
  return TRUE;
}

gboolean ControlView::OnMotion(GtkWidget*, GdkEventMotion* e, gpointer self) {
  auto* view = static_cast<ControlView*>(self);
  UserControl& c = view->control_;
  c.OnMouseMove(MapGdkButtons(e->state), MapGdkShift(e->state), e->x, e->y);
  if (c.WantsRawMouse()) c.OnRawMouseMove(MapGdkKeyState(e->state), Floor(e->x), Floor(e->y));
  return TRUE;
}

gboolean ControlView::OnEnter(GtkWidget*, GdkEventCrossing* e, gpointer self) {
  // Entering is the first move over the window: GDK may hold the motion
  // that caused the crossing back until the next event arrives.
  if (e->mode != GDK_CROSSING_NORMAL && e->mode != GDK_CROSSING_UNGRAB) return FALSE;
  auto* view = static_cast<ControlView*>(self);
  UserControl& c = view->control_;
  c.OnMouseMove(MapGdkButtons(e->state), MapGdkShift(e->state), e->x, e->y);
  if (c.WantsRawMouse()) c.OnRawMouseMove(MapGdkKeyState(e->state), Floor(e->x), Floor(e->y));
  return FALSE;
}

gboolean ControlView::OnLeave(GtkWidget*, GdkEventCrossing* e, gpointer self) {
  auto* view = static_cast<ControlView*>(self);
  if (IsRealLeave(e->mode, e->detail)) view->control_.OnMouseLeave();
  return FALSE;
}

gboolean ControlView::OnKeyPress(GtkWidget*, GdkEventKey* e, gpointer self) {
  auto* view = static_cast<ControlView*>(self);
  if (e->state & GDK_MOD1_MASK) return FALSE;  // access keys belong to the window
  const int code = MapGdkKey(e->keyval);
  if (code == 0) return FALSE;
  view->control_.OnKeyDown(code, MapGdkShift(e->state));
  // Tab and the others go on to the window (focus moves); the keys the
  // controls act on stop here.
  switch (code) {
    case vbKeyReturn:
    case vbKeySpace:
    case vbKeyLeft:
    case vbKeyUp:
    case vbKeyRight:
    case vbKeyDown: return TRUE;
    default: return FALSE;
  }
}

gboolean ControlView::OnKeyRelease(GtkWidget*, GdkEventKey* e, gpointer self) {
  auto* view = static_cast<ControlView*>(self);
  const int code = MapGdkKey(e->keyval);
  if (code == 0) return FALSE;
  view->control_.OnKeyUp(code, MapGdkShift(e->state));
  return FALSE;
}

gboolean ControlView::OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer self) {
  static_cast<ControlView*>(self)->control_.OnGotFocus();
  return FALSE;
}

gboolean ControlView::OnFocusOut(GtkWidget*, GdkEventFocus*, gpointer self) {
  auto* view = static_cast<ControlView*>(self);
  view->sequencer_.Reset();
  view->control_.OnLostFocus();
  view->control_.OnExitFocus();
  return FALSE;
}

gboolean ControlView::OnGrabBroken(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<ControlView*>(self)->control_.OnCancelMode();
  return FALSE;
}

// ---------------------------------------------------------------- form

FormAdapter::FormAdapter(GtkWindow* window) : window_(window) {
  g_object_ref(window_);
  activeHandler_ = g_signal_connect(window_, "notify::is-active", G_CALLBACK(OnActiveChanged), this);
  keyHandler_ = g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKeyPress), this);
}

FormAdapter::~FormAdapter() {
  // A window destroyed before its adapter has already dropped its handlers.
  for (gulong handler : {activeHandler_, keyHandler_})
    if (g_signal_handler_is_connected(window_, handler)) g_signal_handler_disconnect(window_, handler);
  for (ControlView* v : views_) v->SetForm(nullptr);
  g_object_unref(window_);
}

void FormAdapter::Add(ControlView* view) {
  views_.push_back(view);
  view->SetForm(this);
  if (active_) view->Control().OnParentActivate(true);
}

void FormAdapter::OnActiveChanged(GObject*, GParamSpec*, gpointer self) {
  auto* form = static_cast<FormAdapter*>(self);
  const bool active = gtk_window_is_active(form->window_);
  if (active == form->active_) return;
  form->active_ = active;
  const std::vector<ControlView*> views = form->views_;
  for (ControlView* v : views) v->Control().OnParentActivate(active);
}

gboolean FormAdapter::OnKeyPress(GtkWidget*, GdkEventKey* e, gpointer self) {
  auto* form = static_cast<FormAdapter*>(self);
  if ((e->state & GDK_MOD1_MASK) == 0) return FALSE;
  const gunichar c = g_unichar_tolower(gdk_keyval_to_unicode(e->keyval));
  if (c == 0) return FALSE;
  char buf[8] = {};
  const int n = g_unichar_to_utf8(c, buf);
  const std::string key(buf, static_cast<size_t>(n));
  for (ControlView* v : form->views_) {
    if (v->AccessKeys() == key && gtk_widget_is_sensitive(v->Area()) && gtk_widget_is_visible(v->Area())) {
      v->Control().OnAccessKeyPress(static_cast<int>(c));
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace toolkit
