#include "platform/desktop/camera.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <cstdlib>
#include <cstring>

#include "platform/desktop/wav_player.h"

namespace desktop {

bool UseTestSource() {
  const char* v = std::getenv("DEVEROVU_CAMERA");
  return v != nullptr && std::strcmp(v, "test") == 0;
}

std::string TestSourceDescription() {
  return "videotestsrc pattern=smpte is-live=true ! video/x-raw,width=320,height=240,framerate=15/1";
}

std::vector<CameraDevice> ListCameras() {
  std::vector<CameraDevice> out;
  if (UseTestSource()) {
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
        if (path == nullptr) path = gst_structure_get_string(props, "api.v4l2.path");
        if (path != nullptr) d.path = path;
        gst_structure_free(props);
      }
      if (!d.path.empty()) out.push_back(d);
      gst_object_unref(device);
    }
    g_list_free(devices);
    gst_device_monitor_stop(monitor);
  }
  gst_object_unref(monitor);
  return out;
}

bool CameraStream::Open(const CameraDevice& device, std::string& error) {
  Close();
  if (!EnsureGstreamer()) {
    error = "GStreamer could not start";
    return false;
  }
  std::string source;
  if (device.path.empty()) {
    source = TestSourceDescription();
  } else {
    gchar* quoted = g_strescape(device.path.c_str(), nullptr);
    source = std::string("v4l2src device=\"") + quoted + "\"";
    g_free(quoted);
  }
  const std::string description =
      source + " ! videoconvert ! video/x-raw,format=BGRx ! appsink name=sink drop=true max-buffers=1 sync=false";
  GError* err = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &err);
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
  const GstStateChangeReturn r = gst_element_get_state(pipeline_, &state, nullptr, 5 * GST_SECOND);
  if (r == GST_STATE_CHANGE_FAILURE || sink_ == nullptr) {
    GstBus* bus = gst_element_get_bus(pipeline_);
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
  return true;
}

void CameraStream::Close() {
  if (sink_ != nullptr) {
    gst_object_unref(sink_);
    sink_ = nullptr;
  }
  if (pipeline_ != nullptr) {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
    pipeline_ = nullptr;
  }
}

bool CameraStream::Pull() {
  if (sink_ == nullptr) return false;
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
    if (w > 0 && h > 0 && w <= 16384 && h <= 16384 && srcStride >= w * 4) {
      last_.width = w;
      last_.height = h;
      last_.stride = w * 4;
      last_.bgrx.resize(static_cast<size_t>(w) * 4 * h);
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

}  // namespace desktop
