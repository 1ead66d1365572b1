/*
 * Builds the settings list through a private Catalogue helper that appends group headers, setting
 * rows and the reset row to a ListStore. Each setting's value is read through a SettingReader at
 * the moment its row is prepared. The overload taking texts holds every row definition in one
 * fixed sequence. The other entry points only choose the reader (a SettingsStore, modRegistry or
 * an empty MemorySettingsStore) and pass the current texts, product name and special folder.
 */
#include "app/settings_catalogue.h"

#include <initializer_list>

#include "app/modRegistry.h"
#include "app/product.h"
#include "platform/base/modCommon.h"

namespace app {

namespace {

using listcontrol::AddItemArgs;

// Twenty steps of 5; settings that also allow 0 put "0|" before it, giving 21 choices.
constexpr const char* kPercentTo100 = "5|10|15|20|25|30|35|40|45|50|55|60|65|70|75|80|85|90|95|100";
constexpr const char* kOneToTen = "1|2|3|4|5|6|7|8|9|10";
constexpr const char* kFontSizes = "8.25|9|10|11|12|14|16|18|20|22|24|26|28|32|36|48|72";
constexpr const char* kAngles = "0|30|60|90|120|150|180|210|240|270|300|330";
// Starts with "|", so none + kWidths gives the none text followed by 1, 2, 4 and on up to 20.
constexpr const char* kWidths = "|1|2|4|6|8|10|12|14|16|18|20";
constexpr const char* kFontList = "#Font#";
constexpr const char* kFontName = "Trebuchet MS";

// Appends rows to one list in call order. It keeps the last prepared setting row so that a caller
// can change it before adding it.
class Catalogue {
 public:
  Catalogue(listcontrol::ListStore& list, const InterfaceTexts& texts, const SettingReader& read)
      : list_(list), texts_(texts), read_(read) {}

  std::string T(int id) const { return texts_.Text(id); }
  // Texts joined by "|".
  std::string Join(std::initializer_list<std::string> parts) const {
    std::string out;
    bool first = true;
    for (const std::string& p : parts) {
      if (!first) out += "|";
      out += p;
      first = false;
    }
    return out;
  }
  // Texts first..last joined by "|".
  std::string Range(int first, int last) const {
    // Range(142, 144) gives T(142)|T(143)|T(144), three choices; with first > last only T(first)
    // is returned.
    std::string out = T(first);
    for (int id = first + 1; id <= last; ++id) {
      // One character appended on its own: GCC 12 takes "x" + text for an
      // overlapping copy (-Wrestrict, GCC bug 105651).
      out += '|';
      out += T(id);
    }
    return out;
  }
  // Texts 104 and 105, in that order; the settings below that use this list default to one of the
  // two.
  std::string YesNo() const { return Join({T(104), T(105)}); }

  void Group(int caption) {
    // Every group row gets the key "0" and no value; the caption, header style and kGroupRowColor
    // are what set it apart.
    AddItemArgs row{.ListKey = "0"};
    row.Title = T(caption);
    row.ModeStyle = listcontrol::ModeStyleHeader;
    row.BackColor = kGroupRowColor;
    list_.AddItem(std::move(row));
  }

  void Setting(const std::string& key, std::string caption, const std::string& defaultValue, int32_t mode,
               std::string choices = "") {
    // The value is read here, when the row is prepared, so values are read in catalogue order.
    AddItemArgs row{.ListKey = key, .Text = read_(key, defaultValue)};
    row.Title = std::move(caption);
    row.ComboBoxItems = std::move(choices);
    row.ModeStyle = mode;
    // The row waits in last_ until Add; calling Setting again before Add replaces it without
    // adding it.
    last_ = std::move(row);
  }
  // Adds the row Setting prepared, after optional changes to it.
  void Add() { list_.AddItem(std::move(last_)); }
  void Combo(const std::string& key, std::string caption, const std::string& defaultValue, std::string choices) {
    Setting(key, std::move(caption), defaultValue, listcontrol::ModeStyleCombo, std::move(choices));
    Add();
  }
  void Color(const std::string& key, std::string caption, const std::string& defaultValue) {
    Setting(key, std::move(caption), defaultValue, listcontrol::ModeStyleColor);
    Add();
  }
  // Only meaningful between Setting and Add, because Add moves last_ into the list.
  AddItemArgs& Prepared() { return last_; }

