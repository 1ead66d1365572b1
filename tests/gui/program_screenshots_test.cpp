// Pictures of the real program's main window for the record: with the
// default settings and with a busy scheme (the rounded-button scheme with a
// shadow, scan lines, gloss, a see-through bar, a text, a badge and the
// calendar). They are written to the build tree's folder "artefacts" as
// main-window-default.png and main-window-busy.png; make them with
//   cd build && xvfb-run -a -s "-screen 0 1280x1024x24" ctest -R MainWindowScreenshots
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/program_fixture.h"
#include "support/program_run.h"
#include "support/testutil.h"

namespace {

// How many pixels of the two equally sized shots differ clearly.
long Differing(const testutil::Shot& a, const testutil::Shot& b) {
  if (a.picture.width != b.picture.width || a.picture.height != b.picture.height) return -1;
  long n = 0;
  for (int y = 0; y < a.picture.height; ++y) {
    for (int x = 0; x < a.picture.width; ++x) {
      int p[3], q[3];
      a.At(x, y, p);
      b.At(x, y, q);
      n += !testutil::Near(p, q[0], q[1], q[2], 24);
    }
  }
  return n;
}

class MainWindowScreenshots : public testutil::ProgramWindowFixture {};

TEST_F(MainWindowScreenshots, DefaultAndBusySchemeAreKept) {
  const std::string artefacts = testutil::BinaryDir() + "/artefacts";
  std::filesystem::create_directories(artefacts);
  // A photo-like source: a diagonal colour ramp with a bright disc.
  const std::string source = dir.File("photo.png");
  ASSERT_EQ(testutil::Run("convert -size 400x300 gradient:'#1E5AB4'-'#F0C850' -rotate 90 -resize 400x300! "
                          "-fill '#FFF4D0' -draw 'circle 280,90 320,90' " +
                          testutil::ShellQuote(source)),
            0);

  testutil::Shot plain, busy;
  {
    auto run = Start(source, -1, -1, -1);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(testutil::TakeShot(window, plain, artefacts + "/main-window-default.png"));
    Close(*run);
  }
  ASSERT_TRUE(testutil::WriteSettings(settings, {
                                                    {"UserMode", "1"},
                                                    {"ImageSize", "240x240"},
                                                    {"ImageRadiusSize", "10"},
                                                    {"ImageFrameWidth", "10"},
                                                    {"ImageBackShapeFrameWidth", "1"},
                                                    {"ImageShadowStyle", "阴影"},
                                                    {"ImageDraw", "抽丝效果2"},
                                                    {"ImageLight", "样式03"},
                                                    {"ImageAlphaLine", "下面"},
                                                    {"ImageTextPos", "上面"},
                                                    {"ImageText", "Deverovu"},
                                                    {"ImageTextFontSize", "14"},
                                                    {"ImageBadgePos", "右上角"},
                                                    {"ImageBadge", "New"},
                                                    {"ImageCalendar", "左下角"},
                                                }));
  {
    auto run = Start(source, -1, -1, -1);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(testutil::TakeShot(window, busy, artefacts + "/main-window-busy.png"));
    Close(*run);
  }
  // Same window, same place: the layers change a good part of the picture.
  const long changed = Differing(plain, busy);
  EXPECT_GT(changed, 240 * 240 / 5) << "of " << plain.picture.width * plain.picture.height;
  EXPECT_EQ(testutil::StoredSetting(settings, "ImageCalendar"), "左下角");
}

}  // namespace
