// What a composition pays for each picture file it reads: its source, the
// mask (whose size may decide the output's) and the icon watermark. Each is
// read once for the composition, into one buffer of its size; a file whose
// start refuses it is read no further, whatever its role; a mask whose
// header declares a size no output takes is not decoded.
//
// The figures are the system's own for a child process (the bytes it read,
// /proc/self/io "rchar", and its peak resident size, VmHWM, reset before the
// composition and counted from what it held then); the child composed once
// before, so that its fonts and settings are read already.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "codecs/modSavePic.h"
#include "engine/engine_fixture.h"
#include "engine/noisy_pictures.h"
#include "support/child_process.h"
#include "support/declared_files.h"
#include "support/declared_pictures.h"
#include "support/proc_figures.h"
#include "support/written_tiff.h"

namespace {

using enginetest::EngineTest;
using testutil::ChildReport;

constexpr long long kKiB = 1 << 10;
constexpr long long kMiB = 1 << 20;

// How a composition reads a picture file. The file lies in the program's
// Mask folder, so that every role can name it.
struct Role {
  const char* name;
  // Makes the settings (and the window's state) name the file `name` at
  // `path` in this role; `off` undoes it.
  std::function<void(const std::string& name, const std::string& path)> on;
  std::function<void()> off;
};

class FileReadsTest : public EngineTest {
 protected:
  std::vector<Role> Roles(bool withSource) {
    std::vector<Role> roles;
    if (withSource) {
      roles.push_back({"source", [this](const std::string&, const std::string& path) { state.SourceFileName = path; },
                       [this] { state.SourceFileName = warm; }});
    }
    roles.push_back({"mask deciding the size",
                     [this](const std::string& name, const std::string&) {
                       settings.Set("ImageMask", name, "无|" + name).Value("ImageSizeControl", "大头帖尺寸优先");
                     },
                     [this] { settings.Set("ImageMask", "无", "无"); }});
    roles.push_back({"mask",
                     [this](const std::string& name, const std::string&) {
                       settings.Set("ImageMask", name, "无|" + name).Value("ImageSizeControl", "用户设置优先");
                     },
                     [this] { settings.Set("ImageMask", "无", "无").Value("ImageSizeControl", "大头帖尺寸优先"); }});
    roles.push_back({"icon",
                     [this](const std::string&, const std::string& path) {
                       settings.Value("ImageIconFile", path).Value("ImageIcon", "左上角").Value("ImageIconOpacity", "100");
                     },
                     [this] { settings.Value("ImageIcon", "无"); }});
    return roles;
  }

  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(::mkdir(program.File("Mask").c_str(), 0755), 0);
    warm = Source("warm.png", 120, 90);
    settings.Value("ImageSize", "240x240");
    state.SourceFileName = warm;
  }

  // Composes once with the file in `role` in a child that composed without
  // it first: the report's lines "<key>.read", "<key>.peak", "<key>.drawn"
  // (whether the picture differs from the one without it), "<key>.size"
  // (the output's) and "<key>.told" (the notices, one a line joined by
  // " | ").
  std::string ComposeIn(const Role& role, const std::string& key, const std::string& name, const std::string& path) {
    state.SourceFileName = warm;
    engine.CreateImage("", false, true);
    const std::vector<uint8_t> plain = state.ComposedPicture.Bytes();
    role.on(name, path);
    ::malloc_trim(0);
    if (!testutil::ResetPeak()) return "reset=no\n";
    const int64_t before = testutil::ResidentBytes();
    const long long rchar = procfig::Figure("/proc/self/io", "rchar:");
    const engine::CompositionResult result = engine.CreateImage("", false, true);
    const long long read = procfig::Figure("/proc/self/io", "rchar:") - rchar;
    const int64_t peak = testutil::PeakBytes() - before;
    const bool drawn = !state.ComposedPicture.Bytes().empty() && state.ComposedPicture.Bytes() != plain;
    std::string told;
    for (const std::string& notice : result.Notices) told += (told.empty() ? "" : " | ") + notice;
    for (char& c : told) {
      if (c == '\n') c = ' ';
    }
    const std::string size = std::to_string(state.OutputWidth) + "x" + std::to_string(state.OutputHeight);
    role.off();
    return key + ".read=" + std::to_string(read) + "\n" + key + ".peak=" + std::to_string(peak) + "\n" + key +
           ".drawn=" + (drawn ? "yes" : "no") + "\n" + key + ".size=" + size + "\n" + key + ".told=" + told + "\n";
  }

