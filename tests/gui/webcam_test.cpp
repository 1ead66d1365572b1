// The snapshot window with the test camera source on a private X server:
// the preview shows the pattern, the snapshot button (clicked with xdotool)
// writes 24-bit BMPs that ImageMagick reads with the pattern's colours,
// named " (2)" in the same second, and hands them to the intake. The
// reference frame comes straight from gst-launch, outside the window's code.
// The format choice speaks the toolkit's language and shows its title.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>

#include "support/mainloop.h"
#include "support/title_bar.h"
#include "support/watchdog.h"
#include "support/testutil.h"
#include "support/xsession.h"
#include "platform/base/interface_text.h"
#include "platform/base/fileio.h"
#include "platform/desktop/wav_player.h"
#include "windows/frmVideo.h"

#include <gdk/gdkx.h>  // last: Xlib macros

#include "app/interface_texts.h"

namespace {

// The windows read their captions from the interface texts.
const bool kTextsInstalled = (app::InstallBuiltInTexts(), true);

// The test source's first frame as RGB, 320 x 240.
bool ReferenceFrame(const std::string& dir, testutil::NetPbm& out) {
  const std::string raw = dir + "/ref.rgb";
  if (testutil::Run("gst-launch-1.0 -q videotestsrc num-buffers=1 pattern=smpte ! "
                    "video/x-raw,width=320,height=240 ! videoconvert ! video/x-raw,format=RGB ! filesink location=" +
                    testutil::ShellQuote(raw)) != 0)
    return false;
  if (testutil::Run("convert -size 320x240 -depth 8 rgb:" + testutil::ShellQuote(raw) + " " +
                    testutil::ShellQuote(dir + "/ref.ppm")) != 0)
    return false;
  return testutil::ReadNetPbm(dir + "/ref.ppm", out);
}

bool ToPpm(const std::string& file, testutil::NetPbm& out) {
  return testutil::Run("convert " + testutil::ShellQuote(file) + " -depth 8 " + testutil::ShellQuote(file + ".ppm")) == 0 &&
         testutil::ReadNetPbm(file + ".ppm", out);
}

// Compares a 320 x 240 region of `got` at (ox, oy) with the reference at
// the centres of the colour bars and of the lower blocks (but not the
// pattern's noise field at the bottom right, which changes every frame):
// the samples more than 12 off, one line each; "" when none is.
std::string PatternMisses(const testutil::NetPbm& got, int ox, int oy, const testutil::NetPbm& ref) {
  if (got.depth < 3 || got.width < ox + 320 || got.height < oy + 240) return "not a picture of the pattern's size\n";
  std::string misses;
  for (int y : {40, 120, 170, 225}) {
    for (int x = 22; x < (y > 200 ? 230 : 320); x += 45) {
      for (int c = 0; c < 3; ++c) {
        const int g = got.samples[((oy + y) * got.width + (ox + x)) * got.depth + c];
        const int r = ref.samples[(y * ref.width + x) * ref.depth + c];
        if (std::abs(g - r) > 12)
          misses += "at " + std::to_string(x) + "," + std::to_string(y) + " channel " + std::to_string(c) + ": " +
                    std::to_string(g) + ", not " + std::to_string(r) + "\n";
      }
    }
  }
  return misses;
}
void ExpectPattern(const testutil::NetPbm& got, int ox, int oy, const testutil::NetPbm& ref) {
  EXPECT_EQ(PatternMisses(got, ox, oy, ref), "");
}

struct WebcamEnv : testing::Test {
  void SetUp() override {
    const testutil::XSession& x = testutil::SharedXSession();
    if (!x.ok) GTEST_SKIP() << x.error;
    for (const char* tool : {"xdotool", "import", "convert", "gst-launch-1.0"})
      if (!testutil::HaveTool(tool)) GTEST_SKIP() << tool << " is needed";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    g_setenv("DEVEROVU_AUDIO_SINK", "fakesink", TRUE);
  }
};

TEST_F(WebcamEnv, PreviewAndSnapshotsOfTheTestPattern) {
  g_setenv("DEVEROVU_CAMERA", "test", TRUE);
  testutil::TempDir dir;
  testutil::NetPbm ref;
  ASSERT_TRUE(ReferenceFrame(dir.path(), ref));

  std::vector<std::string> taken, messages;
  bool ready = true;
  FrmVideo::Host host;
  host.takeSnapshot = [&](const std::string& p) { taken.push_back(p); };
  host.isReady = [&] { return ready; };
  host.showMessage = [&](const std::string& m) { messages.push_back(m); };
  host.picturesFolder = dir.path();
  host.now = [] { return std::time_t(1700000000); };
  FrmVideo model(host);
  FrmVideoWindow window(model, nullptr);
  testutil::ExpectDialog snapshotWindow("^即拍即得$");
  ASSERT_TRUE(window.Show());
  EXPECT_TRUE(messages.empty());
  ASSERT_TRUE(testutil::RunMainLoopUntil([&] { return model.Preview().PixelWidth() == 320 && gtk_widget_get_mapped(window.Window()); }, 10000));
  EXPECT_EQ(model.PreviewLeft(), 160);
  EXPECT_EQ(model.PreviewTop(), 120);

  // The preview on screen, centred in the dark area, once frames arrive.
  const std::string xid = std::to_string(GDK_WINDOW_XID(gtk_widget_get_window(window.PreviewArea())));
  const std::string shot = dir.File("screen.png");
  testutil::NetPbm screen;
  EXPECT_TRUE(testutil::RunMainLoopUntil(
      [&] {
        return testutil::Run("import -window " + xid + " " + testutil::ShellQuote(shot)) == 0 && ToPpm(shot, screen) &&
               screen.width == 640 && PatternMisses(screen, 160, 120, ref).empty();
      },
      10000));
  ASSERT_EQ(screen.width, 640);
  ExpectPattern(screen, 160, 120, ref);
  EXPECT_EQ(screen.samples[(10 * 640 + 10) * screen.depth], 64);  // the dark area

  // Two clicks of the snapshot button in the same second.
  gint ox = 0, oy = 0, bx = 0, by = 0;
  gdk_window_get_origin(gtk_widget_get_window(window.Window()), &ox, &oy);
  gtk_widget_translate_coordinates(window.SnapshotButton(), window.Window(), 5, 5, &bx, &by);
  // The click, then an answer of the X server to xdotool: the click has
  // reached the window by then.
  const std::string click = "xdotool mousemove " + std::to_string(ox + bx) + " " + std::to_string(oy + by) +
                            " click 1 getmouselocation >/dev/null";
  ASSERT_EQ(testutil::Run(click), 0);
  ASSERT_TRUE(testutil::RunMainLoopUntil([&] { return taken.size() == 1; }, 10000));
  ASSERT_EQ(testutil::Run(click), 0);
  ASSERT_TRUE(testutil::RunMainLoopUntil([&] { return taken.size() == 2; }, 10000));
  const std::string base = dir.path() + "/" + FrmVideo::SnapshotBaseName(1700000000);
  EXPECT_EQ(taken[0], base + ".bmp");
  EXPECT_EQ(taken[1], base + " (2).bmp");
  for (const std::string& file : taken) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(testutil::ReadFile(file, bytes));
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(bytes[28], 24);  // bits per pixel
    testutil::NetPbm pic;
    ASSERT_TRUE(ToPpm(file, pic));
    EXPECT_EQ(pic.width, 320);
    EXPECT_EQ(pic.height, 240);
    ExpectPattern(pic, 0, 0, ref);
  }

