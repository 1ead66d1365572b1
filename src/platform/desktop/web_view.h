// The embedded web page on WebKitGTK: a thin adapter that turns the view's
// signals into the reports the window's model takes (navigation start,
// back/forward command states, status text, progress with -1 for done) and
// carries out navigation commands. Policies: certificate errors fail the
// load; downloads and pages that ask for a new window go to the desktop's
// default browser; nothing can be dropped on the view; pages get no access
// to local files.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace desktop {

// Why a load failed, as far as the page's reader can tell.
enum class LoadError { NameNotResolved, Refused, TimedOut, Unreachable, Certificate, Other };

class WebView {
 public:
  WebView();
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  GtkWidget* Widget() const { return GTK_WIDGET(view_); }

  // Shows `page` (bytes in `charset`), then, once it has finished loading,
  // goes to `nextAddress` (nothing when empty).
  void LoadPageThen(const std::vector<uint8_t>& page, const std::string& charset,
                    const std::string& nextAddress);
  void Navigate(const std::string& address);
  void GoBack();
  void GoForward();
  void Stop();
  void Reload();
  bool Loading() const;
  std::string Address() const;
  std::string Title() const;

  // Commands 1 (forward) and 2 (back) with their enable state.
  std::function<void(int32_t command, bool enable)> onCommandState;
  std::function<void()> onBeforeNavigate;
  std::function<void(const std::string&)> onStatusText;
  std::function<void(int32_t progress, int32_t progressMax)> onProgress;
  // A finished load (the address) and a failed one (address, reason).
  std::function<void(const std::string&)> onLoaded;
  std::function<void(const std::string&, const std::string&)> onFailed;
  // The page shown in place of one that failed to load (HTML in UTF-8, for
  // the address, the kind of failure and the reader's own message); when
  // unset or empty the view's own error page shows. A load the user
  // stopped shows none.
  std::function<std::string(const std::string& uri, LoadError kind, const std::string& message)> failurePage;
  // Where downloads and new windows go; by default the desktop's browser.
  std::function<void(const std::string&)> openExternally;

 private:
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
  static void OnProgress(GObject*, GParamSpec*, gpointer self);
  static void OnHistory(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer self);
  static void OnMouseTarget(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer self);
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  void External(const std::string& uri);
  void ReportHistory();

  WebKitWebView* view_;
  std::string next_;
  bool pageThenNext_ = false;
  // Stop was asked for while a load was under way: that load is stopped
  // wherever it shows itself next, until no load is under way.
  bool stopping_ = false;
  std::string hoverLink_;
};

}  // namespace desktop
