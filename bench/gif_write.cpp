// GIF saving of a 480 x 640 composition: our encoder (the palette made for
// the picture, then giflib's LZW) beside ImageMagick's GIF writer through
// MagickWand in the same process, on the same RGB pixels: its writer as it
// stands (which reduces the colours without dithering) and with the colours
// reduced first with error diffusion. Each run reports the PSNR of the file decoded again
// against the composition (10 log10(255^2 / MSE) over every channel) and
// the file size. The CPU time ratio ours / ImageMagick is printed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <wand/MagickWand.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cpu_ratio.h"
#include "engine/engine.h"
#include "engine_settings.h"
#include "photo_source.h"
#include "platform/base/fileio.h"
#include "platform/pictureio/imageio.h"
#include "platform/pictureio/rgb_encoders.h"

namespace {

// The program's default composition (480 x 640, from a photo-like 4000 x
// 3000 JPEG) as opaque RGB pixels, made once.
const rgbenc::RgbPicture& Composition() {
  static const rgbenc::RgbPicture pic = [] {
    rgbenc::RgbPicture p;
    char name[] = "/tmp/dv_bench_gif_XXXXXX";
    const std::string folder = ::mkdtemp(name);
    const std::string source = folder + "/source.jpg", out = folder + "/composed.png";
    WritePhotoLikeJpeg(source);
    auto settings = enginetest::DefaultSettings();
    settings.Value("ImageSize", "480x640").Value("OutputInfo", "否");
    {
      engine::MainWindowState window;
      engine::Engine e(settings, window);
      e.picBack.SetSize(800, 600);
      window.SourceFileName = source;
      e.CreateImage(out, true, true);
    }
    std::vector<uint8_t> png;
    imageio::Picture decoded;
    if (fileio::ReadWholeFile(out, png) && imageio::DecodePng(png.data(), png.size(), decoded)) {
      p.width = decoded.width;
      p.height = decoded.height;
      p.rgb.resize(static_cast<size_t>(p.width) * p.height * 3);
      for (size_t i = 0; i < p.rgb.size() / 3; ++i) {
        p.rgb[i * 3] = decoded.bgra[i * 4 + 2];
        p.rgb[i * 3 + 1] = decoded.bgra[i * 4 + 1];
        p.rgb[i * 3 + 2] = decoded.bgra[i * 4];
      }
    }
    std::remove(source.c_str());
    std::remove(out.c_str());
    ::rmdir(folder.c_str());
    return p;
  }();
  return pic;
}

// False, with the benchmark marked as skipped, when no composition could be
// made.
bool HaveComposition(benchmark::State& state, const rgbenc::RgbPicture& pic) {
  if (!pic.rgb.empty()) return true;
  state.SkipWithError("no composition");
  return false;
}

double Psnr(const rgbenc::RgbPicture& pic, const std::vector<uint8_t>& gif) {
  imageio::Picture back;
  if (!imageio::DecodeGif(gif.data(), gif.size(), back) || back.width != pic.width || back.height != pic.height) {
    return 0;
  }
  double sum = 0;
  for (size_t i = 0; i < pic.rgb.size() / 3; ++i) {
    for (int c = 0; c < 3; ++c) {
      const double d = static_cast<double>(pic.rgb[i * 3 + c]) - back.bgra[i * 4 + 2 - c];
      sum += d * d;
    }
  }
  const double mse = sum / static_cast<double>(pic.rgb.size());
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

void Report(benchmark::State& state, const rgbenc::RgbPicture& pic, const std::vector<uint8_t>& gif) {
  state.counters["PSNR_dB"] = Psnr(pic, gif);
  state.counters["bytes"] = static_cast<double>(gif.size());
  state.SetLabel(std::to_string(pic.width) + "x" + std::to_string(pic.height) + " composition");
}

void BM_Ours(benchmark::State& state) {
  const rgbenc::RgbPicture& pic = Composition();
  if (!HaveComposition(state, pic)) return;
  std::vector<uint8_t> gif;
  for (auto _ : state) {
    if (!rgbenc::EncodeGIF(pic, gif)) state.SkipWithError("encoding failed");
    benchmark::DoNotOptimize(gif.data());
  }
  Report(state, pic, gif);
}

// ImageMagick from the same RGB bytes to a GIF in memory; with `dither` the
// colours are reduced first, with error diffusion.
void Magick(benchmark::State& state, bool dither) {
  const rgbenc::RgbPicture& pic = Composition();
  if (!HaveComposition(state, pic)) return;
  std::vector<uint8_t> gif;
  for (auto _ : state) {
    MagickWand* wand = NewMagickWand();
    bool ok = MagickConstituteImage(wand, static_cast<size_t>(pic.width), static_cast<size_t>(pic.height), "RGB",
                                    CharPixel, pic.rgb.data()) == MagickTrue;
    if (ok && dither) ok = MagickQuantizeImage(wand, 256, sRGBColorspace, 0, MagickTrue, MagickFalse) == MagickTrue;
    ok = ok && MagickSetImageFormat(wand, "GIF") == MagickTrue;
    size_t length = 0;
    unsigned char* blob = ok ? MagickGetImageBlob(wand, &length) : nullptr;
    if (blob == nullptr) {
      state.SkipWithError("ImageMagick failed");
    } else {
      gif.assign(blob, blob + length);
      MagickRelinquishMemory(blob);
    }
    DestroyMagickWand(wand);
  }
  Report(state, pic, gif);
}

void BM_Magick(benchmark::State& state) { Magick(state, false); }
void BM_MagickDithered(benchmark::State& state) { Magick(state, true); }

}  // namespace

BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Magick)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MagickDithered)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  MagickWandGenesis();
  // One thread, as our encoder uses: CPU time then compares work, not how a
  // loaded machine schedules a thread team.
  MagickSetResourceLimit(ThreadResource, 1);
  const int rc = benchratio::RunAndPrintRatios(argc, argv, "GIF save of a composition, ours / ImageMagick",
                                               {"BM_Ours"}, "BM_Magick");
  MagickWandTerminus();
  return rc;
}
