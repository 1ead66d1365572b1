// The source as a composition reads and holds it: a file rewritten in place
// with its old size and time put back composes its new picture; one
// composition reads the source file once, whatever its format; a source a
// little larger than the picture made from it does not hold a third picture
// at the peak; and a workspace that shows the source takes what the
// composition decoded instead of decoding a picture that was let go again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/modSavePic.h"
#include "engine/engine_fixture.h"
#include "engine/noisy_pictures.h"
#include "engine/rules.h"
#include "platform/base/fileio.h"
#include "platform/base/modCommon.h"
#include "platform/base/picture_admission.h"
#include "platform/draw/pixel_memory.h"
#include "support/child_process.h"
#include "support/declared_files.h"
#include "support/declared_pictures.h"
#include "support/jpeg_fixtures.h"
#include "support/proc_figures.h"
#include "support/picture_fixtures.h"
#include "support/watchdog.h"

namespace {

using enginetest::EngineTest;
using enginetest::NoisySurface;
using enginetest::WriteIcon;

// A 24-bit BMP of w x h pixels of one colour (0xRRGGBB): the same size of
// file whatever the colour.
std::vector<uint8_t> SolidBmp(int32_t w, int32_t h, uint32_t rgb) {
  const uint32_t row = (static_cast<uint32_t>(w) * 3 + 3) / 4 * 4;
  const uint32_t pixels = row * static_cast<uint32_t>(h);
  std::vector<uint8_t> b(54 + pixels, 0);
  const auto put32 = [&b](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  b[26] = 1;
  b[28] = 24;
  put32(34, pixels);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = b.data() + 54 + y * row + x * 3;
      p[0] = static_cast<uint8_t>(rgb);
      p[1] = static_cast<uint8_t>(rgb >> 8);
      p[2] = static_cast<uint8_t>(rgb >> 16);
    }
  }
  return b;
}

