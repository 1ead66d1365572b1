/*
 * Runs a camera snapshot window: FrmVideo owns the device list, the open stream and a preview
 * picture box, and FrmVideoWindow builds the GTK widgets that drive it. Show calls Load, which
 * opens the first camera. A timer then calls Tick every kPreviewIntervalMs to copy the newest
 * frame into the preview box, and OnDraw paints that box centred on a dark background. The device
 * list and the format and source dialogs reopen or adjust the stream through the model, and the
 * snapshot button pulls a frame and saves it under the first free BMP name. OpenSnapshotWindow
 * builds both objects on its stack and runs a nested main loop until the window is destroyed.
 */
#include "windows/frmVideo.h"

#include <glib.h>

#include <cstring>

#include "codecs/modSavePic.h"
#include "platform/base/fileio.h"
#include "platform/draw/gdi.h"
#include "platform/toolkit/toolkit_gtk.h"
#include "windows/modSoundPlay.h"
#include "windows/ui_texts.h"

// Clears the preview box to white before any frame arrives; Tick later resizes it to each frame's
// size.
FrmVideo::FrmVideo(Host host) : host_(std::move(host)) {
  picTarget_.SetBackColor(0xFFFFFF);
  picTarget_.Cls();
}

// The window's destroy handler may already have called Unload; this closes the stream again when
// the model goes.
FrmVideo::~FrmVideo() { Unload(); }

// Uses GLib's XDG pictures directory when one is known and non-empty, otherwise the home
// directory.
std::string FrmVideo::PicturesFolder() {
  const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
  if (dir != nullptr && *dir != '\0') return dir;
  return g_get_home_dir();
}

// Rebuilds the device and name lists from scratch, so a repeated Load drops stale entries.
bool FrmVideo::Load() {
  devices_ = desktop::ListCameras();
  names_.clear();
  for (const auto& d : devices_) names_.push_back(d.name);
  // With no devices the index becomes -1, which SelectDevice rejects, so the no-camera message is
  // shown; a device that fails to open shows the same message.
  driverIndex_ = devices_.empty() ? -1 : 0;
  if (SelectDevice(driverIndex_)) return true;
  if (host_.showMessage) host_.showMessage(auxtext::NoCameraMessage());
  return false;
}

// Closes the current stream first, so a bad index or a failed open leaves no stream open while
// driverIndex_ keeps its old value. Open is given size_, which is how SetFrameSize makes a new
// size take effect.
bool FrmVideo::SelectDevice(int32_t index) {
  stream_.Close();
  if (index < 0 || index >= static_cast<int32_t>(devices_.size())) return false;
  std::string error;
  if (!stream_.Open(devices_[index], error, size_)) return false;
  driverIndex_ = index;
  return true;
}

// Tries the new size by reopening the current device; on refusal it restores the old size, reopens
// with it and returns false.
bool FrmVideo::SetFrameSize(desktop::FrameSize size) {
  const desktop::FrameSize before = size_;
  size_ = size;
  if (SelectDevice(driverIndex_)) return true;
  size_ = before;  // the device refused it: back to what worked
  SelectDevice(driverIndex_);
  return false;
}

void FrmVideo::Unload() { stream_.Close(); }

std::string FrmVideo::NoSourceSettingsMessage() { return "这个摄像设备没有可以调整的设置。"; }

// Returns the stream's list unchanged; an empty list also raises the message when the host
// supplies showMessage.
std::vector<desktop::ColourChannel> FrmVideo::SourceSettings() {
  std::vector<desktop::ColourChannel> channels = stream_.ColourChannels();
  if (channels.empty() && host_.showMessage) host_.showMessage(NoSourceSettingsMessage());
  return channels;
}