  // ComposeIn for every file of `names` (in the Mask folder) in every role,
  // in one child: the report's keys are "<name> as <role>".
  ChildReport ComposeEach(const std::vector<std::string>& names, const std::vector<Role>& roles) {
    return testutil::RunInChild(
        [&] {
          std::string report;
          for (const std::string& name : names) {
            for (const Role& role : roles) {
              report += ComposeIn(role, name + " as " + role.name, name, program.File("Mask/" + name));
            }
          }
          return report;
        },
        120);
  }

  std::string warm;
};

long long Figure(const ChildReport& seen, const std::string& key) {
  const auto found = seen.find(key);
  return found == seen.end() ? -1 : std::atoll(found->second.c_str());
}
std::string Line(const ChildReport& seen, const std::string& key) {
  const auto found = seen.find(key);
  return found == seen.end() ? "(none)" : found->second;
}

long long FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Every format's picture, as the mask that decides the output's size, as a
// mask drawn at the size set and as the icon watermark, is read once by the
// composition that draws it: the bytes read are at least the file's size
// and at most 1.1 times it and 128 KiB. (The mask was read four times, for
// its size and to draw it, each time by two readers; any other file twice.)
// Each file, 480 x 360 pixels of noise (an icon 256 x 256), is more than
// 160 KiB long, so that a second reading passes that allowance.
TEST_F(FileReadsTest, EveryFileACompositionReadsIsReadOnceWhateverItsRole) {
  c32bppDIB noise, icon;
  ASSERT_TRUE(enginetest::NoisySurface(noise, 480, 360));
  ASSERT_TRUE(enginetest::NoisySurface(icon, 256, 256));
  const auto save = [&noise](const char* extension) {
    return [&noise, extension](const std::string& path) {
      return modSavePic::SaveImageFile(noise.Handle(), path, extension, 100, 24, 1).ok();
    };
  };
  const struct {
    const char* name;
    const char* size;
    std::function<bool(const std::string&)> write;
  } files[] = {
      {"noise.png", "480x360", [&noise](const std::string& p) { return noise.SaveToFile_PNG(p, false).ok(); }},
      {"noise.jpg", "480x360", [&noise](const std::string& p) { return noise.SaveToFile_JPG(p, 100, false).ok(); }},
      {"noise.tiff", "480x360", save(".tiff")},
      {"noise.bmp", "480x360", save(".bmp")},
      {"noise.gif", "480x360", save(".gif")},
      {"noise.tga", "480x360",
       [&noise](const std::string& p) { return noise.SaveToFile_TGA(p, false, false, false, false).ok(); }},
      {"noise.ico", "256x256", [&icon](const std::string& p) { return enginetest::WriteIcon(p, icon); }},
  };
  for (const auto& f : files) {
    const std::string path = program.File(std::string("Mask/") + f.name);
    ASSERT_TRUE(f.write(path)) << f.name;
    ASSERT_GT(FileSize(path), 160 << 10) << f.name << ": too small a file to see a second reading";
  }
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.name);
  const std::vector<Role> roles = Roles(false);
  const ChildReport seen = ComposeEach(names, roles);
  if (seen.count("reset") != 0) GTEST_SKIP() << "this system does not reset a process's peak size";
  for (const auto& f : files) {
    const long long size = FileSize(program.File(std::string("Mask/") + f.name));
    for (const Role& role : roles) {
      const std::string key = std::string(f.name) + " as " + role.name;
      SCOPED_TRACE(key);
      const long long read = Figure(seen, key + ".read");
      EXPECT_GE(read, size) << "the file was not read whole";
      EXPECT_LE(read, size * 11 / 10 + 128 * kKiB) << "read " << read << " bytes of a file of " << size;
      EXPECT_EQ(Line(seen, key + ".drawn"), "yes");
      EXPECT_EQ(Line(seen, key + ".size"), std::string(role.name) == std::string("mask deciding the size") ? f.size
                                                                                                         : "240x240");
    }
  }
}