  // While a composition runs the snapshot is refused: no file, no intake.
  ready = false;
  ASSERT_EQ(testutil::Run(click), 0);
  EXPECT_TRUE(testutil::HandleEventsSentSoFar());
  EXPECT_EQ(taken.size(), 2u);
  EXPECT_FALSE(g_file_test((base + " (3).bmp").c_str(), G_FILE_TEST_EXISTS));
  // The format choice: a frame larger than the preview area is centred
  // with negative offsets; a smaller one is centred inside it.
  const auto sizes = model.FrameSizes();
  ASSERT_NE(std::find(sizes.begin(), sizes.end(), desktop::FrameSize{800, 600}), sizes.end());
  struct Fit {
    desktop::FrameSize size;
    int32_t left, top;
  } fits[] = {{{800, 600}, -80, -60}, {{640, 480}, 0, 0}, {{160, 120}, 240, 180}};
  for (const Fit& f : fits) {
    ASSERT_TRUE(model.SetFrameSize(f.size));
    ASSERT_TRUE(testutil::RunMainLoopUntil([&] { return model.Preview().PixelWidth() == f.size.width; }, 10000));
    EXPECT_EQ(model.Preview().PixelHeight(), f.size.height);
    EXPECT_EQ(model.PreviewLeft(), f.left);
    EXPECT_EQ(model.PreviewTop(), f.top);
  }
  window.Close();
  EXPECT_FALSE(window.IsOpen());
}

