#include "engine/rules.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <map>
#include <string>
#include <vector>

#include "engine/engine_settings.h"
#include "platform/base/interface_text.h"
#include "support/testutil.h"

namespace {

using enginetest::DefaultSettings;

class MaskTagText : public ::testing::Test {
 protected:
  void SetUp() override {
    uitext::InstallProvider([](int n) { return n == engine::kMaskTagText ? std::string("大头帖效果") : std::string(); });
  }
  void TearDown() override { uitext::InstallProvider({}); }
};

struct NameCase {
  const char* source;
  std::map<std::string, std::string> values;
  const char* expected;
};

TEST_F(MaskTagText, OutputNamesFollowTheSourceTheFolderAndTheTags) {
  const NameCase cases[] = {
      {"/pics/cat.jpg", {}, "/pics/cat_240x240_dv.png"},
      {"/pics/cat.tar.jpg", {{"ImageFormat", "jpg"}}, "/pics/cat.tar_240x240_dv.jpg"},
      {"/pics/noext", {}, "/pics/noext_240x240_dv.png"},
      // A "." in a folder name is not the extension's.
      {"/pic.d/noext", {}, "/pic.d/noext_240x240_dv.png"},
      {"/pics/cat.jpg", {{"OutputToSource", "否"}, {"OutputFolder", "/out"}}, "/out/cat_240x240_dv.png"},
      {"/pics/cat.jpg", {{"OutputToSource", "否"}, {"OutputFolder", "/out/"}}, "/out/cat_240x240_dv.png"},
      // An empty output folder writes beside the source, never into "/".
      {"/pics/cat.jpg", {{"OutputToSource", "否"}, {"OutputFolder", ""}}, "/pics/cat_240x240_dv.png"},
      {"/pics/cat.jpg", {{"ImageSize", "50%"}}, "/pics/cat_50%_dv.png"},
      {"/pics/cat.jpg", {{"ImageSize", "原始尺寸"}, {"ImageFormat", "tif"}}, "/pics/cat_原始尺寸_dv.tif"},
  };
  for (const NameCase& c : cases) {
    auto settings = DefaultSettings();
    for (const auto& [key, value] : c.values) settings.Value(key, value);
    EXPECT_EQ(engine::BuildOutputFileName(settings, c.source, "_dv", settings.ListFromKey("ImageSize")), c.expected)
        << c.source;
  }
  auto masked = DefaultSettings();
  masked.Set("ImageMask", "heart.png", "无|heart.png");
  EXPECT_EQ(engine::BuildOutputFileName(masked, "/pics/cat.jpg", "_dv", "240x240"), "/pics/cat_大头帖效果_dv.png");
  // The size tag given is the one written.
  EXPECT_EQ(engine::BuildOutputFileName(DefaultSettings(), "/pics/cat.jpg", "_dv", "300x200"),
            "/pics/cat_300x200_dv.png");
}

// A probe that finds every picture 333 x 201.
bool Probe333x201(const std::string&, int32_t& w, int32_t& h) {
  w = 333;
  h = 201;
  return true;
}

// The name states the size made: the value as it stands when it gave the
// size, else the size made (kept from before, or the fallback at the start).
TEST(OutputSize, TheNameTagIsTheValueThatGaveTheSizeElseTheSizeMade) {
  const engine::SizeProbe probe = Probe333x201;
  using engine::SizeVerdict;
  struct Case {
    const char* size;
    engine::OutputSize before;
    SizeVerdict verdict;
    const char* tag;
  } const cases[] = {
      {"320x480", {100, 50}, SizeVerdict::AsAsked, "320x480"},
      {"50%", {100, 50}, SizeVerdict::AsAsked, "50%"},
      {"原始尺寸", {0, 0}, SizeVerdict::AsAsked, "原始尺寸"},
      {"300x", {100, 50}, SizeVerdict::PartlyKept, "300x50"},
      // No "x": the width is 300 and the height stays.
      {"300", {100, 50}, SizeVerdict::PartlyKept, "300x50"},
      {"abc", {100, 50}, SizeVerdict::PartlyKept, "100x50"},
      {"0%", {100, 50}, SizeVerdict::PartlyKept, "100x50"},
      {"16384x16384", {100, 50}, SizeVerdict::OverLimit, "100x50"},
      {"16384x16384", {0, 0}, SizeVerdict::OverLimit, "240x240"},
      {"abc", {0, 0}, SizeVerdict::Unusable, "240x240"},
      {"-5x100", {0, 0}, SizeVerdict::Unusable, "240x240"},
      {"300", {0, 0}, SizeVerdict::Unusable, "240x240"},
      {"0.1%", {0, 0}, SizeVerdict::Unusable, "240x240"},
  };
  for (const Case& c : cases) {
    auto settings = DefaultSettings();
    settings.Value("ImageSize", c.size);
    engine::OutputSize size = c.before, loaded;
    const engine::SizeOutcome outcome = engine::ComputeOutputSize(settings, "/p/a.png", {"/nowhere"}, probe, size, loaded);
    EXPECT_EQ(outcome.verdict, c.verdict) << c.size;
    EXPECT_FALSE(outcome.byMask);
    EXPECT_EQ(engine::SizeTag(settings, outcome, size), c.tag) << c.size;
  }
}

// Every number of the size value is read whole, an exponent included: a
// side of "WxH" must be one decimal number (a bare "e", a "d" exponent or a
// unit gives no size), the percentage is the leading number, its exponent
// read with it; a huge one meets the limits.
TEST(OutputSize, NumbersInExponentFormAreReadWholeInBothForms) {
  const engine::SizeProbe probe = Probe333x201;
  using engine::SizeVerdict;
  struct Case {
    const char* size;
    SizeVerdict verdict;
    int32_t width, height;  // from 100 x 50 before
  } const cases[] = {
      {"1e23%", SizeVerdict::OverLimit, 100, 50},
      {"1E23%", SizeVerdict::OverLimit, 100, 50},
      {"1e400%", SizeVerdict::OverLimit, 100, 50},  // beyond a double: infinite
      {"1.5E2%", SizeVerdict::AsAsked, 499, 301},   // 150 %
      {"1e+2%", SizeVerdict::AsAsked, 333, 201},
      {" 5e1 %", SizeVerdict::AsAsked, 166, 100},
      {"2e%", SizeVerdict::AsAsked, 6, 4},    // no digits after the "e": 2 %
      {"2epx%", SizeVerdict::AsAsked, 6, 4},  // nor here, though more follows: 2 %
      {"2E-px%", SizeVerdict::AsAsked, 6, 4},
      {"1d2%", SizeVerdict::AsAsked, 3, 2},   // a "d" is no exponent: 1 %
      {"50px%", SizeVerdict::AsAsked, 166, 100},  // the leading number
      {"5e1px%", SizeVerdict::AsAsked, 166, 100},
      {"px50%", SizeVerdict::PartlyKept, 100, 50},  // no leading number: 0 %
      {"1e-400%", SizeVerdict::PartlyKept, 100, 50},  // 0 %
      {"1e23x10", SizeVerdict::OverLimit, 100, 50},
      {"10x1E5", SizeVerdict::OverLimit, 100, 50},
      {"1.5E2x1e+2", SizeVerdict::AsAsked, 150, 100},
      {"2ex20", SizeVerdict::PartlyKept, 100, 20},
      {"1d2x20", SizeVerdict::PartlyKept, 100, 20},
  };
  for (const Case& c : cases) {
    auto settings = DefaultSettings();
    settings.Value("ImageSize", c.size);
    engine::OutputSize size{100, 50}, loaded;
    EXPECT_EQ(engine::ComputeOutputSize(settings, "/p/a.png", {"/nowhere"}, probe, size, loaded).verdict, c.verdict)
        << c.size;
    EXPECT_EQ(size, (engine::OutputSize{c.width, c.height})) << c.size;
  }
}

struct SizeCase {
  const char* size;
  const char* source;
  int32_t width, height;
};

TEST(OutputSize, RulesBySizeTextWithAProbe) {
  // The probe knows two pictures; every other path does not decode.
  const std::map<std::string, std::pair<int32_t, int32_t>> pictures = {{"/p/a.png", {333, 201}},
                                                                       {"/p/tall.png", {10, 9000}}};
  const engine::SizeProbe probe = [&](const std::string& path, int32_t& w, int32_t& h) {
    const auto it = pictures.find(path);
    if (it == pictures.end()) return false;
    w = it->second.first;
    h = it->second.second;
    return true;
  };
  // The previous size is 100 x 50; a side whose rule fails keeps it.
  const SizeCase cases[] = {
      {"320x480", "/p/a.png", 320, 480},
      {"原始尺寸", "/p/a.png", 333, 201},
      {"原始尺寸", "", 240, 240},
      {"原始尺寸", "/p/broken.tga", 240, 240},  // nothing decodes
      {"50%", "/p/a.png", 166, 100},
      {"125%", "/p/a.png", 416, 251},
      {"50%", "", 240, 240},
      {"abc", "/p/a.png", 100, 50},
      {"300", "/p/a.png", 300, 50},
      {"300x", "/p/a.png", 300, 50},
      {"300X200", "/p/a.png", 100, 50},  // only a lower-case "x" splits
      {"-0x20", "/p/a.png", 100, 20},
      {" 64 x 32 ", "/p/a.png", 64, 32},
      {"100000x100000", "/p/a.png", 100, 50},  // refused before any surface is made
      {"0x0", "/p/a.png", 100, 50},
      {"200%", "/p/tall.png", 100, 50},  // 18000 is beyond the largest side: the size is kept
  };
  for (const SizeCase& c : cases) {
    auto settings = DefaultSettings();
    settings.Value("ImageSize", c.size);
    engine::OutputSize size{100, 50}, loaded;
    engine::ComputeOutputSize(settings, c.source, {"/nowhere"}, probe, size, loaded);
    EXPECT_EQ(size.width, c.width) << c.size << " " << c.source;
    EXPECT_EQ(size.height, c.height) << c.size << " " << c.source;
  }
}

// Sizes from a hand-edited settings file: every size over the limits (a side
// above 16384, more than 32 Mi pixels in all) keeps the previous size on both
// sides and says so; out-of-range numbers are refused before any conversion
// (the percentage case converted 3.3e25 to a 64-bit integer).
TEST(OutputSize, ASizeOverTheLimitsKeepsThePreviousSize) {
  const engine::SizeProbe probe = [](const std::string& path, int32_t& w, int32_t& h) {
    if (path == "/p/huge.png") {
      w = 12000;
      h = 9000;
    } else {
      w = 333;
      h = 201;
    }
    return true;
  };
  struct Case {
    const char* size;
    const char* source;
    bool applied;
    int32_t width, height;
  } cases[] = {
      {"16384x16384", "/p/a.png", false, 100, 50},  // 268 megapixels
      {"8192x4097", "/p/a.png", false, 100, 50},
      {"5793x5793", "/p/a.png", false, 100, 50},
      {"8192x4096", "/p/a.png", true, 8192, 4096},  // exactly the budget
      // One pixel over (2^25 + 1, which a float cannot hold) and one row less.
      {"8283x4051", "/p/a.png", false, 100, 50},
      {"8283x4050", "/p/a.png", true, 8283, 4050},
      {"16384x2048", "/p/a.png", true, 16384, 2048},
      {"16385x10", "/p/a.png", false, 100, 50},  // one side over: neither side changes
      {"10x2147483648", "/p/a.png", false, 100, 50},
      {"10x1e23", "/p/a.png", false, 100, 50},
      {"100000000000000000000000%", "/p/a.png", false, 100, 50},
      {"-100000000000000000000000%", "/p/a.png", true, 100, 50},  // no size at all: kept without a word
      {"原始尺寸", "/p/huge.png", false, 100, 50},                  // 108 megapixels
      {"50%", "/p/huge.png", true, 6000, 4500},
      {"abc", "/p/a.png", true, 100, 50},
      {"-5x0", "/p/a.png", true, 100, 50},
  };
  for (const Case& c : cases) {
    auto settings = DefaultSettings();
    settings.Value("ImageSize", c.size);
    engine::OutputSize size{100, 50}, loaded;
    EXPECT_EQ(engine::ComputeOutputSize(settings, c.source, {"/nowhere"}, probe, size, loaded).verdict ==
                  engine::SizeVerdict::OverLimit,
              !c.applied)
        << c.size;
    EXPECT_EQ(size.width, c.width) << c.size;
    EXPECT_EQ(size.height, c.height) << c.size;
  }
  // Before the first size there is none to keep: 240 x 240.
  {
    auto first = DefaultSettings();
    first.Value("ImageSize", "20000x100");
    engine::OutputSize none{0, 0}, loaded;
    EXPECT_EQ(engine::ComputeOutputSize(first, "", {"/nowhere"}, probe, none, loaded).verdict,
              engine::SizeVerdict::OverLimit);
    EXPECT_EQ(none.width, 240);
    EXPECT_EQ(none.height, 240);
  }
  // The budget is a parameter of the rule.
  auto settings = DefaultSettings();
  settings.Value("ImageSize", "1024x1025");
  engine::OutputSize size{100, 50}, loaded;
  EXPECT_EQ(engine::ComputeOutputSize(settings, "", {"/nowhere"}, probe, size, loaded, 1 << 20).verdict,
            engine::SizeVerdict::OverLimit);
  settings.Value("ImageSize", "1024x1024");
  EXPECT_EQ(engine::ComputeOutputSize(settings, "", {"/nowhere"}, probe, size, loaded, 1 << 20).verdict,
            engine::SizeVerdict::AsAsked);
  EXPECT_EQ(size.width, 1024);
}

TEST(FontLimit, FollowsTheShorterSideOfTheOutputAndAllowsEveryListedSize) {
  EXPECT_DOUBLE_EQ(engine::MaxFontPoints(240, 240), 180);  // an em of 240 pixels
  EXPECT_DOUBLE_EQ(engine::MaxFontPoints(1000, 400), 300);
  EXPECT_DOUBLE_EQ(engine::MaxFontPoints(32, 32), 72);
  EXPECT_DOUBLE_EQ(engine::MaxFontPoints(0, 0), 72);
}

TEST(OverLimitMessage, NamesTheSettingTheValueTheLimitAndWhatStays) {
  EXPECT_EQ(engine::OverLimitMessage("文字大小", "2000", "180", "8.25"),
            "“文字大小”的值 2000 超出上限（180），仍用 8.25。");
  // A long value is cut on a character boundary.
  std::string longValue(63, '1');
  longValue += "大大";
  const std::string message = engine::OverLimitMessage("c", longValue, "1", "2");
  EXPECT_NE(message.find(std::string(63, '1') + "..."), std::string::npos) << message;
  EXPECT_EQ(engine::NumberText(8.25), "8.25");
  EXPECT_EQ(engine::NumberText(180), "180");
  EXPECT_EQ(engine::NumberText(1e23), "1e+23");
}

TEST(OutputSize, AMaskDecidesTheSizeOnlyWhenItsFileExistsAndTheControlSaysSo) {
  testutil::TempDir program;
  ASSERT_EQ(testutil::Run("mkdir -p " + testutil::ShellQuote(program.File("Mask"))), 0);
  ASSERT_TRUE(testutil::WriteFile(program.File("Mask/m.png"), {1, 2, 3}));
  const engine::SizeProbe probe = [&](const std::string& path, int32_t& w, int32_t& h) {
    if (path != program.File("Mask/m.png")) return false;
    w = 90;
    h = 70;
    return true;
  };
  struct Case {
    const char* control;
    const char* mask;
    int32_t width, height;
    bool byMask;
  } cases[] = {
      {"大头帖尺寸优先", "m.png", 90, 70, true},
      {"用户设置优先", "m.png", 240, 240, false},
      {"大头帖尺寸优先", "missing.png", 240, 240, false},
      {"大头帖尺寸优先", "../Mask/m.png", 240, 240, false},  // refused, so the size text decides
  };
  for (const Case& c : cases) {
    auto settings = DefaultSettings();
    settings.Value("ImageSizeControl", c.control);
    settings.Set("ImageMask", c.mask, std::string("无|") + c.mask);
    engine::OutputSize size, loaded;
    EXPECT_EQ(engine::ComputeOutputSize(settings, "", {program.File("Mask")}, probe, size, loaded).byMask, c.byMask)
        << c.control << " " << c.mask;
    EXPECT_EQ(size.width, c.width) << c.control << " " << c.mask;
    EXPECT_EQ(size.height, c.height) << c.control << " " << c.mask;
  }
  // No Mask folder was found: the chosen mask cannot decide the size.
  auto settings = DefaultSettings();
  settings.Set("ImageMask", "m.png", "无|m.png");
  engine::OutputSize size, loaded;
  engine::ComputeOutputSize(settings, "", {}, probe, size, loaded);
  EXPECT_EQ(size.width, 240);
  EXPECT_EQ(size.height, 240);
}

// A value names a file below the first Mask folder that holds a file of
// that path (a folder of the name is no mask); it never leaves its folder.
TEST(MaskFilePath, TheFirstFolderThatHoldsTheFileGivesItAndNoValueLeavesItsFolder) {
  testutil::TempDir data;
  const std::string first = data.File("first/Mask"), second = data.File("second/Mask");
  ASSERT_EQ(testutil::Run("mkdir -p " + testutil::ShellQuote(first + "/sub") + " " +
                          testutil::ShellQuote(first + "/c.png") + " " + testutil::ShellQuote(second)),
            0);
  for (const std::string& file : {first + "/a.png", first + "/sub/b.png", first + "/..a.png", second + "/a.png",
                                  second + "/c.png", second + "/d.png", data.File("first/up.png")}) {
    ASSERT_TRUE(testutil::WriteFile(file, {1})) << file;
  }
  const std::vector<std::string> folders = {first, second + "/"};
  const struct {
    const char* value;
    std::string expected;  // "-": none
  } cases[] = {
      {"a.png", first + "/a.png"},       {"c.png", second + "/c.png"}, {"d.png", second + "/d.png"},
      {"sub/b.png", first + "/sub/b.png"}, {"..a.png", first + "/..a.png"}, {"e.png", "-"},
      {"", "-"},                           {"../up.png", "-"},           {"sub/../../up.png", "-"},
      {"sub/..", "-"},                     {"/etc/passwd", "-"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(engine::MaskFilePath(folders, c.value).value_or("-"), c.expected) << c.value;
  }
  // Without a Mask folder no value names a file (never one below "/").
  EXPECT_FALSE(engine::MaskFilePath({}, "a.png").has_value());
  EXPECT_FALSE(engine::MaskFilePath({""}, "etc/passwd").has_value());
}

TEST(FrameParameters, ReadWithTheLenientReaderAndSixteenBitChecks) {
  {
    const auto p = engine::ReadFrameParameters(DefaultSettings());
    EXPECT_EQ(p.FrameWidth, 5);
    EXPECT_EQ(p.CornerRadius, 10);
    EXPECT_EQ(p.FrameColor, 0xFFFFFFu);
    EXPECT_EQ(p.BackShapeFillColor1, 0xFFFFFFu);
    EXPECT_EQ(p.BackShapeFillColor2, 0xCDCDCDu);
    EXPECT_EQ(p.BackShapePenColor, 0u);
    EXPECT_EQ(p.BackShapePenWidth, 1);
    EXPECT_EQ(p.LayerInset, 5);
  }
  struct Case {
    const char* frame;
    const char* extra;  // the inset key no row carries
    const char* pen;
    int16_t frameWidth;
    int32_t inset, penWidth;
  } cases[] = {
      {"7.5", "", "20", 8, 8, 20},     // halves to even
      {"2.5", "", "无", 2, 2, 0},      // "无" draws no outline
      {"abc", "3", "4", 0, 3, 4},      // no number reads 0
      {"40000", "", "1", 0, 0, 1},     // beyond 16 bits: the statement is skipped
      {"30", "32760", "1", 30, 0, 1},  // a 16-bit sum that overflows leaves the inset at 0
      {"10px", "", "x", 10, 10, 0},    // leading number; a pen width that is no number gives 0
  };
  for (const Case& c : cases) {
    auto settings = DefaultSettings();
    settings.Value("ImageFrameWidth", c.frame);
    settings.Set("ImageBackShapeWidth", c.extra);
    settings.Value("ImageBackShapeFrameWidth", c.pen);
    const auto p = engine::ReadFrameParameters(settings);
    EXPECT_EQ(p.FrameWidth, c.frameWidth) << c.frame;
    EXPECT_EQ(p.LayerInset, c.inset) << c.frame << " + " << c.extra;
    EXPECT_EQ(p.BackShapePenWidth, c.penWidth) << c.pen;
  }
}

TEST(RulerStep, FirstTwoDigitsFromSixtyFourOn) {
  const std::pair<int32_t, int32_t> cases[] = {{240, 24}, {1024, 10}, {75, 75}, {32, 32}, {255, 25},
                                                {63, 63},  {64, 64},   {100, 10}, {0, 0},   {16384, 16}};
  for (const auto& [side, step] : cases) EXPECT_EQ(engine::RulerStep(side), step) << side;
}

TEST(SettingReaders, PositionsAndNumbers) {
  auto settings = DefaultSettings();
  EXPECT_EQ(engine::Position(settings, "ImageCut"), 0);
  settings.Value("ImageCut", "拉伸");
  EXPECT_EQ(engine::Position(settings, "ImageCut"), 4);
  settings.Value("ImageCut", "nonsense");
  EXPECT_EQ(engine::Position(settings, "ImageCut"), -1);
  EXPECT_EQ(engine::Position(settings, "NoSuchKey"), -1);
  EXPECT_EQ(engine::Position(settings, "ImageCalendarFontName"), -1);  // "#Font#" rows
  EXPECT_EQ(engine::StrictInt("12").value_or(-99), 12);
  EXPECT_EQ(engine::StrictInt("2.5").value_or(-99), 2);
  EXPECT_FALSE(engine::StrictInt("12abc").has_value());
  EXPECT_FALSE(engine::StrictInt("").has_value());
  EXPECT_EQ(engine::LenientInt("12abc"), 12);
  EXPECT_EQ(engine::LenientInt("abc"), 0);
}

}  // namespace

// Ruler labels never touch: a label between the ends is left out when it
// would come closer than the gap to the label kept before it or to the last
// one; the ends (0 and the side) stay.
TEST(SpacedLabels, KeepsTheEndsAndLeavesOutLabelsThatWouldTouch) {
  using engine::LabelSpan;
  struct Case {
    const char* what;
    std::vector<LabelSpan> spans;
    double gap;
    std::vector<size_t> kept;
  } cases[] = {
      {"none", {}, 4, {}},
      {"one", {{0, 8}}, 4, {0}},
      {"all apart", {{0, 8}, {20, 30}, {40, 50}}, 4, {0, 1, 2}},
      // 24 pixels apart, 22 wide: each one kept leaves out its right
      // neighbour, and the one before the last goes for the last.
      {"every second",
       {{-3, 3}, {13, 35}, {37, 59}, {61, 83}, {85, 107}, {109, 131}, {133, 155}},
       4,
       {0, 1, 3, 6}},
      {"last wins over its neighbour", {{0, 8}, {20, 30}, {32, 42}}, 4, {0, 2}},
      {"exactly the gap", {{0, 8}, {12, 20}}, 4, {0, 1}},
      {"the size alone when both ends touch", {{0, 8}, {6, 14}}, 4, {1}},
  };
  for (const Case& c : cases) EXPECT_EQ(engine::SpacedLabels(c.spans, c.gap), c.kept) << c.what;
}

// A folder text too long for its room loses the start of its path, and the
// cut never splits a character: what is shown is the whole text, nothing,
// or the title, "…" and the longest end of the path that is whole UTF-8
// (checked by GLib's validator) and fits. Every byte is drawn one pixel
// wide here, so a cut inside a character would always fit one to two
// pixels more than the cut before that character.
TEST(StatusFolder, ACutKeepsWholeCharactersAndTheLongestEndThatFits) {
  const auto bytes = [](const std::string& text) { return static_cast<double>(text.size()); };
  const std::string title = "输出目录: ";
  const std::string ellipsis = "\u2026";
  const char* const paths[] = {"/data/图片", "/home/someone/图片/2026 假日/out", "/ü/ö/é", "/图/图/图", "plain/ascii/path",
                               "/\xF0\x9F\x93\xB7/照片"};
  for (const std::string path : paths) {
    const std::string whole = title + path;
    for (int room = 0; room <= static_cast<int>(whole.size()) + 2; ++room) {
      SCOPED_TRACE(path + " in " + std::to_string(room));
      // The expected text, by trying every end of the path from the longest.
      std::string expected;
      if (static_cast<int>(whole.size()) <= room) {
        expected = whole;
      } else {
        for (size_t start = 0; start <= path.size(); ++start) {
          const std::string end = path.substr(start);
          const std::string text = title + ellipsis + end;
          if (g_utf8_validate(end.data(), static_cast<gssize>(end.size()), nullptr) &&
              static_cast<int>(text.size()) <= room) {
            expected = text;
            break;
          }
        }
      }
      // Placed 4 pixels after a format text that ends at 100, the design's
      // left being 80: the room runs from 104 to 104 + room.
      const engine::StatusFolderPlace place = engine::PlaceStatusFolder(100, 4, 80, 104 + room, title, path, bytes);
      EXPECT_EQ(place.left, 104);
      EXPECT_EQ(place.text, expected);
      EXPECT_TRUE(g_utf8_validate(place.text.data(), static_cast<gssize>(place.text.size()), nullptr));
    }
  }
  // The design's left stays where the format text ends before it.
  EXPECT_EQ(engine::PlaceStatusFolder(50, 4, 80, 400, title, "/x", bytes).left, 80);
}
