// The main window's procedures without a window: the load, the commands, the
// quick schemes, committed settings, closing, the layout, the slide and
// the crop mode, driven with manual timers and an in-memory settings store.
#include <gtest/gtest.h>

#include <glib.h>

#include <string>
#include <vector>

#include "app/interface_texts.h"
#include "app/modRegistry.h"
#include "app/settings_catalogue.h"
#include "platform/ports/settings_store.h"
#include "platform/ports/ui_port.h"
#include "support/testutil.h"
#include "windows/frmMain_logic.h"

namespace {

using windows::MainForm;

constexpr const char* kKey = "Software\\Tolvane\\Deverovu\\Settings";

struct RecordingHost : windows::FormHost {
  std::string openAnswer, saveAnswer;
  int closeRequests = 0, pumps = 0, syncs = 0;
  windows::Placement placement{0, 10, 20, 659, 549};
  windows::Placement applied;
  void PumpEvents() override { ++pumps; }
  std::string ChooseOpenFile() override { return openAnswer; }
  std::string ChooseSaveFile(const std::string&, const std::string&, const std::string&) override {
    return saveAnswer;
  }
  void RequestClose() override { ++closeRequests; }
  void Sync() override { ++syncs; }
  windows::Placement CurrentPlacement() override { return placement; }
  void ApplyPlacement(const windows::Placement& p, bool, bool) override { applied = p; }
};

class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::InstallBuiltInTexts();
    modRegistry::UseStore(&store);
    uiport::Handlers h;
    h.askYesNo = [this](const std::string& text, const std::string&, uiport::Icon, bool) {
      questions.push_back(text);
      return answerYes;
    };
    h.showMessage = [this](const std::string& text, const std::string&, uiport::Icon) { messages.push_back(text); };
    uiport::Install(h);
  }
  void TearDown() override {
    modRegistry::UseStore(nullptr);
    uiport::Reset();
  }
  // A small picture file made here.
  std::string Picture(const std::string& name, int w, int h) {
    const std::string path = dir.File(name);
    const std::string cmd = "convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                            " gradient:red-blue " + testutil::ShellQuote(path) + " 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return path;
  }
  void LoadForm() {
    form.engine.TempFolder = dir.path();
    form.Resize(800, 648);  // workspace 800 x 600
    form.Load();
  }

  ports::MemorySettingsStore store;
  testutil::TempDir dir;
  listcontrol::ListStore list;
  toolkit::ManualTimers timers;
  RecordingHost host;
  MainForm form{list, timers, host};
  std::vector<std::string> questions, messages;
  bool answerYes = false;
};

TEST_F(MainFormTest, LoadRunsItsStepsInOrderAndComposesOnce) {
  store.SetString(kKey, "ImageSize", "320x480");
  store.SetString(kKey, "UserMode", "7");
  LoadForm();
  const std::vector<std::string> expected = {
      "graphics", "browser", "text1-hidden", "navigate-hidden", "label-empty", "captions", "list-refresh-off", "catalogue",
      "tab-placed", "list-refresh-on", "caption", "placement", "scheme-ticked", "ready", "show", "pump", "refresh",
      "timer1"};
  EXPECT_EQ(form.LoadTrace, expected);
  EXPECT_EQ(list.ListCount(), app::kCatalogueRowCount);
  EXPECT_EQ(list.ListFromKey("ImageSize"), "320x480");
  EXPECT_TRUE(form.mnuCustomChecked[7]);
  EXPECT_TRUE(form.engine.IsReady);
  EXPECT_EQ(form.engine.OutputWidth, 320);  // the first composition ran
  EXPECT_TRUE(timers.IsRunning(windows::kTimer1));
  EXPECT_EQ(host.pumps, 1);
}

