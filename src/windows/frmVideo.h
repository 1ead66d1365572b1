// The snapshot window: a camera's live preview and a snapshot command that
// saves the current frame as a 24-bit BMP in the user's pictures folder and
// hands its path to the main window's intake.
//
// FrmVideo is the window's state (device list, preview box, snapshot); the
// GTK window FrmVideoWindow only shows it. Without a camera the window says
// so and closes.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "platform/desktop/camera.h"
#include "platform/draw/picturebox.h"

class FrmVideo {
 public:
  // Client area 640 x 529; the dark preview area 640 x 480 at the top.
  static constexpr int32_t kWidth = 640, kHeight = 529;
  static constexpr int32_t kPreviewWidth = 640, kPreviewHeight = 480;
  static constexpr uint32_t kPreviewIntervalMs = 66;

  struct Host {
    // The main window's intake of a new source file.
    std::function<void(const std::string& path)> takeSnapshot;
    // False while a composition runs: a snapshot is then refused.
    std::function<bool()> isReady;
    std::function<void(const std::string& message)> showMessage;
    // Where snapshots go; the XDG pictures folder when empty.
    std::string picturesFolder;
    // The time a snapshot is named by; the clock when empty.
    std::function<std::time_t()> now;
    // Plays the snapshot clicks; the tone player when empty.
    std::function<void()> click;
  };

  explicit FrmVideo(Host host);
  ~FrmVideo();

  // Fills the device list and connects the first device; false (after the
  // message) when there is none or it does not start.
  bool Load();
  void Unload();
  const std::vector<std::string>& DeviceNames() const { return names_; }
  int32_t DriverIndex() const { return driverIndex_; }
  bool SelectDevice(int32_t index);
  // The format choice: the frame sizes the device offers, and a new size
  // (the stream restarts; the preview box takes the size at the next tick).
  std::vector<desktop::FrameSize> FrameSizes() const { return stream_.SupportedSizes(); }
  bool SetFrameSize(desktop::FrameSize size);
  // The source choice: the device's adjustable picture settings. Without
  // any (or without a device) the message says so and the list is empty.
  std::vector<desktop::ColourChannel> SourceSettings();
  bool SetSourceSetting(const std::string& label, int32_t value) { return stream_.SetColourChannel(label, value); }
  static std::string NoSourceSettingsMessage();

  // One preview tick: the newest frame into the preview box; true when the
  // box changed.
  bool Tick();
  toolkit::PictureBox& Preview() { return picTarget_; }
  // The preview box's place in the preview area, centred (may be negative).
  int32_t PreviewLeft() const;
  int32_t PreviewTop() const;

  // Saves the current frame and hands it on; the saved path, or "" when
  // refused or failed (the message then says why).
  std::string Snapshot();

  // "Screenshot - YYYY-MM-DD , HH-MM-SS.bmp" in `folder`, or with " (2)",
  // " (3)" … before ".bmp" when taken.
  static std::string SnapshotBaseName(std::time_t when);
  // Writes a 24-bit bottom-up BMP under the first free name of `base` in
  // `folder`; never replaces a file. "" on failure.
  static std::string SaveFrameAsNewBmp(const desktop::VideoFrame& frame, const std::string& folder,
                                       const std::string& baseName, std::string& error);
  static std::string PicturesFolder();

 private:
  Host host_;
  std::vector<desktop::CameraDevice> devices_;
  std::vector<std::string> names_;
  int32_t driverIndex_ = -1;
  desktop::FrameSize size_;
  desktop::CameraStream stream_;
  toolkit::PictureBox picTarget_{320, 240};
};

// The camera button: a short click (played while the window opens), then
// the snapshot window, modal over `owner`; returns when it has closed.
void OpenSnapshotWindow(GtkWindow* owner, FrmVideo::Host host);

// The GTK window over FrmVideo: preview area, device list, format, source
// and snapshot buttons; modal over `owner` while shown.
class FrmVideoWindow {
 public:
  FrmVideoWindow(FrmVideo& model, GtkWindow* owner);
  ~FrmVideoWindow();
  // Loads the model and shows the window; false when it closed at once.
  bool Show();
  void Close();
  bool IsOpen() const { return window_ != nullptr; }
  GtkWidget* Window() const { return window_; }
  GtkWidget* SnapshotButton() const { return snapshot_; }
  GtkWidget* FormatButton() const { return format_; }
  GtkWidget* PreviewArea() const { return area_; }

 private:
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
  void FormatDialog();
  void SourceDialog();
  FrmVideo& model_;
  GtkWindow* owner_;
  GtkWidget* window_ = nullptr;
  GtkWidget* area_ = nullptr;
  GtkWidget* combo_ = nullptr;
  GtkWidget* format_ = nullptr;
  GtkWidget* snapshot_ = nullptr;
  guint timer_ = 0;
};
