// The embedded web page in a window on a private X server, against a local
// web server on 127.0.0.1 that stops by itself: the waiting page shows its
// red notice, then the next address follows; back, forward, stop and reload
// move the command states, status text and progress as the window shows
// them.
#include <gtest/gtest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <fstream>
#include <thread>

#include "platform/desktop/web_view.h"
#include "support/mainloop.h"
#include "support/program_run.h"
#include "support/testutil.h"
#include "support/xsession.h"
#include "windows/WebPage.h"

#include "app/interface_texts.h"

namespace {

// The windows read their captions from the interface texts.
const bool kTextsInstalled = (app::InstallBuiltInTexts(), true);

// A web server on 127.0.0.1 serving a.html, b.html and a page that never
// ends (/slow); it stops by itself after two minutes.
struct LocalServer {
  testutil::TempDir dir;
  GPid pid = 0;
  int port = 0;
  bool tls = false;
  // `tls`: https with a self-signed certificate made here (no authority
  // vouches for it, so a browser must refuse it).
  explicit LocalServer(bool withTls = false) : tls(withTls) {
    if (tls && testutil::Run("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
                             testutil::ShellQuote(dir.File("key.pem")) + " -out " +
                             testutil::ShellQuote(dir.File("cert.pem")) + " 2>/dev/null") != 0)
      return;
    std::ofstream(dir.File("c.html")) << "<html><body style='margin:0'><a href='b.html' target='_blank' "
                                         "style='display:block;width:400px;height:250px;background:#ff0000'>new</a></body></html>";
    std::ofstream(dir.File("a.html")) << "<html><head><title>A</title></head><body style='background:#00ff00'>"
                                         "<a id='l' href='b.html'>to b</a></body></html>";
    std::ofstream(dir.File("b.html")) << "<html><head><title>B</title></head><body style='background:#0000ff'>B</body></html>";
    std::ofstream(dir.File("server.py"))
        << "import http.server, sys, time, os, threading\n"
           "os.chdir(sys.argv[1])\n"
           "class H(http.server.SimpleHTTPRequestHandler):\n"
           "    def log_message(self, *a): pass\n"
           "    def do_GET(self):\n"
           "        if self.path == '/slow':\n"
           "            self.send_response(200); self.send_header('Content-Type','text/html'); self.end_headers()\n"
           "            self.wfile.write(b'<html><body>slow'); self.wfile.flush(); time.sleep(20); return\n"
           "        super().do_GET()\n"
           "s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)\n"
           "s.daemon_threads = True\n"
           "if len(sys.argv) > 3:\n"
           "    import ssl\n"
           "    c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER); c.load_cert_chain(sys.argv[3], sys.argv[4])\n"
           "    s.socket = c.wrap_socket(s.socket, server_side=True)\n"
           "open(sys.argv[2], 'w').write(str(s.server_address[1]))\n"
           "threading.Timer(120, lambda: os._exit(0)).start()\n"
           "s.serve_forever()\n";
    const std::string script = dir.File("server.py"), portFile = dir.File("port");
    const std::string cert = dir.File("cert.pem"), key = dir.File("key.pem");
    gchar* argv[] = {const_cast<gchar*>("python3"), const_cast<gchar*>(script.c_str()),
                     const_cast<gchar*>(dir.path().c_str()), const_cast<gchar*>(portFile.c_str()),
                     tls ? const_cast<gchar*>(cert.c_str()) : nullptr, const_cast<gchar*>(key.c_str()), nullptr};
    if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &pid, nullptr)) return;
    testutil::RunMainLoopUntil([&] {
      std::ifstream in(portFile);
      return static_cast<bool>(in >> port);
    }, 20000);
  }
  ~LocalServer() {
    if (pid != 0) {
      kill(pid, SIGTERM);
      g_spawn_close_pid(pid);
    }
  }
  std::string Url(const std::string& page) const { return (tls ? "https" : "http") + std::string("://127.0.0.1:") + std::to_string(port) + "/" + page; }
};