  void Reset() {
    AddItemArgs row{.ListKey = "ResetSetting", .Text = T(101) + " [F10]"};
    row.Title = T(236);
    row.ModeStyle = listcontrol::ModeStyleButton;
    list_.AddItem(std::move(row));
  }

 private:
  listcontrol::ListStore& list_;
  const InterfaceTexts& texts_;
  const SettingReader& read_;
  AddItemArgs last_;
};

}  // namespace

void AddSettingsCatalogue(listcontrol::ListStore& list, const InterfaceTexts& texts, std::string_view productName,
                          const std::string& desktopFolder, const SettingReader& read) {
  // Rows are added strictly in this order; inserting, removing or moving one shifts the fixed
  // indexes, kCatalogueRowCount and kResetRowIndex declared in the header.
  Catalogue c(list, texts, read);
  auto T = [&](int id) { return c.T(id); };
  // Text 249 is both the none choice and the first shadow style, so a shadow setting that defaults
  // to none selects the first entry of shadows.
  const std::string none = T(249);
  const std::string yesNo = c.YesNo();
  const std::string shadows = c.Range(249, 251);
  const std::string corners = c.Range(142, 144);
  // Position lists: none, (tiled,) the nine places, (two fixed offsets).
  const std::string places = c.Range(256, 264);

  c.Group(137);
  // Text 255 leads, then fixed pixel sizes and six percentages; the default 240x240 is one of the
  // fixed sizes.
  c.Combo("ImageSize", T(138), "240x240",
          T(255) +
              "|32x32|48x48|64x64|75x75|90x90|96x96|120x120|120x200|128x128|150x150|150x250|180x180|180x300|200x200|"
              "200x300|240x90|240x240|240x320|240x400|256x256|300x300|300x400|320x240|320x320|320x480|320x640|360x480|"
              "400x90|400x120|400x240|400x300|400x400|480x90|480x240|480x272|480x320|480x480|480x640|640x120|640x320|"
              "640x400|640x480|600x800|25%|50%|75%|125%|150%|200%");
  c.Combo("ImageSizeControl", T(139), T(156), c.Join({T(156), T(157)}));
  c.Combo("ImageCut", T(140), T(260), c.Join({T(260), T(253), T(252), T(254), T(276)}));
  c.Combo("ImageRadiusSize", T(141), "10", "0|5|10|15|20|25|30|35|40|45|50|55|60|65|70|75|80|85|90");
  // Each corner's caption joins one place text with text 248; all four corners share the three
  // corner choices and default to the first of them.
  c.Combo("ImageRadiusTL", T(262) + T(248), T(142), corners);
  c.Combo("ImageRadiusTR", T(264) + T(248), T(142), corners);
  c.Combo("ImageRadiusBL", T(256) + T(248), T(142), corners);
  c.Combo("ImageRadiusBR", T(258) + T(248), T(142), corners);
  c.Combo("ImageFrameWidth", T(145), "5", "0|5|10|15|20|25|30");
  c.Color("ImageFrameColor", T(146), "FFFFFF");
  c.Combo("ImagePNGOpacity", T(147), "0", std::string("0|") + kPercentTo100);
  c.Combo("ImageOpacity", T(148), "100", kPercentTo100);
  c.Combo("ImageShadowStyle", T(149), none, shadows);
  c.Color("ImageShadowColor", T(150), "0");
  c.Combo("ImageShadowDepth", T(151), "3", kOneToTen);
  // The default is the none text, which is the first entry of none + kWidths.
  c.Combo("ImageBorderFrameWidth", T(152), none, none + kWidths);
  c.Color("ImageBorderColor", T(153), "C0C0C0");

  c.Group(163);
  c.Combo("ImageMask", T(155), none, texts.MaskList);
  c.Combo("ImageEffect", T(164), none, T(300));
  // Six choices: none, then text 268 followed by 1 to 5.
  c.Combo("ImageDraw", T(165), none,
          c.Join({none, T(268) + "1", T(268) + "2", T(268) + "3", T(268) + "4", T(268) + "5"}));
  c.Combo("ImageDrawValue", T(166), "1", "1|2|3|5|10|15|20|25|30|35|40|45|50|55|60|65|70|75|80|85|90|95|100");
  c.Combo("ImageLight", T(167), none,
          c.Join({none, T(248) + "01", T(248) + "02", T(248) + "03", T(248) + "04", T(248) + "05", T(248) + "06",
                  T(248) + "07"}));
  c.Combo("ImageLightValue", T(168), "100", kPercentTo100);
  // Eight choices: none, text 266 followed by 90, 180 and 270, then text 267 alone and followed by
  // 270, 180 and 90.
  c.Combo("ImageRotate", T(169), none,
          c.Join({none, T(266) + "90", T(266) + "180", T(266) + "270", T(267), T(267) + "270", T(267) + "180",
                  T(267) + "90"}));

  c.Group(170);
  c.Combo("ImageBackShapeFrameWidth", T(171), "1", none + kWidths);
  c.Combo("ImageBackShapeColorStyle", T(272), "1", "1|2|3|4");
  c.Color("ImageBackShapeColor1", T(172), "FFFFFF");
  c.Color("ImageBackShapeColor2", T(173), "CDCDCD");
  c.Color("ImageBackShapeColor3", T(174), "0");

  c.Group(158);
  // Fourteen choices: none, the nine places, then text 265 followed by 1 to 4.
  c.Combo("ImageAlphaLine", T(159), none,
          c.Join({none, places, T(265) + "1", T(265) + "2", T(265) + "3", T(265) + "4"}));
  c.Combo("ImageAlphaLineWidth", T(160), "30", kPercentTo100);
  c.Combo("ImageAlphaLineOpacity", T(161), "20", kPercentTo100);
  c.Color("ImageAlphaLineColor", T(162), "FFFFFF");

  c.Group(176);
  // Thirteen choices: none, text 179, the nine places and the fixed offsets 35x35 and 15%x10%. The
  // icon and badge positions below are built the same way.
  c.Combo("ImageTextPos", T(177), none, c.Join({none, T(179), places}) + "|35x35|15%x10%");
  c.Combo("ImageTextAlignment", T(178), T(260), c.Join({T(260), T(259), T(261)}));
  // No separator is added: the default is productName directly followed by text 189.
  c.Setting("ImageText", T(180), std::string(productName) + T(189), listcontrol::ModeStyleText);
  c.Add();
  c.Color("ImageTextColor", T(181), "FFFFFF");
  c.Combo("ImageTextFontName", T(182), kFontName, kFontList);
  c.Combo("ImageTextFontSize", T(183), "10", kFontSizes);
  c.Combo("ImageTextFontBold", T(184), T(105), yesNo);
  c.Combo("ImageTextFontAngel", T(243), "0", kAngles);
  c.Combo("ImageTextShadowStyle", T(185), T(251), shadows);
  c.Color("ImageTextShadowColor", T(186), "0");
  c.Combo("ImageTextShadowDepth", T(187), "1", kOneToTen);
  c.Combo("ImageTextOpacity", T(188), "100", kPercentTo100);

  c.Group(190);
  c.Combo("ImageIcon", T(191), none, c.Join({none, T(193), places}) + "|35x35|15%x10%");
  // A file row is prepared and then changed through Prepared before Add. Its filter offers png,
  // gif and ico files, and its value can be cleared.
  c.Setting("ImageIconFile", T(192), "", listcontrol::ModeStyleFile);
  c.Prepared().SelectFileFilter = "*.png; *.gif; *.ico|*.png; *.gif; *.ico";
  c.Prepared().SelectFileClear = true;
  c.Add();
  c.Combo("ImageIconOpacity", T(194), "100", kPercentTo100);

  c.Group(195);
  c.Combo("ImageBadgePos", T(196), none, c.Join({none, T(211), places}) + "|35x35|15%x10%");
  c.Setting("ImageBadge", T(197), "New", listcontrol::ModeStyleText);
  c.Add();
  c.Combo("ImageBadgeSize", T(198), "75", "60|75|90|100|110|120|150");
  c.Color("ImageBadgeColor", T(199), "FFFFFF");
  c.Combo("ImageBadgeFontName", T(200), kFontName, kFontList);
  c.Combo("ImageBadgeFontSize", T(201), "10", kFontSizes);
  c.Combo("ImageBadgeFontBold", T(202), T(104), yesNo);
  c.Combo("ImageBadgeFontAngel", T(203), "0", kAngles);
  c.Combo("ImageBadgeFrameWidth", T(204), "1", "1|2|4|6|8");
  c.Combo("ImageBadgeTouch", T(273), "20", "10|20|30|40|50");
  c.Combo("ImageBadgeTouchSize", T(274), "5", kOneToTen);
  c.Combo("ImageBadgeColorStyle", T(272), "4", "1|2|3|4");
  c.Color("ImageBadgeColor1", T(205), "804000");
  c.Color("ImageBadgeColor2", T(206), "FFC993");
  c.Color("ImageBadgeColor3", T(207), "FFFFFF");
  c.Combo("ImageBadgeShadowStyle", T(208), T(251), shadows);
  c.Color("ImageBadgeShadowColor", T(209), "0");
  c.Combo("ImageBadgeShadowDepth", T(210), "1", kOneToTen);
  c.Combo("ImageBadgeOpacity", T(212), "100", kPercentTo100);

  c.Group(213);
  // Ten choices: none and the nine places, without the fixed offsets of the other position lists.
  c.Combo("ImageCalendar", T(214), none, c.Join({none, places}));
  c.Color("ImageCalendarColor1", T(215), "FF0000");
  c.Color("ImageCalendarColor2", T(216), "FF");
  c.Color("ImageCalendarColor3", T(217), "FFFFFF");
  c.Combo("ImageCalendarFontName", T(218), kFontName, kFontList);
  c.Combo("ImageCalendarFontSize", T(219), "9", kFontSizes);
  c.Combo("ImageCalendarFontBold", T(220), T(105), yesNo);
  c.Combo("ImageCalendarSize", T(221), "200x150",
          "150x135|180x135|180x150|180x180|200x135|200x150|200x170|200x200|300x240|300x300");

  c.Group(222);
  c.Combo("DeverovuSaveNow", T(233), T(105), yesNo);
  c.Combo("OutputToSource", T(223), T(104), yesNo);
  // The default is the desktopFolder passed in by the caller, not an interface text.
  c.Setting("OutputFolder", T(224), desktopFolder, listcontrol::ModeStyleFolder);
  c.Add();
  c.Combo("ImageFormat", T(225), "png", "jpg|png|bmp|tga|gif|tif");
  c.Combo("ImageQuality", T(226), "85", std::string("0|") + kPercentTo100);
  c.Combo("ImageBMP300DPI", T(295), T(105), yesNo);
  c.Combo("ImageOverwrite", T(227), T(104), yesNo);

  c.Group(228);
  c.Combo("DeverovuNow", T(232), T(104), yesNo);
  c.Combo("CreateCheckerBoard", T(229), T(292), c.Range(292, 294));
  c.Combo("OutputInfo", T(231), T(104), yesNo);
  c.Combo("AutoShowTools", T(234), T(104), yesNo);
  c.Combo("ToolbarOpacity", T(235), "50", "0|10|20|30|40|50|60|70|80|90|100");
  c.Reset();
}

void AddSettingsCatalogue(listcontrol::ListStore& list, ports::SettingsStore& store) {
  // A key present in the store is used even when its value is empty; only a missing key falls back
  // to the default.
  const SettingReader read = [&store](const std::string& key, const std::string& defaultValue) {
    const std::optional<std::string> value = store.GetString(kSettingsKeyPath, key);
    return value ? *value : defaultValue;
  };
  AddSettingsCatalogue(list, CurrentTexts(), kAppProductName, modCommon::GetSpecialFolder(nullptr, "16"), read);
}

void LoadSettings(listcontrol::ListStore& list, ports::SettingsStore& store, std::vector<std::string>& maskFolders) {
  // Assigned, not appended, so any folders already in maskFolders are replaced.
  maskFolders = CurrentTexts().MaskFolders;
  AddSettingsCatalogue(list, store);
}

void AddSettingsCatalogue(listcontrol::ListStore& list) {
  const SettingReader read = [](const std::string& key, const std::string& defaultValue) {
    // Reads through modRegistry under the current user with the same key path, passing the row's
    // default along.
    return modRegistry::GetStringValue(modRegistry::HKEY_CURRENT_USER, kSettingsKeyPath, key, defaultValue);
  };
  AddSettingsCatalogue(list, CurrentTexts(), kAppProductName, modCommon::GetSpecialFolder(nullptr, "16"), read);
}

void AddCatalogueDefaults(listcontrol::ListStore& list) {
  // The store lives only for this call; the reader captures it by reference and is used only while
  // the rows are added.
  ports::MemorySettingsStore empty;
  AddSettingsCatalogue(list, empty);
}

}  // namespace app