// Returns false when no new frame was pulled or the box's bitmap does not match it, so the window
// skips the redraw.
bool FrmVideo::Tick() {
  if (!stream_.Pull()) return false;
  const desktop::VideoFrame& f = stream_.Last();
  // Resizing here, for example after SetFrameSize, makes the box's bitmap match the frame row for
  // row before the copy.
  if (picTarget_.PixelWidth() != f.width || picTarget_.PixelHeight() != f.height)
    picTarget_.SetSize(f.width, f.height);
  gdi::HBITMAP bmp = picTarget_.Image();
  // The copy writes width*4 bytes per row, so anything but a 32-bit bitmap of the frame's exact
  // size is refused.
  if (bmp == nullptr || bmp->width != f.width || bmp->height != f.height || bmp->bitsPerPixel != 32) return false;
  for (int32_t y = 0; y < f.height; ++y) {
    uint8_t* dst = bmp->RowTop(y);
    // Source rows start stride bytes apart, which may exceed width*4; only the first width*4 bytes
    // of each row are copied.
    const uint8_t* src = f.bgrx.data() + static_cast<size_t>(y) * f.stride;
    std::memcpy(dst, src, static_cast<size_t>(f.width) * 4);
    // The frame's fourth byte is filler (BGRX), so each pixel's alpha is forced to opaque.
    for (int32_t x = 0; x < f.width; ++x) dst[x * 4 + 3] = 255;
  }
  return true;
}

// Centred in the preview area; an odd difference leaves the extra pixel on
// the right (bottom), a frame larger than the area gives negative offsets.
int32_t FrmVideo::PreviewLeft() const { return (kPreviewWidth - picTarget_.PixelWidth()) / 2; }
// For example, a 240-high box in the 480-high area gives (480 - 240) / 2 = 120.
int32_t FrmVideo::PreviewTop() const { return (kPreviewHeight - picTarget_.PixelHeight()) / 2; }

// Uses the local time; the result has no extension, which SaveFrameAsNewBmp adds together with any
// " (n)" counter.
std::string FrmVideo::SnapshotBaseName(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char buf[64];
  std::strftime(buf, sizeof buf, "Screenshot - %Y-%m-%d , %H-%M-%S", &local);
  return buf;
}

std::string FrmVideo::SaveFrameAsNewBmp(const desktop::VideoFrame& f, const std::string& folder,
                                        const std::string& baseName, std::string& error) {
  // An empty frame means no picture has arrived yet, so nothing is written.
  if (f.Empty()) {
    error = "摄像设备还没有送来画面，没有保存快照。";
    return "";
  }
  // Rejects a frame whose stride cannot hold width*4 bytes or whose buffer is shorter than
  // stride*height; for example, 640 wide needs a stride of at least 2560, and 480 such rows need
  // 1,228,800 bytes.
  if (f.stride < static_cast<int64_t>(f.width) * 4 ||
      f.bgrx.size() < static_cast<size_t>(f.stride) * static_cast<size_t>(f.height)) {
    error = "无法保存快照（" + fileio::IoResult::Because(fileio::Reason::NotEncoded).Text() + "）：\n" + folder;
    return "";
  }
  // The frame's rows as they are, top row first; the BMP goes bottom-up.
  gdi::Bitmap rows;
  rows.width = f.width;
  rows.height = f.height;
  rows.bitsPerPixel = 32;
  rows.bottomUp = false;
  // The frame's own stride is kept, so padded rows are read without repacking.
  rows.stride = f.stride;
  rows.bits = const_cast<uint8_t*>(f.bgrx.data());  // only read
  // The first free name: "<base>.bmp", "<base> (2).bmp", ...
  const auto nameFor = [&](int n) {
    return folder + "/" + baseName + (n == 1 ? std::string() : " (" + std::to_string(n) + ")") + ".bmp";
  };
  std::string saved;
  // Hands the name builder and a limit of 9999 to SaveNewBmpFile, which reports the written path
  // through saved; a failed result also fills error with the reason and the folder.
  const fileio::IoResult result = modSavePic::SaveNewBmpFile(rows, nameFor, 9999, saved);
  if (!result) error = "无法保存快照（" + result.Text() + "）：\n" + folder;
  return saved;
}

