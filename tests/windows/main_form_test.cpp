// The main window's procedures without a window: the load, the commands, the
// quick schemes, committed settings, closing, the layout, the slide and
// the crop mode, driven with manual timers and an in-memory settings store.
#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/interface_texts.h"
#include "app/modRegistry.h"
#include "app/settings_catalogue.h"
#include "platform/base/fileio.h"
#include "platform/base/modCommon.h"
#include "platform/draw/gdi.h"
#include "platform/ports/settings_store.h"
#include "platform/ports/ui_port.h"
#include "support/declared_pictures.h"
#include "support/program_run.h"
#include "support/testutil.h"
#include "support/watchdog.h"
#include "windows/frmMain_logic.h"

namespace {

// A grey PNG declaring w x h pixels over a few bytes of image data.
void WritePngDeclaring(const std::string& path, uint32_t w, uint32_t h) {
  ASSERT_TRUE(testutil::WriteFile(path, testutil::PngDeclaring(w, h)));
}

using windows::MainForm;

constexpr const char* kKey = "Software\\Tolvane\\Deverovu\\Settings";

struct RecordingHost : windows::FormHost {
  std::string openAnswer, saveAnswer;
  int closeRequests = 0, pumps = 0, syncs = 0;
  windows::Placement placement{0, 10, 20, 659, 549};
  windows::Placement applied;
  std::function<void()> onPump;
  void PumpEvents() override {
    ++pumps;
    if (onPump) onPump();
    if (holds == 0) DeliverQueued();
  }
  // Input that comes while the window works waits here, as in the window
  // system's queue: a pump that is not held runs it (inside the work that
  // pumped), else the loop does once the work is done (DeliverQueued).
  std::vector<std::function<void()>> queued;
  int holds = 0, paints = 0;
  void HoldInput(bool on) override { holds += on ? 1 : -1; }
  void PaintNow() override { ++paints; }
  void DeliverQueued() {
    std::vector<std::function<void()>> now;
    now.swap(queued);
    for (const auto& input : now) input();
  }
  std::vector<windows::FileRequest> openRequests, saveRequests;
  std::string ChooseOpenFile(const windows::FileRequest& r) override {
    openRequests.push_back(r);
    return openAnswer;
  }
  std::string ChooseSaveFile(const windows::FileRequest& r) override {
    saveRequests.push_back(r);
    return saveAnswer;
  }
  void RequestClose() override { ++closeRequests; }
  void Sync() override { ++syncs; }
  windows::Placement CurrentPlacement() override { return placement; }
  void ApplyPlacement(const windows::Placement& p, bool, bool) override { applied = p; }
  // Each start (true) and end (false) of a composition.
  std::vector<bool> busy;
  void ShowBusy(bool on) override { busy.push_back(on); }
};

// The settings list. The window's list runs the window's event loop when
// its repainting is switched on or off; this one does so once given the
// loop.
struct SettingsList : listcontrol::ListStore {
  windows::FormHost* loop = nullptr;
  void OnRefreshSet() override {
    if (loop) loop->PumpEvents();
  }
};

// A main window over a settings store in memory, with a folder of its own,
// manual timers and a host that records what the window asks of it.
struct FormParts {
  ports::MemorySettingsStore store;
  testutil::TempDir dir;
  SettingsList list;
  toolkit::ManualTimers timers;
  RecordingHost host;
  MainForm form{list, timers, host};
};

class MainFormTest : public ::testing::Test, protected FormParts {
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
    form.Resize(800, 648);  // workspace 800 x 600
    form.Load();
  }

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
  EXPECT_TRUE(form.IsReady);
  EXPECT_EQ(form.state.OutputWidth, 320);  // the first composition ran
  EXPECT_TRUE(timers.IsRunning(windows::kTimer1));
  EXPECT_EQ(host.pumps, 1);
}

// The pointer over the panel's tab while the window comes up (the window
// maps under it) keeps the panel out: the slide-away is never set.
TEST_F(MainFormTest, ThePointerOverTheTabDuringTheStartKeepsThePanelOut) {
  host.onPump = [&] { form.StopTimer1(); };
  LoadForm();
  EXPECT_FALSE(timers.IsRunning(windows::kTimer1));
  EXPECT_TRUE(form.ListboxVisible);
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
  form.state.CropOffset = 120;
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
  EXPECT_EQ(form.state.CropOffset, 120);  // a crop position survives a preset
  EXPECT_EQ(form.state.OutputWidth, 75);   // composed after the last preset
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
    form.state.CropOffset = 120;
    form.state.OutputWidth = 0;
    form.Listbox1_ValueChange(c.row);
    EXPECT_TRUE(form.mnuCustomChecked[0]);
    EXPECT_FALSE(form.mnuCustomChecked[4]);
    EXPECT_EQ(store.GetString(kKey, "UserMode").value_or(""), "4");
    EXPECT_EQ(form.state.CropOffset, c.cropAfter);
    EXPECT_EQ(form.state.OutputWidth, c.composes ? 100 : 0);
  }
  list.SetListFromKey("DeverovuNow", "否");
  list.SetListFromKey("ToolbarOpacity", "100");
  form.Listbox1_ValueChange(opacityRow);
  EXPECT_EQ(form.PanelTransparent, 100);
  // Not ready: nothing at all.
  form.mnuCustom_Click(4);
  form.IsReady = false;
  form.Listbox1_ValueChange(sizeRow);
  EXPECT_TRUE(form.mnuCustomChecked[4]);
}

// While a composition runs (here held by its overwrite question) the window
// says so on the bottom bar, refuses its commands and does not close; then
// it is ready again with an empty label.
TEST_F(MainFormTest, AComposingWindowIsBusyAndRefusesWhatComesMeanwhile) {
  store.SetString(kKey, "ImageOverwrite", "否");
  store.SetString(kKey, "DeverovuSaveNow", "是");
  LoadForm();
  const std::string photo = Picture("photo.png", 60, 40);
  form.DropFiles({photo});
  ASSERT_TRUE(modCommon::FileExists(form.state.OutputFileName));
  host.busy.clear();
  bool readyDuringQuestion = true, closedDuringQuestion = true;
  std::string captionDuringQuestion;
  std::vector<bool> busyDuringQuestion;
  uiport::Handlers h;
  h.askYesNo = [&](const std::string& text, const std::string&, uiport::Icon, bool) {
    questions.push_back(text);
    readyDuringQuestion = form.IsReady;
    captionDuringQuestion = form.Label1Caption;
    busyDuringQuestion = host.busy;
    // Input that arrives while the question is open.
    form.mnuRefresh_Click();
    form.Listbox1_ValueChange(list.FindKey("ImageSize"));
    closedDuringQuestion = form.Unload();
    return true;
  };
  uiport::Install(h);
  form.mnuRefresh_Click();
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_FALSE(readyDuringQuestion);
  EXPECT_FALSE(closedDuringQuestion);
  EXPECT_EQ(captionDuringQuestion, "正在处理中，请稍等...");
  EXPECT_EQ(busyDuringQuestion, std::vector<bool>{true});
  EXPECT_EQ(host.busy, (std::vector<bool>{true, false}));
  EXPECT_TRUE(form.IsReady);
  EXPECT_EQ(form.Label1Caption, "");
  EXPECT_EQ(form.engine.LastSaveOutcome(), engine::SaveOutcome::Saved);
}