// Runs `body` in a child process (so that its figures are its own) and
// returns the lines "key=value" it reports. The child is waited for a
// bounded time and ended when it takes longer.
std::map<std::string, std::string> InChild(const std::function<std::string()>& body, double seconds) {
  std::map<std::string, std::string> seen;
  int fds[2];
  if (::pipe(fds) != 0) {
    ADD_FAILURE() << "no pipe";
    return seen;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    const std::string report = body();
    const ssize_t n = ::write(fds[1], report.data(), report.size());
    ::_exit(n == static_cast<ssize_t>(report.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  int status = 0;
  const bool ended = child > 0 && testutil::WaitForExit(child, seconds * testutil::kPatience, status);
  std::string report;
  char chunk[4096];
  for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) report.append(chunk, static_cast<size_t>(n));
  ::close(fds[0]);
  EXPECT_TRUE(ended) << "the child did not end in time";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << report;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) seen[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return seen;
}


// A file rewritten with the same size and its old modification time put
// back, in place (its inode kept, as a copy onto it keeps it) or by a new
// file renamed over it (as a copy that keeps times does), composes its new
// picture: red before, blue after.
TEST_F(EngineTest, ASourceRewrittenWithItsSizeAndTimeComposesItsNewPicture) {
  settings.Value("ImageSize", "原始尺寸").Value("ImageFormat", "bmp");
  struct Case {
    const char* name;
    std::function<bool(const std::string& path, const std::vector<uint8_t>& bytes)> rewrite;
  };
  const Case cases[] = {
      {"in place",
       [](const std::string& path, const std::vector<uint8_t>& bytes) {
         const int fd = ::open(path.c_str(), O_WRONLY);
         if (fd < 0) return false;
         const bool ok = ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
         return ::close(fd) == 0 && ok;
       }},
      {"renamed over it",
       [](const std::string& path, const std::vector<uint8_t>& bytes) {
         return testutil::WriteFile(path + ".new", bytes) && ::rename((path + ".new").c_str(), path.c_str()) == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = pictures.File(std::string("solid-") + (c.name[0] == 'i' ? "a" : "b") + ".bmp");
    ASSERT_TRUE(testutil::WriteFile(source, SolidBmp(64, 48, 0xFF0000)));
    struct stat before {};
    ASSERT_EQ(::stat(source.c_str(), &before), 0);
    state.SourceFileName = source;
    engine.CreateImage("", false, true);
    c32bppDIB first;
    ASSERT_TRUE(Composed(first));
    EXPECT_EQ(first.GetPixel(32, 24), 0x0000FF) << "not the red picture";

    ASSERT_TRUE(c.rewrite(source, SolidBmp(64, 48, 0x0000FF)));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(source.c_str(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    engine.CreateImage("", false, true);
    c32bppDIB second;
    ASSERT_TRUE(Composed(second));
    EXPECT_EQ(second.GetPixel(32, 24), 0xFF0000) << "the old picture was composed again";
  }
}

// One composition reads its source file once: the bytes read are at most
// 1.1 times the file's size and 128 KiB, counted by the system for the
// process (/proc/self/io) in a child whose fonts and settings were read by
// a composition before. Each format's file, made here, is larger than
// 160 KiB, so that a second reading of it (twice its size) passes that
// allowance. The sizes come from the
// decoders, so the output size of each is also checked. A source the
// workspace shows ("来源图象") at a larger scale than the picture needs
// is read once too: a JPEG decoded for the picture at a quarter of its
// size is decoded for the workspace at a half from the same bytes.
TEST_F(EngineTest, OneCompositionReadsItsSourceOnce) {
  c32bppDIB noise;
  ASSERT_TRUE(NoisySurface(noise, 480, 360));
  c32bppDIB icon;
  ASSERT_TRUE(NoisySurface(icon, 256, 256));
  struct Case {
    const char* name;
    int32_t width, height;
    std::function<bool(const std::string&)> write;
  };
  const auto save = [&noise](const char* extension) {
    return [&noise, extension](const std::string& path) {
      return modSavePic::SaveImageFile(noise.Handle(), path, extension, 100, 24, 1).ok();
    };
  };
  c32bppDIB wide;
  ASSERT_TRUE(NoisySurface(wide, 1600, 1200));
  const Case cases[] = {
      {"png", 480, 360, [&noise](const std::string& p) { return noise.SaveToFile_PNG(p, false).ok(); }},
      {"jpg", 480, 360, [&noise](const std::string& p) { return noise.SaveToFile_JPG(p, 100, false).ok(); }},
      {"tiff", 480, 360, save(".tiff")},
      {"bmp", 480, 360, save(".bmp")},
      {"gif", 480, 360, save(".gif")},
      {"tga", 480, 360, [&noise](const std::string& p) { return noise.SaveToFile_TGA(p, false, false, false, false).ok(); }},
      {"ico", 256, 256, [&icon](const std::string& p) { return WriteIcon(p, icon); }},
      // Shown by the workspace (800 x 600) at half its size while the
      // picture takes a fifth of it: the JPEG is decoded at two scales,
      // from the one read.
      {"jpg on the source background", 240, 240,
       [&wide](const std::string& p) { return wide.SaveToFile_JPG(p, 90, false).ok(); }},
      {"png on the source background", 240, 240,
       [&wide](const std::string& p) { return wide.SaveToFile_PNG(p, false).ok(); }},
  };
  const auto onTheSourceBackground = [](const Case& c) { return std::string(c.name).find("background") != std::string::npos; };
  std::map<std::string, long long> sizes;
  for (const Case& c : cases) {
    const std::string path = pictures.File(std::string("noise.") + c.name);
    ASSERT_TRUE(c.write(path)) << c.name;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    ASSERT_GT(st.st_size, 160 << 10) << c.name << ": too small a file to see a second reading";
    sizes[c.name] = st.st_size;
  }
  const std::string warm = Source("warm.png", 40, 30);
  settings.Value("ImageSize", "原始尺寸");
  const auto seen = InChild(
      [&] {
        std::string report;
        state.SourceFileName = warm;
        engine.CreateImage("", false, true);
        for (const Case& c : cases) {
          state.SourceFileName = pictures.File(std::string("noise.") + c.name);
          const bool background = onTheSourceBackground(c);
          settings.Value("ImageSize", background ? "240x240" : "原始尺寸")
              .Value("CreateCheckerBoard", background ? "来源图象" : "透明样式");
          const long long before = procfig::Figure("/proc/self/io", "rchar:");
          engine.CreateImage("", false, true);
          const long long after = procfig::Figure("/proc/self/io", "rchar:");
          report += std::string(c.name) + "=" + std::to_string(after - before) + "\n";
          report += std::string(c.name) + " size=" + std::to_string(state.OutputWidth) + "x" +
                    std::to_string(state.OutputHeight) + "\n";
        }
        return report;
      },
      60);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(seen.count(c.name), 1u) << "no figure";
    const long long read = std::atoll(seen.at(c.name).c_str());
    const long long size = sizes[c.name];
    EXPECT_GE(read, size) << "the file was not read whole";
    EXPECT_LE(read, size * 11 / 10 + (128 << 10)) << "read " << read << " bytes of a file of " << size;
    EXPECT_EQ(seen.at(std::string(c.name) + " size"), std::to_string(c.width) + "x" + std::to_string(c.height));
  }
}

// A source a little larger than the picture made from it (2150 x 2150 made
// into 2000 x 2000, as a photo made into a somewhat smaller picture) holds
// at the composition's peak the source and one picture, as one of the
// picture's own size does: its peak is at most 1.15 times that one's (a
// third picture would make it about 1.5 times). Each composition runs in a
// child of its own, which composed a small picture first; its peak resident
// size (VmHWM) is reset before the composition and counted from what it
// held then. Both sources are let go as large ones are (KeepPixels 0).
TEST_F(EngineTest, ASourceALittleLargerThanThePictureHoldsNoThirdPicture) {
  settings.Value("ImageRadiusSize", "40").Value("ImageFormat", "png");
  const std::string warm = Source("warm.png", 40, 30);
  const auto peak = [&](int32_t side) -> long long {
    c32bppDIB s;
    const std::string path = pictures.File("halves" + std::to_string(side) + ".jpg");
    if (!imgtest::RedBlueHalves(s, side, side) || !s.SaveToFile_JPG(path, 90, false).ok()) return -1;
    s.DestroyDIB();
    const auto seen = InChild(
        [&] {
          engine.Cache().KeepPixels = 0;
          state.SourceFileName = warm;
          settings.Value("ImageSize", "40x30");
          engine.CreateImage("", false, true);
          settings.Value("ImageSize", "2000x2000");
          FILE* reset = std::fopen("/proc/self/clear_refs", "w");
          const bool cleared = reset != nullptr && std::fputs("5", reset) >= 0;
          if (reset == nullptr || std::fclose(reset) != 0 || !cleared) return std::string("reset=no\n");
          const long long before = procfig::Figure("/proc/self/status", "VmRSS:");
          state.SourceFileName = path;
          engine.CreateImage("", false, true);
          const long long high = procfig::Figure("/proc/self/status", "VmHWM:");
          return "peak=" + std::to_string((high - before) * 1024) + "\nsize=" + std::to_string(state.OutputWidth) +
                 "\n";
        },
        120);
    if (seen.count("reset") != 0) return -2;
    EXPECT_EQ(seen.count("size") ? seen.at("size") : "", "2000");
    return seen.count("peak") ? std::atoll(seen.at("peak").c_str()) : -1;
  };
  const long long own = peak(2000);
  if (own == -2) GTEST_SKIP() << "this system does not reset a process's peak size";
  const long long larger = peak(2150);
  constexpr long long kPicture = 2000LL * 2000 * 4;
  ASSERT_GE(own, 2 * kPicture * 9 / 10) << "the peak holds less than the source and the box: not measured";
  EXPECT_LE(larger, own * 115 / 100) << "peak " << larger << " bytes beside " << own << " for a source of the picture's size";
}

// A workspace that shows the source ("来源图象") takes the source from the
// composition: a large source that the composition let go after drawing it
// is not decoded again for the workspace, nor kept whole after it; a copy
// averaged down to the workspace's scale serves the workspace, the
// redisplay after a resize included. Where the workspace needs more than
// half the source's resolution, the source it decodes is let go once drawn,
// as the composition lets its own go. Either way the workspace shows the
// source: red on the left, blue on the right.
TEST_F(EngineTest, AWorkspaceShowingTheSourceTakesWhatTheCompositionDecoded) {
  settings.Value("CreateCheckerBoard", "来源图象").Value("ImageSize", "原始尺寸").Value("OutputInfo", "否");
  constexpr int64_t kKeep = 40000;  // a quarter of the source and more, a third of it less
  struct Case {
    const char* format;
    int32_t workspaceW, workspaceH;
    uint64_t decodes;        // after a composition and a redisplay
    int64_t keptAtMost;      // pixels kept after each
  };
  const Case cases[] = {
      {"png", 160, 120, 1, kKeep}, {"jpg", 160, 120, 1, kKeep},
      {"png", 800, 600, 3, 0},     {"jpg", 800, 600, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " on " + std::to_string(c.workspaceW) + "x" + std::to_string(c.workspaceH));
    c32bppDIB halves;
    ASSERT_TRUE(imgtest::RedBlueHalves(halves, 400, 300));
    const std::string path = pictures.File(std::string("halves.") + c.format);
    ASSERT_TRUE(c.format[0] == 'p' ? halves.SaveToFile_PNG(path, false).ok()
                                   : halves.SaveToFile_JPG(path, 95, false).ok());
    engine::MainWindowState st;
    engine::Engine e(settings, st);
    e.picBack.SetSize(c.workspaceW, c.workspaceH);
    e.Clock = engine.Clock;
    e.Cache().KeepPixels = kKeep;
    st.SourceFileName = path;
    e.CreateImage("", false, true);
    ASSERT_EQ(st.OutputWidth, 400);
    EXPECT_LE(e.Cache().KeptPixels(), c.keptAtMost) << "kept after the composition";
    e.CreateImage("", false, false);
    EXPECT_LE(e.Cache().KeptPixels(), c.keptAtMost) << "kept after the redisplay";
    EXPECT_EQ(e.Cache().DecodeCount(), c.decodes);
    e.PaintWorkspace(400, 300, false);
    const auto channels = [&e](int x, int y) {
      const int64_t colour = e.picBack.Point(x, y);
      return std::to_string(colour & 0xFF) + "," + std::to_string(colour >> 8 & 0xFF) + "," +
             std::to_string(colour >> 16 & 0xFF);
    };
    const int64_t left = e.picBack.Point(2, c.workspaceH / 2), right = e.picBack.Point(c.workspaceW - 3, c.workspaceH / 2);
    EXPECT_TRUE((left & 0xFF) > 200 && (left >> 16 & 0xFF) < 60) << "left " << channels(2, c.workspaceH / 2);
    EXPECT_TRUE((right & 0xFF) < 60 && (right >> 16 & 0xFF) > 200)
        << "right " << channels(c.workspaceW - 3, c.workspaceH / 2);
  }
}

// A 4000 x 3000 JPEG of noise, about 10 MB (so that the cache lets its
// picture go when it is drawn at about its size, and its file shows on the
// heap).
std::string LargeNoisyJpeg(const testutil::TempDir& pictures) {
  c32bppDIB noise;
  const std::string path = pictures.File("large.jpg");
  return NoisySurface(noise, 4000, 3000) && noise.SaveToFile_JPG(path, 90, false).ok() ? path : "";
}

// The same settings make the same picture after a large source was let go
// for the workspace's copy: a 4000 x 3000 JPEG composed at its own size,
// with the workspace (800 x 600) showing the source ("来源图象"), leaves a
// copy averaged down to a quarter for the workspace; the composition at a
// quarter (1000 x 750) that follows decodes the JPEG at a quarter, as a
// fresh engine does, and makes its very pixels.
TEST_F(EngineTest, TheWorkspacesCopyOfALargeSourceNeverServesAComposition) {
  const std::string jpg = LargeNoisyJpeg(pictures);
  ASSERT_FALSE(jpg.empty());
  settings.Value("CreateCheckerBoard", "来源图象").Value("OutputInfo", "否");
  const auto quarter = [&](bool afterTheFullSize) {
    engine::MainWindowState s;
    engine::Engine e(settings, s);
    e.picBack.SetSize(800, 600);
    e.Clock = engine.Clock;
    s.SourceFileName = jpg;
    if (afterTheFullSize) {
      settings.Value("ImageSize", "原始尺寸");
      e.CreateImage("", false, true);
      EXPECT_EQ(s.OutputWidth, 4000);
      EXPECT_EQ(e.Cache().KeptPixels(), 1000 * 750) << "no copy for the workspace: not the case looked at";
    }
    settings.Value("ImageSize", "1000x750");
    e.CreateImage("", false, true);
    EXPECT_EQ(s.OutputWidth, 1000);
    return s.ComposedPicture.Bytes();
  };
  const std::vector<uint8_t> fresh = quarter(false);
  ASSERT_FALSE(fresh.empty());
  EXPECT_TRUE(quarter(true) == fresh) << "another picture after the workspace's copy";
}

// The file sizes around the limit of what is read of a picture file.
constexpr uint64_t kLimit = fileio::kMaxReadBytes;

// A file larger than a picture file is read is refused as too large
// ("文件过大") from its size, before any of it is read, and the
// composition tells it and writes nothing; a file of exactly that size is
// read. With the limit set to a noisy PNG's own size (about 180 KiB, so
// that a read of it shows in the bytes the process read), that PNG
// composes, and with one byte less it is refused having read nothing. Files
// of about 1 GiB (a hole after a few bytes) end in well under a second,
// the watchdog ends a check that does not: a JPEG of 1 GiB is sized from
// its header; one byte more refuses a JPEG, the start of one without a
// frame header, and one declaring 16385 x 16384.
TEST_F(EngineTest, AFileOverTheReadLimitIsRefusedFromItsSizeAndOneOfTheLimitIsTaken) {
  Answer(true);
  settings.Value("ImageSize", "40x30").Value("ImageFormat", "png");
  c32bppDIB noise;
  ASSERT_TRUE(NoisySurface(noise, 300, 200));
  const std::string png = pictures.File("noise.png");
  ASSERT_TRUE(noise.SaveToFile_PNG(png, false).ok());
  struct stat st {};
  ASSERT_EQ(::stat(png.c_str(), &st), 0);
  ASSERT_GT(st.st_size, 128 << 10);
  for (const bool over : {false, true}) {
    SCOPED_TRACE(over ? "one byte over the limit" : "of the limit");
    engine::MainWindowState s;
    engine::Engine e(settings, s);
    e.Cache().MaxFileBytes = static_cast<uint64_t>(st.st_size) - (over ? 1 : 0);
    const long long before = procfig::Figure("/proc/self/io", "rchar:");
    const fileio::IoResult decodes = e.SourceDecodes(png);
    const long long read = procfig::Figure("/proc/self/io", "rchar:") - before;
    ::unlink(pictures.File("noise_40x30_dv.png").c_str());
    messages.clear();
    s.SourceFileName = png;
    e.CreateImage("", true, true);
    if (over) {
      EXPECT_EQ(decodes.reason, fileio::Reason::TooLarge);
      EXPECT_LT(read, 16 << 10) << "the file was read";
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], engine::LostSourceMessage(png, "文件过大"));
      EXPECT_FALSE(modCommon::FileExists(pictures.File("noise_40x30_dv.png")));
    } else {
      EXPECT_TRUE(decodes.ok()) << decodes.Text();
      EXPECT_GE(read, st.st_size);
      EXPECT_TRUE(messages.empty()) << messages.front();
      EXPECT_TRUE(modCommon::FileExists(pictures.File("noise_40x30_dv.png")));
    }
  }

  const std::vector<uint8_t> jpeg = testutil::SmallJpeg(64, 48);
  struct Big {
    const char* name;
    std::vector<uint8_t> start;
    uint64_t size;
  } const bigs[] = {
      {"a JPEG of the limit", jpeg, kLimit},
      {"a JPEG one byte over", jpeg, kLimit + 1},
      {"a JPEG start without a frame header one byte over", {0xFF, 0xD8, 0xFF}, kLimit + 1},
      {"a JPEG declaring 16385 x 16384 one byte over", testutil::JpegDeclaring(jpeg, 16385, 16384), kLimit + 1},
  };
  for (const Big& big : bigs) {
    SCOPED_TRACE(big.name);
    const std::string path = pictures.File("big.jpg");
    ASSERT_TRUE(testutil::WriteWithHole(path, big.start, big.size));
    engine::MainWindowState s;
    engine::Engine e(settings, s);
    messages.clear();
    testutil::WithinTime(10, big.name, [&] {
      const fileio::IoResult decodes = e.SourceDecodes(path);
      if (big.size == kLimit) {
        EXPECT_TRUE(decodes.ok()) << decodes.Text();
        int32_t w = 0, h = 0;
        EXPECT_TRUE(e.Cache().Size(path, w, h));
        EXPECT_EQ(w, 64);
        EXPECT_EQ(h, 48);
        return;
      }
      EXPECT_EQ(decodes.reason, fileio::Reason::TooLarge) << decodes.Text();
      s.SourceFileName = path;
      e.CreateImage("", true, true);
    });
    if (big.size == kLimit) continue;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], engine::LostSourceMessage(path, "文件过大"));
    EXPECT_FALSE(modCommon::FileExists(pictures.File("big_40x30_dv.png")));
  }
}

// `jpeg` with `bytes` put right after its start.
std::vector<uint8_t> AfterStart(std::vector<uint8_t> jpeg, const std::vector<uint8_t>& bytes) {
  jpeg.insert(jpeg.begin() + 2, bytes.begin(), bytes.end());
  return jpeg;
}

// `jpeg` with its frame header's marker (a baseline one) made `code`.
std::vector<uint8_t> FrameKind(std::vector<uint8_t> jpeg, uint8_t code) {
  const size_t at = jpegfix::Marker(jpeg, 0xC0);
  if (at != 0) jpeg[at + 1] = code;
  return jpeg;
}

// A file whose header declares a picture no memory may hold is refused as
// too large, with the size it declares, having read only its start: each
// file is 300 MB long (a hole after the header), and the child that asks
// reads less than 1 MiB of it; a JPEG whose frame header lies behind 3 MiB
// of other segments, less than twice as far as the header lies. A JPEG's
// frame header is found behind each marker without a length (a restart
// marker, TEM) and whatever kind of frame the decoder reads it in.
TEST_F(EngineTest, APictureNoMemoryHoldsIsRefusedFromItsHeaderWithoutReadingTheRest) {
  constexpr uint64_t kFile = uint64_t{300} << 20;
  const std::vector<uint8_t> jpeg = testutil::JpegDeclaring(testutil::SmallJpeg(64, 48), 16385, 16384);
  const std::vector<uint8_t> far = testutil::JpegBehindSegments(jpeg, 48);
  struct Case {
    std::string name;
    std::vector<uint8_t> start;
    int64_t width, height;
    long long readAtMost;
  };
  std::vector<Case> cases = {
      {"png", testutil::PngDeclaring(20000, 20000), 20000, 20000, 1 << 20},
      {"gif", testutil::GifDeclaring(65535, 65535), 65535, 65535, 1 << 20},
      {"bmp", testutil::BmpDeclaring(30000, -30000), 30000, 30000, 1 << 20},
      {"jpg", jpeg, 16385, 16384, 1 << 20},
      {"far.jpg", far, 16385, 16384, 2LL * static_cast<long long>(far.size())},
      {"tem.jpg", AfterStart(jpeg, {0xFF, 0x01}), 16385, 16384, 1 << 20},
      {"progressive.jpg", jpegfix::Declaring(16385, 16384, true), 16385, 16384, 1 << 20},
  };
  for (uint8_t n = 0; n < 8; ++n) {
    const uint8_t rst = static_cast<uint8_t>(0xD0 + n);
    cases.push_back({"rst" + std::to_string(n) + ".jpg", AfterStart(jpeg, {0xFF, rst, 0xFF, 0xFF, rst}), 16385,
                     16384, 1 << 20});
  }
  for (const uint8_t code : {0xC1, 0xC2, 0xC9, 0xCA}) {
    cases.push_back({"sof" + std::to_string(code - 0xC0) + ".jpg", FrameKind(jpeg, code), 16385, 16384, 1 << 20});
  }
  for (const Case& c : cases) {
    ASSERT_TRUE(testutil::WriteWithHole(pictures.File("huge." + c.name), c.start, kFile)) << c.name;
  }
  const auto seen = InChild(
      [&] {
        std::string report;
        for (const Case& c : cases) {
          const long long before = procfig::Figure("/proc/self/io", "rchar:");
          const fileio::IoResult decodes = engine.SourceDecodes(pictures.File("huge." + c.name));
          const long long read = procfig::Figure("/proc/self/io", "rchar:") - before;
          report += c.name + "=" + decodes.Text() + " read " + std::to_string(read) + "\n";
        }
        return report;
      },
      60);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(seen.count(c.name), 1u);
    const std::string& told = seen.at(c.name);
    const std::string reason = fileio::ReasonText(fileio::Reason::PictureTooLarge, 0, c.width, c.height);
    EXPECT_EQ(told.substr(0, told.find(" read ")), reason);
    const long long read = std::atoll(told.substr(told.find(" read ") + 6).c_str());
    EXPECT_LE(read, c.readAtMost) << "of a file of " << kFile;
  }
}

