// Video capture devices on GStreamer. Devices come from a device monitor
// (class "Video/Source"); a stream runs
//   v4l2src ! videoconvert ! video/x-raw,format=BGRx ! appsink drop=true max-buffers=1
// and the window pulls its latest frame when it wants one. The environment
// variable DEVEROVU_CAMERA=test replaces the devices by one test source
// (a fixed colour-bar pattern, 320 x 240) for tests and machines without a
// camera; DEVEROVU_CAMERA=none hides every device.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <string>
#include <vector>

namespace desktop {

struct CameraDevice {
  std::string name;
  std::string path;  // "" for the test source
};

// One frame, B,G,R,x bytes, rows top first.
struct VideoFrame {
  int32_t width = 0, height = 0, stride = 0;
  std::vector<uint8_t> bgrx;
  bool Empty() const { return width <= 0 || height <= 0; }
};

// A frame size a device is asked for; 0 x 0 lets the device choose.
struct FrameSize {
  int32_t width = 0, height = 0;
  bool operator==(const FrameSize&) const = default;
};

// One picture setting a device can adjust (brightness, contrast, hue,
// saturation, …) with its range.
struct ColourChannel {
  std::string label;
  int32_t min = 0, max = 0, value = 0;
};

// The colour-balance channels of an element; empty when it has none.
std::vector<ColourChannel> ColourChannelsOf(GstElement* element);
// Sets one channel, named by its label, clamped to its range; false when the
// element has no such channel.
bool SetColourChannelOf(GstElement* element, const std::string& label, int32_t value);

// The test source's description, fixed so that tests know its colours
// (320 x 240 unless a size is asked for).
std::string TestSourceDescription(FrameSize size = {});
bool UseTestSource();

std::vector<CameraDevice> ListCameras();

class CameraStream {
 public:
  CameraStream() = default;
  ~CameraStream() { Close(); }
  CameraStream(const CameraStream&) = delete;
  CameraStream& operator=(const CameraStream&) = delete;

  // Starts the device and waits (at most 5 s) until it plays; false with a
  // reason in `error` when it does not.
  bool Open(const CameraDevice& device, std::string& error, FrameSize size = {});
  // The common frame sizes the open device can deliver.
  std::vector<FrameSize> SupportedSizes() const;
  void Close();
  bool IsOpen() const { return pipeline_ != nullptr; }
  // Takes the newest frame, if one came since the last call; the previous
  // one stays in Last().
  bool Pull();
  // The open device's adjustable picture settings (none for the test
  // source, which has no colour balance) and a change of one of them.
  std::vector<ColourChannel> ColourChannels() const;
  bool SetColourChannel(const std::string& label, int32_t value);
  const VideoFrame& Last() const { return last_; }

 private:
  GstElement* pipeline_ = nullptr;
  GstElement* sink_ = nullptr;
  GstCaps* deviceCaps_ = nullptr;
  VideoFrame last_;
};

}  // namespace desktop
