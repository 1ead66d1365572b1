// Short stereo tones: a complete WAV image (44.1 kHz, 2 channels, signed
// 16-bit PCM, little-endian) synthesised in memory, played through the
// desktop's sound output and, on request, written to a file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace modSoundPlay {

constexpr int32_t kSampleRate = 44100;
constexpr int kHeaderBytes = 44;

// The wave shapes; WaveShape is taken modulo 6 with the sign of the value,
// and -5 to -1 give silence.
enum WaveShape : int32_t { Sine = 0, Noise = 1, RoughSine = 2, CubedSine = 3, Sawtooth = 4, Square = 5 };

// ((c4 * 256 + c3) * 256 + c2) * 256 + c1 of the first four characters, with
// 32-bit wrap-around: stored little-endian, its bytes read as the text.
int32_t FourCCToLong(std::string_view text);

struct ToneRequest {
  int32_t leftFrequency = 440;
  double leftAmplitude = 32767;
  int32_t rightFrequency = 440;
  double rightAmplitude = 32767;
  float duration = 0.1f;  // seconds; its absolute value is used
  int32_t waveShape = Sine;
  bool fadeOut = true;
};

// The number of frames a duration gives: rint(|duration| * 44100), at least 1.
// 0 when the image would not fit the header's 32-bit sizes.
uint32_t FrameCount(float duration);

// The samples of one channel (frame order). The noise shapes draw from the
// shared generator (rnd::Uniform), which is not reseeded.
std::vector<int16_t> SynthesizeChannel(int32_t frequency, double amplitude, uint32_t frames,
                                       int32_t waveShape, bool fadeOut);

// The whole WAV image: the 44-byte header and the interleaved frames, left
// channel synthesised (and its random draws taken) before the right one.
// Empty when the duration is too long for a WAV file.
std::vector<uint8_t> BuildToneImage(const ToneRequest& request);

// Builds the image, writes it to `fileName` when that is not empty (the file
// is replaced as a whole, atomically) and plays it when `playNow` is set:
// synchronously (returns when the tone has ended) or asynchronously. A new
// tone stops the one still playing. Failures are silent: an unwritable file
// is not written and the tone still plays.
void PlayTone(int32_t leftFrequency, double leftAmplitude, int32_t rightFrequency,
              double rightAmplitude, float duration, int32_t waveShape, bool fadeOut,
              const std::string& fileName, bool playNow, bool playAsync);

// The image of the last PlayTone call (kept while an asynchronous tone plays
// from its own copy).
const std::vector<uint8_t>& WaveImage();

// What PlayTone runs before and after building the image to let pending
// window events through; by default one bounded pass of the toolkit's pump
// when a display is open.
void SetEventPump(std::function<void()> pump);

}  // namespace modSoundPlay