// A JPEG's frame header is looked for through its segments and at most
// 64 KiB of bytes outside them: a file of 1 GiB (a hole after its start)
// whose start is followed by anything but segments (zeros, fill bytes,
// markers without a length) is told damaged having read a few hundred KiB
// of it; a picture with 64 KiB of stray bytes after its first segment is
// read, one with a byte more is damaged.
TEST_F(EngineTest, AJpegWithoutAFrameHeaderWhereOneMustBeIsToldDamagedHavingReadOnlyItsStart) {
  for (const testutil::StrayJpeg& c : testutil::StrayJpegs()) {
    SCOPED_TRACE(c.name);
    const std::string path = pictures.File("stray.jpg");
    ASSERT_TRUE(c.Write(path));
    const auto seen = InChild(
        [&] {
          const long long before = procfig::Figure("/proc/self/io", "rchar:");
          const fileio::IoResult decodes = engine.SourceDecodes(path);
          const long long read = procfig::Figure("/proc/self/io", "rchar:") - before;
          int32_t w = 0, h = 0;
          const bool sized = engine.Cache().Size(path, w, h);
          return "told=" + decodes.Text() + "\nread=" + std::to_string(read) + "\nsize=" +
                 (sized ? std::to_string(w) + "x" + std::to_string(h) : "none") + "\n";
        },
        60);
    ASSERT_EQ(seen.count("told"), 1u);
    if (c.damaged) {
      EXPECT_EQ(seen.at("told"), fileio::ReasonText(fileio::Reason::NotAPicture, 0, 0, 0));
      EXPECT_EQ(seen.at("size"), "none");
      EXPECT_LE(std::atoll(seen.at("read").c_str()), static_cast<long long>(c.start.size()) + (512 << 10));
    } else {
      EXPECT_EQ(seen.at("told"), "");
      EXPECT_EQ(seen.at("size"), "64x48");
    }
  }
}

