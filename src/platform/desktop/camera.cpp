/*
 * Lists video capture devices through a GStreamer device monitor and runs one capture pipeline per
 * CameraStream. The pipeline is a source element named "camera", then conversion to BGRx, then an
 * app sink that keeps only the newest frame. Open builds and starts the pipeline, Pull copies the
 * newest frame into last_ without waiting, and the colour-channel calls look the source up by name
 * each time. DEVEROVU_CAMERA=test replaces every device with a generated pattern marked by an
 * empty path; =none lists no devices. Close releases caps, sink and pipeline, and Open calls it
 * first.
 */
#include "platform/desktop/camera.h"

#include <gst/app/gstappsink.h>
#include <gst/video/colorbalance.h>
#include <gst/video/video.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>

#include "platform/desktop/wav_player.h"

namespace desktop {

bool UseTestSource() {
  const char* v = std::getenv("DEVEROVU_CAMERA");
  return v != nullptr && std::strcmp(v, "test") == 0;
}

std::string TestSourceDescription(FrameSize size) {
  // An unset or non-positive size falls back to 320x240.
  if (size.width <= 0 || size.height <= 0) size = {320, 240};
  return "videotestsrc name=camera pattern=smpte is-live=true ! video/x-raw,width=" + std::to_string(size.width) +
         ",height=" + std::to_string(size.height) + ",framerate=15/1";
}

std::vector<CameraDevice> ListCameras() {
  std::vector<CameraDevice> out;
  if (UseTestSource()) {
    // The empty path is what makes Open build the test source instead of a device source.
    out.push_back({"Test pattern", ""});
    return out;
  }
  const char* v = std::getenv("DEVEROVU_CAMERA");
  if (v != nullptr && std::strcmp(v, "none") == 0) return out;
  if (!EnsureGstreamer()) return out;
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
  if (gst_device_monitor_start(monitor)) {
    GList* devices = gst_device_monitor_get_devices(monitor);
    for (GList* l = devices; l != nullptr; l = l->next) {
      GstDevice* device = GST_DEVICE(l->data);
      CameraDevice d;
      gchar* name = gst_device_get_display_name(device);
      d.name = name != nullptr ? name : "";
      g_free(name);
      if (GstStructure* props = gst_device_get_properties(device)) {
        const char* path = gst_structure_get_string(props, "device.path");
        // Two property names are tried for the device node. A device exposing neither is left out,
        // since Open needs a path.
        if (path == nullptr) path = gst_structure_get_string(props, "api.v4l2.path");
        if (path != nullptr) d.path = path;
        gst_structure_free(props);
      }
      if (!d.path.empty()) out.push_back(d);
      // The returned list holds a reference on each device, released here before the list itself
      // is freed.
      gst_object_unref(device);
    }
    g_list_free(devices);
    gst_device_monitor_stop(monitor);
  }
  gst_object_unref(monitor);
  return out;
}

bool CameraStream::Open(const CameraDevice& device, std::string& error, FrameSize size) {
  // Releasing any earlier pipeline first lets Open be called again on the same stream.
  Close();
  if (!EnsureGstreamer()) {
    error = "GStreamer could not start";
    return false;
  }
  std::string source;
  if (device.path.empty()) {
    source = TestSourceDescription(size);
  } else {
    // The path is escaped and quoted so spaces or quotes in it cannot break the pipeline
    // description.
    gchar* quoted = g_strescape(device.path.c_str(), nullptr);
    source = std::string("v4l2src name=camera device=\"") + quoted + "\"";
    g_free(quoted);
    // A requested size is added as a caps filter; without one the device negotiates its own.
    if (size.width > 0 && size.height > 0)
      source += " ! video/x-raw,width=" + std::to_string(size.width) + ",height=" + std::to_string(size.height);
  }
  // drop=true with max-buffers=1 makes the sink hold only the newest frame, and sync=false hands
  // frames on as they arrive rather than by their timestamps.
  const std::string description =
      source + " ! videoconvert ! video/x-raw,format=BGRx ! appsink name=sink drop=true max-buffers=1 sync=false";
  GError* err = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &err);
  // Any error the parse reports counts as failure, even when a pipeline was returned with it.
  if (err != nullptr) {
    error = err->message;
    g_error_free(err);
    if (pipeline != nullptr) gst_object_unref(pipeline);
    return false;
  }
  pipeline_ = pipeline;
  sink_ = gst_bin_get_by_name(GST_BIN(pipeline_), "sink");
  gst_element_set_state(pipeline_, GST_STATE_PLAYING);
  GstState state = GST_STATE_NULL;
  // Waits up to 5 seconds for PLAYING. Only an outright failure or a missing sink is refused; a
  // change still pending at the timeout is accepted.
  const GstStateChangeReturn r = gst_element_get_state(pipeline_, &state, nullptr, 5 * GST_SECOND);
  if (r == GST_STATE_CHANGE_FAILURE || sink_ == nullptr) {
    GstBus* bus = gst_element_get_bus(pipeline_);
    // The first error message on the bus, if any, replaces the generic text.
    GstMessage* msg = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    error = "the device did not start";
    if (msg != nullptr) {
      GError* e = nullptr;
      gst_message_parse_error(msg, &e, nullptr);
      if (e != nullptr) {
        error = e->message;
        g_error_free(e);
      }
      gst_message_unref(msg);
    }
    gst_object_unref(bus);
    Close();
    return false;
  }
  // What the source itself can deliver, for the format choice.
  if (GstElement* camera = gst_bin_get_by_name(GST_BIN(pipeline_), "camera")) {
    if (GstPad* pad = gst_element_get_static_pad(camera, "src")) {
      // The test source can produce any size, so its caps admit every common size; a device's caps
      // come from querying its source pad.
      deviceCaps_ = device.path.empty() ? gst_caps_from_string("video/x-raw")  // any size
                                        : gst_pad_query_caps(pad, nullptr);
      gst_object_unref(pad);
    }
    gst_object_unref(camera);
  }
  return true;
}