std::string FrmVideo::Snapshot() {
  // A snapshot starts a composition: not while one runs.
  if (host_.isReady && !host_.isReady()) return "";
  // A host click replaces the built-in sound: two 0.01 s tones at 440 Hz on both channels, played
  // synchronously.
  if (host_.click) {
    host_.click();
  } else {
    for (int i = 0; i < 2; ++i) modSoundPlay::PlayTone(440, 32767, 440, 32767, 0.01f, 0, true, "", true, false);
  }
  // Pulls once more so the saved frame is the newest the stream can give, not only the one from
  // the last tick.
  stream_.Pull();
  // Host overrides for the clock and the folder fix the name and the place; otherwise the current
  // time and PicturesFolder are used.
  const std::time_t when = host_.now ? host_.now() : std::time(nullptr);
  const std::string folder = host_.picturesFolder.empty() ? PicturesFolder() : host_.picturesFolder;
  std::string error;
  const std::string path = SaveFrameAsNewBmp(stream_.Last(), folder, SnapshotBaseName(when), error);
  if (path.empty()) {
    if (host_.showMessage) host_.showMessage(error);
    return "";
  }
  // The path reaches the host only after a successful save.
  if (host_.takeSnapshot) host_.takeSnapshot(path);
  return path;
}

// ------------------------------------------------------------------ window

namespace {

// A modal settings dialog over the snapshot window: its OK button in the
// toolkit's wording, as the program's messages have it, and wide enough
// for its frame to show its title.
GtkWidget* NewSettingsDialog(const std::string& title, GtkWidget* parent) {
  // The single button answers GTK_RESPONSE_OK; FormatDialog treats any other response as no
  // change.
  GtkWidget* dialog = gtk_dialog_new_with_buttons(title.c_str(), GTK_WINDOW(parent), GTK_DIALOG_MODAL,
                                                  toolkit::ToolkitLabel("_OK").c_str(), GTK_RESPONSE_OK, nullptr);
  toolkit::WidenForTitle(dialog);
  return dialog;
}

}  // namespace

// Keeps only references; the model must outlive the window, which OpenSnapshotWindow arranges by
// declaring it first.
FrmVideoWindow::FrmVideoWindow(FrmVideo& model, GtkWindow* owner) : model_(model), owner_(owner) {}

// Destroying the widget runs the destroy handler, which stops the timer and unloads the model
// while model_ is still valid.
FrmVideoWindow::~FrmVideoWindow() { Close(); }

// Paints the whole area dark grey, then the preview bitmap at its centred offset; negative offsets
// clip a box larger than the area.
gboolean FrmVideoWindow::OnDraw(GtkWidget*, cairo_t* cr, gpointer p) {
  auto* self = static_cast<FrmVideoWindow*>(p);
  cairo_set_source_rgb(cr, 64 / 255.0, 64 / 255.0, 64 / 255.0);
  cairo_paint(cr);
  // A null view leaves only the grey background; a view that was made is destroyed right after
  // painting.
  cairo_surface_t* s = gdi::CreateCairoView(self->model_.Preview().Image());
  if (s != nullptr) {
    cairo_set_source_surface(cr, s, self->model_.PreviewLeft(), self->model_.PreviewTop());
    cairo_paint(cr);
    cairo_surface_destroy(s);
  }
  return TRUE;
}

