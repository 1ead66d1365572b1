// What it costs to refuse a picture file that declares more than it holds:
// small files whose headers declare pictures of up to 2^28 pixels, each
// loaded through the surface's reader order (as the composition loads its
// source from the bytes it read) beside gdk-pixbuf's loader given the same
// bytes. Every load runs in a child process of its own, which measures its
// time and its peak resident size above what it held before (VmHWM after
// the peak was reset), and says why the load gave no picture; the large
// files (sparse ones, of up to 937 MiB) are read from their files in each
// role a composition reads them in: the source and the mask through the
// source cache (which reads a file only as far as its header needs), the
// icon through the surface's file load, a texture through the platform
// decoder's, the mask's size from its header: legal ones, and starts that
// no reader takes or that carry a signature or a TGA header their own
// readers refuse. Prints, per file, the time, the peak and the reason of
// both, and the ratio of the times.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/source_cache.h"
#include "image/c32bppDIB.h"
#include "platform/pictureio/imageio.h"
#include "support/declared_files.h"
#include "support/proc_figures.h"

namespace {

using declared::Bytes;

using declared::Bmp;
using declared::Le16;
using declared::Png;
using declared::Tga;

// A GIF whose logical screen and only image are w x h, with `lzw` bytes of
// LZW data (clear codes) and no end.
Bytes Gif(uint16_t w, uint16_t h, size_t lzw) {
  Bytes g = {'G', 'I', 'F', '8', '9', 'a'};
  Le16(g, w);
  Le16(g, h);
  g.insert(g.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x2C});
  Le16(g, 0);
  Le16(g, 0);
  Le16(g, w);
  Le16(g, h);
  g.insert(g.end(), {0, 2});
  while (lzw > 0) {
    const size_t n = std::min<size_t>(lzw, 255);
    g.push_back(static_cast<uint8_t>(n));
    g.insert(g.end(), n, 0x44);  // 3-bit clear codes, again and again
    lzw -= n;
  }
  g.push_back(0);
  return g;
}

// A grey TIFF declaring w x h in one strip of `compression` over `data`
// bytes.
Bytes Tiff(uint32_t w, uint32_t h, size_t data, uint16_t compression = 1) {
  return declared::Tiff(w, h, 8, compression, Bytes(data, 0x80));
}

// How a file is read, as the composition reads it in its roles.
enum class Role {
  InMemory,     // the bytes in memory through the surface's reader order
  SurfaceFile,  // the surface's file load (the icon watermark)
  Cache,        // the source cache (the source, the mask)
  DecoderFile,  // the platform decoder's file read (a texture)
  Size,         // the size its header declares, through the cache (the mask's size)
};

struct Case {
  std::string name;
  std::function<Bytes()> make;
  // Loaded from a file of this size (sparse beyond the bytes made), or from
  // the bytes in memory when 0.
  uint64_t fileBytes = 0;
  Role role = Role::InMemory;
};

// A 64 x 48 JPEG with `bytes` of application segments (metadata, 64 KiB
// each) after its start: legal, however long.
Bytes JpegAfterSegments(size_t bytes) {
  std::vector<uint8_t> pixels(size_t{64} * 48 * 4, 0x80);
  const gdi::PixelView view{pixels.data(), 64, 48, 64 * 4, false};
  Bytes j;
  if (!imageio::EncodeJpeg(view, 90, j) || j.size() < 2) return j;
  Bytes segments;
  for (size_t n = 0; n < bytes; n += 65536) {
    segments.insert(segments.end(), {0xFF, 0xE1, 0xFF, 0xFE});
    segments.resize(segments.size() + 65532, 0x20);
  }
  j.insert(j.begin() + 2, segments.begin(), segments.end());
  return j;
}

// A raw 24-bit TGA header declaring w x h (its pixels the file's hole).
Bytes TgaRaw(uint16_t w, uint16_t h) {
  Bytes t = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Le16(t, w);
  Le16(t, h);
  t.insert(t.end(), {24, 0});
  return t;
}

// A BMP's file header and a 24-bit information header of `headerSize`
// bytes declaring w x h, its rows `pixelsAt` bytes in (the file's hole).
Bytes BmpStart(uint32_t headerSize, uint32_t w, uint32_t h, uint32_t pixelsAt) {
  Bytes b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0};
  declared::Le32(b, pixelsAt);
  declared::Le32(b, headerSize);
  declared::Le32(b, w);
  declared::Le32(b, h);
  Le16(b, 1);
  Le16(b, w > 0 ? 24 : 0);
  b.resize(std::max<size_t>(b.size(), 54), 0);
  return b;
}