// Under the crop view and the web page a committed setting composes
// nothing; leaving the crop view composes with the cut chosen in it.
TEST_F(MainFormTest, NothingIsComposedUnderTheCropViewOrTheWebPage) {
  LoadForm();
  form.DropFiles({Picture("photo.png", 60, 40)});
  const int32_t colourRow = list.FindKey("ImageFrameColor");
  form.mnuSelectRegion_Click();
  ASSERT_TRUE(form.CropMode());
  host.busy.clear();
  form.Listbox1_ValueChange(colourRow);
  EXPECT_TRUE(host.busy.empty());
  EXPECT_TRUE(form.IsReady);
  form.mnuSelectRegion_Click();
  EXPECT_FALSE(form.CropMode());
  EXPECT_EQ(host.busy, (std::vector<bool>{true, false}));

  form.mnuUpdate_Click();
  ASSERT_TRUE(form.WebBrowserVisible);
  EXPECT_FALSE(form.picBackVisible) << "the workspace stays hidden under the page";
  host.busy.clear();
  form.Listbox1_ValueChange(colourRow);
  EXPECT_TRUE(host.busy.empty());
  EXPECT_TRUE(form.IsReady);
  form.mnuUpdate_Click();
  EXPECT_FALSE(form.WebBrowserVisible);
  EXPECT_TRUE(form.picBackVisible);
}

// The crop view comes back from the maker's page as F3 showed it: without
// the settings panel's tab (whose click would bring the panel out over the
// crop view) or the camera button, with the bar's text and the menus it had.
TEST_F(MainFormTest, TheCropViewComesBackFromThePageAsF3ShowedIt) {
  LoadForm();
  form.DropFiles({Picture("photo.png", 60, 40)});
  const auto shown = [&] {
    return std::vector<std::string>{std::to_string(form.Button1Visible), std::to_string(form.Button2CameraVisible),
                                    std::to_string(form.mnuFileVisible), std::to_string(form.mnuModeVisible),
                                    std::to_string(form.mnuNavigateBaseVisible), std::to_string(form.picBackVisible),
                                    std::to_string(form.Text1Visible), form.Label1Caption, form.mnuUpdateCaption};
  };
  form.mnuSelectRegion_Click();
  ASSERT_TRUE(form.CropMode());
  const std::vector<std::string> cropView = shown();
  EXPECT_FALSE(form.Button1Visible);
  form.mnuUpdate_Click();
  ASSERT_TRUE(form.WebBrowserVisible);
  EXPECT_FALSE(form.Button1Visible);
  form.mnuUpdate_Click();
  ASSERT_FALSE(form.WebBrowserVisible);
  EXPECT_TRUE(form.CropMode());
  EXPECT_EQ(shown(), cropView);
  // Leaving the crop view brings the tab back.
  form.mnuSelectRegion_Click();
  ASSERT_FALSE(form.CropMode());
  EXPECT_TRUE(form.Button1Visible);
  EXPECT_TRUE(form.Button2CameraVisible);
}

