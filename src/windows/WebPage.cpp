/*
 * Keeps the state the browser view shows and wires an embedded web view to it. Each report of the
 * view goes first into WebPageState, which stores it, and then through Notify, which raises
 * Changed so the window redraws from the stored values. The free functions build the two local
 * pages. The waiting page is converted to GB2312 bytes and loaded before the maker's page. The
 * failure page is UTF-8 HTML handed back to the view when a load fails. ViewItems tells the window
 * which of its parts each view shows.
 */
#include "windows/WebPage.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

#include "platform/desktop/web_view.h"
#include "windows/ui_texts.h"

// Any command sets reported_, so from the first report on BackEnabled and ForwardEnabled give the
// stored states, and false for a direction never reported.
void WebPageState::CommandStateChange(int32_t command, bool enable) {
  if (command == 1) canGoForward_ = enable;
  if (command == 2) canGoBack_ = enable;
  reported_ = true;
}

// Reports count only while the status field is shown, and the pump runs before the bar moves.
// Traced: 37 of 80 gives nearbyint(46.25) = 46; 80 of 80 first empties the bar, then the positive
// pair sets 100; -1 of any leaves 0.
void WebPageState::ProgressChange(int32_t progress, int32_t progressMax) {
  if (!statusShown_) return;
  if (pumpEvents) pumpEvents();
  if (progress == -1 || progress == progressMax) value_ = 0;
  if (progress > 0 && progressMax > 0) {
    const double v = std::nearbyint(100.0 * progress / progressMax);
    value_ = static_cast<int32_t>(std::clamp(v, 0.0, 100.0));
  }
}

// Traced: the workspace with crop mode on shows the File and Mode menus and the workspace, hides
// the panel tab, the camera button and every browser item, and captions the Update item with
// UpdateCaption.
BrowserViewItems ViewItems(bool browserOn, bool cropMode) {
  BrowserViewItems v;
  v.fileMenu = v.modeMenu = v.workspace = !browserOn;
  // The crop view hides the settings panel's tab and the camera button, as
  // entering it does: the panel cannot be brought back there.
  v.panelTab = v.cameraButton = !browserOn && !cropMode;
  v.navigateMenu = v.webView = v.statusField = browserOn;
  v.updateCaption = browserOn ? auxtext::ReturnCaption() : auxtext::UpdateCaption();
  return v;
}

namespace {

// Escapes the markup characters through GLib, so an address can stand both in text and inside a
// quoted href; the copy GLib allocates is freed here.
std::string HtmlEscape(const std::string& text) {
  gchar* e = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
  std::string out = e;
  g_free(e);
  return out;
}

bool IsWebAddress(const std::string& a) {
  return g_str_has_prefix(a.c_str(), "https://") || g_str_has_prefix(a.c_str(), "http://");
}

// An address GLib cannot parse, or one without a host, gives an empty title.
std::string HostOf(const std::string& address) {
  GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return "";
  const char* host = g_uri_get_host(uri);
  std::string out = host != nullptr ? host : "";
  g_uri_unref(uri);
  return out;
}

}  // namespace

