// The picture files a composition reads besides its source (the mask, the
// icon watermark) are read as the source is: a JPEG whose frame header has
// not come after its segments and 64 KiB of bytes outside them is damaged,
// read only that far, and draws nothing.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/engine_fixture.h"
#include "support/child_process.h"
#include "support/declared_pictures.h"
#include "support/proc_figures.h"

namespace {

using enginetest::EngineTest;

// A picture file the composition reads, as a setting names it.
struct Route {
  const char* name;
  std::function<void(testutil::SettingsMap&, const std::string& file)> on;
  std::function<void(testutil::SettingsMap&)> off;
};

// Files of 1 GiB (a hole after their start) as the mask (whose size the
// composition takes too) and as the icon watermark: each composition that
// names one reads a few hundred KiB of it for each read and takes little
// memory, and draws what it drew without it; a picture with the allowance
// of stray bytes is drawn, one with a byte more is not.
TEST_F(EngineTest, AJpegWithoutAFrameHeaderWhereOneMustBeIsDamagedAsMaskAndAsIcon) {
  ASSERT_EQ(::mkdir(program.File("Mask").c_str(), 0755), 0);
  const std::string file = program.File("Mask/stray.jpg");
  const Route routes[] = {
      {"mask", [](testutil::SettingsMap& s, const std::string&) { s.Set("ImageMask", "stray.jpg", "无|stray.jpg"); },
       [](testutil::SettingsMap& s) { s.Set("ImageMask", "无", "无"); }},
      {"icon",
       [](testutil::SettingsMap& s, const std::string& f) {
         s.Value("ImageIconFile", f).Value("ImageIcon", "左上角").Value("ImageIconOpacity", "100");
       },
       [](testutil::SettingsMap& s) { s.Value("ImageIcon", "无"); }},
  };
  settings.Value("ImageSize", "240x240");
  state.SourceFileName = Source("photo.png", 120, 90);
  for (const testutil::StrayJpeg& c : testutil::StrayJpegs()) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.Write(file));
    const testutil::ChildReport seen = testutil::RunInChild(
        [&] {
          engine.CreateImage("", false, true);
          const std::vector<uint8_t> plain = state.ComposedPicture.Bytes();
          std::string report;
          for (const Route& r : routes) {
            r.on(settings, file);
            ::malloc_trim(0);
            if (!testutil::ResetPeak()) return std::string("reset=no\n");
            const int64_t before = testutil::ResidentBytes();
            const long long rchar = procfig::Figure("/proc/self/io", "rchar:");
            engine.CreateImage("", false, true);
            const long long read = procfig::Figure("/proc/self/io", "rchar:") - rchar;
            const int64_t peak = testutil::PeakBytes() - before;
            const bool drawn = state.ComposedPicture.Bytes() != plain;
            r.off(settings);
            report += std::string(r.name) + "=" + (drawn ? "drawn" : "not drawn") + "\n" + r.name +
                      ".read=" + std::to_string(read) + "\n" + r.name + ".peak=" + std::to_string(peak) + "\n";
          }
          return report;
        },
        60);
    if (seen.count("reset") != 0) GTEST_SKIP() << "this system does not reset a process's peak size";
    for (const Route& r : routes) {
      SCOPED_TRACE(r.name);
      ASSERT_EQ(seen.count(r.name), 1u);
      EXPECT_EQ(seen.at(r.name), c.damaged ? "not drawn" : "drawn");
      if (c.size == 0) continue;
      // The mask is read twice: for its size and to draw it.
      EXPECT_LE(std::stoll(seen.at(std::string(r.name) + ".read")),
                2 * (static_cast<long long>(c.start.size()) + (512 << 10)))
          << "bytes read of a file of " << c.size;
      EXPECT_LT(std::stoll(seen.at(std::string(r.name) + ".peak")), int64_t{16} << 20)
          << "bytes at the peak of the composition";
    }
  }
}

}  // namespace