// The format choice, opened by a click as a person opens it, on a desktop in
// Chinese: its OK button has the toolkit's own wording, the one a message
// box of the toolkit shows, and its frame shows its whole title, as much of
// it as the frame of a wide dialog of the same title shows: the built-in
// "格式", and a caption from a language file long enough to need more room
// than the dialog's list.
TEST_F(WebcamEnv, FormatChoiceHasTheToolkitsOKAndShowsItsTitle) {
  g_setenv("DEVEROVU_CAMERA", "test", TRUE);
  const testutil::ChineseToolkitTexts chinese;
  if (!chinese.ok) GTEST_SKIP() << "no Chinese toolkit texts";
  ASSERT_TRUE(testutil::WaitForWindowManager());
  testutil::ExpectDialog snapshotWindow("^即拍即得$");

  // The toolkit's own OK, as its message box has it.
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "x");
  const std::string toolkitOk =
      gtk_button_get_label(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_OK)));
  gtk_widget_destroy(box);
  ASSERT_NE(toolkitOk, "_OK");

  for (const std::string caption : {"格式", "视频格式与分辨率：选择摄像设备送来的画面大小"}) {
    SCOPED_TRACE(caption);
    // The format button's caption and the dialog's title: interface text 240.
    uitext::InstallProvider([caption](int id) { return id == 240 ? caption : app::InterfaceText(id); });
    testutil::ExpectDialog formatDialog("^" + caption + "$");
    const int wideInk = testutil::WideTitleInk(caption);
    ASSERT_GT(wideInk, 0);

    FrmVideo::Host host;
    FrmVideo model(host);
    FrmVideoWindow window(model, nullptr);
    ASSERT_TRUE(window.Show());
    ASSERT_TRUE(
        testutil::RunMainLoopUntil([&] { return gtk_window_is_active(GTK_WINDOW(window.Window())); }, 10000));
    std::string ok;
    int ink = -1, width = 0;
    bool seen = false;
    testutil::TitleBarAtRest bar;
    gint ox = 0, oy = 0, bx = 0, by = 0;
    gdk_window_get_origin(gtk_widget_get_window(window.Window()), &ox, &oy);
    gtk_widget_translate_coordinates(window.FormatButton(), window.Window(), 5, 5, &bx, &by);
    // The click opens the dialog, which runs its own loop: it is looked at,
    // and closed, from there.
    const bool looked = testutil::LookAtModalDialog(
        [&] {
          testutil::Run("xdotool mousemove " + std::to_string(ox + bx) + " " + std::to_string(oy + by) + " click 1");
          testutil::RunMainLoopUntil([&] { return seen; }, 10000);
        },
        [&](GtkWidget* w) {
          return GTK_IS_DIALOG(w) && g_strcmp0(gtk_window_get_title(GTK_WINDOW(w)), caption.c_str()) == 0;
        },
        [&](GtkWidget* dialog) {
          GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
          ok = button != nullptr ? gtk_button_get_label(GTK_BUTTON(button)) : "";
          ink = bar.ink;
          width = gtk_widget_get_allocated_width(dialog);
          seen = true;
        },
        GTK_RESPONSE_CANCEL, 10000, [&](GtkWidget* dialog) { return bar(dialog); });
    ASSERT_TRUE(looked) << "no format dialog";
    EXPECT_EQ(ok, toolkitOk);
    EXPECT_GE(ink, wideInk - 2) << "the frame of a dialog " << width << " pixels wide cuts its title";
    window.Close();
  }
  app::InstallBuiltInTexts();
}

TEST_F(WebcamEnv, NoCameraSaysSoAndCloses) {
  g_setenv("DEVEROVU_CAMERA", "none", TRUE);
  std::vector<std::string> messages;
  FrmVideo::Host host;
  host.showMessage = [&](const std::string& m) { messages.push_back(m); };
  FrmVideo model(host);
  FrmVideoWindow window(model, nullptr);
  EXPECT_FALSE(window.Show());
  EXPECT_FALSE(window.IsOpen());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("摄像设备"), std::string::npos);
  EXPECT_EQ(model.DriverIndex(), -1);
}

// The test source has no picture settings: the source choice says so.
TEST_F(WebcamEnv, SourceChoiceWithoutSettingsSaysSo) {
  g_setenv("DEVEROVU_CAMERA", "test", TRUE);
  std::vector<std::string> messages;
  FrmVideo::Host host;
  host.showMessage = [&](const std::string& m) { messages.push_back(m); };
  FrmVideo model(host);
  ASSERT_TRUE(model.Load());
  EXPECT_TRUE(model.SourceSettings().empty());
  EXPECT_EQ(messages, std::vector<std::string>{FrmVideo::NoSourceSettingsMessage()});
  EXPECT_FALSE(model.SetSourceSetting("BRIGHTNESS", 10));
}

}  // namespace