// F3 on a source too thin for a crop view (4000 x 1 pixels on an 800 x 600
// workspace: one row of the view would be less than a pixel high; 1 x 4000:
// one column less than a pixel wide) enters no crop mode, shows the
// composition again (the current one, composed anew when a setting changed
// since the cached picture was made, instant processing off) and says why,
// each time it is asked.
TEST_F(MainFormTest, ACropViewThatCannotBeShownShowsTheCurrentCompositionAndSaysWhy) {
  LoadForm();
  struct Case {
    const char* name;
    int w, h;
    const char* told;
  } const cases[] = {
      {"flat.png", 4000, 1, "来源图片（4000x1）太细长，在工作区里显示不到一个像素高"},
      {"tall.png", 1, 4000, "来源图片（1x4000）太细长，在工作区里显示不到一个像素宽"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list.SetListFromKey("DeverovuNow", "是");
    list.SetListFromKey("ImageSize", "40x40");
    const std::string source = Picture(c.name, c.w, c.h);
    form.DropFiles({source});
    ASSERT_EQ(form.state.OutputWidth, 40);
    list.SetListFromKey("DeverovuNow", app::InterfaceText(105));  // "否"
    list.SetListFromKey("ImageSize", "50x50");
    form.Listbox1_ValueChange(list.FindKey("ImageSize"));
    ASSERT_EQ(form.state.OutputWidth, 40);  // not composed
    ASSERT_FALSE(form.CachedCompositionCurrent());
    const std::vector<uint8_t> stale = form.state.ComposedPicture.Bytes();
    messages.clear();
    form.mnuSelectRegion_Click();
    EXPECT_FALSE(form.CropMode());
    EXPECT_EQ(form.state.OutputWidth, 50);
    EXPECT_NE(form.state.ComposedPicture.Bytes(), stale) << "the picture of the old size was shown";
    EXPECT_TRUE(form.CachedCompositionCurrent());
    EXPECT_TRUE(form.IsReady);
    EXPECT_TRUE(form.Button1Visible) << "the panel's tab is back";
    EXPECT_EQ(form.Label1Caption, "");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind(c.told, 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find("无法切换图片选区"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find(source), std::string::npos) << messages[0];
    // Asked again, it says so again.
    form.mnuSelectRegion_Click();
    EXPECT_FALSE(form.CropMode());
    EXPECT_EQ(messages.size(), 2u);
  }
}

// F3 pressed twice, the second waiting in the queue behind the first (the
// window was busy when both came): crop mode is entered and then left, with
// a composition; the second switch runs after the first, never inside it,
// where it found crop mode half entered and entered it again.
TEST_F(MainFormTest, AnF3QueuedBehindAnotherLeavesCropModeAgain) {
  LoadForm();
  form.DropFiles({Picture("photo.png", 60, 40)});
  ASSERT_FALSE(form.CropMode());
  int running = 0;
  bool inside = false;
  std::vector<bool> cropModeBefore;
  const auto f3 = [&] {
    inside = inside || running > 0;
    cropModeBefore.push_back(form.CropMode());
    ++running;
    form.mnuSelectRegion_Click();
    --running;
  };
  host.busy.clear();
  host.queued.push_back(f3);
  f3();
  EXPECT_TRUE(form.CropMode()) << "the first switch entered crop mode";
  EXPECT_GT(host.paints, 0) << "the cleared workspace is painted before the crop view is made";
  host.DeliverQueued();
  EXPECT_FALSE(inside) << "the second switch ran inside the first";
  EXPECT_EQ(cropModeBefore, (std::vector<bool>{false, true}));
  EXPECT_FALSE(form.CropMode());
  EXPECT_EQ(host.busy, (std::vector<bool>{true, false})) << "leaving composes once";
  EXPECT_EQ(host.holds, 0);
  EXPECT_TRUE(form.IsReady);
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
  form.IsReady = false;
  EXPECT_FALSE(form.Unload());
  EXPECT_FALSE(store.GetString(kKey, "WindowState").has_value());
  form.IsReady = true;
  store.SetString(kKey, "WindowWidth", "1234");
  host.placement = {2, 0, 0, 1280, 1000};
  EXPECT_TRUE(form.Unload());
  EXPECT_EQ(store.GetString(kKey, "WindowState").value_or(""), "2");
  EXPECT_EQ(store.GetString(kKey, "WindowWidth").value_or(""), "1234");
}

// A close whose settings file cannot be written says so in one message box
// (the error box of a failed save) naming the file and the reason, and
// still closes; a close asked for while the box shows is refused, and
// nothing more is told. A writable file is saved without a word. The
// faults: the settings folder's parent is a regular file (told as no
// folder), settings.ini a hard link to the source.
TEST_F(MainFormTest, ACloseThatCannotSaveTheSettingsSaysSoOnceAndCloses) {
  LoadForm();
  const std::string source = Picture("source.png", 40, 30);
  form.DropFiles({source});
  ASSERT_EQ(form.state.SourceFileName, source);
  struct Case {
    const char* what;
    std::string folder;
    std::function<void(const std::string& file)> fault;
    const char* reason;  // nullptr: saved
  } const cases[] = {
      {"the folder's parent is a file", dir.File("blocked/deverovu"),
       [&](const std::string&) { ASSERT_TRUE(testutil::WriteFile(dir.File("blocked"), {'x'})); }, "不是目录"},
      {"a hard link to the source", dir.File("linked"),
       [&](const std::string& file) {
         ASSERT_TRUE(std::filesystem::create_directory(dir.File("linked")));
         ASSERT_EQ(::link(source.c_str(), file.c_str()), 0);
       },
       "不能覆盖来源图片。"},
      {"a file that can be written", dir.File("free"), [](const std::string&) {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = c.folder + "/settings.ini";
    // The fault comes while the program runs, after the store was read.
    app::KeyFileSettingsStore fileStore(file);
    fileStore.GetString(kKey, "Version");
    c.fault(file);
    if (HasFatalFailure()) return;
    modRegistry::UseStore(&fileStore);
    std::vector<std::string> told, captions;
    std::vector<bool> closedMeanwhile;
    uiport::Handlers h;
    h.showMessage = [&](const std::string& text, const std::string& caption, uiport::Icon) {
      told.push_back(text);
      captions.push_back(caption);
      closedMeanwhile.push_back(form.Unload());  // the window's close button, pressed again
    };
    uiport::Install(h);
    const bool closed = form.Unload();
    // The session ends right after: the same failure is not told again.
    form.SessionEnd();
    const std::optional<modRegistry::UnsavedSettings> left = modRegistry::TakeUnsavedSettings();
    modRegistry::UseStore(&store);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(left.has_value()) << "the failure is still to be told";
    if (c.reason == nullptr) {
      EXPECT_TRUE(told.empty()) << told.front();
      EXPECT_EQ(testutil::StoredSetting(file, "WindowState"), "0");
      continue;
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("\n" + file + "\n"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find(std::string("原因:  ") + c.reason), std::string::npos) << told[0];
    EXPECT_EQ(captions[0], "错误");
    EXPECT_EQ(closedMeanwhile, std::vector<bool>{false}) << "a second close ran inside the first";
  }
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(testutil::ReadFile(source, bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "\x89PNG") << "the settings were written over the source";
}

// The end of the desktop session keeps what a close keeps, also while a
// composition runs (where a close is refused); before the load has read
// the settings there is nothing to keep, and nothing is written.
TEST_F(MainFormTest, ASessionEndKeepsWhatACloseKeepsEvenWhileBusy) {
  form.SessionEnd();
  EXPECT_FALSE(store.GetString(kKey, "WindowState").has_value());
  EXPECT_FALSE(store.GetString(kKey, "ImageCut").has_value());

  LoadForm();
  list.SetListFromKey("ImageCut", "低");
  host.placement = {0, 10, 20, 640, 480};
  form.IsReady = false;  // a composition waits in its question
  ASSERT_FALSE(form.Unload());
  form.SessionEnd();
  EXPECT_EQ(store.GetString(kKey, "ImageCut").value_or(""), "低");
  EXPECT_EQ(store.GetString(kKey, "WindowState").value_or(""), "0");
  EXPECT_EQ(store.GetString(kKey, "WindowWidth").value_or(""), "9600");
  EXPECT_EQ(store.GetString(kKey, "WindowHeight").value_or(""), "7200");
  EXPECT_FALSE(timers.IsRunning(windows::kTimer1));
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
  form.state.CropOffset = 7;
  form.mnuOpen_Click();
  EXPECT_EQ(form.state.SourceFileName, a);
  EXPECT_EQ(form.state.CropOffset, -1);
  EXPECT_TRUE(g_file_test(dir.File("a_40x40_dv.jpg").c_str(), G_FILE_TEST_EXISTS) ||
              form.engine.LastSaveOutcome() == engine::SaveOutcome::Saved);
  form.DropFiles({a, b});
  EXPECT_EQ(form.state.SourceFileName, b);
  EXPECT_TRUE(form.IsReady);
  EXPECT_TRUE(list.Refresh());
  // Instant processing off: only shown, the crop position kept.
  list.SetListFromKey("DeverovuNow", "否");
  form.state.CropOffset = 9;
  form.state.OutputWidth = 0;
  form.DropFiles({b});
  EXPECT_EQ(form.state.CropOffset, 9);
  EXPECT_EQ(form.state.OutputWidth, 0);
  form.mnuClear_Click();
  EXPECT_EQ(form.state.SourceFileName, "");
  // Not ready, or in crop mode: nothing.
  form.IsReady = false;
  form.DropFiles({a});
  form.mnuOpen_Click();
  EXPECT_EQ(form.state.SourceFileName, "");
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
  EXPECT_EQ(form.state.OutputWidth, 120);
  EXPECT_EQ(form.state.OutputHeight, 100);
  const std::string output = dir.File("red_大头帖效果_dv.png");
  ASSERT_EQ(form.state.OutputFileName, output);
  EXPECT_EQ(testutil::PictureFacts(output, {{60, 50}, {16, 50}}), "120 100 255,0,0,255 0,0,255,255");
}

// No save of the window replaces the source, whatever name leads to it (the
// source itself, a link to it, a hard link to it): Save As and the preview
// save are each refused and told once, with the reason, before any
// question, and the source stays as it was. The source that counts is the
// one held at the time of the save, also one opened without being
// composed. Another name is saved.
TEST_F(MainFormTest, NoSaveOfTheWindowReplacesTheSource) {
  LoadForm();
  list.SetListFromKey("ImageOverwrite", "否");  // a file replaced would be asked about
  const std::string a = Picture("a.png", 64, 48);
  ASSERT_EQ(::symlink("a.png", dir.File("link.png").c_str()), 0);
  ASSERT_EQ(::link(a.c_str(), dir.File("hard.png").c_str()), 0);
  form.DropFiles({a});
  ASSERT_EQ(form.state.SourceFileName, a);
  std::vector<uint8_t> before, after;
  ASSERT_TRUE(testutil::ReadFile(a, before));
  struct Way {
    const char* what;
    std::function<void()> save;
  } const ways[] = {
      {"Save As", [this] { form.mnuSaveAs_Click(); }},
      {"the preview save", [this] { form.mnuSavePreview_Click(); }},
  };
  // Saves through `way` to `target`; true when it was refused with the
  // source's reason, told once, without a question.
  const auto refused = [&](const Way& way, const std::string& target) {
    messages.clear();
    questions.clear();
    host.saveAnswer = target;
    way.save();
    EXPECT_TRUE(questions.empty()) << questions.front();
    return messages.size() == 1 && messages[0].find("不能覆盖来源图片。") != std::string::npos &&
           messages[0].find(target) != std::string::npos;
  };
  for (const Way& way : ways) {
    for (const std::string& target : {a, dir.File("link.png"), dir.File("hard.png")}) {
      SCOPED_TRACE(std::string(way.what) + " to " + target);
      EXPECT_TRUE(refused(way, target)) << (messages.empty() ? "no message" : messages.back());
      ASSERT_TRUE(testutil::ReadFile(a, after));
      EXPECT_TRUE(after == before) << "the source was replaced";
    }
  }
  // Another name is saved.
  list.SetListFromKey("ImageFormat", "png");
  host.saveAnswer = dir.File("out.png");
  form.mnuSaveAs_Click();
  EXPECT_TRUE(g_file_test(host.saveAnswer.c_str(), G_FILE_TEST_EXISTS));
  host.saveAnswer = dir.File("preview.jpg");
  form.mnuSavePreview_Click();
  EXPECT_TRUE(g_file_test(host.saveAnswer.c_str(), G_FILE_TEST_EXISTS));

  // A source opened while instant processing is off is not composed, and
  // is kept all the same; the source before it is one file like any other.
  list.SetListFromKey("DeverovuNow", "否");
  const std::string b = Picture("b.png", 64, 48);
  std::vector<uint8_t> bBefore, bAfter;
  ASSERT_TRUE(testutil::ReadFile(b, bBefore));
  form.DropFiles({b});
  ASSERT_EQ(form.state.SourceFileName, b);
  EXPECT_TRUE(refused(ways[1], b));
  ASSERT_TRUE(testutil::ReadFile(b, bAfter));
  EXPECT_TRUE(bAfter == bBefore) << "the source opened without composing was replaced";
  messages.clear();
  host.saveAnswer = a;
  form.mnuSavePreview_Click();
  EXPECT_TRUE(messages.empty()) << messages.front();
  ASSERT_TRUE(testutil::ReadFile(a, after));
  EXPECT_FALSE(after == before) << "the former source was not saved over";
}

// ---- what is written, and when --------------------------------------------

// A file's change time in nanoseconds (-1 when it is missing).
int64_t ChangeTime(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  return int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
}

// The files in a folder, by name.
std::vector<std::string> FileNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The colour in the middle of a picture file, as ImageMagick reads it.
std::string MiddleOf(const std::string& path) {
  const testutil::FileFacts f = testutil::Identify(path);
  int rgb[3] = {-1, -1, -1};
  if (f.width <= 0 || !testutil::FilePixel(path, f.width / 2, f.height / 2, rgb)) return "unreadable";
  return std::to_string(rgb[0]) + "," + std::to_string(rgb[1]) + "," + std::to_string(rgb[2]);
}

// True when a colour written "r,g,b" lies within 8 of (r, g, b) on every
// channel (a JPEG source comes back one or two steps off).
bool Near(const std::string& rgb, int r, int g, int b) {
  int got[3] = {-1000, -1000, -1000};
  if (std::sscanf(rgb.c_str(), "%d,%d,%d", &got[0], &got[1], &got[2]) != 3) return false;
  return std::abs(got[0] - r) <= 8 && std::abs(got[1] - g) <= 8 && std::abs(got[2] - b) <= 8;
}

// A main window of its own, loaded from stored values with a picture named
// at the start, as main() starts it.
struct Rig : FormParts {
  explicit Rig(const std::map<std::string, std::string>& values) {
    modRegistry::UseStore(&store);
    for (const auto& [k, v] : values) store.SetString(kKey, k, v);
  }
  ~Rig() { modRegistry::UseStore(nullptr); }
  std::string Plain(const std::string& name, const char* colour) {
    const std::string path = dir.File(name);
    EXPECT_EQ(std::system(("convert -size 64x48 xc:" + std::string(colour) + " " + testutil::ShellQuote(path)).c_str()),
              0);
    return path;
  }
  void Start(const std::string& source) {
    form.TakeStartSource(source);
    form.Resize(800, 648);  // the window's first layout
    form.Load();
  }
  // The colour in the middle of the workspace.
  std::string WorkspaceMiddle() {
    const gdi::COLORREF c =
        gdi::GetPixel(form.engine.picBack.hDC(), form.WorkspaceWidth / 2, form.WorkspaceHeight / 2 - 10);
    return std::to_string(gdi::GetRValue(c)) + "," + std::to_string(gdi::GetGValue(c)) + "," +
           std::to_string(gdi::GetBValue(c));
  }
};

// Writes B's bytes (as large as A's) over a.png in place and sets its
// modification time `later` seconds after the one it had.
std::function<void(Rig&, const std::string&)> RewriteAWith(int later) {
  return [later](Rig& r, const std::string& b) {
    const std::string a = r.dir.File("a.png");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(testutil::ReadFile(b, bytes));
    struct stat st {};
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    ASSERT_EQ(static_cast<size_t>(st.st_size), bytes.size());
    {
      std::ofstream out(a, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec += later;
    ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), times, 0), 0);
  };
}

// Instant processing off, instant saving on: a new source is only shown, or
// a setting changes without a composition; the deferred redraw after a
// resize then never shows or writes the old picture under the new name: it
// composes the current source with the current settings and writes that.
TEST_F(MainFormTest, ARedrawAfterANewSourceOrSettingNeverWritesTheOldPicture) {
  struct Case {
    const char* how;
    std::function<void(Rig&, const std::string& b)> change;
    const char* output;  // the file named after the current source and settings
    const char* middle;  // the current source's colour
    int side;
  } cases[] = {
      {"drop", [](Rig& r, const std::string& b) { r.form.DropFiles({b}); }, "b_40x40_dv.png", "0,0,255", 40},
      {"open",
       [](Rig& r, const std::string& b) {
         r.host.openAnswer = b;
         r.form.mnuOpen_Click();
       },
       "b_40x40_dv.png", "0,0,255", 40},
      {"snapshot", [](Rig& r, const std::string& b) { EXPECT_TRUE(r.form.TakeSnapshot(b)); }, "b_40x40_dv.png",
       "0,0,255", 40},
      {"dropped while the web page shows",
       [](Rig& r, const std::string& b) {
         r.form.mnuUpdate_Click();
         r.form.DropFiles({b});
         r.timers.Advance(100);
         r.form.mnuUpdate_Click();  // back to the workspace: laid out again
       },
       "b_40x40_dv.png", "0,0,255", 40},
      {"a setting changed",
       [](Rig& r, const std::string&) {
         r.list.SetListFromKey("ImageSize", "50x50");
         r.form.Listbox1_ValueChange(r.list.FindKey("ImageSize"));
       },
       "a_50x50_dv.png", "255,0,0", 50},
      // The same file written again with B's bytes (as large as A's), its
      // modification time one second on: the source has changed. And with
      // its old modification time put back (as `cp -p` or `touch -r` leave
      // it): only the file's change time tells.
      {"the source rewritten in place at the same size", RewriteAWith(1), "a_40x40_dv.png", "0,0,255", 40},
      {"the source rewritten in place with its size and time", RewriteAWith(0), "a_40x40_dv.png", "0,0,255", 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Rig r({{"DeverovuNow", "否"}, {"DeverovuSaveNow", "是"}, {"ImageSize", "40x40"}, {"ImageFormat", "png"}});
    const std::string a = r.Plain("a.png", "red"), b = r.Plain("b.png", "blue");
    r.Start(a);
    r.timers.Advance(2000);
    ASSERT_EQ(MiddleOf(r.dir.File("a_40x40_dv.png")), "255,0,0");
    const int64_t aWritten = ChangeTime(r.dir.File("a_40x40_dv.png"));
    c.change(r, b);
    r.form.Resize(900, 700);
    r.timers.Advance(100);
    // The new name holds the new picture, and the workspace shows it.
    const std::string out = r.dir.File(c.output);
    EXPECT_EQ(MiddleOf(out), c.middle);
    EXPECT_EQ(testutil::Identify(out).width, c.side);
    EXPECT_EQ(r.WorkspaceMiddle(), c.middle);
    EXPECT_TRUE(r.form.CachedCompositionCurrent());
    // The first output was not written again (unless the new picture has its name).
    if (std::string(c.output) != "a_40x40_dv.png") {
      EXPECT_EQ(ChangeTime(r.dir.File("a_40x40_dv.png")), aWritten);
    }
  }
  modRegistry::UseStore(&store);
}

// A start with saving on, overwriting off and a window that takes its
// stored size after the first layout: the redraw's delay passes while the
// window first shows (inside the load), and the window's size changes
// again afterwards. The picture is composed and written once; the redraws
// only show it again, ask nothing and write nothing; the status line keeps
// saying what the one save wrote.
TEST_F(MainFormTest, AStartComposesAndWritesOnceAndItsRedrawsWriteNothing) {
  Rig r({{"DeverovuSaveNow", "是"}, {"ImageOverwrite", "否"}, {"ImageSize", "40x40"}, {"ImageFormat", "png"}});
  std::vector<std::string> asked;
  uiport::Handlers h;
  h.askYesNo = [&](const std::string& text, const std::string&, uiport::Icon, bool) {
    asked.push_back(text);
    return false;  // No: keep the file that is there
  };
  uiport::Install(h);
  const std::string photo = r.Plain("photo.jpg", "red");
  const std::string out = r.dir.File("photo_40x40_dv.png");
  r.host.onPump = [&] { r.timers.Advance(100); };
  r.Start(photo);
  r.host.onPump = nullptr;
  ASSERT_TRUE(Near(MiddleOf(out), 255, 0, 0)) << MiddleOf(out);
  const int64_t written = ChangeTime(out);
  for (int i = 0; i < 3; ++i) {
    r.form.Resize(900 + 10 * i, 748);  // the stored size, then the user's
    r.timers.Advance(100);
  }
  r.timers.Advance(5000);
  EXPECT_TRUE(asked.empty()) << asked.front();
  EXPECT_EQ(ChangeTime(out), written);
  EXPECT_EQ(r.form.engine.LastSaveOutcome(), engine::SaveOutcome::Saved);
  EXPECT_EQ(r.form.engine.LastOutputInfo(), modCommon::FileSizeText(out) + " [" + out + "]");
  EXPECT_TRUE(Near(r.WorkspaceMiddle(), 255, 0, 0)) << r.WorkspaceMiddle();
  // An asked-for composition (F5) does write again, and asks first.
  r.form.mnuRefresh_Click();
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(r.form.engine.LastOutputInfo(), "未保存 [" + out + "]: 保留了已有的同名文件");
  modRegistry::UseStore(&store);
}

// The window takes its maximised size while the load's first composition
// runs the event loop: in the list's repaint as the composition ends, or in
// the question before the output file there is replaced. The loop lays the
// window out and lets the redraw's delay pass before the load is over. Once
// the load is over the workspace shows the picture for the new size, drawn
// once more from the one composition (nothing composed or written again).
TEST_F(MainFormTest, AResizeDuringTheFirstCompositionIsRedrawnForTheNewSize) {
  for (const bool inQuestion : {false, true}) {
    SCOPED_TRACE(inQuestion ? "in the question" : "in the list's repaint");
    Rig r({{"DeverovuSaveNow", "是"}, {"ImageOverwrite", "否"}, {"ImageSize", "40x40"}, {"ImageFormat", "png"}});
    const std::string photo = r.Plain("photo.png", "red");
    const std::string out = r.dir.File("photo_40x40_dv.png");
    bool maximised = false;
    const auto maximise = [&] {
      maximised = true;
      r.form.Resize(1280, 980);
      r.timers.Advance(100);
    };
    int asked = 0;
    uiport::Handlers h;
    h.askYesNo = [&](const std::string&, const std::string&, uiport::Icon, bool) {
      ++asked;
      if (inQuestion) maximise();
      return false;  // keep the file that is there
    };
    uiport::Install(h);
    if (inQuestion) {
      std::ofstream(out) << "there";
    } else {
      r.list.loop = &r.host;
      r.host.onPump = [&] {
        // The composition's start and end were shown: it has ended.
        if (!maximised && r.host.busy.size() == 2) maximise();
      };
    }
    r.Start(photo);
    ASSERT_TRUE(maximised);
    EXPECT_EQ(asked, inQuestion ? 1 : 0);
    const int64_t written = ChangeTime(out);
    r.timers.Advance(100);
    EXPECT_EQ(r.form.WorkspaceWidth, 1280);
    EXPECT_EQ(r.form.WorkspaceHeight, 932);
    EXPECT_EQ(r.WorkspaceMiddle(), "255,0,0");
    EXPECT_EQ(ChangeTime(out), written);
    EXPECT_EQ(asked, inQuestion ? 1 : 0);
    EXPECT_TRUE(r.form.CachedCompositionCurrent());
  }
  modRegistry::UseStore(&store);
}

// The window grows while the maker's page covers the workspace: the page
// and its status field take the new width at once, nothing is drawn under
// the page, and the return shows the workspace at the new size, drawn once
// from the cached composition (nothing composed or written again).
TEST_F(MainFormTest, AResizeUnderThePageIsDrawnAtTheNewSizeOnTheReturn) {
  Rig r({{"DeverovuSaveNow", "是"}, {"ImageSize", "40x40"}, {"ImageFormat", "png"}});
  const std::string photo = r.Plain("photo.png", "red");
  const std::string out = r.dir.File("photo_40x40_dv.png");
  r.Start(photo);
  r.timers.Advance(2000);
  const int64_t written = ChangeTime(out);
  ASSERT_GT(written, 0);
  r.form.mnuUpdate_Click();
  ASSERT_TRUE(r.form.WebBrowserVisible);
  r.host.busy.clear();
  r.form.Resize(900, 748);
  r.timers.Advance(100);
  EXPECT_TRUE(r.host.busy.empty()) << "drawn under the page";
  EXPECT_EQ(r.form.WebBrowser1Rect, (windows::Rect{0, 0, 900, 678}));
  EXPECT_EQ(r.form.Text1Rect, (windows::Rect{0, 678, 900, 22}));
  r.form.mnuUpdate_Click();
  r.timers.Advance(100);
  EXPECT_TRUE(r.form.picBackVisible);
  EXPECT_EQ(r.form.engine.picBack.PixelWidth(), 900);
  EXPECT_EQ(r.form.engine.picBack.PixelHeight(), 700);
  EXPECT_EQ(r.host.busy, (std::vector<bool>{true, false}));
  EXPECT_EQ(r.WorkspaceMiddle(), "255,0,0");
  EXPECT_EQ(ChangeTime(out), written);
  EXPECT_TRUE(r.form.CachedCompositionCurrent());
  modRegistry::UseStore(&store);
}

// A file that no reader decodes is refused wherever it comes in, with a
// message naming it and why (in the interface's language: not a picture, a
// picture too large with the size it declares, a file too large, a folder,
// not found, no permission, no regular file); the source stays and
// nothing is written. A pipe or a device is refused at once, never opened
// (a pipe without a writer would wait for ever: the watchdog ends a test
// that waits). A damaged picture that still decodes in part is taken.
TEST_F(MainFormTest, ASourceNoReaderDecodesIsRefused) {
  testutil::ArmWatchdog();
  LoadForm();
  list.SetListFromKey("DeverovuSaveNow", "是");
  list.SetListFromKey("ImageSize", "40x40");
  list.SetListFromKey("ImageFormat", "jpg");
  const std::string a = Picture("a.png", 64, 48);
  form.DropFiles({a});
  ASSERT_EQ(form.state.SourceFileName, a);
  form.state.CropOffset = 12;
  const std::string text = dir.File("notpic.png"), empty = dir.File("empty.jpg"), folder = dir.File("folder.png");
  std::ofstream(text) << "This is a text file, not a picture.\n";
  std::ofstream(empty).close();
  std::filesystem::create_directory(folder);
  const std::string pipe = dir.File("pipe.png");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string missing = dir.File("missing.png");
  const std::string huge = dir.File("huge.png");
  WritePngDeclaring(huge, 65537, 65537);
  // Files over 1 GiB (a hole after their start), refused from their size
  // at once: a JPEG, and the start of one without a frame header.
  const std::vector<uint8_t> jpeg = testutil::SmallJpeg(64, 48);
  const std::string padded = dir.File("padded.jpg"), start = dir.File("start.jpg"), declared = dir.File("declared.jpg");
  ASSERT_TRUE(testutil::WriteWithHole(padded, jpeg, fileio::kMaxReadBytes + 1));
  ASSERT_TRUE(testutil::WriteWithHole(start, {0xFF, 0xD8, 0xFF}, fileio::kMaxReadBytes + 1));
  ASSERT_TRUE(testutil::WriteFile(declared, testutil::JpegDeclaring(jpeg, 16385, 16384)));
  // A picture the user may not read (the tests run as root, whom no
  // permission stops: the file layer refuses it as the system would).
  const std::string locked = Picture("locked.png", 20, 20);
  fileio::SetReadFailureHook([&](const std::string& path) { return path != locked; });
  struct HookOff {
    ~HookOff() { fileio::SetReadFailureHook(nullptr); }
  } hookOff;
  struct Bad {
    std::string path;
    const char* reason;
  } const bads[] = {{text, "不是图片，或图片已损坏"},
                    {empty, "不是图片，或图片已损坏"},
                    {huge, "图片（65537x65537）太大，内存不够读入"},
                    {declared, "图片（16385x16384）太大，内存不够读入"},
                    {padded, "文件过大"},
                    {start, "文件过大"},
                    {folder, "是一个目录"},
                    {missing, "没有那个文件或目录"},
                    {locked, "权限不够"},
                    {pipe, "不是普通文件"},
                    {"/dev/zero", "不是普通文件"}};
  struct Way {
    const char* name;
    std::function<void(const std::string&)> take;
  } ways[] = {
      {"open",
       [&](const std::string& p) {
         host.openAnswer = p;
         form.mnuOpen_Click();
       }},
      {"drop", [&](const std::string& p) { form.DropFiles({p}); }},
      {"snapshot", [&](const std::string& p) { EXPECT_FALSE(form.TakeSnapshot(p)); }},
      {"start", [&](const std::string& p) { form.TakeStartSource(p); }},
  };
  const std::vector<std::string> before = FileNames(dir.path());
  for (const Way& w : ways) {
    for (const Bad& bad : bads) {
      SCOPED_TRACE(std::string(w.name) + " " + bad.path);
      messages.clear();
      w.take(bad.path);
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_NE(messages[0].find(bad.path), std::string::npos) << messages[0];
      EXPECT_NE(messages[0].find(bad.reason), std::string::npos) << messages[0];
      EXPECT_EQ(form.state.SourceFileName, a);
      EXPECT_EQ(form.state.CropOffset, 12);
      EXPECT_TRUE(form.IsReady);
      EXPECT_EQ(FileNames(dir.path()), before);
      testutil::Progress();
    }
  }
  // In a batch the others are still taken.
  const std::string b = Picture("b.png", 30, 60);
  messages.clear();
  form.DropFiles({text, b});
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(form.state.SourceFileName, b);
  EXPECT_TRUE(g_file_test(dir.File("b_40x40_dv.jpg").c_str(), G_FILE_TEST_EXISTS));
  // A JPEG cut short still decodes in part and is taken.
  const std::string whole = dir.File("whole.jpg"), cut = dir.File("cut.jpg");
  ASSERT_EQ(std::system(("convert -size 200x150 gradient:red-blue " + testutil::ShellQuote(whole)).c_str()), 0);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(testutil::ReadFile(whole, bytes));
  bytes.resize(bytes.size() / 2);
  ASSERT_TRUE(testutil::WriteFile(cut, bytes));
  messages.clear();
  form.DropFiles({cut});
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(form.state.SourceFileName, cut);
  EXPECT_TRUE(g_file_test(dir.File("cut_40x40_dv.jpg").c_str(), G_FILE_TEST_EXISTS));
}

// A source that can no longer be read after it was taken (replaced by
// text, removed): every way a composition starts tells it once, naming the
// file and the reason, and writes nothing: the output there stays as it
// was, and no file is made under the source's name or the chosen one.
TEST_F(MainFormTest, EveryCompositionOfASourceThatCanNoLongerBeReadTellsItAndWritesNothing) {
  LoadForm();
  list.SetListFromKey("DeverovuSaveNow", "是");
  list.SetListFromKey("ImageFormat", "png");
  int resizes = 0;
  struct Way {
    const char* name;
    std::function<void()> before;  // while the source can still be read
    std::function<void()> start;
  } const ways[] = {
      {"F5", [] {}, [&] { form.mnuRefresh_Click(); }},
      {"a setting changed with instant processing on", [] {},
       [&] {
         list.SetListFromKey("ImageRadiusSize", list.ListFromKey("ImageRadiusSize") == "7" ? "8" : "7");
         form.Listbox1_ValueChange(list.FindKey("ImageRadiusSize"));
       }},
      {"the redraw after a resize", [] {},
       [&] {
         form.Resize(900 + 10 * ++resizes, 700);
         timers.Advance(100);
       }},
      {"Save As", [] {},
       [&] {
         host.saveAnswer = dir.File("chosen.png");
         form.mnuSaveAs_Click();
       }},
      {"a quick scheme", [] {}, [&] { form.mnuCustom_Click(4); }},
      {"leaving the crop view", [&] { form.mnuSelectRegion_Click(); }, [&] { form.mnuSelectRegion_Click(); }},
      // F3 finds no picture to show in the crop view, and says why as F5 does.
      {"F3", [] {}, [&] {
         form.mnuSelectRegion_Click();
         EXPECT_FALSE(form.CropMode());
       }},
  };
  struct Loss {
    const char* how;
    std::function<void(const std::string&)> lose;
    const char* reason;
  } const losses[] = {
      {"replaced by text", [](const std::string& p) { std::ofstream(p) << "This is no picture any more.\n"; },
       "不是图片，或图片已损坏"},
      {"removed", [](const std::string& p) { ASSERT_EQ(::unlink(p.c_str()), 0); }, "没有那个文件或目录"},
      {"replaced by a picture no memory holds", [](const std::string& p) { WritePngDeclaring(p, 65537, 65537); },
       "来源图片（65537x65537）太大，内存不够读入"},
      {"replaced by a JPEG whose scan cannot be decoded",
       [](const std::string& p) {
         ASSERT_TRUE(testutil::WriteFile(p, testutil::JpegWithUndefinedCodeTable(testutil::SmallJpeg(64, 48))));
       },
       "无法读取来源图片（不是图片，或图片已损坏）"},
  };
  for (const Loss& loss : losses) {
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(loss.how) + ", " + way.name);
      list.SetListFromKey("ImageSize", "40x40");
      const std::string a = Picture("a.png", 64, 48), out = dir.File("a_40x40_dv.png");
      form.DropFiles({a});
      std::vector<uint8_t> written;
      ASSERT_TRUE(testutil::ReadFile(out, written));
      way.before();
      messages.clear();
      loss.lose(a);
      const std::vector<std::string> files = FileNames(dir.path());
      for (int i = 0; i < 2; ++i) {
        way.start();
        EXPECT_TRUE(form.IsReady);
        EXPECT_EQ(FileNames(dir.path()), files);
        std::vector<uint8_t> now;
        EXPECT_TRUE(testutil::ReadFile(out, now));
        EXPECT_TRUE(now == written);
      }
      // Told once while it stays so.
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_NE(messages[0].find(a), std::string::npos) << messages[0];
      EXPECT_NE(messages[0].find(loss.reason), std::string::npos) << messages[0];
      EXPECT_TRUE(questions.empty());
      ASSERT_EQ(::unlink(out.c_str()), 0);
    }
  }
}

}  // namespace

namespace {

// The file dialogs start where the user works: Open in the current
// source's folder, Save As in the output's folder with the output's name
// filled in; their filters go to the one picker that matches in any case.
// Each says what it is for (the window titles it so).
TEST_F(MainFormTest, FileDialogsStartAtTheSourceAndTheOutput) {
  const std::string home = dir.File("home");
  ASSERT_EQ(g_mkdir_with_parents((home + "/.config").c_str(), 0700), 0);
  testutil::ScopedEnv envHome("HOME", home);
  testutil::ScopedEnv envConfig("XDG_CONFIG_HOME", home + "/.config");
  LoadForm();
  form.mnuOpen_Click();  // no source yet, no pictures folder: the home folder
  ASSERT_EQ(host.openRequests.size(), 1u);
  EXPECT_EQ(host.openRequests[0].kind, windows::FileDialog::Open);
  EXPECT_EQ(host.openRequests[0].folder, home);
  const std::vector<ports::FileFilter> pictures = {
      {"*.jpg; *.bmp; *.gif; *.png", {"*.jpg", "*.jpeg", "*.bmp", "*.gif", "*.png"}}};
  EXPECT_EQ(host.openRequests[0].filters, pictures);

  const std::string a = Picture("a.png", 64, 48);
  form.DropFiles({a});
  form.mnuOpen_Click();
  ASSERT_EQ(host.openRequests.size(), 2u);
  EXPECT_EQ(host.openRequests[1].folder, dir.path());

  list.SetListFromKey("ImageFormat", "jpg");
  list.SetListFromKey("ImageSize", "240x240");
  form.mnuSaveAs_Click();
  ASSERT_EQ(host.saveRequests.size(), 1u);
  EXPECT_EQ(host.saveRequests[0].kind, windows::FileDialog::SaveAs);
  EXPECT_EQ(host.saveRequests[0].folder, dir.path());  // beside the source, as composed
  EXPECT_EQ(host.saveRequests[0].name, "a_240x240_dv.jpg");
  EXPECT_EQ(host.saveRequests[0].filters, (std::vector<ports::FileFilter>{{"*.jpg", {"*.jpg"}}}));

  // Output to its own folder: Save As and Save Preview start there.
  const std::string out = dir.File("out");
  ASSERT_EQ(g_mkdir(out.c_str(), 0700), 0);
  list.SetListFromKey("OutputToSource", app::InterfaceText(105));  // "否"
  list.SetListFromKey("OutputFolder", out);
  form.mnuSaveAs_Click();
  form.mnuSavePreview_Click();
  ASSERT_EQ(host.saveRequests.size(), 3u);
  EXPECT_EQ(host.saveRequests[1].kind, windows::FileDialog::SaveAs);
  EXPECT_EQ(host.saveRequests[2].kind, windows::FileDialog::Save);  // the preview
  EXPECT_EQ(host.saveRequests[1].folder, out);
  EXPECT_EQ(host.saveRequests[2].folder, out);
  EXPECT_EQ(host.saveRequests[1].name, "a_240x240_dv.jpg");
  EXPECT_EQ(host.saveRequests[2].name, "");

  // A bare name chosen gets the format's extension.
  host.saveAnswer = dir.File("chosen");
  form.mnuSaveAs_Click();
  EXPECT_TRUE(g_file_test(dir.File("chosen.jpg").c_str(), G_FILE_TEST_EXISTS));
}

// Save As offers the file a composition would write, named by the size it
// would make (a size over the limits keeps the size there was); a preview
// that cannot be saved is told once, with the reason.
TEST_F(MainFormTest, SaveAsOffersTheSizeMadeAndAFailedPreviewSaveIsTold) {
  LoadForm();
  list.SetListFromKey("ImageFormat", "png");
  list.SetListFromKey("ImageSize", "300x200");
  form.DropFiles({Picture("a.png", 64, 48)});
  ASSERT_EQ(form.state.OutputWidth, 300);
  list.SetListFromKey("ImageSize", "16384x16384");
  form.mnuSaveAs_Click();
  ASSERT_EQ(host.saveRequests.size(), 1u);
  EXPECT_EQ(host.saveRequests[0].name, "a_300x200_dv.png");

  messages.clear();
  host.saveAnswer = dir.File("no such folder/preview.jpg");
  form.mnuSavePreview_Click();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(host.saveAnswer), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("没有那个文件或目录"), std::string::npos) << messages[0];
  // A read-only file is kept, and that is told.
  const std::string kept = dir.File("kept.jpg");
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  ASSERT_TRUE(testutil::WriteFile(kept, old));
  ASSERT_EQ(::chmod(kept.c_str(), 0444), 0);
  messages.clear();
  host.saveAnswer = kept;
  form.mnuSavePreview_Click();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(kept), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("权限不够"), std::string::npos) << messages[0];
  std::vector<uint8_t> now;
  ASSERT_TRUE(testutil::ReadFile(kept, now));
  EXPECT_EQ(now, old);
}

TEST(FileDialogRules, DefaultExtensionOnlyForABareName) {
  struct Case {
    const char* path;
    const char* ext;
    const char* want;
  } cases[] = {
      {"/a/b/name", "png", "/a/b/name.png"},  {"/a/b/name.JPG", "png", "/a/b/name.JPG"},
      {"/a/b.d/name", "jpg", "/a/b.d/name.jpg"}, {"", "jpg", ""},
      {"/a/name", "", "/a/name"},
  };
  for (const Case& c : cases) EXPECT_EQ(windows::WithDefaultExtension(c.path, c.ext), c.want) << c.path;
  EXPECT_EQ(windows::SaveRequest(windows::FileDialog::SaveAs, "png", "/x/y/out_dv.png", "/z").folder, "/x/y");
  EXPECT_EQ(windows::SaveRequest(windows::FileDialog::SaveAs, "png", "/out_dv.png", "/z").folder, "/");
  EXPECT_EQ(windows::SaveRequest(windows::FileDialog::SaveAs, "png", "", "/z").folder, "/z");
}

// The Open dialog starts in the current source's folder; without a source,
// or when its folder is gone, in the pictures folder that the user's XDG
// folder list names when it exists, else in the home folder: never in the
// chooser's list of recent files, where a location typed finds nothing.
TEST(FileDialogRules, OpenStartsAtTheSourceElseInThePicturesFolderElseAtHome) {
  testutil::TempDir dir;
  const std::string home = dir.File("home"), pictures = dir.File("home/图片"), photos = dir.File("photos");
  ASSERT_EQ(g_mkdir_with_parents((home + "/.config").c_str(), 0700), 0);
  ASSERT_EQ(g_mkdir_with_parents(photos.c_str(), 0700), 0);
  testutil::ScopedEnv envHome("HOME", home);
  testutil::ScopedEnv envConfig("XDG_CONFIG_HOME", home + "/.config");
  const std::string list = "XDG_PICTURES_DIR=\"$HOME/图片\"\n";
  ASSERT_TRUE(testutil::WriteFile(home + "/.config/user-dirs.dirs", std::vector<uint8_t>(list.begin(), list.end())));
  const std::string source = photos + "/IMG_0001.JPG", gone = dir.File("gone/a.png");
  // The listed pictures folder does not exist yet: home.
  EXPECT_EQ(windows::OpenRequest("").folder, home);
  EXPECT_EQ(windows::OpenRequest(gone).folder, home);
  ASSERT_EQ(g_mkdir_with_parents(pictures.c_str(), 0700), 0);
  EXPECT_EQ(windows::OpenRequest("").folder, pictures);
  EXPECT_EQ(windows::OpenRequest(gone).folder, pictures);
  EXPECT_EQ(windows::OpenRequest(source).folder, photos);  // the file itself need not exist
}

}  // namespace