// Every source that gives no picture is told with its true reason, and
// never with a size of 0 x 0: a file too large, a damaged picture (a JPEG
// whose header reads and whose scan cannot be decoded, as the readers find
// it once the scaled decode failed; a PNG whose data could not fill the
// picture it declares), a picture too large with the size its file
// declares. Nothing is written.
TEST_F(EngineTest, EverySourceThatGivesNoPictureIsToldWithItsTrueReason) {
  Answer(true);
  settings.Value("ImageSize", "240x240").Value("ImageFormat", "png");
  const std::vector<uint8_t> jpeg = testutil::SmallJpeg(64, 48);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint64_t size;  // with a hole after the bytes; 0: as they are
    std::function<std::string(const std::string&)> message;
  } const cases[] = {
      {"a 64 x 48 JPEG past 1 GiB", jpeg, kLimit + 1,
       [](const std::string& p) { return engine::LostSourceMessage(p, "文件过大"); }},
      {"a JPEG whose scan names a code table it does not define", testutil::JpegWithUndefinedCodeTable(jpeg), 0,
       [](const std::string& p) { return engine::LostSourceMessage(p, "不是图片，或图片已损坏"); }},
      {"a JPEG declaring 16385 x 16384", testutil::JpegDeclaring(jpeg, 16385, 16384), 0,
       [](const std::string& p) { return engine::TooLargeSourceMessage(p, 16385, 16384); }},
      {"a PNG declaring 20000 x 20000", testutil::PngDeclaring(20000, 20000), 0,
       [](const std::string& p) { return engine::TooLargeSourceMessage(p, 20000, 20000); }},
  };
  const auto damaged = [](const std::string& p) { return engine::LostSourceMessage(p, "不是图片，或图片已损坏"); };
  // Pictures within the limit whose few bytes of data could never fill
  // them are damaged, not too large (the complete ones compose).
  const Case unfillable[] = {
      {"a 57-byte PNG declaring 8192 x 8192", testutil::PngDeclaring(8192, 8192), 0, damaged},
      {"a 57-byte PNG declaring 8193 x 8193", testutil::PngDeclaring(8193, 8193), 0, damaged},
      {"a 57-byte PNG declaring 16384 x 16384", testutil::PngDeclaring(16384, 16384), 0, damaged},
      {"a 57-byte PNG declaring 1 x 2^28", testutil::PngDeclaring(1, 1u << 28), 0, damaged},
  };
  std::vector<const Case*> all;
  for (const Case& c : cases) all.push_back(&c);
  for (const Case& c : unfillable) all.push_back(&c);
  for (const Case* one : all) {
    const Case& c = *one;
    SCOPED_TRACE(c.name);
    const std::string path = pictures.File("refused.img");
    ASSERT_FALSE(c.bytes.empty());
    ASSERT_TRUE(c.size == 0 ? testutil::WriteFile(path, c.bytes) : testutil::WriteWithHole(path, c.bytes, c.size));
    engine::MainWindowState s;
    engine::Engine e(settings, s);
    s.SourceFileName = path;
    messages.clear();
    testutil::WithinTime(10, c.name, [&] { e.CreateImage("", true, true); });
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], c.message(path));
    EXPECT_EQ(messages[0].find("（0x0）"), std::string::npos) << messages[0];
    EXPECT_EQ(testutil::FilesIn(pictures.path()), std::vector<std::string>{"refused.img"});
    ::unlink(path.c_str());
    testutil::Progress();
  }
}

