// The bottom bar's two buttons in the real program on a private X server
// with a window manager, clicked with xdotool. The camera button opens the
// snapshot window over the test camera (which has no picture settings to
// adjust); a snapshot lands in the pictures folder as a 24-bit BMP and the
// workspace shows a composition of it. The Update button shows the maker's
// page from a local web server in place of the workspace, and "返回软件"
// brings the workspace back. The pointer is the system's hand over both
// buttons.
#include <gtest/gtest.h>

#include <glib.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/program_run.h"
#include "support/screen_waits.h"
#include "support/testutil.h"
#include "support/watchdog.h"
#include "support/xsession.h"

namespace {

using testutil::ScreenRect;

constexpr int kMenuBarHeight = 24;  // the workspace starts below it
constexpr int kBarHeight = 48;

bool Near(const int* rgb, int r, int g, int b, int tolerance = 60) {
  return std::abs(rgb[0] - r) <= tolerance && std::abs(rgb[1] - g) <= tolerance && std::abs(rgb[2] - b) <= tolerance;
}

class BottomBarWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    const testutil::XSession& x = testutil::SharedXSession();
    if (!x.ok) GTEST_SKIP() << x.error;
    for (const char* tool : {"xdotool", "xwininfo", "import", "convert", "identify", "python3"})
      if (!testutil::HaveTool(tool)) GTEST_SKIP() << tool << " is needed";
    ASSERT_TRUE(testutil::WaitForWindowManager());
    config = dir.File("config");
    pictures = dir.File("pictures");
    const std::string xdg = dir.File("xdg");
    ASSERT_EQ(testutil::Run("mkdir -p " + testutil::ShellQuote(config) + " " + testutil::ShellQuote(pictures) + " " +
                            testutil::ShellQuote(xdg)),
              0);
    // The desktop's pictures folder, as the user's folder list names it.
    std::ofstream(xdg + "/user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << pictures << "\"\n";
    lock = dir.File("deverovu.lock");
    env = {{"XDG_CONFIG_HOME", xdg},
           {"DEVEROVU_CAMERA", "test"},
           {"DEVEROVU_AUDIO_SINK", "fakesink"},
           {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}};
  }
  // Settings of a program that has run before (no notes window), with the
  // maker's page as given.
  void WriteSettings(const std::string& makerPage) {
    std::ofstream(config + "/settings.ini") << "[Software\\Tolvane\\Deverovu\\Links]\nMakerPage=" << makerPage
                                            << "\n\n[Software\\Tolvane\\Deverovu\\Settings]\nVersion=26000\n";
  }
  // The main window once it is up and its settings panel has slid away.
  bool MainWindow(testutil::ProgramRun& program, ScreenRect& r) {
    main = testutil::WaitWindow("^Deverovu 2.6$", testutil::kStartSeconds);
    return !main.empty() && program.WaitPanel("hidden", 1, 10) && testutil::ClientRect(main, r);
  }
  // A point of the workspace, relative to its centre.
  static std::pair<int, int> Workspace(const ScreenRect& r, int dx, int dy) {
    const int top = r.y + kMenuBarHeight, height = r.height - kMenuBarHeight - kBarHeight;
    return {r.x + r.width / 2 + dx, top + height / 2 + dy};
  }
  // The bottom bar's buttons: the camera at 160, 11 and Update at 24, 11,
  // 131 x 26 each.
  static std::pair<int, int> CameraButton(const ScreenRect& r) { return {r.x + 160 + 65, r.y + r.height - kBarHeight + 24}; }
  static std::pair<int, int> UpdateButton(const ScreenRect& r) { return {r.x + 24 + 65, r.y + r.height - kBarHeight + 24}; }

  testutil::TempDir dir;
  std::string config, lock, pictures, main;
  std::vector<std::pair<std::string, std::string>> env;
};

