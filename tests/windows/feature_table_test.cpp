// Every feature a user can switch on, reached through the program as main()
// assembles it (windows::Application), with a window host that shows
// nothing: the settings come from the user's settings file and the masks
// from the user's data folder, both found through the environment as the
// program finds them; the picture comes in by a drop and the quick schemes
// by their menu command. Each row writes its settings, composes a picture
// made here, and checks that the written file changes as the setting says:
// its size, a pixel or its format. Nothing in the program is set from the
// test. The files are read back by ImageMagick, the outside reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ports/ui_port.h"
#include "support/program_run.h"
#include "support/testutil.h"
#include "windows/application.h"

namespace {

// The source: 200 x 150, its left half one colour and its right half
// another, so that a rotation or a mirror shows.
constexpr int kLeft[3] = {200, 100, 50};
constexpr int kRight[3] = {40, 160, 90};

// A written output file as ImageMagick reads it.
struct Output {
  std::string path;
  std::vector<uint8_t> bytes;
  testutil::NetPbm picture;  // RGBA

  bool Read(const std::string& file) {
    path = file;
    if (!testutil::ReadFile(file, bytes)) return false;
    const std::string pam = file + ".pam";
    if (testutil::Run("convert " + testutil::ShellQuote(file) + "[0] -alpha on -depth 8 " +
                      testutil::ShellQuote("pam:" + pam) + " 2>/dev/null") != 0)
      return false;
    return testutil::ReadNetPbm(pam, picture) && picture.depth == 4;
  }
  int Width() const { return picture.width; }
  int Height() const { return picture.height; }
  // Red, green, blue and alpha of a point (all 0 outside the picture).
  const uint8_t* At(int x, int y) const {
    static const uint8_t outside[4] = {};
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return outside;
    return picture.samples.data() + (static_cast<size_t>(y) * picture.width + x) * 4;
  }
  bool Near(int x, int y, const int rgb[3], int tolerance = 12) const {
    const uint8_t* p = At(x, y);
    for (int i = 0; i < 3; ++i)
      if (std::abs(p[i] - rgb[i]) > tolerance) return false;
    return p[3] == 255;
  }
  std::string Describe(int x, int y) const {
    const uint8_t* p = At(x, y);
    char text[80];
    std::snprintf(text, sizeof text, "(%d,%d) = %d,%d,%d,%d", x, y, p[0], p[1], p[2], p[3]);
    return text;
  }
  bool Starts(const std::string& magic) const {
    return bytes.size() >= magic.size() &&
           std::equal(magic.begin(), magic.end(), bytes.begin(),
                      [](char m, uint8_t b) { return static_cast<uint8_t>(m) == b; });
  }
};

// Pixels of `a` that differ from `b` (same size) by more than 24 in a
// channel, inside the rectangle [x0, x1) x [y0, y1).
int Differing(const Output& a, const Output& b, int x0 = 0, int y0 = 0, int x1 = 1 << 30, int y1 = 1 << 30) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
  int n = 0;
  for (int y = y0; y < std::min(y1, a.Height()); ++y)
    for (int x = x0; x < std::min(x1, a.Width()); ++x)
      for (int i = 0; i < 4; ++i)
        if (std::abs(a.At(x, y)[i] - b.At(x, y)[i]) > 24) {
          ++n;
          break;
        }
  return n;
}

// The mean of red, green and blue over a rectangle.
double Brightness(const Output& o, int x0, int y0, int x1, int y1) {
  double sum = 0;
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x, ++n) sum += (o.At(x, y)[0] + o.At(x, y)[1] + o.At(x, y)[2]) / 3.0;
  return n ? sum / n : 0;
}

struct Row {
  std::string name;
  std::map<std::string, std::string> settings;
  int scheme = 0;  // a quick scheme picked after the drop (1..9)
  // Checks the output against the output of the default settings and the
  // outputs of the rows before it (by name).
  std::function<void(const Output& out, const Output& plain, const std::map<std::string, Output>& before)> check;
};