// A legal JPEG whose frame header comes after 24 MiB of application
// segments (metadata, which the search for the frame header walks through
// however long it is) is read whole, once, into one buffer of its size,
// whatever its role: the composition's peak stays under 1.25 times the file
// (its buffer grown by doubling, with a copy at each step, took half again;
// the mask read by two readers, twice for its size and to draw it, held two
// buffers at once).
TEST_F(FileReadsTest, AFileThatCostsItsSizeCostsItOnceWhateverItsRole) {
  const std::vector<uint8_t> jpeg = testutil::JpegBehindSegments(testutil::SmallJpeg(64, 48), 384);
  const std::string path = program.File("Mask/metadata.jpg");
  ASSERT_TRUE(testutil::WriteFile(path, jpeg));
  const long long size = static_cast<long long>(jpeg.size());
  const std::vector<Role> roles = Roles(true);
  const ChildReport seen = ComposeEach({"metadata.jpg"}, roles);
  if (seen.count("reset") != 0) GTEST_SKIP() << "this system does not reset a process's peak size";
  for (const Role& role : roles) {
    const std::string key = std::string("metadata.jpg as ") + role.name;
    SCOPED_TRACE(key);
    EXPECT_EQ(Line(seen, key + ".drawn"), "yes");
    const long long read = Figure(seen, key + ".read");
    EXPECT_GE(read, size) << "the file was not read whole";
    EXPECT_LE(read, size * 11 / 10 + 128 * kKiB) << "read " << read << " bytes of a file of " << size;
    EXPECT_LT(Figure(seen, key + ".peak"), size * 5 / 4) << "bytes at the composition's peak";
  }
}

// Files whose start refuses them, 1 GiB long (a hole after the start), in
// every role: no reader's signature or header (text, a JPEG's start marker
// without a third byte that begins a marker, zeros), a header its reader
// refuses (a BMP's of no size, a GIF's followed by zeros, a PNG's signature
// followed by zeros, a PNG's header followed by zeros), a PNG whose image
// data breaks before its first row
// (zeros), a header the file cannot fill (a BMP of 16384 x 16384 of 32 bits needs 1 GiB of rows after
// its header) or a header beyond the limits (a PNG's, a TGA's). Each
// composition reads at most 1 MiB of the file and takes little memory; as
// the source it tells why, in the others it draws nothing.
TEST_F(FileReadsTest, AFileWhoseStartRefusesItIsReadNoFurtherWhateverItsRole) {
  std::vector<uint8_t> text;
  for (const char* line = "Not a picture: a text file that a user named as one.\n"; text.size() < (256 << 10);) {
    text.insert(text.end(), line, line + std::strlen(line));
  }
  // A PNG of 16384 x 16384 whose image data, a chunk of 1000 MB, is zeros.
  std::vector<uint8_t> zeroData = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  declared::PngChunk(zeroData, "IHDR", {0, 0, 0x40, 0, 0, 0, 0x40, 0, 8, 2, 0, 0, 0});
  declared::Be32(zeroData, 1000u * 1000 * 1000);
  zeroData.insert(zeroData.end(), {'I', 'D', 'A', 'T'});
  // A PNG's header of 640 x 480, then zeros (chunks of no type) beyond what
  // the PNG reader passes over before the image data.
  std::vector<uint8_t> headerThenZeros = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  declared::PngChunk(headerThenZeros, "IHDR", {0, 0, 0x02, 0x80, 0, 0, 0x01, 0xE0, 8, 2, 0, 0, 0});
  const struct {
    const char* name;
    std::vector<uint8_t> start;
    const char* told;
  } files[] = {
      {"text.jpg", text, "不是图片"},
      {"start.jpg", {0xFF, 0xD8, 0x00, 0x10, 'J', 'F', 'I', 'F'}, "不是图片"},
      {"zeros.png", std::vector<uint8_t>(64, 0), "不是图片"},
      {"unfillable.bmp", declared::Bmp(16384, 16384, 32, 0, {}), "不是图片"},
      {"zeros.bmp", {'B', 'M'}, "不是图片"},
      {"zeros.gif", {'G', 'I', 'F', '8', '9', 'a'}, "不是图片"},
      {"signature.png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, "不是图片"},
      {"header-then-zeros.png", headerThenZeros, "不是图片"},
      {"zero-data.png", zeroData, "不是图片"},
      {"large.png", declared::Png(20000, 20000, 64), "20000x20000"},
      {"large.tga", declared::Tga(65535, 65535, 64), "65535x65535"},
  };
  for (const auto& f : files) {
    ASSERT_TRUE(testutil::WriteWithHole(program.File(std::string("Mask/") + f.name), f.start, uint64_t{1} << 30));
  }
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.name);
  const std::vector<Role> roles = Roles(true);
  const ChildReport seen = ComposeEach(names, roles);
  if (seen.count("reset") != 0) GTEST_SKIP() << "this system does not reset a process's peak size";
  for (const auto& f : files) {
    for (const Role& role : roles) {
      const std::string key = std::string(f.name) + " as " + role.name;
      SCOPED_TRACE(key);
      EXPECT_EQ(Line(seen, key + ".drawn"), "no");
      EXPECT_LE(Figure(seen, key + ".read"), 1 * kMiB) << "bytes read of a file of 1 GiB";
      EXPECT_LT(Figure(seen, key + ".peak"), 16 * kMiB) << "bytes at the composition's peak";
      if (std::string(role.name) == "source") {
        EXPECT_NE(Line(seen, key + ".told").find(f.told), std::string::npos) << Line(seen, key + ".told");
      }
    }
  }
}