std::vector<FrameSize> CameraStream::SupportedSizes() const {
  static const FrameSize common[] = {{160, 120}, {320, 240}, {352, 288}, {640, 480},
                                     {800, 600}, {1280, 720}, {1920, 1080}};
  std::vector<FrameSize> out;
  // Empty until Open has succeeded, and again after Close.
  if (deviceCaps_ == nullptr) return out;
  for (const FrameSize& f : common) {
    GstCaps* want = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, f.width, "height", G_TYPE_INT,
                                        f.height, nullptr);
    // A size counts when some format the source offers allows it.
    if (gst_caps_can_intersect(want, deviceCaps_)) out.push_back(f);
    gst_caps_unref(want);
  }
  return out;
}

void CameraStream::Close() {
  if (deviceCaps_ != nullptr) {
    gst_caps_unref(deviceCaps_);
    deviceCaps_ = nullptr;
  }
  // The sink reference from gst_bin_get_by_name is dropped before the pipeline is stopped and
  // freed.
  if (sink_ != nullptr) {
    gst_object_unref(sink_);
    sink_ = nullptr;
  }
  if (pipeline_ != nullptr) {
    // Moving to GST_STATE_NULL stops the pipeline before its last reference is released.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
    pipeline_ = nullptr;
  }
}

bool CameraStream::Pull() {
  if (sink_ == nullptr) return false;
  // A zero timeout returns at once. With no new frame Pull returns false and last_ keeps the
  // previous frame.
  GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), 0);
  if (sample == nullptr) return false;
  bool ok = false;
  GstVideoInfo info;
  GstCaps* caps = gst_sample_get_caps(sample);
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstVideoFrame frame;
  if (caps != nullptr && buffer != nullptr && gst_video_info_from_caps(&info, caps) &&
      gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
    const int32_t w = GST_VIDEO_FRAME_WIDTH(&frame), h = GST_VIDEO_FRAME_HEIGHT(&frame);
    const int32_t srcStride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    const auto* src = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    // Capping each side at 16384 keeps w * 4 and the buffer size in range. The stride test rejects
    // a plane narrower than a BGRx row.
    if (w > 0 && h > 0 && w <= 16384 && h <= 16384 && srcStride >= w * 4) {
      last_.width = w;
      last_.height = h;
      last_.stride = w * 4;
      last_.bgrx.resize(static_cast<size_t>(w) * 4 * h);
      // Rows are copied one by one because the source stride may include padding; last_ is packed
      // at exactly w * 4 bytes a row.
      for (int32_t y = 0; y < h; ++y)
        std::memcpy(last_.bgrx.data() + static_cast<size_t>(y) * w * 4, src + static_cast<size_t>(y) * srcStride,
                    static_cast<size_t>(w) * 4);
      ok = true;
    }
    gst_video_frame_unmap(&frame);
  }
  gst_sample_unref(sample);
  return ok;
}

namespace {

// The channels of an element's colour balance that can be set: a label and
// a range. Empty when the element has no colour balance.
std::vector<GstColorBalanceChannel*> UsableChannels(GstElement* element) {
  std::vector<GstColorBalanceChannel*> out;
  if (element == nullptr || !GST_IS_COLOR_BALANCE(element)) return out;
  for (const GList* l = gst_color_balance_list_channels(GST_COLOR_BALANCE(element)); l != nullptr; l = l->next) {
    auto* channel = GST_COLOR_BALANCE_CHANNEL(l->data);
    // Channels with no label or an empty range are skipped, so callers only see channels they can
    // address by label and set.
    if (channel->label != nullptr && channel->label[0] != '\0' && channel->min_value < channel->max_value)
      out.push_back(channel);
  }
  return out;
}

}  // namespace

std::vector<ColourChannel> ColourChannelsOf(GstElement* element) {
  std::vector<ColourChannel> out;
  for (GstColorBalanceChannel* channel : UsableChannels(element)) {
    ColourChannel c;
    c.label = channel->label;
    c.min = channel->min_value;
    c.max = channel->max_value;
    // The value is read from the element on each call, not cached.
    c.value = gst_color_balance_get_value(GST_COLOR_BALANCE(element), channel);
    out.push_back(c);
  }
  return out;
}

bool SetColourChannelOf(GstElement* element, const std::string& label, int32_t value) {
  for (GstColorBalanceChannel* channel : UsableChannels(element)) {
    // Labels must match exactly, byte for byte.
    if (label != channel->label) continue;
    // Out-of-range values are clamped, so true means the channel was found, not that the value was
    // applied as given.
    gst_color_balance_set_value(GST_COLOR_BALANCE(element), channel,
                                std::clamp(value, channel->min_value, channel->max_value));
    return true;
  }
  return false;
}

std::vector<ColourChannel> CameraStream::ColourChannels() const {
  if (pipeline_ == nullptr) return {};
  // Both source descriptions name their source "camera". The reference taken here is released once
  // the channels are read.
  GstElement* camera = gst_bin_get_by_name(GST_BIN(pipeline_), "camera");
  std::vector<ColourChannel> out = ColourChannelsOf(camera);
  if (camera != nullptr) gst_object_unref(camera);
  return out;
}

bool CameraStream::SetColourChannel(const std::string& label, int32_t value) {
  if (pipeline_ == nullptr) return false;
  GstElement* camera = gst_bin_get_by_name(GST_BIN(pipeline_), "camera");
  const bool done = SetColourChannelOf(camera, label, value);
  if (camera != nullptr) gst_object_unref(camera);
  return done;
}

}  // namespace desktop