// Counts pixels of the window's screenshot near a colour.
int CountColour(GtkWidget* window, const std::string& shot, int r, int g, int b) {
  const std::string id = std::to_string(GDK_WINDOW_XID(gtk_widget_get_window(window)));
  if (testutil::Run("import -window " + id + " " + testutil::ShellQuote(shot) + " 2>/dev/null") != 0) return -1;
  testutil::NetPbm img;
  if (testutil::Run("convert " + testutil::ShellQuote(shot) + " " + testutil::ShellQuote(shot + ".ppm")) != 0 ||
      !testutil::ReadNetPbm(shot + ".ppm", img))
    return -1;
  int n = 0;
  for (size_t i = 0; i + 2 < img.samples.size(); i += img.depth)
    if (std::abs(img.samples[i] - r) < 40 && std::abs(img.samples[i + 1] - g) < 40 && std::abs(img.samples[i + 2] - b) < 40) ++n;
  return n;
}

}  // namespace

TEST(WebPageWindow, WaitingPageThenNavigation) {
  const testutil::XSession& x = testutil::SharedXSession();
  if (!x.ok) GTEST_SKIP() << x.error;
  if (!testutil::HaveTool("python3") || !testutil::HaveTool("import")) GTEST_SKIP() << "python3 and import needed";
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  LocalServer server;
  ASSERT_GT(server.port, 0);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 480, 320);
  auto page = std::make_unique<WebPage>(server.Url("a.html"));
  std::vector<std::string> opened;
  page->View().openExternally = [&](const std::string& uri) { opened.push_back(uri); };
  std::vector<std::string> statuses;
  std::vector<int32_t> values;
  page->State().SetStatusShown(true);
  page->Changed = [&] {
    statuses.push_back(page->State().StatusText());
    values.push_back(page->State().ProgressValue());
  };
  std::vector<std::string> loaded;
  page->View().onLoaded = [&](const std::string& uri) { loaded.push_back(uri); };
  gtk_container_add(GTK_CONTAINER(window), page->Widget());
  gtk_widget_show_all(window);

  // First the waiting page, shown from its bytes ...
  ASSERT_TRUE(testutil::RunMainLoopUntil([&] { return !loaded.empty(); }, 30000));
  EXPECT_EQ(loaded[0].rfind("http", 0), std::string::npos);  // the page from bytes
  // ... then, once it has finished, the maker's page.
  ASSERT_TRUE(testutil::RunMainLoopUntil([&] { return loaded.size() >= 2; }, 30000));
  EXPECT_EQ(loaded[1], server.Url("a.html"));
  EXPECT_FALSE(page->State().CanGoBack());

  page->Navigate(server.Url("b.html"));
  ASSERT_TRUE(testutil::RunMainLoopUntil([&] { return loaded.size() >= 3 && !page->View().Loading(); }, 30000));
  EXPECT_TRUE(page->State().CanGoBack());
  EXPECT_FALSE(page->State().CanGoForward());
  // The start of a navigation emptied the bar, progress reports filled it,
  // and the end (-1) emptied it again; the address showed in the status.
  EXPECT_NE(std::find(values.begin(), values.end(), 100), values.end());
  EXPECT_EQ(values.back(), 0);
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), server.Url("b.html")), statuses.end());

  // Each command is given once the previous load has finished.
  auto command = [&](int32_t index) {
    const size_t count = loaded.size();
    page->NavigateCommand(index);
    return testutil::RunMainLoopUntil([&] { return loaded.size() > count && !page->View().Loading(); }, 30000);
  };
  ASSERT_TRUE(command(0));  // back
  EXPECT_EQ(page->View().Address(), server.Url("a.html"));
  EXPECT_TRUE(page->State().CanGoForward());
  EXPECT_FALSE(page->State().CanGoBack());
  ASSERT_TRUE(command(1));  // forward
  EXPECT_EQ(page->View().Address(), server.Url("b.html"));
  EXPECT_FALSE(page->State().CanGoForward());
  EXPECT_TRUE(page->State().CanGoBack());
  const size_t before = loaded.size();
  page->NavigateCommand(4);  // reload
  ASSERT_TRUE(testutil::RunMainLoopUntil([&] { return loaded.size() > before; }, 30000));
  EXPECT_EQ(loaded.back(), server.Url("b.html"));
  for (int32_t other : {3, 5, -1}) page->NavigateCommand(other);  // nothing

  // A page asking for a new window: the address goes to the desktop's
  // browser, the view stays where it is.
  page->Navigate(server.Url("c.html"));
  ASSERT_TRUE(testutil::RunMainLoopUntil([&] { return loaded.back() == server.Url("c.html") && !page->View().Loading(); }, 30000));
  {
    // Clicked once the link's red block shows there.
    gint ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(page->Widget()), &ox, &oy);
    int rgb[3] = {0, 0, 0};
    ASSERT_TRUE(testutil::RunMainLoopUntil(
        [&] { return testutil::ScreenPixelAt(ox + 100, oy + 100, rgb) && testutil::Near(rgb, 255, 0, 0); }, 10000))
        << rgb[0] << "," << rgb[1] << "," << rgb[2];
    testutil::Run("xdotool mousemove " + std::to_string(ox + 100) + " " + std::to_string(oy + 100) + " click 1");
  }
  ASSERT_TRUE(testutil::RunMainLoopUntil([&] { return !opened.empty(); }, 10000));
  EXPECT_EQ(opened, std::vector<std::string>{server.Url("b.html")});
  EXPECT_EQ(page->View().Address(), server.Url("c.html"));
  opened.clear();

  // Stop as soon as the load is under way, before its first byte: the load
  // ends and the page stays.
  page->Navigate(server.Url("slow"));
  ASSERT_TRUE(testutil::RunMainLoopUntil([&] { return page->View().Loading(); }, 10000));
  page->NavigateCommand(2);  // stop
  EXPECT_TRUE(testutil::RunMainLoopUntil([&] { return !page->View().Loading(); }, 5000)) << "the stop was lost";
  EXPECT_EQ(page->View().Address(), server.Url("c.html"));
  EXPECT_TRUE(opened.empty());

  gtk_widget_destroy(window);
  page.reset();
}