std::vector<uint8_t> WaitingPageBytes(const std::string& address) {
  const std::string a = HtmlEscape(address);
  const std::string space = "\u3000";
  std::string html;
  auto line = [&html](const std::string& l) { html += l + "\r\n"; };
  line("<html>");
  line("<head>");
  line("<base>");
  line("<meta http-equiv=\"Content-Language\" content=\"zh-cn\">");
  line("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">");
  line("<title>" + HtmlEscape(HostOf(address)) + "</title>");
  line("</head>");
  line("<body>");
  for (int i = 0; i < 3; ++i) line("<p align=\"center\">" + space + "</p>");
  line("<p align=\"center\"><b><font face=\"Trebuchet MS\" color=\"#FF0000\">请稍等或直接点击以下连接...</font></b></p>");
  line("<p align=\"center\"><font face=\"Trebuchet MS\">");
  line("<a href=\"" + a + "\" style=\"text-decoration: none\">");
  line("<font color=\"#000000\" size=\"2\">" + a + "</font></a></font></p>");
  line("<p align=\"center\">" + space + "</p>");
  line("</body>");
  line("</html>");
  // written receives the converted length in bytes, and the vector below takes exactly that many.
  gsize written = 0;
  // Characters GB2312 lacks (in an address) become '?'.
  gchar* gb = g_convert_with_fallback(html.c_str(), static_cast<gssize>(html.size()), "GB2312", "UTF-8",
                                      "?", nullptr, &written, nullptr);
  // When the conversion fails as a whole, the page goes out as its unconverted UTF-8 bytes.
  if (gb == nullptr) return std::vector<uint8_t>(html.begin(), html.end());
  std::vector<uint8_t> out(reinterpret_cast<uint8_t*>(gb), reinterpret_cast<uint8_t*>(gb) + written);
  g_free(gb);
  return out;
}

// Other, and any value outside the listed ones, gets the general network-error text after the
// switch.
std::string FailureReason(desktop::LoadError kind) {
  switch (kind) {
    case desktop::LoadError::NameNotResolved: return "找不到该网址的服务器（域名无法解析）。";
    case desktop::LoadError::Refused: return "服务器拒绝了连接。";
    case desktop::LoadError::TimedOut: return "连接超时。";
    case desktop::LoadError::Unreachable: return "网络不可用，无法到达服务器。";
    case desktop::LoadError::Certificate: return "网站的安全证书无效。";
    case desktop::LoadError::Other: break;
  }
  return "网络错误。";
}

// Built like the waiting page but kept as UTF-8 with LF line ends; the address, the reason and the
// message are each escaped.
std::string FailurePageHtml(const std::string& address, desktop::LoadError kind, const std::string& message) {
  const std::string a = HtmlEscape(address);
  const std::string space = "\u3000";
  std::string html;
  auto line = [&html](const std::string& l) { html += l + "\n"; };
  line("<html>");
  line("<head>");
  line("<meta http-equiv=\"Content-Language\" content=\"zh-cn\">");
  line("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
  line("<title>无法打开网页</title>");
  line("</head>");
  line("<body>");
  for (int i = 0; i < 3; ++i) line("<p align=\"center\">" + space + "</p>");
  line("<p align=\"center\"><b><font face=\"Trebuchet MS\" color=\"#FF0000\">无法打开网页：" +
       HtmlEscape(FailureReason(kind)) + "</font></b></p>");
  line("<p align=\"center\"><font face=\"Trebuchet MS\">");
  line("<a href=\"" + a + "\" style=\"text-decoration: none\">");
  line("<font color=\"#000000\" size=\"2\">" + a + "</font></a></font></p>");
  // An empty message from the network layer leaves out its grey line.
  if (!message.empty())
    line("<p align=\"center\"><font face=\"Trebuchet MS\" color=\"#808080\" size=\"2\">" + HtmlEscape(message) +
         "</font></p>");
  line("<p align=\"center\"><font face=\"Trebuchet MS\" size=\"2\">请检查网络连接后点击“浏览”菜单中的“刷新”重试。</font></p>");
  line("</body>");
  line("</html>");
  return html;
}

// makerPage_ is made after view_, so the load that needs it runs in the body; a non-web maker's
// page is stored empty.
WebPage::WebPage(const std::string& makerPage)
    : view_(std::make_unique<desktop::WebView>()), makerPage_(IsWebAddress(makerPage) ? makerPage : "") {
  // A new navigation empties the bar and marks a load running, which enables Stop.
  view_->onBeforeNavigate = [this] {
    state_.BeforeNavigate();
    state_.SetLoading(true);
    Notify();
  };
  view_->onCommandState = [this](int32_t command, bool enable) {
    state_.CommandStateChange(command, enable);
    Notify();
  };
  view_->onStatusText = [this](const std::string& text) {
    state_.StatusTextChange(text);
    Notify();
  };
  // Progress -1 marks the end of a load, so Stop is disabled before the bar is emptied.
  view_->onProgress = [this](int32_t progress, int32_t progressMax) {
    if (progress == -1) state_.SetLoading(false);  // the end of a load
    state_.ProgressChange(progress, progressMax);
    Notify();
  };
  // A page that cannot be loaded shows why, in the program's language.
  view_->failurePage = [this](const std::string& uri, desktop::LoadError kind, const std::string& message) {
    // Failed receives the same reason text the failure page shows.
    if (Failed) Failed(uri, FailureReason(kind));
    return FailurePageHtml(uri, kind, message);
  };
  // Starts on the waiting page, given as GB2312 bytes with the matching encoding name, with
  // makerPage_ as the address that comes after it.
  view_->LoadPageThen(WaitingPageBytes(makerPage_), "GB2312", makerPage_);
}

WebPage::~WebPage() = default;

GtkWidget* WebPage::Widget() const { return view_->Widget(); }

void WebPage::Notify() {
  if (Changed) Changed();
}

// Index 3 is the menu's separator and, like any other unlisted index, does nothing.
void WebPage::NavigateCommand(int32_t index) {
  switch (index) {
    case 0: view_->GoBack(); break;
    case 1: view_->GoForward(); break;
    case 2: view_->Stop(); break;
    case 4: view_->Reload(); break;
    default: break;
  }
}

void WebPage::Navigate(const std::string& address) { view_->Navigate(address); }

void WebPage::ReturnToWorkspace() {
  if (ReturnRequested) ReturnRequested();
}
