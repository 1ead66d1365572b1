/*
 * Plays an in-memory WAV image through a GStreamer pipeline fed by an appsrc. Each Play stops the
 * previous playback and wraps a private copy of the bytes in a GstBuffer; the copy is deleted when
 * GStreamer frees the buffer, and g_liveCopies counts the copies still alive. Synchronous playback
 * waits on the bus and tears the pipeline down itself. Asynchronous playback keeps the pipeline in
 * pipeline_ and leaves OnBus to release it at end of stream or on error.
 */
#include "platform/desktop/wav_player.h"

#include <gst/app/gstappsrc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace desktop {
namespace {

std::atomic<int> g_liveCopies{0};

struct Copy {
  std::vector<uint8_t> bytes;
  Copy() { ++g_liveCopies; }
  ~Copy() { --g_liveCopies; }
};

// Destroy callback of the wrapped buffer, run when GStreamer lets go of the memory.
void FreeCopy(gpointer data) { delete static_cast<Copy*>(data); }

}  // namespace

bool EnsureGstreamer() {
  // Evaluated once per process. A failed start is cached and never retried.
  static const bool ok = gst_init_check(nullptr, nullptr, nullptr) != FALSE;
  return ok;
}

WavPlayer& WavPlayer::Shared() {
  // Never deleted, so its destructor does not run at process exit.
  static WavPlayer* player = new WavPlayer();  // lives to the end of the process
  return *player;
}

WavPlayer::~WavPlayer() { Stop(); }

int WavPlayer::LiveCopies() { return g_liveCopies.load(); }

std::string WavPlayer::Sink() const {
  if (!sink_.empty()) return sink_;
  const char* env = std::getenv("DEVEROVU_AUDIO_SINK");
  // An explicit SetSink wins; an empty or unset environment variable falls back to autoaudiosink.
  return env != nullptr && *env != '\0' ? env : "autoaudiosink";
}

void WavPlayer::Stop() {
  if (busWatch_ != 0) {
    // The watch is removed first, so OnBus cannot run for a pipeline that is being released.
    g_source_remove(busWatch_);
    busWatch_ = 0;
  }
  if (pipeline_ != nullptr) {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
    pipeline_ = nullptr;
  }
}

gboolean WavPlayer::OnBus(GstBus*, GstMessage* message, gpointer self) {
  auto* player = static_cast<WavPlayer*>(self);
  const GstMessageType type = GST_MESSAGE_TYPE(message);
  if (type == GST_MESSAGE_EOS || type == GST_MESSAGE_ERROR) {
    // Cleared here because returning FALSE already removes the source, and Stop must not remove it
    // a second time.
    player->busWatch_ = 0;  // removed by returning FALSE
    if (player->pipeline_ != nullptr) {
      gst_element_set_state(player->pipeline_, GST_STATE_NULL);
      gst_object_unref(player->pipeline_);
      player->pipeline_ = nullptr;
    }
    return FALSE;
  }
  return TRUE;
}

bool WavPlayer::Play(const std::vector<uint8_t>& image, bool async) {
  Stop();
  if (image.empty() || !EnsureGstreamer()) return false;
  const std::string description =
      "appsrc name=src ! wavparse ! audioconvert ! audioresample ! " + Sink();
  GError* error = nullptr;
  // gst_parse_launch may return a pipeline together with an error, so both are released.
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (error != nullptr) {
    g_error_free(error);
    if (pipeline != nullptr) gst_object_unref(pipeline);
    return false;
  }
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
  if (src == nullptr) {
    gst_object_unref(pipeline);
    return false;
  }
  auto* copy = new Copy();
  copy->bytes = image;
  // The buffer points straight into the copy's vector. The copy is owned by the buffer from here
  // on and is freed through FreeCopy.
  GstBuffer* buffer = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, copy->bytes.data(),
                                                  copy->bytes.size(), 0, copy->bytes.size(),
                                                  copy, FreeCopy);
  g_object_set(src, "format", GST_FORMAT_BYTES, nullptr);
  gst_app_src_push_buffer(GST_APP_SRC(src), buffer);  // takes the buffer
  // The whole file is one buffer followed by end of stream, so wavparse sees the complete image
  // before EOS.
  gst_app_src_end_of_stream(GST_APP_SRC(src));
  gst_object_unref(src);

  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return false;
  }
  if (!async) {
    // The length of the sound plus a margin bounds the wait.
    const double seconds = static_cast<double>(image.size()) / 176400.0 + 30.0;
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* msg = gst_bus_timed_pop_filtered(
        bus, static_cast<GstClockTime>(seconds * GST_SECOND),
        static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = msg != nullptr && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
    if (msg != nullptr) gst_message_unref(msg);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
  }
  pipeline_ = pipeline;
  GstBus* bus = gst_element_get_bus(pipeline);
  // gst_bus_add_watch attaches to the default main context, so asynchronous playback ends only
  // while that context is run.
  busWatch_ = gst_bus_add_watch(bus, &WavPlayer::OnBus, this);
  gst_object_unref(bus);
  return true;
}

}  // namespace desktop