// The search for a JPEG's frame header ends at the file's end: the start of
// a JPEG without one, some hundreds of KiB long (segments, bytes that are
// no marker, a frame header cut off), is refused as damaged at once, the
// watchdog ends a search that does not end.
TEST_F(EngineTest, TheSearchForAJpegHeaderEndsAtTheFilesEnd) {
  const auto segments = [](size_t bytes) {
    std::vector<uint8_t> j = {0xFF, 0xD8};
    while (j.size() < bytes) {
      j.insert(j.end(), {0xFF, 0xE1, 0xFF, 0xFF});
      j.resize(j.size() + 65533, 0x20);
    }
    return j;
  };
  std::vector<uint8_t> noMarkers(300 << 10, 0);
  noMarkers[0] = 0xFF, noMarkers[1] = 0xD8, noMarkers[2] = 0xFF;
  std::vector<uint8_t> cut = segments(200 << 10);
  cut.insert(cut.end(), {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00});
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {{"segments", segments(300 << 10)}, {"no markers", noMarkers}, {"a frame header cut off", cut}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = pictures.File("start.jpg");
    ASSERT_TRUE(testutil::WriteFile(path, c.bytes));
    engine::SourceCache cache;
    testutil::WithinTime(10, std::string("the size of ") + c.name, [&] {
      int32_t w = 0, h = 0;
      EXPECT_FALSE(cache.Size(path, w, h));
      EXPECT_EQ(cache.Failure().reason, fileio::Reason::NotAPicture);
      EXPECT_EQ(cache.Get(path), nullptr);
      EXPECT_EQ(cache.Failure().reason, fileio::Reason::NotAPicture);
    });
  }
}

