// Plays a WAV file image held in memory:
//   appsrc ! wavparse ! audioconvert ! audioresample ! <sink>
// Each playback owns its own copy of the bytes, freed when the pipeline lets
// go of it; starting a playback stops the one still running.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <string>
#include <vector>

namespace desktop {

// Starts GStreamer once for the process; false when it cannot start.
bool EnsureGstreamer();

class WavPlayer {
 public:
  // The process's player (one tone at a time).
  static WavPlayer& Shared();

  WavPlayer() = default;
  ~WavPlayer();
  WavPlayer(const WavPlayer&) = delete;
  WavPlayer& operator=(const WavPlayer&) = delete;

  // Plays a copy of `image`. Synchronous playback returns when the sound has
  // ended, failed or run 30 seconds past its length; asynchronous playback
  // returns at once and ends on the default main context. False when the
  // playback could not be started (or, synchronously, failed).
  bool Play(const std::vector<uint8_t>& image, bool async);
  // Stops and releases the running playback, if any.
  void Stop();
  bool Playing() const { return pipeline_ != nullptr; }

  // The sink element description; "autoaudiosink" unless the environment
  // variable DEVEROVU_AUDIO_SINK names another (tests use "fakesink").
  void SetSink(const std::string& description) { sink_ = description; }
  std::string Sink() const;

  // How many copies of sound bytes are alive in the process.
  static int LiveCopies();

 private:
  static gboolean OnBus(GstBus*, GstMessage* message, gpointer self);
  GstElement* pipeline_ = nullptr;
  guint busWatch_ = 0;
  std::string sink_;
};

}  // namespace desktop