// Builds every widget before loading the model, so a failed Load can destroy a complete window
// through Close.
bool FrmVideoWindow::Show() {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), auxtext::CaptureCaption().c_str());
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_DIALOG);
  // Without an owner the window is neither transient nor modal.
  if (owner_ != nullptr) {
    gtk_window_set_transient_for(GTK_WINDOW(window_), owner_);
    gtk_window_set_modal(GTK_WINDOW(window_), TRUE);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER_ON_PARENT);
  }
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  area_ = gtk_drawing_area_new();
  gtk_widget_set_size_request(area_, FrmVideo::kPreviewWidth, FrmVideo::kPreviewHeight);
  g_signal_connect(area_, "draw", G_CALLBACK(&FrmVideoWindow::OnDraw), this);
  gtk_box_pack_start(GTK_BOX(box), area_, FALSE, FALSE, 0);
  GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_widget_set_margin_start(bar, 16);
  gtk_widget_set_margin_end(bar, 16);
  gtk_widget_set_margin_top(bar, 12);
  gtk_widget_set_margin_bottom(bar, 11);
  combo_ = gtk_combo_box_text_new();
  gtk_widget_set_size_request(combo_, 335, -1);
  // The format button is also kept in format_ for FormatButton.
  GtkWidget* format = format_ = gtk_button_new_with_label(auxtext::FormatCaption().c_str());
  GtkWidget* source = gtk_button_new_with_label(auxtext::SourceCaption().c_str());
  snapshot_ = gtk_button_new_with_label(auxtext::SnapshotCaption().c_str());
  g_signal_connect(source, "clicked", G_CALLBACK(+[](GtkButton*, gpointer p) {
                     static_cast<FrmVideoWindow*>(p)->SourceDialog();
                   }), this);
  g_signal_connect(format, "clicked", G_CALLBACK(+[](GtkButton*, gpointer p) {
                     static_cast<FrmVideoWindow*>(p)->FormatDialog();
                   }), this);
  // pack_end places each later widget further left, so the bar reads: list, then format, source
  // and snapshot from left to right.
  gtk_box_pack_start(GTK_BOX(bar), combo_, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(bar), snapshot_, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(bar), source, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(bar), format, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box);
  // The destroy handler does the teardown: it removes the preview timer, clears window_ so that
  // IsOpen and Close see the window as gone, and closes the stream.
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) {
                     auto* self = static_cast<FrmVideoWindow*>(p);
                     if (self->timer_ != 0) g_source_remove(self->timer_);
                     self->timer_ = 0;
                     self->window_ = nullptr;
                     self->model_.Unload();
                   }), this);
  g_signal_connect(snapshot_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer p) {
                     static_cast<FrmVideoWindow*>(p)->model_.Snapshot();
                   }), this);

  // Load runs after the destroy handler is connected, so Close here also unloads the model and
  // clears window_.
  if (!model_.Load()) {
    Close();  // no camera: the message was shown, the window goes
    return false;
  }
  // The list is filled and its row set before "changed" is connected, so setting the row does not
  // reopen the device.
  for (const auto& name : model_.DeviceNames())
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo_), name.c_str());
  // DriverIndex is 0 here, because Load succeeds only after SelectDevice(0) has opened a device.
  gtk_combo_box_set_active(GTK_COMBO_BOX(combo_), model_.DriverIndex());
  g_signal_connect(combo_, "changed", G_CALLBACK(+[](GtkComboBox* c, gpointer p) {
                     // A -1 from an empty selection makes SelectDevice close the stream and return
                     // false.
                     static_cast<FrmVideoWindow*>(p)->model_.SelectDevice(gtk_combo_box_get_active(c));
                   }), this);
  // On each tick a frame is copied, and a redraw is queued only when the box changed; the source
  // keeps running until the destroy handler removes it.
  timer_ = g_timeout_add(FrmVideo::kPreviewIntervalMs, +[](gpointer p) -> gboolean {
    auto* self = static_cast<FrmVideoWindow*>(p);
    if (self->model_.Tick() && self->area_ != nullptr) gtk_widget_queue_draw(self->area_);
    return G_SOURCE_CONTINUE;
  }, this);
  gtk_widget_show_all(window_);
  return true;
}