// A failure of the system that keeps a file from being read, for a while,
// and the end of it.
struct PassingFailure {
  const char* what;
  const char* told;             // the reason a read gives meanwhile
  std::function<bool()> begin;  // false when it cannot be brought about here
  std::function<void()> end;
};

// The failures a source meets that are no fault of its file: too many open
// files (the limit of open files lowered to the descriptors held, so that
// the next open fails; in a child alone), and no permission for a moment
// (the read hook, as root reads every file).
std::vector<PassingFailure> PassingFailures(const std::string& path) {
  const auto before = std::make_shared<struct rlimit>();
  return {
      {"too many open files", "系统错误（错误号 24）",
       [before] {
         const int lowestFree = ::dup(0);
         if (lowestFree < 0 || ::close(lowestFree) != 0 || ::getrlimit(RLIMIT_NOFILE, before.get()) != 0) return false;
         struct rlimit low = *before;
         low.rlim_cur = static_cast<rlim_t>(lowestFree);
         return ::setrlimit(RLIMIT_NOFILE, &low) == 0;
       },
       [before] { ::setrlimit(RLIMIT_NOFILE, before.get()); }},
      {"no permission for a moment", "权限不够",
       [path] {
         fileio::SetReadFailureHook([path](const std::string& p) { return p != path; });
         return true;
       },
       [] { fileio::SetReadFailureHook(nullptr); }},
      // The disk reports an error for one read of the file, and reads it
      // again.
      {"an input/output error once", "输入/输出错误",
       [path] {
         auto fired = std::make_shared<bool>(false);
         fileio::SetReadErrorHook([path, fired](const std::string& p) {
           if (p != path || *fired) return 0;
           *fired = true;
           return EIO;
         });
         return true;
       },
       [] { fileio::SetReadErrorHook(nullptr); }},
  };
}

// A 300 x 200 PNG of noise (about 180 KiB: more than the start read for
// its header).
std::string NoisyPng(const testutil::TempDir& pictures) {
  c32bppDIB noise;
  const std::string path = pictures.File("noise.png");
  return NoisySurface(noise, 300, 200) && noise.SaveToFile_PNG(path, false).ok() ? path : "";
}

// What the cache says of a failure of the system is tried again at the next
// ask: a 300 x 200 PNG that could not be opened (too many open files, "系统
// 错误（错误号 24）"; no permission for a moment, "权限不够") is sized and
// decoded once the cause is gone, as a fresh cache would. What the file
// itself says stays until it changes: half of that PNG is refused as
// damaged, and asked again it is not decoded again.
TEST_F(EngineTest, TheCacheTriesAFailureOfTheSystemAgainAndKeepsWhatTheFileSays) {
  const std::string png = NoisyPng(pictures);
  ASSERT_FALSE(png.empty());
  for (const PassingFailure& failure : PassingFailures(png)) {
    SCOPED_TRACE(failure.what);
    const auto seen = InChild(
        [&] {
          engine::SourceCache cache;
          int32_t w = 0, h = 0;
          if (!failure.begin()) return std::string("begun=no\n");
          const bool during = cache.Size(png, w, h);
          const std::string why = cache.Failure().Text();
          failure.end();
          const bool after = cache.Size(png, w, h);
          const c32bppDIB* picture = cache.Get(png);
          const std::string decoded =
              picture ? std::to_string(picture->Width()) + "x" + std::to_string(picture->Height()) : "none";
          return "during=" + std::to_string(during) + "\nwhy=" + why + "\nafter=" + std::to_string(after) +
                 "\nsize=" + std::to_string(w) + "x" + std::to_string(h) + "\npicture=" + decoded + "\n";
        },
        30);
    ASSERT_EQ(seen.count("begun"), 0u) << "the failure could not be brought about";
    EXPECT_EQ(seen.count("during") ? seen.at("during") : "", "0");
    EXPECT_EQ(seen.count("why") ? seen.at("why") : "", failure.told);
    EXPECT_EQ(seen.count("after") ? seen.at("after") : "", "1") << "the failure stayed";
    EXPECT_EQ(seen.count("size") ? seen.at("size") : "", "300x200");
    EXPECT_EQ(seen.count("picture") ? seen.at("picture") : "", "300x200");
  }

  std::vector<uint8_t> bytes;
  ASSERT_TRUE(testutil::ReadFile(png, bytes));
  bytes.resize(bytes.size() / 2);
  const std::string damaged = pictures.File("damaged.png");
  ASSERT_TRUE(testutil::WriteFile(damaged, bytes));
  engine::SourceCache cache;
  int32_t w = 0, h = 0;
  for (int time = 1; time <= 2; ++time) {
    SCOPED_TRACE("ask " + std::to_string(time));
    EXPECT_FALSE(cache.Size(damaged, w, h));
    EXPECT_EQ(cache.Failure().reason, fileio::Reason::NotAPicture);
    EXPECT_EQ(cache.Get(damaged), nullptr);
    EXPECT_EQ(cache.DecodeCount(), 1u) << "decoded again";
  }
}

