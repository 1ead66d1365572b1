// The embedded web page of the main window: the state the window shows
// (back/forward command states, status text, progress) kept apart from the
// web view, and the web view wired to it.
//
// The main window places Widget() over its workspace, shows or hides it,
// builds its Navigate menu from the command states and its status field
// from StatusText()/ProgressValue(), and handles ReturnRequested.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>

namespace desktop {
class WebView;
enum class LoadError;
}

// The state alone; every report of the web view goes through it.
class WebPageState {
 public:
  // The status field is shown (the browser view is on).
  void SetStatusShown(bool shown) { statusShown_ = shown; }
  bool StatusShown() const { return statusShown_; }

  void BeforeNavigate() { value_ = 0; }
  // Command 1 is forward, 2 back; any other stores nothing but still
  // refreshes the menu states.
  void CommandStateChange(int32_t command, bool enable);
  void StatusTextChange(const std::string& text) { status_ = text; }
  // Progress while the status field is shown: -1 or progress == max empties
  // the bar, then a positive pair sets 100 * progress / max (halves to even),
  // clamped to 0..100.
  void ProgressChange(int32_t progress, int32_t progressMax);

  // A load runs from its start to its end (finished or failed); the Stop
  // command is enabled only while one runs.
  void SetLoading(bool loading) { loading_ = loading; }
  bool StopEnabled() const { return loading_; }

  bool CanGoBack() const { return canGoBack_; }
  bool CanGoForward() const { return canGoForward_; }
  // The Back and Forward menu items: enabled as designed until the first
  // report, then as the stored states.
  bool BackEnabled() const { return reported_ ? canGoBack_ : true; }
  bool ForwardEnabled() const { return reported_ ? canGoForward_ : true; }
  const std::string& StatusText() const { return status_; }
  int32_t ProgressValue() const { return value_; }

  // Runs once inside ProgressChange before the bar moves (the window's pump).
  std::function<void()> pumpEvents;

 private:
  bool canGoBack_ = false, canGoForward_ = false, reported_ = false;
  bool statusShown_ = false;
  bool loading_ = false;
  std::string status_;
  int32_t value_ = 0;
};

// What the main window shows in its two views (the workspace and the
// browser view), with crop mode keeping the settings panel's tab and the
// camera button hidden. The workspace is hidden under the page: it neither
// shows nor paints there.
struct BrowserViewItems {
  bool fileMenu, modeMenu, navigateMenu, panelTab, cameraButton, webView, statusField, workspace;
  std::string updateCaption;  // the Update menu item and bottom-bar button
};
BrowserViewItems ViewItems(bool browserOn, bool cropMode);

// The waiting page shown until the maker's page arrives, as GB2312 bytes
// with CR LF line ends; `address` is the maker's page (may be empty).
std::vector<uint8_t> WaitingPageBytes(const std::string& address);

// The page shown when the maker's page cannot be loaded, in the manner of
// the waiting page (UTF-8 HTML): it names the address and the reason, in
// Chinese, with the network layer's own message under it.
std::string FailurePageHtml(const std::string& address, desktop::LoadError kind, const std::string& message);
// The Chinese reason for a kind of failure.
std::string FailureReason(desktop::LoadError kind);

class WebPage {
 public:
  // `makerPage`: the maker's page, https (from the settings); an empty or
  // non-web value shows only the waiting page.
  explicit WebPage(const std::string& makerPage);
  ~WebPage();
  WebPage(const WebPage&) = delete;
  WebPage& operator=(const WebPage&) = delete;

  GtkWidget* Widget() const;
  desktop::WebView& View() { return *view_; }
  WebPageState& State() { return state_; }
  const std::string& MakerPage() const { return makerPage_; }

  // The menu's navigation items: 0 back, 1 forward, 2 stop, 4 refresh; any
  // other index does nothing.
  void NavigateCommand(int32_t index);
  void Navigate(const std::string& address);
  // The "返回软件" command of the view: raises ReturnRequested.
  void ReturnToWorkspace();

  // After every change of the state (for the window to show it).
  std::function<void()> Changed;
  std::function<void()> ReturnRequested;
  // A load failed (the address and the reason shown).
  std::function<void(const std::string&, const std::string&)> Failed;

 private:
  void Notify();
  WebPageState state_;
  std::unique_ptr<desktop::WebView> view_;
  std::string makerPage_;
};