// The name of the pointer's shape over (x, y) of the screen, read from the X
// server's cursor image by a small Python script (ctypes over libXfixes)
// once the program has taken the move there (a key let go after it has
// reached the program) and two reads in a row agree.
std::string PointerShapeAt(testutil::ProgramRun& program, const testutil::TempDir& dir, int x, int y) {
  const std::string script = dir.File("cursor.py");
  std::ofstream(script)
      << "import ctypes\n"
         "x11 = ctypes.CDLL('libX11.so.6'); xf = ctypes.CDLL('libXfixes.so.3')\n"
         "class Img(ctypes.Structure):\n"
         "    _fields_ = [('x', ctypes.c_short), ('y', ctypes.c_short), ('w', ctypes.c_ushort), ('h', ctypes.c_ushort),\n"
         "                ('xhot', ctypes.c_ushort), ('yhot', ctypes.c_ushort), ('serial', ctypes.c_ulong),\n"
         "                ('pixels', ctypes.c_void_p), ('atom', ctypes.c_ulong), ('name', ctypes.c_char_p)]\n"
         "x11.XOpenDisplay.restype = ctypes.c_void_p\n"
         "xf.XFixesGetCursorImage.restype = ctypes.POINTER(Img)\n"
         "xf.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]\n"
         "image = xf.XFixesGetCursorImage(x11.XOpenDisplay(None)).contents\n"
         "print((image.name or b'').decode(), end='')\n";
  testutil::Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " 2>/dev/null");
  if (!program.Keys("shift")) return "<the move was not taken>";
  std::string name, last = "<no answer>";
  testutil::WaitUntil(
      [&] {
        if (testutil::Run("python3 " + testutil::ShellQuote(script), &name) != 0) name = "<no answer>";
        const bool same = name == last;
        last = name;
        return same;
      },
      5);
  return name;
}

std::vector<std::string> Bitmaps(const std::string& folder) {
  std::vector<std::string> out;
  GDir* d = g_dir_open(folder.c_str(), 0, nullptr);
  if (!d) return out;
  while (const char* name = g_dir_read_name(d))
    if (g_str_has_suffix(name, ".bmp")) out.push_back(folder + "/" + name);
  g_dir_close(d);
  return out;
}

TEST_F(BottomBarWindow, CameraSnapshotBecomesTheComposedSource) {
  // The snapshot window, and the message of its source choice.
  testutil::ExpectDialog snapshotWindow("^即拍即得$"), noSettingsBox("^Deverovu$");
  WriteSettings("");
  testutil::ProgramRun program(config, lock, "", {}, env);
  ScreenRect r;
  ASSERT_TRUE(MainWindow(program, r));
  const auto [cx, cy] = CameraButton(r);
  testutil::ClickAt(cx, cy);
  const std::string camera = testutil::WaitWindow("即拍即得", 10);
  ASSERT_FALSE(camera.empty());
  // Frames arrive: the preview shows the test pattern's bright bars.
  ASSERT_TRUE(testutil::WaitUntil(
      [&] {
        testutil::Shot shot;
        if (!testutil::TakeShot(camera, shot)) return false;
        int bright = 0, rgb[3];
        for (int y = 0; y < shot.picture.height; y += 4)
          for (int x = 0; x < shot.picture.width; x += 4)
            bright += shot.At(x, y, rgb) && std::max({rgb[0], rgb[1], rgb[2]}) - std::min({rgb[0], rgb[1], rgb[2]}) > 150;
        return bright > 500;
      },
      10))
      << "no frames in the snapshot window";
  ScreenRect v;
  ASSERT_TRUE(testutil::ClientRect(camera, v));
  // The test camera has no picture settings: "来源" (left of the snapshot
  // button, the last of the row under the preview) says so.
  testutil::ClickAt(v.x + v.width - 45 - 66, v.y + v.height - 28);
  const std::string message = testutil::WaitWindow("^Deverovu$", 10);
  ASSERT_FALSE(message.empty());
  testutil::Run("xdotool windowactivate --sync " + message + " key Return 2>/dev/null");
  ASSERT_TRUE(testutil::WaitWindowGone("^Deverovu$", 10));
  testutil::ClickAt(v.x + v.width - 45, v.y + v.height - 28);
  std::vector<std::string> shots;
  testutil::WaitUntil([&] { return !(shots = Bitmaps(pictures)).empty(); }, 10);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].rfind(pictures + "/Screenshot - ", 0), 0u);
  // ImageMagick reads a 24-bit picture of the pattern: green in the middle
  // of the bars.
  std::string info;
  ASSERT_EQ(testutil::Run("identify -format '%m %w %h %z %[pixel:p{160,80}]' " + testutil::ShellQuote(shots[0]), &info), 0);
  EXPECT_EQ(info.substr(0, info.find(" srgb")), "BMP3 320 240 8") << info;
  EXPECT_NE(info.find("(0,255,0)"), std::string::npos) << info;
  // The window closes like any other; the workspace shows the composition:
  // the default 240 x 240 output cut from the middle of the 320 x 240 frame
  // has the pattern's green bar at its centre, cyan to its left and magenta
  // to its right.
  testutil::Run("xdotool windowactivate --sync " + camera + " key alt+F4 2>/dev/null");
  ASSERT_TRUE(testutil::WaitWindowGone("即拍即得", 10));
  struct Probe {
    int dx, r, g, b;
  } probes[] = {{0, 0, 255, 0}, {-40, 0, 255, 255}, {40, 255, 0, 255}};
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.dx);
    const auto [x, y] = Workspace(r, p.dx, -10);
    int rgb[3] = {0, 0, 0};
    EXPECT_TRUE(testutil::WaitScreenPixel(x, y, [&](const int* c) { return Near(c, p.r, p.g, p.b); }, 10, rgb))
        << rgb[0] << "," << rgb[1] << "," << rgb[2];
  }
  testutil::Run("import -window root " + testutil::ShellQuote(testutil::BinaryDir() + "/artefacts/main-snapshot.png"));
}