TEST(WebPageWindow, CertificateErrorsStopTheLoad) {
  const testutil::XSession& x = testutil::SharedXSession();
  if (!x.ok) GTEST_SKIP() << x.error;
  if (!testutil::HaveTool("python3") || !testutil::HaveTool("openssl")) GTEST_SKIP() << "python3 and openssl needed";
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  LocalServer server(true);
  ASSERT_GT(server.port, 0);
  WebPage page(server.Url("a.html"));
  std::vector<std::string> failed, loaded;
  page.View().onFailed = [&](const std::string& uri, const std::string&) { failed.push_back(uri); };
  page.View().onLoaded = [&](const std::string& uri) { loaded.push_back(uri); };
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), page.Widget());
  gtk_widget_show_all(window);
  ASSERT_TRUE(testutil::RunMainLoopUntil([&] { return !failed.empty(); }, 30000));
  EXPECT_EQ(failed[0], server.Url("a.html"));
  // Once the load has ended: the page itself never showed.
  EXPECT_TRUE(testutil::RunMainLoopUntil([&] { return !page.View().Loading(); }, 10000));
  EXPECT_NE(page.View().Title(), "A");
  gtk_container_remove(GTK_CONTAINER(window), page.Widget());
  gtk_widget_destroy(window);
}

TEST(WebPageWindow, WaitingPageShowsItsNoticeWithoutAnAddress) {
  const testutil::XSession& x = testutil::SharedXSession();
  if (!x.ok) GTEST_SKIP() << x.error;
  if (!testutil::HaveTool("import") || !testutil::HaveTool("convert")) GTEST_SKIP() << "ImageMagick needed";
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 480, 320);
  WebPage page("");  // no maker's page: only the waiting page
  int loads = 0;
  page.View().onLoaded = [&](const std::string&) { ++loads; };
  gtk_container_add(GTK_CONTAINER(window), page.Widget());
  gtk_widget_show_all(window);
  ASSERT_TRUE(testutil::RunMainLoopUntil([&] { return loads >= 1; }, 30000));
  testutil::TempDir dir;
  // The notice is red text (#FF0000): once painted, its glyphs give a few
  // hundred red pixels.
  int red = 0;
  EXPECT_TRUE(testutil::RunMainLoopUntil([&] { return (red = CountColour(window, dir.File("shot.png"), 255, 0, 0)) > 200; },
                                         10000))
      << red << " red pixels, screenshot " << dir.File("shot.png");
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(page.View().Address().rfind("http", 0), std::string::npos);
  gtk_container_remove(GTK_CONTAINER(window), page.Widget());
  gtk_widget_destroy(window);
}