// A JPEG's start followed by `unit` again and again, `bytes` long.
Bytes JpegStart(const Bytes& unit, size_t bytes) {
  Bytes j = {0xFF, 0xD8};
  while (j.size() < bytes) j.insert(j.end(), unit.begin(), unit.end());
  j.resize(bytes);
  return j;
}

// A PNG declaring w x h of 8-bit RGB whose one image data chunk declares
// `dataBytes` (the file's hole: zeros).
Bytes PngOverZeros(uint32_t w, uint32_t h, uint32_t dataBytes) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  declared::Be32(ihdr, w);
  declared::Be32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  declared::PngChunk(png, "IHDR", ihdr);
  declared::Be32(png, dataBytes);
  png.insert(png.end(), {'I', 'D', 'A', 'T'});
  return png;
}

// Text, as a user may name a text file as a picture.
Bytes Text(size_t bytes) {
  const std::string line = "Not a picture: a line of text, again and again.\n";
  Bytes t;
  while (t.size() < bytes) t.insert(t.end(), line.begin(), line.end());
  t.resize(bytes);
  return t;
}

// The same file in each role a composition reads it in.
void InEveryRole(std::vector<Case>& cases, const std::string& name, const std::function<Bytes()>& make,
                 uint64_t fileBytes) {
  cases.push_back({name + ", as the source or the mask", make, fileBytes, Role::Cache});
  cases.push_back({name + ", as the icon", make, fileBytes, Role::SurfaceFile});
  cases.push_back({name + ", as a texture", make, fileBytes, Role::DecoderFile});
  cases.push_back({name + ", its size (the mask's)", make, fileBytes, Role::Size});
}

std::vector<Case> MakeCases() {
  std::vector<Case> cases = {
      {"BMP 32-bit 19x14128181, 118 bytes", [] { return Bmp(19, 14128181, 32, 0, Bytes(64, 0x80)); }},
      {"BMP 32-bit 16384x16384, 118 bytes", [] { return Bmp(16384, 16384, 32, 0, Bytes(64, 0x80)); }},
      {"BMP RLE8 16384x16384, 64 bytes of runs",
       [] {
         Bytes runs;
         for (int i = 0; i < 32; ++i) runs.insert(runs.end(), {255, 1});
         return Bmp(16384, 16384, 8, 1, runs);
       }},
      {"PNG 1x2^28, 64 bytes", [] { return Png(1, 1u << 28, 64 - 57); }},
      {"PNG 8192x8192, 64 bytes of data", [] { return Png(8192, 8192, 64); }},
      {"PNG 16384x16384, 64 bytes of data", [] { return Png(16384, 16384, 64); }},
      {"GIF 14000x14000, 64 bytes of LZW data", [] { return Gif(14000, 14000, 64); }},
      {"TIFF 16384x16384 grey, 100 bytes of strip", [] { return Tiff(16384, 16384, 100); }},
      {"TIFF 16384x16384 JPEG, 100 bytes of strip", [] { return Tiff(16384, 16384, 100, 7); }},
      {"TIFF 16384x16384 ZSTD, 100 bytes of strip", [] { return Tiff(16384, 16384, 100, 50000); }},
      {"TIFF 16384x16384 LZMA, 100 bytes of strip", [] { return Tiff(16384, 16384, 100, 34925); }},
      {"TIFF 16384x16384 PixarLog, 100 bytes of strip", [] { return Tiff(16384, 16384, 100, 32909); }},
      {"TIFF 16384x16384 of an unknown coding, 100 bytes", [] { return Tiff(16384, 16384, 100, 12345); }},
      {"TGA RLE 65535x4096, 64 packets", [] { return Tga(65535, 4096, 64); }},
      {"PNG 20000x20000 in a 300 MB file", [] { return Png(20000, 20000, 64); }, uint64_t{300} << 20,
       Role::SurfaceFile},
      {"JPEG start then zeros in a 1 GiB file", [] { return Bytes{0xFF, 0xD8, 0xFF}; }, uint64_t{1} << 30, Role::Cache},
      {"JPEG 16385x16384 after RST0 in a 300 MB file",
       [] {
         Bytes j = {0xFF, 0xD8, 0xFF, 0xD0, 0xFF, 0xC0, 0, 11, 8, 0x40, 0x00, 0x40, 0x01, 1, 1, 0x11, 0};
         return j;
       },
       uint64_t{300} << 20, Role::Cache},
      {"BMP RLE8 16384x16384 of 1,082 bytes, its size (the mask's)",
       [] { return Bmp(16384, 16384, 8, 1, {255, 0, 0, 1}); }, 1082, Role::Size},
  };
  // A legal file costs its size, once, in every role; files whose start
  // refuses them cost their start (and so do those below, whose start
  // carries a signature or a TGA header their own readers refuse).
  InEveryRole(cases, "JPEG after 64 MiB of metadata", [] { return JpegAfterSegments(size_t{64} << 20); }, 0);
  InEveryRole(cases, "256 MiB of text", [] { return Text(size_t{256} << 20); }, 0);
  InEveryRole(cases, "FF D8 00 in a 256 MiB file", [] { return Bytes{0xFF, 0xD8, 0x00, 0x10}; }, uint64_t{256} << 20);
  InEveryRole(cases, "BMP 32-bit 16384x8192 in a 300 MB file", [] { return Bmp(16384, 8192, 32, 0, {}); },
              uint64_t{300} << 20);
  constexpr uint64_t k512MiB = uint64_t{512} << 20;
  InEveryRole(cases, "PNG signature, then zeros, 512 MiB", [] { return Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}; },
              k512MiB);
  InEveryRole(cases, "PNG header of 640x480, then zeros, 1 GiB",
              [] {
                Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
                declared::PngChunk(png, "IHDR", {0, 0, 0x02, 0x80, 0, 0, 0x01, 0xE0, 8, 2, 0, 0, 0});
                return png;
              },
              uint64_t{1} << 30);
  InEveryRole(cases, "\"BM\", then zeros, 512 MiB", [] { return Bytes{'B', 'M'}; }, k512MiB);
  InEveryRole(cases, "\"GIF89a\", then zeros, 512 MiB", [] { return Bytes{'G', 'I', 'F', '8', '9', 'a'}; }, k512MiB);
  InEveryRole(cases, "\"BM\", then zeros, a header of 500 MiB, 512 MiB", [] { return BmpStart(500u << 20, 0, 0, 0); },
              k512MiB);
  constexpr uint64_t k1GiB = uint64_t{1} << 30;
  InEveryRole(cases, "BMP 24-bit 16384x16384, rows 900 MiB in, 1 GiB",
              [] { return BmpStart(40, 16384, 16384, 900u << 20); }, k1GiB);
  cases.push_back({"BMP 24-bit 100x100, rows 900 MiB in, 1 GiB (legal), as the source or the mask",
                   [] { return BmpStart(40, 100, 100, 900u << 20); }, k1GiB, Role::Cache});
  cases.push_back({"TGA RLE 16384x16384 in 8 MiB, its size (the mask's)",
                   [] { return Tga(16384, 16384, size_t{16384} * 16384 / 128); }, 0, Role::Size});
  InEveryRole(cases, "TGA RLE 65535x65535 in a 256 MiB file", [] { return Tga(65535, 65535, 64); }, uint64_t{256} << 20);
  InEveryRole(cases, "TGA raw 65535x5000, 937 MiB", [] { return TgaRaw(65535, 5000); }, 18 + uint64_t{65535} * 5000 * 3);
  InEveryRole(cases, "JPEG start, then restart markers, 256 MiB", [] { return JpegStart({0xFF, 0xD0}, size_t{256} << 20); },
              0);
  InEveryRole(cases, "JPEG start, then fill bytes, 256 MiB", [] { return JpegStart({0xFF}, size_t{256} << 20); }, 0);
  InEveryRole(cases, "PNG 16384x16384 over 300 MB of image data of zeros", [] { return PngOverZeros(16384, 16384, 300000000); },
              uint64_t{300000057});
  return cases;
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = MakeCases();
  return cases;
}

