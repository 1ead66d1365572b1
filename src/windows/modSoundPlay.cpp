/*
 * Builds a stereo 16-bit PCM WAV image in memory, then plays it, saves it, or both. PlayTone packs
 * its arguments into a ToneRequest. BuildToneImage sizes the request through FrameCount,
 * synthesises the left and then the right channel with SynthesizeChannel, and writes the 44-byte
 * header and the interleaved frames. The last image stays in g_image, which WaveImage exposes. A
 * replaceable event pump runs before and after synthesis.
 */
#include "windows/modSoundPlay.h"

#include <gtk/gtk.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/base/fileio.h"
#include "platform/base/random.h"
#include "platform/base/vb.h"
#include "platform/desktop/wav_player.h"
#include "platform/toolkit/toolkit_gtk.h"

namespace modSoundPlay {
namespace {

// Replaced by every PlayTone call, even with an empty image when the duration is too long.
std::vector<uint8_t> g_image;

// A function-local static, so SetEventPump can replace it; an empty replacement turns pumping off.
std::function<void()>& Pump() {
  static std::function<void()> pump = [] {
    if (gdk_display_get_default() != nullptr) toolkit::PumpEvents();
  };
  return pump;
}

// Writes little-endian bytes, as WAV fields and samples require, whatever the host's byte order.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The amplitude as the low 15 bits of its rounded 32-bit value; a value that
// has no 32-bit form gives a silent channel.
double ChannelAmplitude(double amplitude) {
  // Only the low 15 bits survive: 32767 stays 32767, 40000 becomes 40000 & 0x7FFF = 7232, and -1
  // becomes 32767.
  int32_t whole = 0;
  if (!vb::TryToInt32(amplitude, whole)) return 0;
  return static_cast<double>(whole & 0x7FFF);
}

int16_t ToSample(double s) {
  int16_t out = 0;
  vb::TryToInt16(s, out);  // every shape stays within +-32767
  return out;
}

}  // namespace

// Byte i goes to shift 8*i, so "RIFF" stored little-endian reads back as R, I, F, F; missing
// characters count as 0.
int32_t FourCCToLong(std::string_view text) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) {
    const uint8_t c = i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i]) : 0;
    v = v * 256u + c;
  }
  return static_cast<int32_t>(v);
}

uint32_t FrameCount(float duration) {
  // Rounds half to even; for example, 0.01 s gives 441 frames.
  const double frames = vb::RoundHalfEven(std::fabs(static_cast<double>(duration)) * kSampleRate);
  // DataSize = 4 * frames and RiffSize = DataSize + 36 must fit 32 bits.
  const double most = (4294967295.0 - 36.0 - kHeaderBytes) / 4.0;
  // The negated test also rejects NaN.
  if (!(frames <= most)) return 0;
  // A zero duration still yields one frame.
  return frames < 1 ? 1u : static_cast<uint32_t>(frames);
}

std::vector<int16_t> SynthesizeChannel(int32_t frequency, double amplitude, uint32_t frames,
                                       int32_t waveShape, bool fadeOut) {
  std::vector<int16_t> out(frames, 0);
  // C++ % keeps the dividend's sign: 7 gives Noise (1), and -7 gives -1, which returns silence.
  const int32_t shape = waveShape % 6;
  if (shape < 0 || frames == 0) return out;
  const double n = frames;
  // Folds frequencies into 0..22050 by absolute value; for example, -440 gives 440 and 22051 gives
  // 0.
  const double f = static_cast<double>(std::llabs(static_cast<long long>(frequency)) % 22051);
  double a = ChannelAmplitude(amplitude);
  // 8*atan(1) is 2π, so omega is the angular frequency in radians per second.
  const double omega = 8.0 * std::atan(1.0) * f;
  // With fadeOut the amplitude drops by a/n after each frame, reaching 0 after the last one.
  const double step = fadeOut ? a / n : 0.0;
  const double period = f == 0 ? n : kSampleRate / f;
  const double dt = 1.0 / kSampleRate;
  // The sawtooth restarts every rounded period, e.g. 100 frames for 440 Hz (period 100.23), while
  // its slope uses the unrounded period; a zero frequency makes the whole tone one period.
  const uint64_t restart = static_cast<uint64_t>(vb::RoundHalfEven(period));
  double t = -0.0000113378684807256;
  for (uint32_t i = 0; i < frames; ++i) {
    double s = 0;
    switch (shape) {
      case Sine: s = a * std::sin(omega * t); break;
      case Noise: {
        const double r1 = rnd::Uniform();
        const double r2 = rnd::Uniform();
        s = (r1 - r2) * a;
        break;
      }
      case RoughSine: {
        const double r = rnd::Uniform();
        s = a * std::sin(omega * t) * (1.0 - r / 4.0);
        break;
      }
      case CubedSine: {
        const double v = std::sin(omega * t);
        s = v * v * v * a;
        break;
      }
      case Sawtooth: s = static_cast<double>(i % restart) * (2.0 * a / period) - a; break;
      case Square: {
        const double v = std::sin(omega * t);
        // The square wave follows the sine's sign, so exact zero crossings give 0.
        s = (v > 0 ? 1.0 : v < 0 ? -1.0 : 0.0) * a;
        break;
      }
    }
    out[i] = ToSample(s);
    t += dt;
    a -= step;
  }
  return out;
}