// The host program as a person uses it: the "返回软件" command, clicked,
// reaches the window that hosts the page.
TEST(WebPageWindow, ReturnCommandReachesTheHost) {
  const testutil::XSession& x = testutil::SharedXSession();
  if (!x.ok) GTEST_SKIP() << x.error;
  if (!testutil::HaveTool("xdotool")) GTEST_SKIP() << "xdotool needed";
  const std::string host = testutil::BinaryDir() + "/tests/webpage-host";
  FILE* out = popen(("WEBKIT_DISABLE_COMPOSITING_MODE=1 timeout 60 " + testutil::ShellQuote(host) + " '' 40").c_str(), "r");
  ASSERT_NE(out, nullptr);
  char line[512];
  std::vector<std::string> lines;
  bool clicked = false;
  while (fgets(line, sizeof line, out) != nullptr) {
    lines.emplace_back(line);
    int bx = 0, by = 0;
    if (!clicked && std::sscanf(line, "return-button %d %d", &bx, &by) == 2) {
      testutil::Run("xdotool mousemove " + std::to_string(bx) + " " + std::to_string(by) + " click 1");
      clicked = true;
    }
  }
  EXPECT_EQ(pclose(out), 0);
  ASSERT_TRUE(clicked);
  EXPECT_EQ(lines.back(), "return\n");
}

// A maker's page on a closed local port: the view shows the program's own
// Chinese page (its red notice, its title) for that address, the load
// counts as ended (Stop off) and the address stays for Reload.
TEST(WebPageWindow, FailedLoadShowsTheChinesePageAndEndsTheLoad) {
  const testutil::XSession& x = testutil::SharedXSession();
  if (!x.ok) GTEST_SKIP() << x.error;
  if (!testutil::HaveTool("import") || !testutil::HaveTool("convert")) GTEST_SKIP() << "ImageMagick needed";
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  // A port nothing listens on: bound once, then let go.
  int port = 0;
  {
    GSocket* s = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
    ASSERT_NE(s, nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* any = g_inet_socket_address_new(loopback, 0);
    ASSERT_TRUE(g_socket_bind(s, any, FALSE, nullptr));
    GSocketAddress* bound = g_socket_get_local_address(s, nullptr);
    port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    g_object_unref(bound);
    g_object_unref(any);
    g_object_unref(loopback);
    g_socket_close(s, nullptr);
    g_object_unref(s);
  }
  ASSERT_GT(port, 0);
  const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/";
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 480, 320);
  WebPage page(address);
  std::vector<std::string> failures;
  page.Failed = [&](const std::string& uri, const std::string& reason) { failures.push_back(uri + " " + reason); };
  gtk_container_add(GTK_CONTAINER(window), page.Widget());
  gtk_widget_show_all(window);
  ASSERT_TRUE(testutil::RunMainLoopUntil([&] { return !failures.empty(); }, 30000));
  EXPECT_EQ(failures[0], address + " " + FailureReason(desktop::LoadError::Refused));
  ASSERT_TRUE(testutil::RunMainLoopUntil(
      [&] { return page.View().Title() == "无法打开网页" && !page.View().Loading(); }, 30000));
  EXPECT_FALSE(page.State().StopEnabled());
  EXPECT_EQ(page.View().Address(), address);
  testutil::TempDir dir;
  int red = 0;
  EXPECT_TRUE(testutil::RunMainLoopUntil([&] { return (red = CountColour(window, dir.File("shot.png"), 255, 0, 0)) > 200; },
                                         10000))
      << red << " red pixels (painted), screenshot " << dir.File("shot.png");
  EXPECT_EQ(failures.size(), 1u) << "the page shown in its place loads";
  gtk_container_remove(GTK_CONTAINER(window), page.Widget());
  gtk_widget_destroy(window);
}