TEST_F(MainFormTest, StoredUserModeAndPlacementReadAsTheirRulesSay) {
  struct Case {
    const char* userMode;
    int ticked;  // -1: none
  } cases[] = {{"7", 7}, {"7.5", 8}, {"10", -1}, {"x", -1}, {"0", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.userMode);
    ports::MemorySettingsStore s;
    modRegistry::UseStore(&s);
    s.SetString(kKey, "UserMode", c.userMode);
    s.SetString(kKey, "WindowWidth", "abc");
    s.SetString(kKey, "WindowPosX", "-5000");
    listcontrol::ListStore l;
    toolkit::ManualTimers t;
    RecordingHost h;
    MainForm f(l, t, h);
    f.Load();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(f.mnuCustomChecked[i], i == c.ticked) << i;
    EXPECT_EQ(h.applied.width, 659);   // a width that is no number stays as designed
    EXPECT_EQ(h.applied.x, -333);      // -5000 twips, not clamped
  }
}

TEST_F(MainFormTest, PresetTablesWriteTheirRowsWithoutChangeEvents) {
  LoadForm();
  int valueChanges = 0;
  list.ValueChange = [&](int32_t, int32_t) { ++valueChanges; };
  form.engine.CropOffset = 120;
  struct Case {
    int index;
    const char* size;
    const char* radius;
    const char* corner;  // nullptr: unchanged
    const char* frame;
    const char* button;
  } cases[] = {
      {1, "240x240", "10", "圆角", "10", "1"},   {2, "240x240", "10", "圆角", "10", "无"},
      {3, "原始尺寸", "0", nullptr, "0", "无"}, {4, "240x320", "0", nullptr, "0", "无"},
      {5, "480x640", "0", nullptr, "0", "无"},   {6, "480x272", "0", nullptr, "0", "无"},
      {7, "320x480", "0", nullptr, "0", "无"},   {8, "480x90", "10", "圆角", "5", "1"},
      {9, "75x75", "0", nullptr, "0", "无"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    for (const char* k : {"ImageRadiusTL", "ImageRadiusTR", "ImageRadiusBL", "ImageRadiusBR"})
      list.SetListFromKey(k, "marker");
    form.mnuCustom_Click(c.index);
    EXPECT_EQ(list.ListFromKey("ImageSize"), c.size);
    EXPECT_EQ(list.ListFromKey("ImageRadiusSize"), c.radius);
    EXPECT_EQ(list.ListFromKey("ImageRadiusBR"), c.corner ? c.corner : "marker");
    EXPECT_EQ(list.ListFromKey("ImageFrameWidth"), c.frame);
    EXPECT_EQ(list.ListFromKey("ImageBackShapeFrameWidth"), c.button);
    EXPECT_EQ(store.GetString(kKey, "UserMode").value_or(""), std::to_string(c.index));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(form.mnuCustomChecked[i], i == c.index);
  }
  EXPECT_EQ(valueChanges, 0);
  EXPECT_EQ(form.engine.CropOffset, 120);  // a crop position survives a preset
  EXPECT_EQ(form.engine.OutputWidth, 75);   // composed after the last preset
}

TEST_F(MainFormTest, ValueChangeMarksCustomAndRecomposesOnlyWhenInstant) {
  LoadForm();
  form.mnuCustom_Click(4);
  const int32_t sizeRow = list.FindKey("ImageSize");
  const int32_t cutRow = list.FindKey("ImageCut");
  const int32_t opacityRow = list.FindKey("ToolbarOpacity");
  struct Case {
    int32_t row;
    const char* instant;
    int32_t cropAfter;
    bool composes;
  } cases[] = {
      {sizeRow, "是", -1, true},
      {cutRow, "是", 120, true},
      {sizeRow, "否", -1, false},
      {cutRow, "否", 120, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(list.Key(c.row) + " " + c.instant);
    form.mnuCustom_Click(4);
    list.SetListFromKey("DeverovuNow", c.instant);
    list.SetListFromKey("ImageSize", "100x50");
    form.engine.CropOffset = 120;
    form.engine.OutputWidth = 0;
    form.Listbox1_ValueChange(c.row);
    EXPECT_TRUE(form.mnuCustomChecked[0]);
    EXPECT_FALSE(form.mnuCustomChecked[4]);
    EXPECT_EQ(store.GetString(kKey, "UserMode").value_or(""), "4");
    EXPECT_EQ(form.engine.CropOffset, c.cropAfter);
    EXPECT_EQ(form.engine.OutputWidth, c.composes ? 100 : 0);
  }
  list.SetListFromKey("DeverovuNow", "否");
  list.SetListFromKey("ToolbarOpacity", "100");
  form.Listbox1_ValueChange(opacityRow);
  EXPECT_EQ(form.PanelTransparent, 100);
  // Not ready: nothing at all.
  form.mnuCustom_Click(4);
  form.engine.IsReady = false;
  form.Listbox1_ValueChange(sizeRow);
  EXPECT_TRUE(form.mnuCustomChecked[4]);
}

TEST_F(MainFormTest, CloseWritesEveryKeyedRowAndThePlacementThatAnOutsideReaderSees) {
  LoadForm();
  list.SetListFromKey("ImageFormat", "png");
  host.placement = {0, 10, 20, 640, 480};
  const std::string file = dir.File("settings.ini");
  // The settings file written by the program's own store.
  app::KeyFileSettingsStore fileStore(file);
  modRegistry::UseStore(&fileStore);
  ASSERT_TRUE(form.Unload());
  modRegistry::UseStore(&store);
  // An outside reader: GLib's key file parser on the written file.
  GKeyFile* kf = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(kf, file.c_str(), G_KEY_FILE_NONE, nullptr));
  auto value = [&](const char* name) {
    gchar* v = g_key_file_get_string(kf, kKey, name, nullptr);
    std::string s = v ? v : "<missing>";
    g_free(v);
    return s;
  };
  EXPECT_EQ(value("ImageFormat"), "png");
  EXPECT_EQ(value("ResetSetting"), list.ListFromKey("ResetSetting"));
  EXPECT_EQ(value("WindowState"), "0");
  EXPECT_EQ(value("WindowPosX"), "150");
  EXPECT_EQ(value("WindowPosY"), "300");
  EXPECT_EQ(value("WindowWidth"), "9600");
  EXPECT_EQ(value("WindowHeight"), "7200");
  EXPECT_EQ(value("Version"), "<missing>");
  EXPECT_EQ(value("0"), "<missing>");  // group rows are never written
  gsize n = 0;
  gchar** keys = g_key_file_get_keys(kf, kKey, &n, nullptr);
  g_strfreev(keys);
  EXPECT_EQ(n, 87u + 1u + 5u);  // settings, the reset row, the window values
  g_key_file_free(kf);
}

TEST_F(MainFormTest, CloseIsRefusedWhileBusyAndMaximisedKeepsThePlacement) {
  LoadForm();
  form.engine.IsReady = false;
  EXPECT_FALSE(form.Unload());
  EXPECT_FALSE(store.GetString(kKey, "WindowState").has_value());
  form.engine.IsReady = true;
  store.SetString(kKey, "WindowWidth", "1234");
  host.placement = {2, 0, 0, 1280, 1000};
  EXPECT_TRUE(form.Unload());
  EXPECT_EQ(store.GetString(kKey, "WindowState").value_or(""), "2");
  EXPECT_EQ(store.GetString(kKey, "WindowWidth").value_or(""), "1234");
}

TEST_F(MainFormTest, ResetAsksDeletesTellsAndCloses) {
  LoadForm();
  store.SetString(kKey, "Version", "26000");
  answerYes = false;
  form.KeyDown(121);
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_TRUE(store.GetString(kKey, "Version").has_value());
  EXPECT_EQ(host.closeRequests, 0);
  answerYes = true;
  form.Listbox1_MouseUp(app::kResetRowIndex);
  EXPECT_FALSE(store.GetString(kKey, "Version").has_value());
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(host.closeRequests, 1);
}

TEST_F(MainFormTest, ApplyRuleComposesOrShowsForOpenDropAndClear) {
  LoadForm();
  const std::string a = Picture("a.png", 64, 48), b = Picture("b.png", 30, 60);
  list.SetListFromKey("ImageSize", "40x40");
  list.SetListFromKey("DeverovuSaveNow", "是");
  host.openAnswer = a;
  form.engine.CropOffset = 7;
  form.mnuOpen_Click();
  EXPECT_EQ(form.engine.SourceFileName, a);
  EXPECT_EQ(form.engine.CropOffset, -1);
  EXPECT_TRUE(g_file_test(dir.File("a_40x40_dv.jpg").c_str(), G_FILE_TEST_EXISTS) ||
              form.engine.LastSaveOutcome() == engine::SaveOutcome::Saved);
  form.DropFiles({a, b});
  EXPECT_EQ(form.engine.SourceFileName, b);
  EXPECT_TRUE(form.engine.IsReady);
  EXPECT_TRUE(list.Refresh());
  // Instant processing off: only shown, the crop position kept.
  list.SetListFromKey("DeverovuNow", "否");
  form.engine.CropOffset = 9;
  form.engine.OutputWidth = 0;
  form.DropFiles({b});
  EXPECT_EQ(form.engine.CropOffset, 9);
  EXPECT_EQ(form.engine.OutputWidth, 0);
  form.mnuClear_Click();
  EXPECT_EQ(form.engine.SourceFileName, "");
  // Not ready, or in crop mode: nothing.
  form.engine.IsReady = false;
  form.DropFiles({a});
  form.mnuOpen_Click();
  EXPECT_EQ(form.engine.SourceFileName, "");
}

// A mask in the user's data folder, with the interface texts read from the
// same folders as at start-up: the list offers it, and choosing it gives the
// output the mask's size and draws it (the source shows through its
// see-through disc, its blue covers the rest).
TEST_F(MainFormTest, AMaskOfferedFromTheDataFolderIsTheMaskDrawn) {
  const std::string masks = dir.File("data/deverovu/Mask");
  ASSERT_EQ(testutil::Run("mkdir -p " + testutil::ShellQuote(masks)), 0);
  ASSERT_TRUE(testutil::WriteDiscMask(masks + "/circle.png"));
  app::TextSources sources;
  sources.dataHome = dir.File("data");
  app::InstallInterfaceTexts(app::BuildInterfaceTexts(sources, "Deverovu 2.6", "Deverovu"));
  store.SetString(kKey, "DeverovuSaveNow", "是");
  LoadForm();
  const int row = list.FindKey("ImageMask");
  ASSERT_GE(row, 0);
  EXPECT_EQ(list.ComboItemFromKey("ImageMask"), "无|circle.png");
  list.SetListFromKey("ImageMask", "circle.png");
  form.Listbox1_ValueChange(row);
  const std::string source = dir.File("red.png");
  ASSERT_EQ(testutil::Run("convert -size 200x150 xc:red " + testutil::ShellQuote(source)), 0);
  form.DropFiles({source});
  EXPECT_EQ(form.engine.OutputWidth, 120);
  EXPECT_EQ(form.engine.OutputHeight, 100);
  const std::string output = dir.File("red_大头帖效果_dv.png");
  ASSERT_EQ(form.engine.OutputFileName, output);
  EXPECT_EQ(testutil::PictureFacts(output, {{60, 50}, {16, 50}}), "120 100 255,0,0,255 0,0,255,255");
}

TEST_F(MainFormTest, SaveAsNeverOverwritesTheSource) {
  LoadForm();
  const std::string a = Picture("a.png", 64, 48);
  form.DropFiles({a});
  host.saveAnswer = a;
  std::vector<uint8_t> before, after;
  ASSERT_TRUE(testutil::ReadFile(a, before));
  form.mnuSaveAs_Click();
  ASSERT_TRUE(testutil::ReadFile(a, after));
  EXPECT_EQ(after, before);
  EXPECT_EQ(messages.size(), 1u);
  host.saveAnswer = dir.File("out.png");
  list.SetListFromKey("ImageFormat", "png");
  form.mnuSaveAs_Click();
  EXPECT_TRUE(g_file_test(host.saveAnswer.c_str(), G_FILE_TEST_EXISTS));
}

}  // namespace