std::vector<uint8_t> BuildToneImage(const ToneRequest& r) {
  const uint32_t frames = FrameCount(r.duration);
  if (frames == 0) return {};
  const std::vector<int16_t> left =
      SynthesizeChannel(r.leftFrequency, r.leftAmplitude, frames, r.waveShape, r.fadeOut);
  const std::vector<int16_t> right =
      SynthesizeChannel(r.rightFrequency, r.rightAmplitude, frames, r.waveShape, r.fadeOut);
  const uint32_t channels = 2, bits = 16;
  // Each frame takes 4 bytes; for example, 441 frames give 1764 data bytes and a RIFF size of
  // 1800.
  const uint32_t blockAlign = channels * bits / 8;
  const uint32_t dataSize = channels * frames * bits / 8;
  std::vector<uint8_t> image(kHeaderBytes + static_cast<size_t>(dataSize));
  uint8_t* h = image.data();
  Put32(h + 0, static_cast<uint32_t>(FourCCToLong("RIFF")));
  Put32(h + 4, dataSize + 36);
  Put32(h + 8, static_cast<uint32_t>(FourCCToLong("WAVE")));
  Put32(h + 12, static_cast<uint32_t>(FourCCToLong("fmt ")));
  // 16 is the fmt chunk's length and 1 the PCM format tag.
  Put32(h + 16, 16);
  Put16(h + 20, 1);
  Put16(h + 22, channels);
  Put32(h + 24, kSampleRate);
  Put32(h + 28, kSampleRate * blockAlign);
  Put16(h + 32, blockAlign);
  Put16(h + 34, bits);
  Put32(h + 36, static_cast<uint32_t>(FourCCToLong("data")));
  Put32(h + 40, dataSize);
  uint8_t* p = h + kHeaderBytes;
  for (uint32_t i = 0; i < frames; ++i, p += 4) {
    // The cast keeps the two's-complement bits of negative samples.
    Put16(p, static_cast<uint16_t>(left[i]));
    Put16(p + 2, static_cast<uint16_t>(right[i]));
  }
  return image;
}

void PlayTone(int32_t leftFrequency, double leftAmplitude, int32_t rightFrequency,
              double rightAmplitude, float duration, int32_t waveShape, bool fadeOut,
              const std::string& fileName, bool playNow, bool playAsync) {
  // Pumps both before and after the possibly long synthesis, so pending window events get through
  // on both sides of it.
  if (Pump()) Pump()();
  ToneRequest request{leftFrequency, leftAmplitude, rightFrequency, rightAmplitude,
                      duration, waveShape, fadeOut};
  g_image = BuildToneImage(request);
  if (Pump()) Pump()();
  if (g_image.empty()) return;
  // The write's result is ignored, so a failed write still lets the tone play.
  if (!fileName.empty()) fileio::AtomicWriteBytes(fileName, g_image);
  // Plays the image kept in g_image through the shared player.
  if (playNow) desktop::WavPlayer::Shared().Play(g_image, playAsync);
}

const std::vector<uint8_t>& WaveImage() { return g_image; }

void SetEventPump(std::function<void()> pump) { Pump() = std::move(pump); }

}  // namespace modSoundPlay