// The frame sizes the device offers; the chosen one takes effect at once.
void FrmVideoWindow::FormatDialog() {
  const std::vector<desktop::FrameSize> sizes = model_.FrameSizes();
  // Nothing opens when the device offers no sizes or the window is gone.
  if (sizes.empty() || window_ == nullptr) return;
  GtkWidget* dialog = NewSettingsDialog(auxtext::FormatCaption(), window_);
  GtkWidget* list = gtk_combo_box_text_new();
  // The source dialog's room around its controls.
  gtk_widget_set_margin_start(list, 12);
  gtk_widget_set_margin_end(list, 12);
  gtk_widget_set_margin_top(list, 12);
  gtk_widget_set_margin_bottom(list, 12);
  // The row whose size matches the preview box is preselected; with no match the first row is.
  int active = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(list),
                                   (std::to_string(sizes[i].width) + " x " + std::to_string(sizes[i].height)).c_str());
    if (sizes[i].width == model_.Preview().PixelWidth() && sizes[i].height == model_.Preview().PixelHeight())
      active = static_cast<int>(i);
  }
  gtk_combo_box_set_active(GTK_COMBO_BOX(list), active);
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), list);
  gtk_widget_show_all(dialog);
  // gtk_dialog_run blocks in a nested loop until a response; only OK applies a size, and a row
  // index of -1 is ignored.
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
    const int chosen = gtk_combo_box_get_active(GTK_COMBO_BOX(list));
    if (chosen >= 0) model_.SetFrameSize(sizes[chosen]);
  }
  gtk_widget_destroy(dialog);
}

// A slider for each picture setting of the device; a change takes effect at
// once.
void FrmVideoWindow::SourceDialog() {
  if (window_ == nullptr) return;
  // SourceSettings shows its own message when the list is empty, so this returns silently.
  const std::vector<desktop::ColourChannel> channels = model_.SourceSettings();
  if (channels.empty()) return;
  GtkWidget* dialog = NewSettingsDialog(auxtext::SourceCaption(), window_);
  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
  gtk_container_set_border_width(GTK_CONTAINER(grid), 12);
  for (size_t i = 0; i < channels.size(); ++i) {
    const desktop::ColourChannel& c = channels[i];
    GtkWidget* label = gtk_label_new(c.label.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    // Each slider spans the channel's min to max in steps of 1 and starts at its current value.
    GtkWidget* scale = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, c.min, c.max, 1);
    gtk_widget_set_size_request(scale, 260, -1);
    gtk_range_set_value(GTK_RANGE(scale), c.value);
    // The channel's label is stored on the slider, freed with it, and read back by the handler to
    // name the setting.
    g_object_set_data_full(G_OBJECT(scale), "channel", g_strdup(c.label.c_str()), g_free);
    // The handler gets the model, not the window. The initial value is set before connecting, so
    // only the user's moves are sent, each at once.
    g_signal_connect(scale, "value-changed", G_CALLBACK(+[](GtkRange* range, gpointer p) {
                       const char* name = static_cast<const char*>(g_object_get_data(G_OBJECT(range), "channel"));
                       static_cast<FrmVideo*>(p)->SetSourceSetting(name,
                                                                   static_cast<int32_t>(gtk_range_get_value(range)));
                     }), &model_);
    gtk_grid_attach(GTK_GRID(grid), label, 0, static_cast<gint>(i), 1, 1);
    gtk_grid_attach(GTK_GRID(grid), scale, 1, static_cast<gint>(i), 1, 1);
  }
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), grid);
  gtk_widget_show_all(dialog);
  // The response is ignored because the changes are already applied; closing is all that is left.
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

void FrmVideoWindow::Close() {
  if (window_ != nullptr) gtk_widget_destroy(window_);  // the destroy handler clears the rest
}

// The click plays first with playAsync set, so the window opens while it sounds.
void OpenSnapshotWindow(GtkWindow* owner, FrmVideo::Host host) {
  modSoundPlay::PlayTone(440, 32767, 440, 32767, 0.1f, 0, true, "", true, true);
  // The model and window live in this stack frame; the window is declared second, so it is
  // destroyed first.
  FrmVideo model(std::move(host));
  FrmVideoWindow window(model, owner);
  // When Show fails, the window is already destroyed and the model unloaded.
  if (!window.Show()) return;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // Quitting the nested loop on destroy makes this call return only after the window has closed,
  // however it was closed.
  const gulong id = g_signal_connect_swapped(window.Window(), "destroy", G_CALLBACK(g_main_loop_quit), loop);
  g_main_loop_run(loop);
  (void)id;
  g_main_loop_unref(loop);
}