// A picture that memory could not hold just then is tried again at the next
// ask, whatever its format: a PNG, a run-length BMP, a GIF, a deflated TIFF
// and a JPEG of 2048 x 2048 (16 MiB of pixels, a small file each) asked for
// in a child whose address space leaves 8 MiB for them are refused as
// memory that ran out; asked again once the limit is lifted, the same cache
// sizes and decodes each, as a fresh one would. (A size beyond the limits,
// which the file says, stays refused: the test above.)
TEST_F(EngineTest, TheCacheTriesAPictureMemoryCouldNotHoldAgainWhateverItsFormat) {
  constexpr int32_t kSide = 2048;
  c32bppDIB blank;
  ASSERT_TRUE(blank.InitializeDIB(kSide, kSide));
  std::vector<uint8_t> zeros(static_cast<size_t>(kSide) * kSide, 0), deflated(compressBound(zeros.size()));
  uLongf deflatedBytes = deflated.size();
  ASSERT_EQ(compress2(deflated.data(), &deflatedBytes, zeros.data(), zeros.size(), 9), Z_OK);
  deflated.resize(deflatedBytes);
  const struct {
    const char* name;
    std::function<bool(const std::string&)> write;
  } files[] = {
      {"blank.png", [&blank](const std::string& p) { return blank.SaveToFile_PNG(p, false).ok(); }},
      {"blank.bmp",
       [](const std::string& p) { return testutil::WriteFile(p, declared::Bmp(kSide, kSide, 8, 1, {0, 1})); }},
      {"blank.gif",
       [&blank](const std::string& p) { return modSavePic::SaveImageFile(blank.Handle(), p, ".gif", 100, 24, 1).ok(); }},
      {"blank.tiff",
       [&deflated](const std::string& p) {
         std::vector<uint8_t> rows(deflated.begin(), deflated.end());
         return testutil::WriteFile(p, declared::Tiff(kSide, kSide, 8, 8, rows));
       }},
      {"blank.jpg", [&blank](const std::string& p) { return blank.SaveToFile_JPG(p, 90, false).ok(); }},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const std::string path = pictures.File(f.name);
    ASSERT_TRUE(f.write(path));
    const auto seen = InChild(
        [&] {
          engine::SourceCache cache;
          struct rlimit before {};
          if (::getrlimit(RLIMIT_AS, &before) != 0) return std::string("limited=no\n");
          ::malloc_trim(0);
          if (!testutil::LimitAddressSpace(uint64_t{8} << 20)) return std::string("limited=no\n");
          int32_t w = 0, h = 0;
          const bool during = cache.Size(path, w, h) && cache.Get(path) != nullptr;
          const fileio::IoResult why = cache.Failure();
          if (::setrlimit(RLIMIT_AS, &before) != 0) return std::string("lifted=no\n");
          const bool after = cache.Size(path, w, h);
          const c32bppDIB* picture = cache.Get(path);
          return "during=" + std::to_string(during) + "\nran out=" + std::to_string(admission::MemoryRanOut(why)) +
                 "\nafter=" + std::to_string(after) + "\nsize=" + std::to_string(w) + "x" + std::to_string(h) +
                 "\npicture=" + (picture ? std::to_string(picture->Width()) + "x" + std::to_string(picture->Height())
                                         : std::string("none")) +
                 "\n";
        },
        60);
    ASSERT_EQ(seen.count("limited"), 0u) << "the address space could not be limited";
    ASSERT_EQ(seen.count("lifted"), 0u);
    EXPECT_EQ(seen.count("during") ? seen.at("during") : "", "0") << "decoded with too little memory";
    EXPECT_EQ(seen.count("ran out") ? seen.at("ran out") : "", "1");
    EXPECT_EQ(seen.count("after") ? seen.at("after") : "", "1") << "the failure of memory stayed";
    EXPECT_EQ(seen.count("size") ? seen.at("size") : "", "2048x2048");
    EXPECT_EQ(seen.count("picture") ? seen.at("picture") : "", "2048x2048");
  }
}

// The composition after a failure of the system reads its source again: a
// 300 x 200 PNG that could not be opened when the window asked for the
// output's name (Save As) or showed the source in the workspace (a rule
// applied without composing) composes at its size once the cause is gone,
// and nothing is told.
TEST_F(EngineTest, TheCompositionAfterAFailureOfTheSystemReadsTheSourceAgain) {
  Answer(true);
  settings.Value("ImageSize", "原始尺寸").Value("ImageFormat", "png");
  const std::string png = NoisyPng(pictures);
  ASSERT_FALSE(png.empty());
  const std::pair<const char*, std::function<void(engine::Engine&)>> asks[] = {
      {"the output's name", [](engine::Engine& e) { e.OutputFileNameNow(); }},
      {"the workspace",
       [&png](engine::Engine& e) {
         e.ShowImage(e.picBack, png, {.newWidth = e.picBack.PixelWidth(), .newHeight = e.picBack.PixelHeight()});
       }},
  };
  for (const PassingFailure& failure : PassingFailures(png)) {
    for (const auto& [asker, ask] : asks) {
      SCOPED_TRACE(std::string(failure.what) + ", asked for " + asker);
      const auto seen = InChild(
          [&] {
            engine::MainWindowState s;
            engine::Engine e(settings, s);
            e.picBack.SetSize(400, 300);
            s.SourceFileName = png;
            if (!failure.begin()) return std::string("begun=no\n");
            ask(e);
            failure.end();
            messages.clear();
            e.CreateImage("", false, true);
            std::string told;
            for (const std::string& m : messages) told += m + " | ";
            return "told=" + told + "\nsize=" + std::to_string(s.OutputWidth) + "x" + std::to_string(s.OutputHeight) +
                   "\ncomposed=" + std::to_string(!s.ComposedPicture.empty()) + "\n";
          },
          60);
      ASSERT_EQ(seen.count("begun"), 0u) << "the failure could not be brought about";
      EXPECT_EQ(seen.count("told") ? seen.at("told") : "<none>", "");
      EXPECT_EQ(seen.count("size") ? seen.at("size") : "", "300x200");
      EXPECT_EQ(seen.count("composed") ? seen.at("composed") : "", "1");
    }
  }
}

