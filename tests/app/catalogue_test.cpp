// The settings catalogue: the 98 rows with their captions, defaults, editors
// and choices, from an empty store and from a stored settings file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/interface_texts.h"
#include "app/modRegistry.h"
#include "app/settings_catalogue.h"
#include "listcontrol/list_store.h"
#include "platform/base/modCommon.h"
#include "support/testutil.h"

namespace {

// One expected catalogue row, compared field by field with the filled list. Key "0" marks a group
// heading, which has no setting of its own and is never read from the store.
struct Row {
  const char* key;
  const char* caption;
  const char* value;  // the default; "DESKTOP" for the desktop folder
  // Compared with the row's ModeStyle. Group headings carry 100.
  int mode;
  const char* choices;  // "MASKS" and "EFFECTS" for the generated lists
};

// The catalogue, row by row, with the built-in texts.
const std::vector<Row>& Expected() {
  // Built on the first call and returned by reference. Its order is the list order, so entry i is
  // row i of the list. The heading positions checked below (0, 18, 26, ...) are indices into this
  // vector.
  static const std::vector<Row> rows = {
      {"0", "基本设置", "", 100, ""},
      {"ImageSize", "图片尺寸", "240x240", 1, "原始尺寸|32x32|48x48|64x64|75x75|90x90|96x96|120x120|120x200|128x128|150x150|150x250|180x180|180x300|200x200|200x300|240x90|240x240|240x320|240x400|256x256|300x300|300x400|320x240|320x320|320x480|320x640|360x480|400x90|400x120|400x240|400x300|400x400|480x90|480x240|480x272|480x320|480x480|480x640|640x120|640x320|640x400|640x480|600x800|25%|50%|75%|125%|150%|200%"},
      {"ImageSizeControl", "尺寸控制", "大头帖尺寸优先", 1, "大头帖尺寸优先|用户设置优先"},
      {"ImageCut", "裁剪定位", "中心", 1, "中心|高|低|随机|拉伸"},
      {"ImageRadiusSize", "圆角尺寸", "10", 1, "0|5|10|15|20|25|30|35|40|45|50|55|60|65|70|75|80|85|90"},
      {"ImageRadiusTL", "左上角样式", "圆角", 1, "圆角|直角|斜角"},
      {"ImageRadiusTR", "右上角样式", "圆角", 1, "圆角|直角|斜角"},
      {"ImageRadiusBL", "左下角样式", "圆角", 1, "圆角|直角|斜角"},
      {"ImageRadiusBR", "右下角样式", "圆角", 1, "圆角|直角|斜角"},
      {"ImageFrameWidth", "外框宽度", "5", 1, "0|5|10|15|20|25|30"},
      {"ImageFrameColor", "外框颜色", "FFFFFF", 2, ""},
      {"ImagePNGOpacity", "PNG背景", "0", 1, "0|5|10|15|20|25|30|35|40|45|50|55|60|65|70|75|80|85|90|95|100"},
      {"ImageOpacity", "透明度", "100", 1, "5|10|15|20|25|30|35|40|45|50|55|60|65|70|75|80|85|90|95|100"},
      {"ImageShadowStyle", "图片阴影", "无", 1, "无|阴影|扩散"},
      {"ImageShadowColor", "阴影颜色", "0", 2, ""},
      {"ImageShadowDepth", "阴影深度", "3", 1, "1|2|3|4|5|6|7|8|9|10"},
      {"ImageBorderFrameWidth", "绘制边框", "无", 1, "无|1|2|4|6|8|10|12|14|16|18|20"},
      {"ImageBorderColor", "边框颜色", "C0C0C0", 2, ""},
      {"0", "图片效果设置", "", 100, ""},
      {"ImageMask", "大头帖效果", "无", 1, "MASKS"},
      {"ImageEffect", "图片效果", "无", 1, "EFFECTS"},
      {"ImageDraw", "质感纹理", "无", 1, "无|抽丝效果1|抽丝效果2|抽丝效果3|抽丝效果4|抽丝效果5"},
      {"ImageDrawValue", "质感强度", "1", 1, "1|2|3|5|10|15|20|25|30|35|40|45|50|55|60|65|70|75|80|85|90|95|100"},
      {"ImageLight", "光泽处理", "无", 1, "无|样式01|样式02|样式03|样式04|样式05|样式06|样式07"},
      {"ImageLightValue", "光泽强度", "100", 1, "5|10|15|20|25|30|35|40|45|50|55|60|65|70|75|80|85|90|95|100"},
      {"ImageRotate", "图片旋转", "无", 1, "无|旋转90|旋转180|旋转270|镜象|镜象270|镜象180|镜象90"},
      {"0", "按钮化设置", "", 100, ""},
      {"ImageBackShapeFrameWidth", "绘制按钮", "1", 1, "无|1|2|4|6|8|10|12|14|16|18|20"},
      {"ImageBackShapeColorStyle", "色彩样式", "1", 1, "1|2|3|4"},
      {"ImageBackShapeColor1", "按钮主色", "FFFFFF", 2, ""},
      {"ImageBackShapeColor2", "按钮次色", "CDCDCD", 2, ""},
      {"ImageBackShapeColor3", "边框颜色", "0", 2, ""},
      {"0", "绘制透明条", "", 100, ""},
      {"ImageAlphaLine", "绘制位置", "无", 1, "无|左下角|下面|右下角|左面|中心|右面|左上角|上面|右上角|对角1|对角2|对角3|对角4"},
      {"ImageAlphaLineWidth", "透明条宽度", "30", 1, "5|10|15|20|25|30|35|40|45|50|55|60|65|70|75|80|85|90|95|100"},
      {"ImageAlphaLineOpacity", "透明度", "20", 1, "5|10|15|20|25|30|35|40|45|50|55|60|65|70|75|80|85|90|95|100"},
      {"ImageAlphaLineColor", "颜色", "FFFFFF", 2, ""},
      {"0", "添加文字设置", "", 100, ""},
      {"ImageTextPos", "绘制位置", "无", 1, "无|平铺|左下角|下面|右下角|左面|中心|右面|左上角|上面|右上角|35x35|15%x10%"},
      {"ImageTextAlignment", "对齐位置", "中心", 1, "中心|左面|右面"},
      {"ImageText", "内容文字", "Deverovu\\n你自己的个性化图片工具", 0, ""},
      {"ImageTextColor", "文字颜色", "FFFFFF", 2, ""},
      {"ImageTextFontName", "文字字体", "Trebuchet MS", 1, "#Font#"},
      {"ImageTextFontSize", "文字大小", "10", 1, "8.25|9|10|11|12|14|16|18|20|22|24|26|28|32|36|48|72"},
      {"ImageTextFontBold", "粗体文字", "否", 1, "是|否"},
      {"ImageTextFontAngel", "文字角度", "0", 1, "0|30|60|90|120|150|180|210|240|270|300|330"},
      {"ImageTextShadowStyle", "文字阴影", "扩散", 1, "无|阴影|扩散"},
      {"ImageTextShadowColor", "阴影颜色", "0", 2, ""},
      {"ImageTextShadowDepth", "阴影深度", "1", 1, "1|2|3|4|5|6|7|8|9|10"},
      {"ImageTextOpacity", "透明度", "100", 1, "5|10|15|20|25|30|35|40|45|50|55|60|65|70|75|80|85|90|95|100"},
      {"0", "添加图片水印", "", 100, ""},
      {"ImageIcon", "绘制位置", "无", 1, "无|平铺|左下角|下面|右下角|左面|中心|右面|左上角|上面|右上角|35x35|15%x10%"},
      {"ImageIconFile", "图片文件", "", 3, ""},
      {"ImageIconOpacity", "透明度", "100", 1, "5|10|15|20|25|30|35|40|45|50|55|60|65|70|75|80|85|90|95|100"},
      {"0", "添加徽章设置", "", 100, ""},
      {"ImageBadgePos", "绘制位置", "无", 1, "无|平铺|左下角|下面|右下角|左面|中心|右面|左上角|上面|右上角|35x35|15%x10%"},
      {"ImageBadge", "内容文字", "New", 0, ""},
      {"ImageBadgeSize", "徽章尺寸", "75", 1, "60|75|90|100|110|120|150"},
      {"ImageBadgeColor", "文字颜色", "FFFFFF", 2, ""},
      {"ImageBadgeFontName", "文字字体", "Trebuchet MS", 1, "#Font#"},
      {"ImageBadgeFontSize", "文字大小", "10", 1, "8.25|9|10|11|12|14|16|18|20|22|24|26|28|32|36|48|72"},
      {"ImageBadgeFontBold", "粗体文字", "是", 1, "是|否"},
      {"ImageBadgeFontAngel", "文字角度", "0", 1, "0|30|60|90|120|150|180|210|240|270|300|330"},
      {"ImageBadgeFrameWidth", "徽章边框", "1", 1, "1|2|4|6|8"},
      {"ImageBadgeTouch", "徽章齿数", "20", 1, "10|20|30|40|50"},
      {"ImageBadgeTouchSize", "徽章齿长", "5", 1, "1|2|3|4|5|6|7|8|9|10"},
      {"ImageBadgeColorStyle", "色彩样式", "4", 1, "1|2|3|4"},
      {"ImageBadgeColor1", "徽章主色", "804000", 2, ""},
      {"ImageBadgeColor2", "徽章次色", "FFC993", 2, ""},
      {"ImageBadgeColor3", "边框颜色", "FFFFFF", 2, ""},
      {"ImageBadgeShadowStyle", "徽章阴影", "扩散", 1, "无|阴影|扩散"},
      {"ImageBadgeShadowColor", "阴影颜色", "0", 2, ""},
      {"ImageBadgeShadowDepth", "阴影深度", "1", 1, "1|2|3|4|5|6|7|8|9|10"},
      {"ImageBadgeOpacity", "透明度", "100", 1, "5|10|15|20|25|30|35|40|45|50|55|60|65|70|75|80|85|90|95|100"},
      {"0", "添加月历设置", "", 100, ""},
      {"ImageCalendar", "绘制位置", "无", 1, "无|左下角|下面|右下角|左面|中心|右面|左上角|上面|右上角"},
      {"ImageCalendarColor1", "月份颜色", "FF0000", 2, ""},
      {"ImageCalendarColor2", "星期颜色", "FF", 2, ""},
      {"ImageCalendarColor3", "日期颜色", "FFFFFF", 2, ""},
      {"ImageCalendarFontName", "文字字体", "Trebuchet MS", 1, "#Font#"},
      {"ImageCalendarFontSize", "文字大小", "9", 1, "8.25|9|10|11|12|14|16|18|20|22|24|26|28|32|36|48|72"},
      {"ImageCalendarFontBold", "粗体文字", "否", 1, "是|否"},
      {"ImageCalendarSize", "月历尺寸", "200x150", 1, "150x135|180x135|180x150|180x180|200x135|200x150|200x170|200x200|300x240|300x300"},
      {"0", "图片保存设置", "", 100, ""},
      {"DeverovuSaveNow", "即时保存", "否", 1, "是|否"},
      {"OutputToSource", "来源位置保存", "是", 1, "是|否"},
      {"OutputFolder", "输出目录", "DESKTOP", 4, ""},
      {"ImageFormat", "输出格式", "png", 1, "jpg|png|bmp|tga|gif|tif"},
      {"ImageQuality", "JPEG品质", "85", 1, "0|5|10|15|20|25|30|35|40|45|50|55|60|65|70|75|80|85|90|95|100"},
      {"ImageBMP300DPI", "BMP 300 DPI", "否", 1, "是|否"},
      {"ImageOverwrite", "覆盖存在", "是", 1, "是|否"},
      {"0", "其他设置", "", 100, ""},
      {"DeverovuNow", "即时处理", "是", 1, "是|否"},
      {"CreateCheckerBoard", "工作区背景", "透明样式", 1, "透明样式|外框颜色|来源图象"},
      {"OutputInfo", "显示信息", "是", 1, "是|否"},
      {"AutoShowTools", "设置栏感知", "是", 1, "是|否"},
      {"ToolbarOpacity", "设置栏透明", "50", 1, "0|10|20|30|40|50|60|70|80|90|100"},
      {"ResetSetting", "初始化设置", "确定 [F10]", 7, ""},
  };
  return rows;
}

// A made-up desktop path handed to AddSettingsCatalogue. The OutputFolder row is expected to show
// it in place of the "DESKTOP" marker.
const std::string kDesktop = "/home/someone/桌面";

// The expected captions, defaults and choices in Expected() are the built-in texts these produce.
app::InterfaceTexts BuiltIn() { return app::BuildInterfaceTexts(app::TextSources{}, "Deverovu 2.6", "Deverovu"); }

// Fills a list from the texts and a store in memory, recording each read.
struct Filled {
  listcontrol::ListStore list;
  // Keys in the order the catalogue asks for them, one entry per request, so a key read twice
  // would appear twice.
  std::vector<std::string> reads;
  Filled(const app::InterfaceTexts& texts, ports::SettingsStore& store) {
    // The callback receives each key with its catalogue default. A key with nothing stored falls
    // back to that default, so an empty store yields every default.
    app::AddSettingsCatalogue(list, texts, "Deverovu", kDesktop, [&](const std::string& key, const std::string& def) {
      reads.push_back(key);
      const auto v = store.GetString(app::kSettingsKeyPath, key);
      // A stored empty string is returned as it is, not replaced by the default.
      return v ? *v : def;
    });
  }
};

TEST(SettingsCatalogue, AddsEveryRowWithItsDefaultFromAnEmptyStore) {
  const app::InterfaceTexts texts = BuiltIn();
  ports::MemorySettingsStore empty;
  Filled f(texts, empty);
  // 98 rows: every entry of Expected(), the ten headings included.
  ASSERT_EQ(f.list.ListCount(), 98);
  std::vector<int> groups;
  for (int i = 0; i < 98; ++i) {
    const Row& want = Expected()[static_cast<size_t>(i)];
    const listcontrol::ListItem& row = *f.list.Row(i);
    SCOPED_TRACE(std::to_string(i) + " " + want.key);
    // The table uses markers for values that depend on the run; they are swapped for the real ones
    // before comparing.
    std::string value = want.value, choices = want.choices;
    if (value == "DESKTOP") value = kDesktop;
    // With no mask files, the mask choices are the "none" text alone.
    if (choices == "MASKS") choices = "无";
    // Text 300 is the whole effect list, starting with "无".
    if (choices == "EFFECTS") choices = texts.Text(300);
    EXPECT_EQ(row.ListKey, want.key);
    EXPECT_EQ(row.Key, want.key);
    EXPECT_EQ(row.Title, want.caption);
    EXPECT_EQ(row.Text, value);
    EXPECT_EQ(row.ModeStyle, want.mode);
    EXPECT_EQ(row.ComboBoxItems, choices);
    const bool group = row.ModeStyle == listcontrol::ModeStyleHeader;
    if (group) groups.push_back(i);
    // Headings get kGroupRowColor as their back colour; every other row gets -1.
    EXPECT_EQ(row.BackColor, group ? app::kGroupRowColor : -1);
    const bool icon = row.ListKey == "ImageIconFile";
    // Only the ImageIconFile row has the image filter and SelectFileClear set; all other rows use
    // the all-files filter.
    EXPECT_EQ(row.SelectFileFilter, icon ? "*.png; *.gif; *.ico|*.png; *.gif; *.ico" : "All Files|*.*");
    EXPECT_EQ(row.SelectFileClear, icon);
    EXPECT_TRUE(row.Enable);
    EXPECT_FALSE(row.ShowTextComment);
    EXPECT_EQ(row.TextComment, "");
    EXPECT_EQ(row.PBMax, 100);
  }
  // Ten headings, each a "0" row of Expected().
  EXPECT_EQ(groups, (std::vector<int>{0, 18, 26, 32, 37, 50, 54, 74, 83, 91}));
  // kResetRowIndex addresses the last row, 97, which holds ResetSetting.
  EXPECT_EQ(f.list.Key(app::kResetRowIndex), "ResetSetting");
  EXPECT_EQ(f.list.Key(1), "ImageSize");
  // All headings share the key "0", and FindKey returns the first, row 0.
  EXPECT_EQ(f.list.FindKey("0"), 0);
  // The group rows' colour is red 253, green 151, blue 62 (0x00BBGGRR).
  EXPECT_EQ(app::kGroupRowColor & 0xFF, 253);
  EXPECT_EQ((app::kGroupRowColor >> 8) & 0xFF, 151);
  EXPECT_EQ((app::kGroupRowColor >> 16) & 0xFF, 62);
  // "ImageText" holds a backslash and an n, no line break.
  EXPECT_EQ(f.list.ListFromKey("ImageText").find('\n'), std::string::npos);
  // The index is the position, as text, of the row's value in its choice list, counting from 0.
  // "240x240" is entry 17: 原始尺寸 is 0, 32x32 is 1, and so on up to 240x90 at 16.
  EXPECT_EQ(f.list.ComboListIndexFromKey("ImageSize"), "17");
  // "无" is the first entry of the effect list.
  EXPECT_EQ(f.list.ComboListIndexFromKey("ImageEffect"), "0");
}

TEST(SettingsCatalogue, ReadsEachSettingOnceInCatalogueOrder) {
  ports::MemorySettingsStore store;
  // ResetSetting is given a stored value so the test can show it is never asked for.
  store.SetString(app::kSettingsKeyPath, "ResetSetting", "stored");
  Filled f(BuiltIn(), store);
  std::vector<std::string> expected;
  for (const Row& r : Expected()) {
    // Headings and ResetSetting are skipped, leaving 98 - 10 - 1 = 87 reads.
    if (std::string(r.key) != "0" && std::string(r.key) != "ResetSetting") expected.push_back(r.key);
  }
  EXPECT_EQ(expected.size(), 87u);
  EXPECT_EQ(f.reads, expected);
  // The reset row shows its built-in text, not the stored "stored".
  EXPECT_EQ(f.list.List(app::kResetRowIndex), "确定 [F10]");
}

// A settings file on disk, read through the program's own path.
TEST(SettingsCatalogue, StoredValuesAreShownAsStored) {
  testutil::TempDir dir;
  // Points the settings file at the temporary folder, so the values written below land there.
  app::SetSettingsFolder(dir.path());
  app::InstallBuiltInTexts();
  const std::vector<std::pair<std::string, std::string>> stored = {
      {"ImageFormat", "PNG"},          // not a choice: shown, position -1
      {"ImageRadiusSize", "12"},       // not a choice either
      {"ImageShadowStyle", "Shadow"},  // a value from another language
      {"ImageText", "  two\\nlines  "},
      {"OutputFolder", ""},            // stored empty: stays empty
      {"ResetSetting", "stored"},      // never read back
  };
  for (const auto& [key, value] : stored) {
    // Each value goes through the registry emulation under the same key path the catalogue reads
    // from.
    modRegistry::SetStringValue(modRegistry::HKEY_CURRENT_USER, app::kSettingsKeyPath, key, value);
  }
  app::SetSettingsFolder(dir.path());  // as a new process
  listcontrol::ListStore list;
  // The one-argument form reads the stored values itself, with no callback.
  app::AddSettingsCatalogue(list);
  ASSERT_EQ(list.ListCount(), 98);
  for (const auto& [key, value] : stored) {
    if (key != "ResetSetting") {
      // Each stored value is shown unchanged. Surrounding spaces stay, the backslash-n stays two
      // characters, and the empty OutputFolder is not replaced by the desktop.
      EXPECT_EQ(list.ListFromKey(key), value) << key;
    }
  }
  // A shown value that is not one of the choices gives "-1". "PNG" fails against "png", so the
  // match depends on case.
  EXPECT_EQ(list.ComboListIndexFromKey("ImageFormat"), "-1");
  EXPECT_EQ(list.ComboListIndexFromKey("ImageRadiusSize"), "-1");
  // "Shadow" is not the built-in "阴影", so no choice matches.
  EXPECT_EQ(list.ComboListIndexFromKey("ImageShadowStyle"), "-1");
  EXPECT_EQ(list.List(app::kResetRowIndex), "确定 [F10]");
  // Keys with nothing stored still show their defaults.
  EXPECT_EQ(list.ListFromKey("ImageSize"), "240x240");

  // The defaults alone ignore the file; the folder default is the desktop.
  listcontrol::ListStore defaults;
  // Fills the defaults without reading the settings file.
  app::AddCatalogueDefaults(defaults);
  EXPECT_EQ(defaults.ListFromKey("ImageFormat"), "png");
  EXPECT_EQ(defaults.ListFromKey("OutputFolder"), modCommon::GetSpecialFolder(nullptr, "16"));
  // Clears the settings folder so later tests no longer point at this test's folder.
  app::SetSettingsFolder("");
}

// A language file that renames text 249 renames every "none" default and
// first choice; a value stored under the built-in text matches no choice.
TEST(SettingsCatalogue, FollowsTheLanguageFile) {
  testutil::TempDir dir;
  std::string file;
  // Writes every built-in text 101 to 300 into a language file, with three of them changed.
  for (int id = 101; id <= 300; ++id) {
    std::string text = app::BuiltInText(id);
    if (id == 249) text = "None";
    // The file's text 300 leaves out the first effect; the built text 300 is text 249 followed by
    // these, as checked below.
    if (id == 300) text = "Smooth|Sharpen";
    if (id == 189) text = "你自己的个性化图片工具";  // the file holds the part after "\n"
    // Empty built-in texts are left out of the file.
    if (!text.empty()) file += std::to_string(id) + " " + text + "\n";
  }
  ASSERT_TRUE(testutil::WriteFile(dir.File("language.ini"), std::vector<uint8_t>(file.begin(), file.end())));
  app::TextSources sources;
  sources.programFolder = dir.path();
  const app::InterfaceTexts texts = app::BuildInterfaceTexts(sources, "Deverovu 2.6", "Deverovu");
  ports::MemorySettingsStore store;
  // A stored value spelled with the built-in "none" text, for the row excluded from the loop
  // below.
  store.SetString(app::kSettingsKeyPath, "ImageRotate", "无");
  Filled f(texts, store);
  int renamed = 0;
  for (int i = 0; i < f.list.ListCount(); ++i) {
    const listcontrol::ListItem& row = *f.list.Row(i);
    const Row& builtIn = Expected()[static_cast<size_t>(i)];
    // Rows whose built-in default is "无", apart from ImageRotate, which has a stored value.
    if (std::string(builtIn.value) == "无" && row.ListKey != "ImageRotate") {
      EXPECT_EQ(row.Text, "None") << row.ListKey;
      EXPECT_EQ(row.ComboBoxItems.substr(0, 4), "None") << row.ListKey;
      ++renamed;
    }
  }
  // Twelve rows default to "无" (ImageShadowStyle, ImageBorderFrameWidth, ImageMask, ImageEffect,
  // ImageDraw, ImageLight, ImageRotate, ImageAlphaLine, ImageTextPos, ImageIcon, ImageBadgePos,
  // ImageCalendar); leaving out ImageRotate gives 11.
  EXPECT_EQ(renamed, 11);
  EXPECT_EQ(f.list.ListFromKey("ImageEffect"), "None");
  EXPECT_EQ(f.list.Row(f.list.FindKey("ImageEffect"))->ComboBoxItems, "None|Smooth|Sharpen");
  // Here the mask choices are text 249 alone.
  EXPECT_EQ(f.list.Row(f.list.FindKey("ImageMask"))->ComboBoxItems, "None");
  EXPECT_EQ(f.list.ListFromKey("ImageRotate"), "无");
  // The stored "无" is no longer among ImageRotate's renamed choices, so its index is "-1".
  EXPECT_EQ(f.list.ComboListIndexFromKey("ImageRotate"), "-1");
  // The default is the product name plus text 189. The file's text 189 has no leading backslash-n,
  // and the built text puts it back, so the value is unchanged.
  EXPECT_EQ(f.list.ListFromKey("ImageText"), "Deverovu\\n你自己的个性化图片工具");
}

}  // namespace