// The colour-balance layer over an element that has one; the element's own
// properties (a real number from -1 to 1 for the brightness) confirm each
// change.
TEST(ColourBalance, ChannelsReadSetAndClamped) {
  ASSERT_TRUE(desktop::EnsureGstreamer());
  GstElement* balance = gst_element_factory_make("videobalance", nullptr);
  if (balance == nullptr) GTEST_SKIP() << "no videobalance element";
  gst_object_ref_sink(balance);
  const std::vector<desktop::ColourChannel> channels = desktop::ColourChannelsOf(balance);
  std::vector<std::string> labels;
  for (const auto& c : channels) labels.push_back(c.label);
  EXPECT_NE(std::find(labels.begin(), labels.end(), "BRIGHTNESS"), labels.end());
  for (const auto& c : channels) {
    EXPECT_LT(c.min, c.max) << c.label;
    EXPECT_GE(c.value, c.min) << c.label;
    EXPECT_LE(c.value, c.max) << c.label;
  }
  struct Case {
    int32_t set;
    double brightness;
  } cases[] = {{500, 0.5}, {-250, -0.25}, {5000, 1.0}, {-5000, -1.0}};
  for (const Case& c : cases) {
    ASSERT_TRUE(desktop::SetColourChannelOf(balance, "BRIGHTNESS", c.set));
    double b = 99;
    g_object_get(balance, "brightness", &b, nullptr);
    EXPECT_NEAR(b, c.brightness, 1e-3) << c.set;
  }
  EXPECT_FALSE(desktop::SetColourChannelOf(balance, "NO SUCH CHANNEL", 1));
  gst_object_unref(balance);
  // An element without colour balance, and none at all.
  GstElement* plain = gst_element_factory_make("identity", nullptr);
  ASSERT_NE(plain, nullptr);
  gst_object_ref_sink(plain);
  EXPECT_TRUE(desktop::ColourChannelsOf(plain).empty());
  EXPECT_FALSE(desktop::SetColourChannelOf(plain, "BRIGHTNESS", 1));
  gst_object_unref(plain);
  EXPECT_TRUE(desktop::ColourChannelsOf(nullptr).empty());
}

// Saving never replaces a picture and a failed save hands nothing on; it
// says why, in the interface's language.
TEST(WebcamSnapshotFile, FreeNamesAndFailures) {
  testutil::TempDir dir;
  desktop::VideoFrame frame;
  frame.width = 3;
  frame.height = 2;
  frame.stride = 12;
  frame.bgrx = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0, 13, 14, 15, 0, 16, 17, 18, 0};
  const std::vector<uint8_t> junk = {'k', 'e', 'e', 'p'};
  ASSERT_TRUE(testutil::WriteFile(dir.File("shot.bmp"), junk));
  std::string error;
  EXPECT_EQ(FrmVideo::SaveFrameAsNewBmp(frame, dir.path(), "shot", error), dir.File("shot (2).bmp"));
  EXPECT_EQ(FrmVideo::SaveFrameAsNewBmp(frame, dir.path(), "shot", error), dir.File("shot (3).bmp"));
  std::vector<uint8_t> kept, bmp;
  ASSERT_TRUE(testutil::ReadFile(dir.File("shot.bmp"), kept));
  EXPECT_EQ(kept, junk);
  // 3 pixels of 3 bytes padded to 12 per row, bottom row first.
  ASSERT_TRUE(testutil::ReadFile(dir.File("shot (2).bmp"), bmp));
  ASSERT_EQ(bmp.size(), 54u + 24u);
  EXPECT_EQ(std::vector<uint8_t>(bmp.begin() + 54, bmp.begin() + 66),
            (std::vector<uint8_t>{10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(bmp.begin() + 66, bmp.end()),
            (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}));
  // No temporary file is left behind.
  std::string listing;
  testutil::Run("ls -A " + testutil::ShellQuote(dir.path()), &listing);
  EXPECT_EQ(listing, "shot (2).bmp\nshot (3).bmp\nshot.bmp\n");
  // A saved picture gets the usual mode of the user's new files.
  const mode_t mask = umask(0);
  umask(mask);
  struct stat st {};
  ASSERT_EQ(stat(dir.File("shot (2).bmp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

  EXPECT_EQ(FrmVideo::SaveFrameAsNewBmp(frame, dir.File("missing"), "shot", error), "");
  EXPECT_EQ(error, "无法保存快照（没有那个文件或目录）：\n" + dir.File("missing"));
  fileio::SetWriteFailureHook([](size_t) { return false; });
  EXPECT_EQ(FrmVideo::SaveFrameAsNewBmp(frame, dir.path(), "shot", error), "");
  fileio::SetWriteFailureHook(nullptr);
  EXPECT_EQ(error, "无法保存快照（设备上没有空间）：\n" + dir.path());
  error.clear();
  EXPECT_EQ(FrmVideo::SaveFrameAsNewBmp(desktop::VideoFrame{}, dir.path(), "shot", error), "");
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(FrmVideo::SnapshotBaseName(0).rfind("Screenshot - 19", 0), 0u);
}