// Files whose start the platform decoder's header check refuses, though
// the program's own reader, first in the reader order, takes them: a
// 32-bit BMP whose pixel offset is 0, exactly its rows long (the BMP reader
// copies its rows from its first byte; the platform decoder would read them
// after the headers, 54 bytes more than the file holds), and a GIF whose
// 480 x 360 image lies on a logical screen of 65535 x 65535 (the GIF reader
// takes the image at its own size); and a TGA of 300 x 200 whose 66 bytes
// of identification make it start with "BM" (the TGA reader, last in the
// reader order, takes what the BMP readers refuse); and PNGs that the
// platform decoder refuses and the PNG reader takes: 480 x 360 pixels with
// 60 KiB of zeros (empty chunks of no type) between the header and the
// image data, and 64 x 48 pixels with a critical chunk no decoder knows and
// text after the end chunk, to 256 KiB (the start every read takes first
// holds the whole picture). Each is read once and drawn in every role.
TEST_F(FileReadsTest, AFileTheProgramsReaderTakesIsNotRefusedFromItsStartWhateverItsRole) {
  const int32_t w = 480, h = 360;
  std::vector<uint8_t> bmp = declared::Bmp(w, h, 32, 0, {});
  bmp.resize(size_t{4} * w * h);
  bmp[10] = bmp[11] = bmp[12] = bmp[13] = 0;
  uint32_t random = 12345;
  for (size_t i = 54; i < bmp.size(); ++i) {
    random = random * 1664525u + 1013904223u;
    bmp[i] = static_cast<uint8_t>(random >> 24);
  }
  ASSERT_TRUE(testutil::WriteFile(program.File("Mask/rows-first.bmp"), bmp));
  c32bppDIB noise;
  ASSERT_TRUE(enginetest::NoisySurface(noise, w, h));
  const std::string gifPath = program.File("Mask/wide-screen.gif");
  ASSERT_TRUE(modSavePic::SaveImageFile(noise.Handle(), gifPath, ".gif", 100, 24, 1).ok());
  std::vector<uint8_t> gif;
  ASSERT_TRUE(testutil::ReadFile(gifPath, gif));
  std::fill(gif.begin() + 6, gif.begin() + 10, 0xFF);
  ASSERT_TRUE(testutil::WriteFile(gifPath, gif));
  std::vector<uint8_t> tga = {'B', 'M', 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 300 & 0xFF, 300 >> 8, 200, 0, 24, 0};
  tga.resize(tga.size() + 66 + 300 * 200 * 3);
  for (size_t i = 18 + 66; i < tga.size(); ++i) {
    random = random * 1664525u + 1013904223u;
    tga[i] = static_cast<uint8_t>(random >> 24);
  }
  ASSERT_TRUE(testutil::WriteFile(program.File("Mask/bm.tga"), tga));
  const std::string zerosPath = program.File("Mask/zeros-before-data.png");
  ASSERT_TRUE(noise.SaveToFile_PNG(zerosPath, false).ok());
  std::vector<uint8_t> png;
  ASSERT_TRUE(testutil::ReadFile(zerosPath, png));
  png.insert(png.begin() + 8 + 25, size_t{60} << 10, 0);
  ASSERT_TRUE(testutil::WriteFile(zerosPath, png));
  c32bppDIB small;
  ASSERT_TRUE(enginetest::NoisySurface(small, 64, 48));
  const std::string criticalPath = program.File("Mask/unknown-critical.png");
  ASSERT_TRUE(small.SaveToFile_PNG(criticalPath, false).ok());
  ASSERT_TRUE(testutil::ReadFile(criticalPath, png));
  std::vector<uint8_t> critical;
  declared::PngChunk(critical, "CRIT", {1, 2, 3});
  png.insert(png.begin() + 8 + 25, critical.begin(), critical.end());
  for (const char* line = "Bytes after the end chunk, as a file with something appended has.\n";
       png.size() < (size_t{256} << 10);) {
    png.insert(png.end(), line, line + std::strlen(line));
  }
  ASSERT_TRUE(testutil::WriteFile(criticalPath, png));
  const std::vector<std::string> names = {"rows-first.bmp", "wide-screen.gif", "bm.tga", "zeros-before-data.png",
                                          "unknown-critical.png"};
  for (const std::string& name : names) {
    ASSERT_GT(FileSize(program.File("Mask/" + name)), 160 << 10) << name << ": too small a file to see a second reading";
  }
  const std::vector<Role> roles = Roles(true);
  const ChildReport seen = ComposeEach(names, roles);
  if (seen.count("reset") != 0) GTEST_SKIP() << "this system does not reset a process's peak size";
  for (const std::string& name : names) {
    const long long size = FileSize(program.File("Mask/" + name));
    for (const Role& role : roles) {
      const std::string key = name + " as " + role.name;
      SCOPED_TRACE(key);
      EXPECT_EQ(Line(seen, key + ".drawn"), "yes") << Line(seen, key + ".told");
      const long long read = Figure(seen, key + ".read");
      EXPECT_GE(read, size) << "the file was not read whole";
      EXPECT_LE(read, size * 11 / 10 + 128 * kKiB) << "read " << read << " bytes of a file of " << size;
    }
  }
}

