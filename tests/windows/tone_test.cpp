// The tone player: samples checked against the closed-form shapes, the WAV
// header read back by outside readers (Python's wave module, sox), and
// playback through GStreamer into a fake sink.
#include <gtest/gtest.h>
#include <glib.h>

#include <cmath>
#include <cstdlib>

#include "platform/base/fileio.h"
#include "platform/base/random.h"
#include "platform/desktop/wav_player.h"
#include "support/declared_pictures.h"
#include "support/testutil.h"
#include "windows/modSoundPlay.h"

namespace {

using modSoundPlay::BuildToneImage;
using modSoundPlay::ToneRequest;

// Reads four bytes as a little-endian value. The top byte is widened to uint32_t before its 24-bit
// shift, because a promoted int byte of 0x80 or more would be shifted into the sign bit.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
// Samples start after the 44-byte header. Each frame is 4 bytes, with channel 0 first and channel
// 1 two bytes later. For example, frame 2 of channel 1 sits at 44 + 8 + 2 = 54.
int16_t Frame(const std::vector<uint8_t>& b, size_t frame, int channel) {
  return static_cast<int16_t>(Le16(b, 44 + frame * 4 + channel * 2));
}

// Channel samples taken straight from a built image.
std::vector<int16_t> Channel(const std::vector<uint8_t>& image, int channel) {
  std::vector<int16_t> out;
  // The bound is the frame's last byte, so a trailing partial frame is dropped rather than read
  // past the end.
  for (size_t i = 0; 44 + i * 4 + 3 < image.size(); ++i) out.push_back(Frame(image, i, channel));
  return out;
}

// Frames are 44100 per second of the duration's magnitude, with at least one. So 0.1 s gives 4410,
// -0.01 s gives the same 441 as 0.01 s, and 0 or 1e-6 s give a single frame.
TEST(ToneImage, WorkedSizesAndHeaderFields) {
  struct Case {
    float duration;
    uint32_t frames;
  } cases[] = {{0.1f, 4410}, {0.01f, 441}, {0.0f, 1}, {-0.01f, 441}, {1e-6f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    ToneRequest r;
    r.duration = c.duration;
    const std::vector<uint8_t> img = BuildToneImage(r);
    ASSERT_EQ(img.size(), 44u + 4u * c.frames);
    EXPECT_EQ(std::string(img.begin(), img.begin() + 4), "RIFF");
    // The RIFF size counts everything after its own 8 bytes: the data plus 36 header bytes. For
    // 4410 frames that is 17640 + 36 = 17676.
    EXPECT_EQ(Le32(img, 4), 4 * c.frames + 36);
    EXPECT_EQ(std::string(img.begin() + 8, img.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Le32(img, 16), 16u);
    EXPECT_EQ(Le16(img, 20), 1);
    EXPECT_EQ(Le16(img, 22), 2);
    EXPECT_EQ(Le32(img, 24), 44100u);
    // The byte rate is 44100 frames times 2 channels times 2 bytes, and the block align on the
    // next line is one stereo frame of 4 bytes.
    EXPECT_EQ(Le32(img, 28), 176400u);
    EXPECT_EQ(Le16(img, 32), 4);
    EXPECT_EQ(Le16(img, 34), 16);
    EXPECT_EQ(std::string(img.begin() + 36, img.begin() + 40), "data");
    EXPECT_EQ(Le32(img, 40), 4 * c.frames);
  }
  // Characters are packed low byte first, so 'R' (0x52) lands in the lowest byte.
  EXPECT_EQ(modSoundPlay::FourCCToLong("RIFF"), 0x46464952);
  EXPECT_EQ(modSoundPlay::FourCCToLong("fmt "), 0x20746D66);
}

TEST(ToneImage, CameraClickStartsHalfAFrameBeforeZero) {
  // A default request gives the click. Its first sample is negative because time starts half a
  // frame before zero, and both channels carry the same values.
  const std::vector<uint8_t> img = BuildToneImage(ToneRequest{});
  const int16_t expected[] = {-1027, 1027, 3075, 5111, 7125, 9111};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(Frame(img, i, 0), expected[i]) << i;
    EXPECT_EQ(Frame(img, i, 1), expected[i]) << i;
  }
}

// Each shape against its closed form: time -1/88200 + i/44100, amplitude
// A - i*A/n with fade-out. Repeated addition in the player may differ from
// the closed form in the last bit, so a sample may sit one unit off at a tie.
TEST(ToneImage, ShapesFollowTheirFormulas) {
  const double pi2 = 2 * M_PI;
  const uint32_t n = 441;
  for (int shape = 0; shape < 6; ++shape) {
    for (bool fade : {false, true}) {
      SCOPED_TRACE(testing::Message() << "shape " << shape << " fade " << fade);
      // Scripted draws: a fixed, known sequence for the noise shapes.
      int k = 0;
      // The scripted source yields 0, 0.37, 0.74, 0.11, ...; the empty function on the line after
      // restores the usual source.
      rnd::SetSource([&k] { return static_cast<float>((k++ * 37) % 100) / 100.0f; });
      const std::vector<int16_t> got = modSoundPlay::SynthesizeChannel(440, 20000, n, shape, fade);
      rnd::SetSource({});
      ASSERT_EQ(got.size(), n);
      int draw = 0;
      // This replays the same sequence, so the expected values use the same draws in the same
      // order: two per frame for shape 1, one for shape 2.
      auto next = [&draw] { return static_cast<double>(static_cast<float>((draw++ * 37) % 100) / 100.0f); };
      for (uint32_t i = 0; i < n; ++i) {
        const double t = -1.0 / 88200.0 + i / 44100.0;
        // The fade is linear to zero at n. For example, frame 220 has 20000 - 220*20000/441 ≈
        // 10022.7.
        const double a = fade ? 20000.0 - i * 20000.0 / n : 20000.0;
        const double sv = std::sin(pi2 * 440 * t);
        double s = 0;
        switch (shape) {
          case 0: s = a * sv; break;
          case 1: { const double r1 = next(); const double r2 = next(); s = (r1 - r2) * a; break; }
          case 2: s = a * sv * (1 - next() / 4); break;
          case 3: s = sv * sv * sv * a; break;
          // The sawtooth restarts every 100 frames, the rounded period, while its slope uses the
          // exact period of 44100/440 ≈ 100.227 frames.
          case 4: s = (i % 100) * (2 * a / (44100.0 / 440)) - a; break;
          // The square wave follows the sign of the sine and is 0 exactly at a zero crossing.
          case 5: s = (sv > 0 ? a : sv < 0 ? -a : 0); break;
        }
        ASSERT_LE(std::abs(got[i] - std::nearbyint(s)), 1) << "frame " << i;
      }
    }
  }
}

TEST(ToneImage, ArgumentsWrapAndSilence) {
  // The reference is 440 Hz at full amplitude with fade. The cases below show which arguments
  // reproduce it and which give silence.
  const std::vector<int16_t> ref = modSoundPlay::SynthesizeChannel(440, 32767, 441, 0, true);
  struct Case {
    const char* what;
    int32_t freq;
    double amp;
    int32_t shape;
    bool silent;
    bool sameAsRef;
  } cases[] = {
      {"negative frequency", -440, 32767, 0, false, true},
      {"frequency wraps at 22051", 22051 + 440, 32767, 0, false, true},
      {"22051 Hz is 0 Hz", 22051, 32767, 0, true, false},
      {"amplitude -1 is 32767", 440, -1, 0, false, true},
      {"amplitude 32768 is silent", 440, 32768, 0, true, false},
      {"amplitude 32767.5 rounds to 32768", 440, 32767.5, 0, true, false},
      {"amplitude beyond 32 bits is silent", 440, 1e12, 0, true, false},
      {"shape 6 is 0", 440, 32767, 6, false, true},
      {"shape -1 is silent", 440, 32767, -1, true, false},
      {"shape -5 is silent", 440, 32767, -5, true, false},
      {"lowest frequency", INT32_MIN, 32767, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int16_t> got = modSoundPlay::SynthesizeChannel(c.freq, c.amp, 441, c.shape, true);
    bool allZero = true;
    for (int16_t v : got) allZero = allZero && v == 0;
    // Comparing against silent in both directions also makes every audible case contain at least
    // one nonzero sample.
    EXPECT_EQ(allZero, c.silent);
    if (c.sameAsRef) {
      EXPECT_EQ(got, ref);
    }
  }
  // Shape 7 draws like shape 1.
  rnd::Seed(5);
  const auto seven = modSoundPlay::SynthesizeChannel(440, 1000, 50, 7, false);
  rnd::Seed(5);
  EXPECT_EQ(seven, modSoundPlay::SynthesizeChannel(440, 1000, 50, 1, false));
}

TEST(ToneImage, SawtoothRestartsOnTheRoundedPeriod) {
  const auto saw = modSoundPlay::SynthesizeChannel(440, 10000, 300, modSoundPlay::Sawtooth, false);
  EXPECT_EQ(saw[0], -10000);
  EXPECT_EQ(saw[100], -10000);
  EXPECT_EQ(saw[200], -10000);
  // slope 2A / 100.227..., so frame 99 ends short of +A
  EXPECT_EQ(saw[99], static_cast<int16_t>(std::nearbyint(99 * 20000 / (44100.0 / 440) - 10000)));
  EXPECT_LT(saw[99], 10000 - 100);
  // 0 Hz: one ramp over the whole tone
  const auto ramp = modSoundPlay::SynthesizeChannel(0, 10000, 300, modSoundPlay::Sawtooth, false);
  // At 0 Hz there is no restart within the 300 frames, so every sample rises above the one before
  // it.
  for (size_t i = 1; i < ramp.size(); ++i) ASSERT_GT(ramp[i], ramp[i - 1]);
}

TEST(ToneImage, ChannelsAreIndependent) {
  ToneRequest r;
  r.duration = 0.01f;
  r.rightFrequency = 1000;
  // A zero right amplitude must silence only the right channel. The left channel still equals a
  // stand-alone 440 Hz full-amplitude channel with fade.
  r.rightAmplitude = 0;
  const auto img = BuildToneImage(r);
  EXPECT_EQ(Channel(img, 0), modSoundPlay::SynthesizeChannel(440, 32767, 441, 0, true));
  for (int16_t v : Channel(img, 1)) ASSERT_EQ(v, 0);
  // Noise: all left draws come before all right draws.
  r.waveShape = modSoundPlay::Noise;
  r.rightAmplitude = 1000;
  rnd::Seed(9);
  const auto noise = BuildToneImage(r);
  // After the same seed, the left channel followed by the right reproduces the image only if the
  // builder draws all left samples first.
  rnd::Seed(9);
  const auto left = modSoundPlay::SynthesizeChannel(440, 32767, 441, 1, true);
  const auto right = modSoundPlay::SynthesizeChannel(1000, 1000, 441, 1, true);
  EXPECT_EQ(Channel(noise, 0), left);
  EXPECT_EQ(Channel(noise, 1), right);
}

// Outside readers agree on rate, channels, sample width and length.
TEST(ToneFile, OutsideReadersAgree) {
  testutil::TempDir dir;
  const std::string path = dir.File("tone.wav");
  // An empty pump leaves the call nothing to invoke.
  modSoundPlay::SetEventPump({});
  modSoundPlay::PlayTone(440, 32767, 880, 16000, 0.1f, 0, true, path, false, false);
  std::vector<uint8_t> written;
  ASSERT_TRUE(testutil::ReadFile(path, written));
  EXPECT_EQ(written, modSoundPlay::WaveImage());
  // 17684 = 44 + 4 * 4410, the 0.1 s tone.
  EXPECT_EQ(written.size(), 17684u);

  if (testutil::HaveTool("python3")) {
    std::string out;
    ASSERT_EQ(testutil::Run("python3 -c \"import wave,sys; w=wave.open(sys.argv[1]); "
                            "print(w.getframerate(), w.getnchannels(), w.getsampwidth(), w.getnframes())\" " +
                                testutil::ShellQuote(path),
                            &out), 0);
    // Python's wave module reports the frame rate, the channel count, the sample width in bytes
    // and the frame count.
    EXPECT_EQ(out, "44100 2 2 4410\n");
  }
  if (testutil::HaveTool("sox")) {
    std::string rate, chans, bits, samples;
    ASSERT_EQ(testutil::Run("sox --i -r " + testutil::ShellQuote(path), &rate), 0);
    testutil::Run("sox --i -c " + testutil::ShellQuote(path), &chans);
    testutil::Run("sox --i -b " + testutil::ShellQuote(path), &bits);
    testutil::Run("sox --i -s " + testutil::ShellQuote(path), &samples);
    EXPECT_EQ(rate, "44100\n");
    EXPECT_EQ(chans, "2\n");
    EXPECT_EQ(bits, "16\n");
    EXPECT_EQ(samples, "4410\n");
  } else {
    // A missing sox marks the whole test as skipped, even when the Python check above has run.
    GTEST_SKIP() << "sox not installed";
  }
}

TEST(ToneFile, ShortToneReplacesALongerFileWhole) {
  testutil::TempDir dir;
  const std::string path = dir.File("tone.wav");
  modSoundPlay::SetEventPump({});
  modSoundPlay::PlayTone(440, 32767, 440, 32767, 0.1f, 0, true, path, false, false);
  modSoundPlay::PlayTone(440, 32767, 440, 32767, 0.0f, 0, true, path, false, false);
  std::vector<uint8_t> written;
  ASSERT_TRUE(testutil::ReadFile(path, written));
  // 48 = 44 + 4 * 1. The file is cut to the new single-frame image rather than keeping the tail of
  // the earlier 17684-byte file.
  EXPECT_EQ(written.size(), 48u);
  EXPECT_EQ(written, modSoundPlay::WaveImage());
  // An unwritable place: no file, and the image is still built.
  modSoundPlay::PlayTone(440, 32767, 440, 32767, 0.01f, 0, true, dir.File("no/such/dir/x.wav"), false, false);
  // 1808 = 44 + 4 * 441. The image for a 0.01 s tone is kept even though the write failed.
  EXPECT_EQ(modSoundPlay::WaveImage().size(), 1808u);
}

// A tone is never written over the picture being worked on: a file name
// that is a symbolic link or a hard link to the source photo leaves the
// photo byte for byte; a free name beside it gets the tone.
TEST(ToneFile, AToneIsNeverWrittenOverTheSource) {
  testutil::TempDir dir;
  const std::string photo = dir.File("photo.jpg");
  const std::vector<uint8_t> photoBytes =
      testutil::PhotoWithLinks(photo, dir.File("symbolic.wav"), dir.File("hard.wav"));
  ASSERT_FALSE(photoBytes.empty());
  // The guard is told the photo's path through a function; writes that reach that file through
  // either link must leave it untouched.
  const fileio::SourceGuard guard([&] { return photo; });
  modSoundPlay::SetEventPump({});
  for (const char* name : {"symbolic.wav", "hard.wav"}) {
    modSoundPlay::PlayTone(440, 32767, 440, 32767, 0.01f, 0, true, dir.File(name), false, false);
    std::vector<uint8_t> now;
    ASSERT_TRUE(testutil::ReadFile(photo, now));
    // EXPECT_TRUE on == keeps a failure from printing both byte vectors.
    EXPECT_TRUE(now == photoBytes) << "the photo was written over through " << name;
  }
  modSoundPlay::PlayTone(440, 32767, 440, 32767, 0.01f, 0, true, dir.File("tone.wav"), false, false);
  std::vector<uint8_t> written;
  ASSERT_TRUE(testutil::ReadFile(dir.File("tone.wav"), written));
  EXPECT_EQ(written, modSoundPlay::WaveImage());
}

TEST(TonePlayback, FakeSinkEndsAndFreesItsCopy) {
  if (!desktop::EnsureGstreamer()) GTEST_SKIP() << "no GStreamer";
  desktop::WavPlayer player;
  player.SetSink("fakesink sync=true");
  const auto click = BuildToneImage(ToneRequest{});
  // Synchronous: returns after the end of the stream, the copy already gone.
  EXPECT_TRUE(player.Play(click, false));
  EXPECT_FALSE(player.Playing());
  EXPECT_EQ(desktop::WavPlayer::LiveCopies(), 0);

  // Asynchronous: a second tone stops the first; at most one copy lives.
  ASSERT_TRUE(player.Play(click, true));
  ASSERT_TRUE(player.Play(click, true));
  EXPECT_LE(desktop::WavPlayer::LiveCopies(), 1);
  // The main context is polled for up to ten seconds, with 2 ms sleeps, so that asynchronous
  // end-of-stream messages get delivered.
  const gint64 until = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (player.Playing() && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, FALSE), g_usleep(2000);
  EXPECT_FALSE(player.Playing());
  EXPECT_EQ(desktop::WavPlayer::LiveCopies(), 0);

  // A broken image fails the synchronous playback without hanging.
  std::vector<uint8_t> junk(100, 0x55);
  // One hundred 0x55 bytes carry no RIFF header.
  EXPECT_FALSE(player.Play(junk, false));
  EXPECT_EQ(desktop::WavPlayer::LiveCopies(), 0);
}

TEST(TonePlayback, PlayToneThroughTheSharedPlayer) {
  if (!desktop::EnsureGstreamer()) GTEST_SKIP() << "no GStreamer";
  desktop::WavPlayer::Shared().SetSink("fakesink sync=false");
  int pumps = 0;
  modSoundPlay::SetEventPump([&pumps] { ++pumps; });
  modSoundPlay::PlayTone(440, 32767, 440, 32767, 0.01f, 0, true, "", true, false);
  // The tone is played with no file name, and the pump is run twice during the call.
  EXPECT_EQ(pumps, 2);
  EXPECT_FALSE(desktop::WavPlayer::Shared().Playing());
  EXPECT_EQ(desktop::WavPlayer::LiveCopies(), 0);
  // The shared player and the pump outlive this test, so the pump and the sink string set above
  // are cleared here.
  modSoundPlay::SetEventPump({});
  desktop::WavPlayer::Shared().SetSink("");
}

}  // namespace
