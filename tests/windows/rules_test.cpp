// The plain rules of start-up and of the main window: command line, version
// texts and check, the crop-mode arithmetic and zones, the read-out, the
// opacity conversions, the panel slide with a manual timer.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <functional>

#include "app/interface_texts.h"
#include "app/modRegistry.h"
#include "app/startup.h"
#include "platform/draw/gdi.h"
#include "platform/ports/settings_store.h"
#include "support/testutil.h"
#include "windows/frmMain_logic.h"
#include "windows/frmTip.h"

namespace {

using windows::CropCursor;
using windows::Rect;

TEST(StartupRules, CommandLine) {
  testutil::TempDir dir;
  const std::string file = dir.File("a picture.jpg");
  std::ofstream(file) << "x";
  mkdir(dir.File("folder").c_str(), 0700);
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  const std::string fileUri = uri;
  g_free(uri);
  struct Case {
    std::vector<std::string> args;
    app::CommandLine::Kind kind;
  } cases[] = {
      {{}, app::CommandLine::NoSource},
      {{file}, app::CommandLine::Source},
      {{fileUri}, app::CommandLine::Source},
      {{dir.path() + "/./a picture.jpg"}, app::CommandLine::Source},
      {{dir.File("missing.jpg")}, app::CommandLine::Bad},
      {{dir.File("folder")}, app::CommandLine::Bad},
      {{file, file}, app::CommandLine::Bad},
      {{""}, app::CommandLine::Bad},
      {{"http://example.org/a.jpg"}, app::CommandLine::Bad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    const app::CommandLine r = app::ParseCommandLine(c.args);
    EXPECT_EQ(r.kind, c.kind);
    if (c.kind == app::CommandLine::Source) {
      EXPECT_EQ(r.path, file);  // canonical
    }
  }
}

TEST(StartupRules, VersionTextsAndCheck) {
  EXPECT_EQ(app::FormVersionNumber({2, 6, 0}), "26000");
  EXPECT_EQ(app::FormVersionNumber({2, 6, 12}), "26012");
  EXPECT_EQ(app::FormVersionNumber({10, 0, 1234}), "1001234");
  EXPECT_EQ(app::FormAppTitle("Deverovu", {2, 6, 0}), "Deverovu 2.6");
  EXPECT_EQ(app::FormAppTitle("Deverovu", {2, 6, 3}), "Deverovu 2.6.3");
  EXPECT_EQ(app::FormVersionNumber(app::BuildVersion()), "26000");
  struct Case {
    const char* stored;
    bool older;
  } cases[] = {{"0", true}, {"", true}, {"26000", false}, {"3", false}, {"9", false},
               {"100000", true}, {"2600", true}, {"260000", false}, {"25999", true}};
  for (const Case& c : cases) EXPECT_EQ(app::StoredVersionIsOlder(c.stored, "26000"), c.older) << c.stored;
}

TEST(StartupRules, OnlyOneInstanceHoldsTheLock) {
  testutil::TempDir dir;
  const std::string path = dir.File("deverovu.lock");
  app::InstanceLock first(path);
  ASSERT_TRUE(first.Acquired());
  // Another process cannot take it while the first holds it.
  const pid_t child = fork();
  if (child == 0) {
    app::InstanceLock second(path);
    _exit(second.Acquired() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(CropRules, SizeRatio) {
  struct Case {
    const char* text;
    bool ok;
    double ratio;
  } cases[] = {{"240x320", true, 0.75}, {"480x90", true, 480.0 / 90}, {"240X320", false, 0},
               {"原始尺寸", false, 0}, {"50%", false, 0}, {"ax3", false, 0}, {"3x0", false, 0},
               {"4x2x9", true, 2.0}};
  for (const Case& c : cases) {
    double r = -1;
    EXPECT_EQ(windows::SizeRatio(c.text, r), c.ok) << c.text;
    if (c.ok) {
      EXPECT_NEAR(r, c.ratio, 1e-6) << c.text;
    }
  }
}

TEST(CropRules, EnteringPlacesTheRectangle) {
  const Rect old{5, 6, 70, 80};
  struct Case {
    const char* what;
    bool known;
    double ratio, pw, ph;
    int32_t offset;
    double scale;
    Rect expected;
  } cases[] = {
      {"640x480 source, square output, centred", true, 1.0, 640, 480, -1, 1.0, {80, 0, 480, 480}},
      {"2000x1000 on 800x600, 240x320", true, 0.75, 800, 400, -1, 0.4, {250, 0, 300, 400}},
      {"stored offset 625 at scale 0.4", true, 0.75, 800, 400, 625, 0.4, {250, 0, 300, 400}},
      {"equal ratios take the full width", true, 2.0, 800, 400, -1, 0.4, {0, 0, 800, 400}},
      {"tall output on a wide view", true, 4.0, 400, 300, -1, 1.0, {0, 100, 400, 100}},
      {"an offset past the view is clamped", true, 1.0, 640, 480, 5000, 1.0, {160, 0, 480, 480}},
      {"an unknown ratio keeps the width", false, 0, 640, 480, -1, 1.0, {285, 0, 70, 480}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(windows::EnterCropRect(c.known, c.ratio, c.pw, c.ph, c.offset, c.scale, old), c.expected);
  }
  int32_t offset = 0;
  EXPECT_TRUE(windows::CropOffsetOf({80, 0, 480, 480}, 1.0, offset));
  EXPECT_EQ(offset, 80);
  EXPECT_TRUE(windows::CropOffsetOf({250, 0, 300, 400}, 0.4f, offset));
  EXPECT_EQ(offset, 625);
  EXPECT_TRUE(windows::CropOffsetOf({0, 2.5, 10, 10}, 1.0, offset));
  EXPECT_EQ(offset, 2);  // halves go to the even neighbour
  offset = 77;
  EXPECT_FALSE(windows::CropOffsetOf({80, 0, 480, 480}, 0, offset));
  EXPECT_EQ(offset, 77);
}

TEST(CropRules, PointerZones) {
  const Rect r{100, 50, 200, 100};  // right edge 300, bottom 150
  struct Case {
    double x, y;
    CropCursor c;
  } cases[] = {
      {100, 50, CropCursor::SizeNWSE}, {300, 150, CropCursor::SizeNWSE}, {300, 50, CropCursor::SizeNESW},
      {100, 150, CropCursor::SizeNESW}, {200, 50, CropCursor::SizeNS},   {200, 151, CropCursor::SizeNS},
      {301, 100, CropCursor::SizeWE},   {98, 100, CropCursor::SizeWE},   {97, 100, CropCursor::Cross},
      {200, 100, CropCursor::Cross},    {103, 50, CropCursor::Cross},    {104.5, 50, CropCursor::SizeNS},
  };
  for (const Case& c : cases) EXPECT_EQ(windows::CropZone(r, c.x, c.y), c.c) << c.x << "," << c.y;
}

TEST(WindowRules, PixelReadoutAndOpacity) {
  // Workspace 801 wide, output 240: the picture starts at 280 (280.5 to even).
  struct Case {
    double x, y;
    const char* text;
  } cases[] = {{10, 10, "0x0"}, {280, 180, "0x0"}, {400.5, 200.5, "120x20"}, {700, 500, "240x240"},
               {281.5, 181.5, "2x2"}};
  for (const Case& c : cases) EXPECT_EQ(windows::PixelReadout(801, 600, 240, 240, c.x, c.y), c.text);
  struct OpacityCase {
    const char* text;
    bool whole;
    int wholeValue;
    bool leading;
    int leadingValue;
  } ops[] = {{"50", true, 50, true, 50},   {"abc", false, 0, true, 0},   {"70%", false, 0, true, 70},
             {"300", false, 0, false, 0},  {"12.5", true, 12, true, 12}, {"-1", false, 0, false, 0},
             // The ends of the byte: 255 is the most, 256 (or what rounds
             // to it) is too much; 0 the least.
             {"255", true, 255, true, 255}, {"256", false, 0, false, 0}, {"255.5", false, 0, false, 0},
             {"254.5", true, 254, true, 254}, {"0", true, 0, true, 0},  {"256%", false, 0, false, 0}};
  for (const OpacityCase& o : ops) {
    uint8_t v = 99;
    EXPECT_EQ(windows::OpacityFromWholeText(o.text, v), o.whole) << o.text;
    if (o.whole) {
      EXPECT_EQ(v, o.wholeValue) << o.text;
    }
    v = 99;
    EXPECT_EQ(windows::OpacityFromLeadingNumber(o.text, v), o.leading) << o.text;
    if (o.leading) {
      EXPECT_EQ(v, o.leadingValue) << o.text;
    }
  }
}

TEST(WindowRules, TextsForTheToolkit) {
  EXPECT_EQ(windows::Mnemonic("&File"), "_File");
  EXPECT_EQ(windows::Mnemonic("Save_as &now"), "Save__as _now");
  EXPECT_EQ(windows::Mnemonic("A && B"), "A & B");
  EXPECT_EQ(windows::FeedbackMailLink("me@example.org", "关于 X 2.6 使用问题&body=请提出 a&b"),
            "mailto:me@example.org?subject=%E5%85%B3%E4%BA%8E%20X%202.6%20%E4%BD%BF%E7%94%A8%E9%97%AE%E9%A2%98"
            "&body=%E8%AF%B7%E6%8F%90%E5%87%BA%20a%26b");
  EXPECT_EQ(windows::FeedbackMailLink("me@example.org", "subject only"), "mailto:me@example.org?subject=subject%20only");
  int px = 0;
  EXPECT_TRUE(windows::PixelsFromTwips("9885", px));
  EXPECT_EQ(px, 659);
  EXPECT_FALSE(windows::PixelsFromTwips("", px));
  EXPECT_FALSE(windows::PixelsFromTwips("abc", px));
}

TEST(TipWindow, RowsChoiceAndLinks) {
  app::InstallBuiltInTexts();
  listcontrol::ListStore rows;
  windows::FillTipRows(rows);
  ASSERT_EQ(rows.ListCount(), 5);
  EXPECT_EQ(rows.Row(0)->ModeStyle, listcontrol::ModeStyleHeader);
  EXPECT_FALSE(rows.Row(0)->Enable);
  EXPECT_EQ(rows.Row(0)->Title, app::InterfaceText(114));
  for (int i = 1; i < 5; ++i) {
    EXPECT_EQ(rows.Key(i), "0");
    EXPECT_EQ(rows.Row(i)->Text, app::InterfaceText(113 + 2 * i));
    EXPECT_EQ(rows.Row(i)->TextComment, app::InterfaceText(114 + 2 * i));
  }
  listcontrol::ListStore main;
  main.AddItem({.ListKey = "DeverovuSaveNow", .Text = "否"});
  int changes = 0;
  main.ValueChange = [&](int32_t, int32_t) { ++changes; };
  windows::WriteTipChoice(main, true);
  EXPECT_EQ(main.ListFromKey("DeverovuSaveNow"), "是");
  windows::WriteTipChoice(main, false);
  EXPECT_EQ(main.ListFromKey("DeverovuSaveNow"), "否");
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(windows::TipLinkTarget(0, "https://a.example/", "m@example.org"), "https://a.example/");
  EXPECT_EQ(windows::TipLinkTarget(1, "https://a.example/", "m@example.org"), "https://a.example/");
  EXPECT_EQ(windows::TipLinkTarget(2, "https://a.example/", "").size(), 0u);
  EXPECT_EQ(windows::TipLinkTarget(2, "", "m@example.org").rfind("mailto:m@example.org?subject=", 0), 0u);
  EXPECT_EQ(windows::TipLinkTarget(3, "https://a.example/", "m@example.org"), "");
}

// The slide and the timers with a manual clock.
class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::InstallBuiltInTexts();
    modRegistry::UseStore(&store);
    form.Resize(800, 648);
    form.Load();
  }
  void TearDown() override { modRegistry::UseStore(nullptr); }
  struct Host : windows::FormHost {
    std::vector<int> lefts;
    windows::MainForm* form = nullptr;
    int browsersPrepared = 0, cameraOpens = 0, pumps = 0;
    std::vector<int> navigations;
    std::function<void()> onPump;
    void Sync() override {
      if (form && (lefts.empty() || lefts.back() != form->ListboxLeft)) lefts.push_back(form->ListboxLeft);
    }
    void PumpEvents() override {
      ++pumps;
      if (onPump) onPump();
    }
    void PrepareBrowser() override { ++browsersPrepared; }
    void NavigateBrowser(int index) override { navigations.push_back(index); }
    void OpenCamera() override { ++cameraOpens; }
  };
  // A plain picture file made here.
  std::string Picture(const char* name, const char* size, const char* colour) {
    const std::string path = dir.File(name);
    EXPECT_EQ(std::system(("convert -size " + std::string(size) + " xc:" + colour + " " + testutil::ShellQuote(path)).c_str()), 0);
    return path;
  }
  ports::MemorySettingsStore store;
  testutil::TempDir dir;
  listcontrol::ListStore list;
  toolkit::ManualTimers timers;
  Host host;
  windows::MainForm form{list, timers, host};
};

// The panel jumps between its resting places: no step in between, and the
// window's commands work again at once (a slide that held them off lost a
// close, a drop or a key that came meanwhile).
TEST_F(PanelTest, AutoHideJumpsAwayAndF2BringsItBackAtOnce) {
  host.form = &form;
  host.lefts.clear();
  timers.Advance(999);
  EXPECT_TRUE(form.ListboxVisible);
  timers.Advance(1);  // Timer1 ticks once
  EXPECT_FALSE(form.ListboxVisible);
  EXPECT_EQ(form.ListboxLeft, -200);
  EXPECT_EQ(form.Button1Left, -1);
  EXPECT_TRUE(form.IsReady);
  EXPECT_TRUE(list.Refresh());
  // Only the two resting places were ever shown.
  for (const int left : host.lefts) EXPECT_TRUE(left == 0 || left == -200) << left;
  EXPECT_EQ(host.lefts.back(), -200);
  EXPECT_EQ(form.Button1ToolTip, app::InterfaceText(237));
  EXPECT_FALSE(timers.IsRunning(windows::kTimer1));
  // F2 brings it back in one step; a close asked for right after it is
  // accepted.
  host.lefts.clear();
  form.KeyDown(113);
  EXPECT_TRUE(form.ListboxVisible);
  EXPECT_EQ(form.ListboxLeft, 0);
  EXPECT_EQ(form.Button1Left, 199);
  for (const int left : host.lefts) EXPECT_TRUE(left == 0 || left == -200) << left;
  EXPECT_EQ(host.lefts.back(), 0);
  EXPECT_EQ(form.Button1ToolTip, app::InterfaceText(238));
  EXPECT_TRUE(form.IsReady);
  EXPECT_TRUE(form.Unload());
}

TEST_F(PanelTest, TouchingThePanelKeepsItAndResizesComposeOnce) {
  form.Listbox1_ToolTip(3);  // the pointer over the list
  timers.Advance(5000);
  EXPECT_TRUE(form.ListboxVisible);
  EXPECT_EQ(form.Listbox1_ToolTip(-1), " []");
  // Five quick resizes give one deferred redraw, 50 ms after the last.
  const uint64_t before = timers.TickCount(windows::kTimer2);
  for (int i = 0; i < 5; ++i) {
    form.Resize(800 + i * 10, 648);
    timers.Advance(20);
  }
  EXPECT_EQ(timers.TickCount(windows::kTimer2), before);
  timers.Advance(50);
  EXPECT_EQ(timers.TickCount(windows::kTimer2), before + 1);
  EXPECT_EQ(form.WorkspaceWidth, 840);
  EXPECT_EQ(form.WorkspaceHeight, 600);
  EXPECT_TRUE(form.IsReady);
}

TEST_F(PanelTest, LayoutAndSlideDoNotForceTheReadyFlag) {
  form.IsReady = false;  // a composition is running
  form.Resize(900, 700);
  EXPECT_FALSE(form.IsReady);
  timers.Advance(100);  // the deferred redraw finds the flag cleared
  EXPECT_FALSE(form.IsReady);
  form.IsReady = true;
}

TEST_F(PanelTest, CropModeEntersMovesAndLeaves) {
  const std::string src = dir.File("src.png");
  ASSERT_EQ(std::system(("convert -size 640x480 xc:green " + testutil::ShellQuote(src)).c_str()), 0);
  list.SetListFromKey("ImageSize", "240x240");
  form.DropFiles({src});
  timers.Advance(5000);
  form.mnuSelectRegion_Click();
  ASSERT_TRUE(form.CropMode());
  EXPECT_EQ(form.PreviewWidth, 640);
  EXPECT_EQ(form.PreviewHeight, 480);
  EXPECT_EQ(form.Shape1, (Rect{80, 0, 480, 480}));
  // Other commands do nothing in crop mode.
  form.mnuCustom_Click(5);
  EXPECT_EQ(list.ListFromKey("ImageSize"), "240x240");
  // Drag the rectangle to the right: it stops at the view's edge.
  form.picPreview_MouseDown(1, 100, 100);
  EXPECT_TRUE(form.Shape1Solid);
  form.picPreview_MouseMove(1, 900, 300);
  EXPECT_EQ(form.Shape1.Left, 160);
  EXPECT_EQ(form.Shape1.Top, 0);
  form.picPreview_MouseUp();
  EXPECT_FALSE(form.Shape1Solid);
  // The right button changes nothing.
  form.picPreview_MouseDown(2, 300, 100);
  form.picPreview_MouseMove(2, 10, 10);
  EXPECT_EQ(form.Shape1.Left, 160);
  form.mnuSelectRegion_Click();
  EXPECT_FALSE(form.CropMode());
  EXPECT_EQ(form.state.CropOffset, 160);
  EXPECT_TRUE(form.IsReady);
  // A changed source forgets the position; a source that can no longer be
  // read (the file changed after it was taken) gives no crop mode.
  const std::string other = Picture("other.png", "320x200", "blue");
  form.DropFiles({other});
  EXPECT_EQ(form.state.CropOffset, -1);
  std::ofstream(other, std::ios::trunc) << "not a picture any more";
  form.mnuSelectRegion_Click();
  EXPECT_FALSE(form.CropMode());
  EXPECT_TRUE(form.IsReady);
}

// What each view shows, entered and left in and out of crop mode.
TEST_F(PanelTest, UpdateCommandSwitchesBetweenTheTwoViews) {
  EXPECT_EQ(host.browsersPrepared, 1);  // the load made the browser
  EXPECT_FALSE(form.WebBrowserVisible);
  EXPECT_FALSE(form.Text1Visible);
  EXPECT_FALSE(form.mnuNavigateBaseVisible);
  EXPECT_EQ(form.Button2Caption[0], app::InterfaceText(125));
  EXPECT_EQ(form.Button2Caption[1], app::InterfaceText(299));
  EXPECT_EQ(form.mnuUpdateCaption, app::InterfaceText(299));
  const std::string src = Picture("src.png", "320x200", "green");
  list.SetListFromKey("ImageSize", "240x240");
  form.DropFiles({src});
  timers.Advance(5000);
  struct Case {
    bool crop;
    bool browser;  // after the command
  } cases[] = {{false, true}, {false, false}, {true, true}, {true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.crop ? "crop " : "") + (c.browser ? "enter" : "leave"));
    if (c.crop != form.CropMode()) form.mnuSelectRegion_Click();
    ASSERT_EQ(form.CropMode(), c.crop);
    form.mnuUpdate_Click();
    timers.Advance(5000);
    EXPECT_EQ(form.WebBrowserVisible, c.browser);
    EXPECT_EQ(form.Text1Visible, c.browser);
    EXPECT_EQ(form.mnuNavigateBaseVisible, c.browser);
    EXPECT_EQ(form.mnuFileVisible, !c.browser);
    EXPECT_EQ(form.mnuModeVisible, !c.browser);
    // The crop view has neither the panel's tab nor the camera button.
    EXPECT_EQ(form.Button1Visible, !c.browser && !c.crop);
    EXPECT_EQ(form.Button2CameraVisible, !c.browser && !c.crop);
    const std::string caption = app::InterfaceText(c.browser ? 288 : 299);
    EXPECT_EQ(form.mnuUpdateCaption, caption);
    EXPECT_EQ(form.Button2Caption[1], caption);
    EXPECT_EQ(form.Button2Caption[0], app::InterfaceText(125));
  }
  // Leaving crop mode inside the browser view keeps the view's items hidden.
  form.mnuUpdate_Click();
  ASSERT_TRUE(form.WebBrowserVisible && form.CropMode());
  form.mnuSelectRegion_Click();
  EXPECT_FALSE(form.CropMode());
  EXPECT_FALSE(form.Button1Visible);
  EXPECT_FALSE(form.Button2CameraVisible);
  form.mnuUpdate_Click();
  EXPECT_TRUE(form.Button2CameraVisible);
  EXPECT_TRUE(form.Button1Visible);
}

TEST_F(PanelTest, UpdateSlidesThePanelAwayAndLeavingRedrawsOnce) {
  host.form = &form;
  ASSERT_TRUE(form.ListboxVisible);
  ASSERT_TRUE(timers.IsRunning(windows::kTimer1));
  host.lefts.clear();
  form.mnuUpdate_Click();
  EXPECT_FALSE(timers.IsRunning(windows::kTimer1));
  EXPECT_TRUE(form.WebBrowserVisible);
  timers.Advance(2000);  // the slide runs on while the page is shown
  EXPECT_FALSE(form.ListboxVisible);
  EXPECT_EQ(host.lefts.back(), -200);
  EXPECT_TRUE(form.IsReady);
  // While the page is shown the deferred redraw composes nothing.
  const std::string src = Picture("src.png", "100x100", "blue");
  form.state.SourceFileName = src;
  form.state.OutputWidth = 0;
  form.Resize(700, 548);
  timers.Advance(100);
  EXPECT_EQ(form.state.OutputWidth, 0);
  // Leaving: laid out again and composed once, 50 ms later; the panel stays hidden.
  const uint64_t ticks = timers.TickCount(windows::kTimer2);
  form.mnuUpdate_Click();
  EXPECT_FALSE(form.WebBrowserVisible);
  EXPECT_EQ(form.state.OutputWidth, 0);
  timers.Advance(49);
  EXPECT_EQ(form.state.OutputWidth, 0);
  timers.Advance(1);
  EXPECT_EQ(timers.TickCount(windows::kTimer2), ticks + 1);
  EXPECT_GT(form.state.OutputWidth, 0);
  EXPECT_FALSE(form.ListboxVisible);
  timers.Advance(1000);
  EXPECT_EQ(timers.TickCount(windows::kTimer2), ticks + 1);
}

// A second command that arrives through the first one's event pump (the
// user clicks the button again once the page shows) is neither run inside
// the first nor lost: it runs when the first has finished.
TEST_F(PanelTest, UpdateIsRefusedWhileBusyAndOneArrivingDuringItRunsAfterIt) {
  form.IsReady = false;
  form.mnuUpdate_Click();
  EXPECT_FALSE(form.WebBrowserVisible);
  form.IsReady = true;
  timers.Advance(5000);
  struct Case {
    int clicksInside;  // arriving through the first command's pumps
    bool browserAfter;
  } cases[] = {{0, true}, {1, false}, {2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clicksInside);
    ASSERT_FALSE(form.WebBrowserVisible);
    int inner = 0;
    bool ranInside = false;
    host.onPump = [&] {
      if (inner >= c.clicksInside) return;
      ++inner;
      const bool before = form.WebBrowserVisible;
      form.mnuUpdate_Click();
      ranInside = ranInside || form.WebBrowserVisible != before;
    };
    form.mnuUpdate_Click();
    host.onPump = nullptr;
    EXPECT_EQ(inner, c.clicksInside);
    EXPECT_FALSE(ranInside) << "a command ran inside the first";
    EXPECT_EQ(form.WebBrowserVisible, c.browserAfter);
    EXPECT_EQ(form.Button2Caption[1], app::InterfaceText(c.browserAfter ? 288 : 299));
    timers.Advance(5000);
    if (form.WebBrowserVisible) form.mnuUpdate_Click();
    timers.Advance(5000);
  }
}

TEST_F(PanelTest, BrowserAndStatusFieldFillTheWorkspace) {
  const struct {
    int w, h;
  } sizes[] = {{800, 648}, {659, 501}, {300, 80}};
  for (const auto& s : sizes) {
    form.Resize(s.w, s.h);
    const double ws = s.h - windows::kBottomBarHeight;
    EXPECT_EQ(form.Text1Rect, (Rect{0, ws - 22, double(s.w), 22}));
    EXPECT_EQ(form.WebBrowser1Rect, (Rect{0, 0, double(s.w), ws - 22}));
  }
}

TEST_F(PanelTest, BottomBarButtonsAndNavigation) {
  form.IsReady = false;  // neither button looks at the flag
  form.Button2_Click(0);
  EXPECT_EQ(host.cameraOpens, 1);
  form.Button2_Click(2);
  form.Button2_Click(-1);
  EXPECT_EQ(host.cameraOpens, 1);
  form.IsReady = true;
  timers.Advance(5000);
  form.Button2_Click(1);
  EXPECT_TRUE(form.WebBrowserVisible);
  for (int i = -1; i <= 5; ++i) form.mnuNavigate_Click(i);
  EXPECT_EQ(host.navigations, (std::vector<int>{0, 1, 2, 4}));
}

// A snapshot becomes the source through the apply rule, only when ready.
TEST_F(PanelTest, SnapshotBecomesTheSourceThroughTheApplyRule) {
  timers.Advance(5000);
  const std::string a = Picture("shot1.bmp", "160x120", "red");
  const std::string b = Picture("shot2.bmp", "160x120", "blue");
  list.SetListFromKey("ImageSize", "80x60");
  form.state.CropOffset = 12;
  form.IsReady = false;  // a composition runs
  EXPECT_FALSE(form.TakeSnapshot(a));
  EXPECT_EQ(form.state.SourceFileName, "");
  EXPECT_EQ(form.state.CropOffset, 12);
  form.IsReady = true;
  EXPECT_FALSE(form.TakeSnapshot(""));  // a failed save hands on no file
  EXPECT_EQ(form.state.SourceFileName, "");
  // Instant processing: composed at once, the old crop position dropped.
  ASSERT_TRUE(form.TakeSnapshot(a));
  EXPECT_EQ(form.state.SourceFileName, a);
  EXPECT_EQ(form.state.CropOffset, -1);
  EXPECT_EQ(form.state.OutputWidth, 80);
  EXPECT_TRUE(form.IsReady);
  // Otherwise only shown on the workspace.
  list.SetListFromKey("DeverovuNow", "否");
  form.state.OutputWidth = 0;
  form.state.CropOffset = 5;
  ASSERT_TRUE(form.TakeSnapshot(b));
  EXPECT_EQ(form.state.SourceFileName, b);
  EXPECT_EQ(form.state.CropOffset, -1);
  EXPECT_EQ(form.state.OutputWidth, 0);
  const gdi::COLORREF centre = gdi::GetPixel(form.engine.picBack.hDC(), 400, 300);
  EXPECT_EQ(centre, gdi::RGB(0, 0, 255));
}

}  // namespace