struct Measure {
  double seconds = -1;
  double peakMiB = -1;
  std::string outcome;
};

// Runs `load` in a child: its time, its peak above what it held before, and
// what it says.
Measure InChild(const std::function<std::string()>& load) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    FILE* reset = std::fopen("/proc/self/clear_refs", "w");
    if (reset != nullptr) {
      std::fputs("5", reset);
      std::fclose(reset);
    }
    const long long before = procfig::Figure("/proc/self/status", "VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    const std::string outcome = load();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long long peak = procfig::Figure("/proc/self/status", "VmHWM:") - before;
    char text[512];
    const int n = std::snprintf(text, sizeof text, "%.6f %.1f %s", seconds, peak / 1024.0, outcome.c_str());
    if (n > 0 && ::write(fds[1], text, static_cast<size_t>(std::min<int>(n, sizeof text - 1))) < 0) ::_exit(2);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string report;
  char chunk[512];
  for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) report.append(chunk, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  Measure m;
  char outcome[512] = {0};
  if (std::sscanf(report.c_str(), "%lf %lf %511[^\n]", &m.seconds, &m.peakMiB, outcome) >= 2) m.outcome = outcome;
  return m;
}

// The bytes of a case, written to a file of its size when it has one.
struct Input {
  Bytes bytes;
  std::string path;
  ~Input() {
    if (!path.empty()) ::unlink(path.c_str());
  }
};