// Bytes of the heap in use now.
long long HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<long long>(m.uordblks + m.hblkhd);
}

// A decoded source holds nothing of its file once decoded: the heap holds
// less than 8 MiB more than before (the decoded picture the cache keeps
// lies outside it, or is counted) after the cache decoded a 4000 x 4000 BMP
// (46 MiB of file), and after it decoded a large JPEG for a picture at an
// eighth of its size and then, from the bytes it kept for that, for the
// workspace's view at a quarter; and so between compositions of each, the
// JPEG with the workspace showing the source, also when a composition
// between takes another size.
TEST_F(EngineTest, ADecodedSourceHoldsNoneOfItsFile) {
  const std::string warm = Source("warm.png", 40, 30);
  const std::string bmp = pictures.File("large.bmp");
  {
    std::vector<uint8_t> bytes = SolidBmp(4000, 4000, 0x336699);
    ASSERT_TRUE(testutil::WriteFile(bmp, bytes));
  }
  const std::string jpg = LargeNoisyJpeg(pictures);
  ASSERT_FALSE(jpg.empty());
  struct stat st {};
  ASSERT_EQ(::stat(jpg.c_str(), &st), 0);
  ASSERT_GT(st.st_size, 8 << 20) << "too small a file to see it kept";
  const auto heldBeyond = [](long long before, engine::SourceCache& cache) {
    return HeapInUse() - before - (pixelmem::kLargeBlocksMapped ? 0 : cache.KeptPixels() * 4);
  };
  {
    SCOPED_TRACE("the cache");
    engine::SourceCache cache;
    const long long before = HeapInUse();
    ASSERT_NE(cache.Get(bmp, 0.06), nullptr);
    EXPECT_LT(heldBeyond(before, cache), 8 << 20) << "after the BMP";
    cache.Clear();
    ASSERT_NE(cache.Get(jpg, 0.08, 0.2), nullptr);
    EXPECT_EQ(cache.Denominator(), 8);
    ASSERT_NE(cache.GetView(jpg, 0.2), nullptr);
    EXPECT_EQ(cache.Denominator(), 4);
    EXPECT_EQ(cache.DecodeCount(), 3u);
    EXPECT_LT(heldBeyond(before, cache), 8 << 20) << "after the JPEG";
  }
  const struct {
    const char* name;
    std::string path;
    const char* background;
    std::vector<int32_t> sides;  // of the compositions in turn (their width; 4:3 beside 240 x 240)
  } cases[] = {
      {"bmp", bmp, "透明样式", {240, 240}},
      {"jpg on the source background", jpg, "来源图象", {240, 240}},
      // The last workspace paint takes its view from what it kept, while
      // the composition before it read the file for its own decode.
      {"jpg on the source background, at 240 x 240, 1000 x 750, 240 x 240", jpg, "来源图象", {240, 1000, 240}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings.Value("ImageSize", "240x240").Value("CreateCheckerBoard", c.background);
    engine::MainWindowState s;
    engine::Engine e(settings, s);
    e.picBack.SetSize(800, 600);
    s.SourceFileName = warm;
    e.CreateImage("", false, true);
    const long long before = HeapInUse();
    for (size_t time = 0; time < c.sides.size(); ++time) {
      const int32_t side = c.sides[time];
      settings.Value("ImageSize", side == 240 ? "240x240" : std::to_string(side) + "x" + std::to_string(side * 3 / 4));
      s.SourceFileName = c.path;
      e.CreateImage("", false, true);
      ASSERT_EQ(s.OutputWidth, side);
      ASSERT_GT(e.Cache().KeptPixels(), 0);
      EXPECT_LT(heldBeyond(before, e.Cache()), 8 << 20) << "after composition " << time + 1;
    }
  }
}

// A damaged file whose header declares its size (rows that cannot fit
// after their offset) gives that size, and only while it is the file asked
// about: once it is gone, or another file that cannot be read is asked
// about, the answer is why that one cannot be read.
TEST(SourceCacheDeclaredSize, ADamagedFilesDeclaredSizeIsGivenForThatFileAlone) {
  testutil::TempDir dir;
  const std::string damaged = dir.File("far-rows.bmp");
  std::vector<uint8_t> bmp = testutil::BmpDeclaring(16384, 16384);
  const uint32_t offset = 900u << 20;
  for (int i = 0; i < 4; ++i) bmp[10 + i] = static_cast<uint8_t>(offset >> (8 * i));
  ASSERT_TRUE(testutil::WriteWithHole(damaged, bmp, uint64_t{1} << 30));
  engine::SourceCache cache;
  int64_t w = 0, h = 0;
  ASSERT_TRUE(cache.DeclaredSize(damaged, w, h));
  EXPECT_EQ(w, 16384);
  EXPECT_EQ(h, 16384);
  ASSERT_TRUE(cache.DeclaredSize(damaged, w, h)) << "asked again";
  for (const std::string& path : {dir.File("missing.bmp"), damaged}) {
    SCOPED_TRACE(path);
    if (path == damaged) {
      ASSERT_EQ(::unlink(damaged.c_str()), 0);
    }
    w = h = 0;
    EXPECT_FALSE(cache.DeclaredSize(path, w, h));
    EXPECT_EQ(cache.Failure().reason, fileio::Reason::NotFound) << cache.Failure().Text();
  }
}

}  // namespace