TEST_F(BottomBarWindow, UpdateShowsTheMakersPageAndReturns) {
  // The maker's page from a local web server that ends by itself.
  const std::string site = dir.File("site");
  testutil::Run("mkdir -p " + testutil::ShellQuote(site));
  std::ofstream(site + "/maker.html") << "<html><head><title>maker</title></head>"
                                         "<body style='background:#0000ff'>maker</body></html>";
  const std::string log = dir.File("server.log");
  GPid server = 0;
  {
    const std::string command = "exec timeout 120 python3 -u -m http.server --bind 127.0.0.1 --directory " +
                                testutil::ShellQuote(site) + " 0 > " + testutil::ShellQuote(log) + " 2>&1";
    gchar* argv[] = {const_cast<gchar*>("sh"), const_cast<gchar*>("-c"), const_cast<gchar*>(command.c_str()), nullptr};
    ASSERT_TRUE(g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &server, nullptr));
  }
  // A loaded machine may take many seconds to start the interpreter.
  int port = 0;
  testutil::WaitUntil(
      [&] {
        std::ifstream in(log);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t at = text.find(" port ");
        if (at != std::string::npos) port = std::atoi(text.c_str() + at + 6);
        return port > 0;
      },
      testutil::kStartSeconds);
  ASSERT_GT(port, 0);
  WriteSettings("http://127.0.0.1:" + std::to_string(port) + "/maker.html");
  const std::string red = dir.File("red.png");
  ASSERT_EQ(testutil::Run("convert -size 300x200 xc:'#FF0000' " + testutil::ShellQuote(red)), 0);

  testutil::ProgramRun program(config, lock, "", {red}, env);
  ScreenRect r;
  ASSERT_TRUE(MainWindow(program, r));
  const auto [x, y] = Workspace(r, 0, -10);
  int rgb[3] = {0, 0, 0};
  auto isRed = [](const int* c) { return Near(c, 255, 0, 0); };
  auto isBlue = [](const int* c) { return Near(c, 0, 0, 255); };
  ASSERT_TRUE(testutil::WaitScreenPixel(x, y, isRed, 10, rgb)) << rgb[0] << "," << rgb[1] << "," << rgb[2];
  const auto [ux, uy] = UpdateButton(r);
  // The system's hand over both buttons of the bar, not beside them.
  const auto [cx, cy] = CameraButton(r);
  EXPECT_EQ(PointerShapeAt(program, dir, cx, cy), "pointer");
  EXPECT_NE(PointerShapeAt(program, dir, cx + 100, cy), "pointer");
  EXPECT_EQ(PointerShapeAt(program, dir, ux, uy), "pointer");
  testutil::ClickAt(ux, uy);
  EXPECT_TRUE(testutil::WaitScreenPixel(x, y, isBlue, 10, rgb)) << rgb[0] << "," << rgb[1] << "," << rgb[2];
  const auto shown = std::chrono::steady_clock::now();
  testutil::Run("import -window root " + testutil::ShellQuote(testutil::BinaryDir() + "/artefacts/main-browser.png"));
  {
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("GET /maker.html"), std::string::npos) << text;
  }
  // The same button, now "返回软件": the workspace with its picture again.
  // The click comes after the toolkit's double-click time, or it would be
  // the second press of a double click, which switches nothing.
  testutil::AfterDoubleClickTime(shown);
  testutil::ClickAt(ux, uy);
  EXPECT_TRUE(testutil::WaitScreenPixel(x, y, isRed, 10, rgb)) << rgb[0] << "," << rgb[1] << "," << rgb[2];
  kill(server, SIGTERM);
  g_spawn_close_pid(server);
}

}  // namespace