void Prepare(const Case& c, Input& in) {
  in.bytes = c.make();
  if (c.role == Role::InMemory) return;
  char name[] = "/tmp/refusal-cost-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd < 0) return;
  in.path = name;
  const uint64_t size = std::max<uint64_t>(c.fileBytes, in.bytes.size());
  if (::write(fd, in.bytes.data(), in.bytes.size()) != static_cast<ssize_t>(in.bytes.size()) ||
      ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    in.path.clear();
  }
  ::close(fd);
}

std::map<std::string, std::map<std::string, Measure>>& Seen() {
  static std::map<std::string, std::map<std::string, Measure>> seen;
  return seen;
}

void Report(benchmark::State& state, const char* family, const Case& c, const Measure& m) {
  state.SetIterationTime(m.seconds > 0 ? m.seconds : 0);
  state.counters["peak_MiB"] = m.peakMiB;
  state.SetLabel(c.name.c_str());
  Seen()[c.name][family] = m;
}

void BM_ReaderOrder(benchmark::State& state) {
  const Case& c = Cases()[static_cast<size_t>(state.range(0))];
  Input in;
  Prepare(c, in);
  for (auto _ : state) {
    const Measure m = InChild([&] {
      switch (c.role) {
        case Role::Cache: {
          engine::SourceCache cache;
          return cache.Get(in.path) != nullptr ? std::string("a picture") : cache.Failure().Text();
        }
        case Role::Size: {
          engine::SourceCache cache;
          int64_t w = 0, h = 0;
          return cache.DeclaredSize(in.path, w, h) ? std::to_string(w) + "x" + std::to_string(h)
                                                   : cache.Failure().Text();
        }
        case Role::DecoderFile: {
          imageio::Picture picture;
          return imageio::DecodeFile(in.path, picture) ? std::string("a picture") : picture.Failure().Text();
        }
        case Role::InMemory:
        case Role::SurfaceFile: break;
      }
      c32bppDIB dib;
      const bool ok = in.path.empty() ? dib.LoadPicture_Stream(in.bytes) : dib.LoadPicture_File(in.path);
      return ok ? std::string("a picture") : dib.LoadFailure().Text();
    });
    Report(state, "ours", c, m);
  }
}

void BM_GdkPixbuf(benchmark::State& state) {
  const Case& c = Cases()[static_cast<size_t>(state.range(0))];
  Input in;
  Prepare(c, in);
  for (auto _ : state) {
    const Measure m = InChild([&] {
      GError* error = nullptr;
      GdkPixbuf* pixbuf = nullptr;
      if (c.role == Role::Size) {
        int w = 0, h = 0;
        return gdk_pixbuf_get_file_info(in.path.c_str(), &w, &h) != nullptr ? std::to_string(w) + "x" + std::to_string(h)
                                                                            : std::string("no size");
      }
      if (in.path.empty()) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        if (gdk_pixbuf_loader_write(loader, in.bytes.data(), in.bytes.size(), &error) &&
            gdk_pixbuf_loader_close(loader, &error)) {
          pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
          if (pixbuf != nullptr) g_object_ref(pixbuf);
        } else {
          gdk_pixbuf_loader_close(loader, nullptr);
        }
        g_object_unref(loader);
      } else {
        pixbuf = gdk_pixbuf_new_from_file(in.path.c_str(), &error);
      }
      std::string outcome = pixbuf != nullptr ? "a picture" : error != nullptr ? error->message : "no picture";
      if (pixbuf != nullptr) g_object_unref(pixbuf);
      if (error != nullptr) g_error_free(error);
      return outcome;
    });
    Report(state, "gdk-pixbuf", c, m);
  }
}

void AllCases(benchmark::internal::Benchmark* b) {
  for (size_t i = 0; i < Cases().size(); ++i) b->Arg(static_cast<int64_t>(i));
  b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ReaderOrder)->Apply(AllCases);
BENCHMARK(BM_GdkPixbuf)->Apply(AllCases);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\nThe cost of each file (time, peak resident size above the start, outcome):\n");
  for (const Case& c : Cases()) {
    const auto found = Seen().find(c.name);
    if (found == Seen().end()) continue;
    std::printf("%s\n", c.name.c_str());
    for (const char* family : {"ours", "gdk-pixbuf"}) {
      const auto m = found->second.find(family);
      if (m == found->second.end()) continue;
      std::printf("  %-10s %9.3f s %9.1f MiB  %s\n", family, m->second.seconds, m->second.peakMiB,
                  m->second.outcome.c_str());
    }
    const auto ours = found->second.find("ours"), ref = found->second.find("gdk-pixbuf");
    if (ours != found->second.end() && ref != found->second.end() && ref->second.seconds > 0) {
      std::printf("  time ratio ours / gdk-pixbuf: %.2f\n", ours->second.seconds / ref->second.seconds);
    }
  }
  benchmark::Shutdown();
  return 0;
}