// A mask that decides the output's size and whose header declares a size
// no output takes (beyond kMaxOutputPixels, or a side beyond
// kMaxOutputSide) is told with that size from its header, and neither
// decoded nor drawn: a 1,082-byte run-length BMP of 16384 x 16384 (legal:
// its end-of-bitmap code fills the rest), a PNG of 6000 x 6000, a GIF of
// 40000 x 20, each of zeros, and a run-length TGA of 16384 x 16384 (a packet
// for every 128 pixels, 8 MiB), cost a few KiB read and little memory, and
// so do BMPs of 16384 x 16384 whose rows cannot fit their file (damaged, the
// start tells, but their header declares the size all the same); so
// does a Deflate TIFF of 6000 x 6000, as the TIFF library writes it (its
// directory after the data, past the first 64 KiB: the file is read whole,
// as its decode reads it). The output keeps the size there was.
TEST_F(FileReadsTest, AMaskWhoseHeaderDeclaresASizeNoOutputTakesIsNotDecoded) {
  // A run of 255 pixels of colour 0, then the end of the bitmap.
  const std::vector<uint8_t> rle = declared::Bmp(16384, 16384, 8, 1, {255, 0, 0, 1});
  c32bppDIB wide;
  ASSERT_TRUE(wide.InitializeDIB(40000, 20));
  const struct {
    const char* name;
    std::function<bool(const std::string&)> write;
    const char* size;
    bool whole = false;  // read whole
  } files[] = {
      {"runs.bmp", [&rle](const std::string& p) { return testutil::WriteFile(p, rle); }, "16384x16384"},
      {"zeros.png",
       [](const std::string& p) {
         c32bppDIB zeros;
         return zeros.InitializeDIB(6000, 6000) && zeros.SaveToFile_PNG(p, false).ok();
       },
       "6000x6000"},
      {"wide.gif",
       [&wide](const std::string& p) { return modSavePic::SaveImageFile(wide.Handle(), p, ".gif", 100, 24, 1).ok(); },
       "40000x20"},
      // Damaged, the header whole: no room for the rows after the header,
      // or after where the header puts them (900 MiB into 1 GiB).
      {"no-rows.bmp",
       [](const std::string& p) { return testutil::WriteWithHole(p, testutil::BmpDeclaring(16384, 16384), 64 * kKiB); },
       "16384x16384"},
      {"far-rows.bmp",
       [](const std::string& p) {
         std::vector<uint8_t> bmp = testutil::BmpDeclaring(16384, 16384);
         const uint32_t offset = 900u << 20;
         for (int i = 0; i < 4; ++i) bmp[10 + i] = static_cast<uint8_t>(offset >> (8 * i));
         return testutil::WriteWithHole(p, bmp, uint64_t{1} << 30);
       },
       "16384x16384"},
      {"runs.tga",
       [](const std::string& p) {
         return testutil::WriteFile(p, declared::Tga(16384, 16384, size_t{16384} * 16384 / 128));
       },
       "16384x16384"},
      {"deflate.tif",
       [](const std::string& p) {
         // 12 rows of noise carry the data past the first 64 KiB.
         uint32_t random = 12345;
         const auto fill = [&random](uint32_t y, std::vector<uint8_t>& row) {
           for (uint8_t& b : row) {
             random = random * 1664525u + 1013904223u;
             b = y < 12 ? static_cast<uint8_t>(random >> 24) : 0;
           }
         };
         return testutil::WriteGreyTiff(p, "w", {{6000, 6000, 16, fill}});
       },
       "6000x6000", true},
  };
  const Role role = Roles(false).front();
  std::vector<std::string> names;
  for (const auto& f : files) {
    ASSERT_TRUE(f.write(program.File(std::string("Mask/") + f.name))) << f.name;
    names.push_back(f.name);
  }
  const ChildReport seen = ComposeEach(names, {role});
  if (seen.count("reset") != 0) GTEST_SKIP() << "this system does not reset a process's peak size";
  for (const auto& f : files) {
    const std::string key = std::string(f.name) + " as " + role.name;
    SCOPED_TRACE(key);
    const std::string told = Line(seen, key + ".told");
    EXPECT_NE(told.find(std::string(f.name) + "（" + f.size + "）"), std::string::npos) << told;
    EXPECT_NE(told.find("超出上限"), std::string::npos) << told;
    EXPECT_EQ(Line(seen, key + ".drawn"), "no");
    EXPECT_EQ(Line(seen, key + ".size"), "240x240");
    EXPECT_LE(Figure(seen, key + ".read"), 1 * kMiB);
    const long long size = FileSize(program.File(std::string("Mask/") + f.name));
    if (f.whole) {
      EXPECT_GT(size, 64 * kKiB);
      EXPECT_GE(Figure(seen, key + ".read"), size) << "the file was not read whole";
    }
    EXPECT_LT(Figure(seen, key + ".peak"), 16 * kMiB) << "bytes at the composition's peak";
  }
}