class FeatureTable : public ::testing::Test {
 protected:
  void SetUp() override {
    // The user's data folder holds a mask: 120 x 100 of opaque blue with a
    // see-through disc in the middle.
    ::setenv("XDG_DATA_HOME", dir.File("data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", dir.File("no-system-data").c_str(), 1);
    ASSERT_EQ(testutil::Run("mkdir -p " + testutil::ShellQuote(dir.File("data/deverovu/Mask"))), 0);
    ASSERT_TRUE(testutil::WriteDiscMask(dir.File("data/deverovu/Mask/circle.png")));
    ASSERT_EQ(testutil::Run("convert -size 100x150 xc:'rgb(200,100,50)' -size 100x150 xc:'rgb(40,160,90)' +append " +
                            testutil::ShellQuote(dir.File("source.png"))),
              0);
    ASSERT_EQ(testutil::Run("convert -size 40x40 xc:'#00FF00' " + testutil::ShellQuote(dir.File("icon.png"))), 0);
    // The window's message boxes: every message is kept.
    uiport::Handlers h;
    h.showMessage = [this](const std::string& text, const std::string&, uiport::Icon) { messages.push_back(text); };
    uiport::Install(h);
  }
  void TearDown() override {
    uiport::Reset();
  }

  // One start of the program with these stored settings: the picture
  // dropped (it composes and saves), then the scheme picked when one is
  // given. The last file written is read into `out`.
  void Run(const std::string& folder, const std::map<std::string, std::string>& settings, int scheme, Output& out) {
    const std::string work = dir.File(folder);
    ASSERT_EQ(testutil::Run("mkdir -p " + testutil::ShellQuote(work) + " && cp " +
                            testutil::ShellQuote(dir.File("source.png")) + " " + testutil::ShellQuote(work)),
              0);
    std::map<std::string, std::string> stored = {{"DeverovuSaveNow", "是"}};
    for (const auto& [key, value] : settings) stored[key] = value;
    ASSERT_TRUE(testutil::WriteSettings(work + "/config/settings.ini", stored));
    ::setenv("DEVEROVU_CONFIG_DIR", (work + "/config").c_str(), 1);

    windows::FormHost host;
    windows::Application application(host);
    windows::MainForm& form = application.Form();
    form.Resize(800, 648);  // the window's first size: a workspace of 800 x 600
    form.Load();
    form.DropFiles({work + "/source.png"});
    if (scheme > 0) form.mnuCustom_Click(scheme);
    ASSERT_EQ(form.engine.LastSaveOutcome(), engine::SaveOutcome::Saved) << folder;
    ASSERT_TRUE(out.Read(form.state.OutputFileName)) << form.state.OutputFileName;
  }

  testutil::TempDir dir;
  std::vector<std::string> messages;

 private:
  testutil::KeptEnv kept_{"XDG_DATA_HOME", "XDG_DATA_DIRS", "DEVEROVU_CONFIG_DIR"};
};

TEST_F(FeatureTable, EverySettingAUserSwitchesOnChangesTheWrittenPicture) {
  const std::string icon = dir.File("icon.png");
  const int magenta[3] = {255, 0, 255}, green[3] = {0, 255, 0}, blue[3] = {0, 0, 255};
  const int inverted[3] = {255 - kLeft[0], 255 - kLeft[1], 255 - kLeft[2]};
  auto size = [](const Output& o, int w, int h) {
    EXPECT_EQ(o.Width(), w) << o.path;
    EXPECT_EQ(o.Height(), h) << o.path;
  };
  // The written PNG of a quick scheme: its size, a frame of `frame` pixels
  // (transparent, as the PNG background is) around the picture, and the
  // picture's outermost pixels: whole and of the source's own colours in
  // the middle of every side and, with square corners, in the corners too;
  // a scheme that outlines the picture covers them with its outline.
  enum Edge { kSquare, kRound, kOutlined };
  auto scheme = [&](int w, int h, int frame, Edge edge) {
    return [=](const Output& o, const Output&, const std::map<std::string, Output>&) {
      size(o, w, h);
      if (frame > 0) {
        EXPECT_EQ(o.At(frame - 1, h / 2)[3], 0) << o.Describe(frame - 1, h / 2);
      }
      EXPECT_TRUE(o.Near(frame + 1, h / 2, kLeft, 0)) << o.Describe(frame + 1, h / 2);
      const int right = w - 1 - frame, bottom = h - 1 - frame;
      struct Point {
        int x, y;
        const int* rgb;
      };
      std::vector<Point> ring = {{frame, h / 2, kLeft}, {right, h / 2, kRight}, {w / 4, frame, kLeft},
                                 {w / 4, bottom, kLeft}, {w * 3 / 4, bottom, kRight}};
      if (edge == kSquare) ring.insert(ring.end(), {{frame, frame, kLeft}, {right, bottom, kRight}});
      for (const Point& p : ring) {
        if (edge == kOutlined) {
          EXPECT_EQ(o.At(p.x, p.y)[3], 255) << o.Describe(p.x, p.y);
        } else {
          EXPECT_TRUE(o.Near(p.x, p.y, p.rgb, 0)) << "the picture's own, whole " << o.Describe(p.x, p.y);
        }
      }
    };
  };

  const std::vector<Row> rows = {
      {"mask from the data folder",
       {{"ImageMask", "circle.png"}},
       0,
       [&](const Output& o, const Output&, const auto&) {
         size(o, 120, 100);
         // The source's halves through the disc, the mask's blue around it.
         EXPECT_TRUE(o.Near(35, 50, kLeft, 10)) << o.Describe(35, 50);
         EXPECT_TRUE(o.Near(88, 50, kRight, 10)) << o.Describe(88, 50);
         EXPECT_TRUE(o.Near(16, 50, blue, 0)) << o.Describe(16, 50);
       }},
      {"text",
       {{"ImageTextPos", "中心"}, {"ImageText", "WWWW"}, {"ImageTextColor", "FF00FF"}, {"ImageTextFontSize", "36"}},
       0,
       [&](const Output& o, const Output& plain, const auto&) {
         size(o, 240, 240);
         int n = 0;
         for (int y = 0; y < o.Height(); ++y)
           for (int x = 0; x < o.Width(); ++x) n += o.Near(x, y, magenta, 30);
         EXPECT_GT(n, 300) << "pixels of the text colour";
         EXPECT_GT(Differing(o, plain, 60, 60, 180, 180), 1000);
       }},
      {"badge",
       {{"ImageBadgePos", "中心"}},
       0,
       [&](const Output& o, const Output& plain, const auto&) {
         EXPECT_GT(Differing(o, plain, 80, 80, 160, 160), 1500) << "a badge of 75 pixels in the middle";
         EXPECT_EQ(Differing(o, plain, 0, 0, 60, 60), 0) << "nothing outside it";
       }},
      {"calendar",
       {{"ImageCalendar", "中心"}},
       0,
       [&](const Output& o, const Output& plain, const auto&) {
         EXPECT_GT(Differing(o, plain, 20, 45, 220, 195), 1500) << "a month of 200 x 150 in the middle";
         EXPECT_EQ(Differing(o, plain, 0, 0, 240, 40), 0);
       }},
      {"watermark",
       {{"ImageIcon", "中心"}, {"ImageIconFile", icon}},
       0,
       [&](const Output& o, const Output&, const auto&) {
         EXPECT_TRUE(o.Near(120, 120, green, 8)) << o.Describe(120, 120);
         EXPECT_TRUE(o.Near(60, 60, kLeft, 8)) << o.Describe(60, 60);
       }},
      {"see-through bar",
       {{"ImageAlphaLine", "下面"}, {"ImageAlphaLineOpacity", "50"}},
       0,
       [&](const Output& o, const Output& plain, const auto&) {
         EXPECT_GT(Brightness(o, 20, 215, 220, 230), Brightness(plain, 20, 215, 220, 230) + 20) << "a white bar below";
         EXPECT_EQ(Differing(o, plain, 0, 0, 240, 120), 0) << "and nothing above";
       }},
      {"shadow",
       {{"ImageShadowStyle", "阴影"}, {"ImageShadowDepth", "10"}},
       0,
       [&](const Output& o, const Output& plain, const auto&) {
         EXPECT_EQ(plain.At(237, 120)[3], 0) << plain.Describe(237, 120);
         EXPECT_GT(o.At(237, 120)[3], 100) << "a shadow at the right " << o.Describe(237, 120);
         EXPECT_LT(o.At(237, 120)[0], 40) << o.Describe(237, 120);
         EXPECT_EQ(o.At(2, 120)[3], 0) << "none at the left " << o.Describe(2, 120);
       }},
      {"corners",
       {{"ImageRadiusTL", "直角"}},
       0,
       [&](const Output& o, const Output& plain, const auto&) {
         EXPECT_FALSE(plain.Near(6, 6, kLeft)) << "a round corner " << plain.Describe(6, 6);
         EXPECT_TRUE(o.Near(6, 6, kLeft)) << "a square corner " << o.Describe(6, 6);
         EXPECT_FALSE(o.Near(233, 6, kRight)) << "the other corners stay round " << o.Describe(233, 6);
       }},
      {"border",
       {{"ImageBorderFrameWidth", "4"}, {"ImageBorderColor", "FF"}},
       0,
       [&](const Output& o, const Output& plain, const auto&) {
         const int red[3] = {255, 0, 0};
         EXPECT_EQ(plain.At(0, 0)[3], 0) << plain.Describe(0, 0);
         EXPECT_TRUE(o.Near(0, 0, red, 8)) << o.Describe(0, 0);
         EXPECT_TRUE(o.Near(0, 239, red, 8)) << o.Describe(0, 239);
         EXPECT_TRUE(o.Near(60, 120, kLeft, 8)) << o.Describe(60, 120);
       }},
      {"effect",
       {{"ImageEffect", "反转颜色"}},
       0,
       [&](const Output& o, const Output&, const auto&) {
         EXPECT_TRUE(o.Near(60, 120, inverted, 3)) << o.Describe(60, 120);
       }},
      {"scan lines",
       {{"ImageDraw", "抽丝效果1"}, {"ImageDrawValue", "100"}},
       0,
       [&](const Output& o, const Output& plain, const auto&) {
         int rowsApart = 0;
         for (int y = 20; y < 220; ++y) rowsApart += std::abs(o.At(60, y)[1] - o.At(60, y + 1)[1]) > 20;
         EXPECT_GT(rowsApart, 150) << "lines on every second row";
         EXPECT_TRUE(plain.Near(60, 100, kLeft, 0) && plain.Near(60, 101, kLeft, 0));
       }},
      {"gloss",
       {{"ImageLight", "样式01"}},
       0,
       [&](const Output& o, const Output& plain, const auto&) {
         EXPECT_GT(Differing(o, plain), 5000);
         EXPECT_GT(Brightness(o, 5, 5, 235, 235), Brightness(plain, 5, 5, 235, 235) + 5) << "brighter";
       }},
      {"rotation",
       {{"ImageRotate", "旋转180"}},
       0,
       [&](const Output& o, const Output&, const auto&) {
         EXPECT_TRUE(o.Near(60, 120, kRight)) << o.Describe(60, 120);
         EXPECT_TRUE(o.Near(180, 120, kLeft)) << o.Describe(180, 120);
       }},
      {"quarter turn",
       {{"ImageRotate", "旋转90"}},
       0,
       [&](const Output& o, const Output&, const auto&) {
         // The halves lie above each other, one on each side of the middle.
         EXPECT_TRUE((o.Near(120, 40, kLeft) && o.Near(120, 200, kRight)) ||
                     (o.Near(120, 40, kRight) && o.Near(120, 200, kLeft)))
             << o.Describe(120, 40) << " " << o.Describe(120, 200);
       }},
      {"mirror",
       {{"ImageRotate", "镜象"}},
       0,
       [&](const Output& o, const Output&, const auto&) {
         EXPECT_TRUE(o.Near(60, 120, kRight)) << o.Describe(60, 120);
       }},
      {"PNG",
       {{"ImageFormat", "png"}},
       0,
       [&](const Output& o, const Output&, const auto&) {
         EXPECT_TRUE(o.Starts("\x89PNG\r\n"));
         EXPECT_EQ(o.At(0, 0)[3], 0) << "the frame is see-through by default";
       }},
      {"PNG, background opaque",
       {{"ImageFormat", "png"}, {"ImagePNGOpacity", "100"}},
       0,
       [&](const Output& o, const Output&, const auto&) {
         const int white[3] = {255, 255, 255};
         EXPECT_TRUE(o.Starts("\x89PNG\r\n"));
         EXPECT_TRUE(o.Near(0, 0, white, 0)) << o.Describe(0, 0);
       }},
      {"JPEG, quality 100",
       {{"ImageFormat", "jpg"}, {"ImageQuality", "100"}},
       0,
       [&](const Output& o, const Output&, const auto&) {
         size(o, 240, 240);
         EXPECT_TRUE(o.Starts("\xFF\xD8\xFF"));
         EXPECT_TRUE(o.Near(60, 120, kLeft, 4)) << o.Describe(60, 120);
       }},
      {"JPEG, quality 10",
       {{"ImageFormat", "jpg"}, {"ImageQuality", "10"}},
       0,
       [&](const Output& o, const Output&, const std::map<std::string, Output>& before) {
         EXPECT_TRUE(o.Starts("\xFF\xD8\xFF"));
         EXPECT_LT(o.bytes.size() * 3 / 2, before.at("JPEG, quality 100").bytes.size()) << "a smaller file";
       }},
      {"BMP",
       {{"ImageFormat", "bmp"}},
       0,
       [&](const Output& o, const Output&, const auto&) {
         size(o, 240, 240);
         ASSERT_TRUE(o.Starts("BM") && o.bytes.size() > 46);
         EXPECT_EQ(o.bytes[28], 32) << "32 bits per pixel";
         EXPECT_EQ(o.bytes[38] | o.bytes[39] << 8, 0) << "no resolution";
       }},
      {"BMP, 300 DPI",
       {{"ImageFormat", "bmp"}, {"ImageBMP300DPI", "是"}},
       0,
       [&](const Output& o, const Output&, const auto&) {
         ASSERT_TRUE(o.Starts("BM") && o.bytes.size() > 46);
         // 300 dots per inch are 11811 per metre, across and down.
         EXPECT_EQ(o.bytes[38] | o.bytes[39] << 8 | o.bytes[40] << 16, 11811);
         EXPECT_EQ(o.bytes[42] | o.bytes[43] << 8 | o.bytes[44] << 16, 11811);
       }},
      {"TGA",
       {{"ImageFormat", "tga"}},
       0,
       [&](const Output& o, const Output&, const auto&) {
         size(o, 240, 240);
         ASSERT_GT(o.bytes.size(), 18u);
         EXPECT_EQ(o.bytes[2], 2) << "uncompressed true colour";
         EXPECT_TRUE(o.Near(60, 120, kLeft, 0)) << o.Describe(60, 120);
       }},
      {"GIF",
       {{"ImageFormat", "gif"}},
       0,
       [&](const Output& o, const Output&, const auto&) {
         size(o, 240, 240);
         EXPECT_TRUE(o.Starts("GIF8"));
         EXPECT_TRUE(o.Near(60, 120, kLeft, 16)) << o.Describe(60, 120);
       }},
      {"TIFF",
       {{"ImageFormat", "tif"}},
       0,
       [&](const Output& o, const Output&, const auto&) {
         size(o, 240, 240);
         EXPECT_TRUE(o.Starts(std::string("II*\0", 4)) || o.Starts(std::string("MM\0*", 4)));
         EXPECT_TRUE(o.Near(60, 120, kLeft, 0)) << o.Describe(60, 120);
       }},
      // The quick schemes: size, corner radius, frame and button outline.
      {"scheme 1, round button", {}, 1, scheme(240, 240, 10, kOutlined)},
      {"scheme 2, round picture", {}, 2, scheme(240, 240, 10, kRound)},
      {"scheme 3, conversion", {{"ImageFrameWidth", "20"}}, 3, scheme(200, 150, 0, kSquare)},  // the source's own size
      {"scheme 4, phone wallpaper", {}, 4, scheme(240, 320, 0, kSquare)},
      {"scheme 5, large phone wallpaper", {}, 5, scheme(480, 640, 0, kSquare)},
      {"scheme 6, game console wallpaper", {}, 6, scheme(480, 272, 0, kSquare)},
      {"scheme 7, tall phone wallpaper", {}, 7, scheme(320, 480, 0, kSquare)},
      {"scheme 8, banner", {}, 8, scheme(480, 90, 5, kOutlined)},
      {"scheme 9, thumbnail", {}, 9, scheme(75, 75, 0, kSquare)},
  };

  Output plain;
  Run("plain", {}, 0, plain);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(plain.Width(), 240);
  ASSERT_EQ(plain.Height(), 240);
  ASSERT_TRUE(plain.Near(60, 120, kLeft, 0)) << plain.Describe(60, 120);
  ASSERT_TRUE(plain.Near(180, 120, kRight, 0)) << plain.Describe(180, 120);
  std::map<std::string, Output> done;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    Output out;
    Run("row" + std::to_string(i), rows[i].settings, rows[i].scheme, out);
    if (HasFatalFailure()) return;
    rows[i].check(out, plain, done);
    done[rows[i].name] = out;
  }
  EXPECT_TRUE(messages.empty()) << messages.front();
}

}  // namespace