// The mask goes once the preparation has drawn it, before the layers after
// it take the output's memory: a 5000 x 5000 mask that decides the output's
// size, over a 3000 x 2000 JPEG. A picture of the output's size takes 100
// MB; the composition's peak is 2.33 of them, and holding the decoded mask
// (one more) to the composition's end makes it 3.34: the bound lies halfway.
TEST_F(FileReadsTest, TheMaskGoesOnceThePreparationHasDrawnIt) {
  constexpr int kSide = 5000;
  {
    c32bppDIB mask;
    ASSERT_TRUE(mask.InitializeDIB(kSide, kSide));
    ASSERT_TRUE(mask.SaveToFile_PNG(program.File("Mask/large.png"), false).ok());
  }
  const std::string photo = Source("photo.jpg", 3000, 2000);
  const Role role{"mask over a photo",
                  [this, photo](const std::string& name, const std::string&) {
                    state.SourceFileName = photo;
                    settings.Set("ImageMask", name, "无|" + name).Value("ImageSizeControl", "大头帖尺寸优先");
                  },
                  [this] { settings.Set("ImageMask", "无", "无"); }};
  const ChildReport seen = ComposeEach({"large.png"}, {role});
  if (seen.count("reset") != 0) GTEST_SKIP() << "this system does not reset a process's peak size";
  const std::string key = "large.png as mask over a photo";
  ASSERT_EQ(Line(seen, key + ".size"), "5000x5000");
  const long long picture = 4LL * kSide * kSide;
  const long long peak = Figure(seen, key + ".peak");
  EXPECT_GT(peak, picture) << "bytes at the composition's peak";
  EXPECT_LT(peak, picture * 28 / 10) << "bytes at the composition's peak";
}

}  // namespace
