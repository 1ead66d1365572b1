/*
 * Wraps a WebKitGTK view and forwards its events to the owner's std::function hooks (status text,
 * progress, history, load results, failure pages). The constructor sets restrictive settings and
 * connects every signal with this as data; the destructor disconnects them before releasing the
 * view. stopping_ is shared between Stop, OnLoadChanged, OnDecidePolicy and the is-loading
 * notification, so a requested stop keeps cancelling the load until loading ends. pageThenNext_
 * and next_ let LoadPageThen show a page first and continue to an address once it finishes. Policy
 * decisions keep new windows and unsupported content out of the view and hand web addresses to
 * openExternally.
 */
#include "platform/desktop/web_view.h"

#include <cmath>

namespace desktop {
namespace {

bool HasScheme(const std::string& uri, const char* scheme) {
  const size_t n = std::char_traits<char>::length(scheme);
  return g_ascii_strncasecmp(uri.c_str(), scheme, n) == 0;
}
bool IsWeb(const std::string& uri) { return HasScheme(uri, "http://") || HasScheme(uri, "https://"); }

}  // namespace

WebView::WebView() {
  WebKitWebContext* context = webkit_web_context_get_default();
  WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(context);
  // Set on the default context, so every view sharing it fails loads on TLS errors instead of
  // continuing.
  webkit_website_data_manager_set_tls_errors_policy(data, WEBKIT_TLS_ERRORS_POLICY_FAIL);
  view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
  // Sinks the floating reference so the view survives being removed from its parent; the
  // destructor drops it.
  g_object_ref_sink(view_);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // The page is drawn by the processor into a store that the view paints
  // again for any part of it that comes back into sight (a menu closed over
  // it). Drawn through the graphics card's path, such a part was left
  // unpainted on some systems, and what lay under the view showed there.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_drag_dest_unset(GTK_WIDGET(view_));
  // Default opener, replaceable by the owner; External calls it only for web addresses.
  openExternally = [](const std::string& uri) {
    g_app_info_launch_default_for_uri(uri.c_str(), nullptr, nullptr);
  };
  g_signal_connect(view_, "load-changed", G_CALLBACK(&WebView::OnLoadChanged), this);
  g_signal_connect(view_, "notify::is-loading", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer p) {
                     auto* self = static_cast<WebView*>(p);
                     // A stop request ends with the load, so a later load is not cancelled by a
                     // stale flag.
                     if (!self->Loading()) self->stopping_ = false;
                   }),
                   this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(&WebView::OnLoadFailed), this);
  g_signal_connect(view_, "notify::estimated-load-progress", G_CALLBACK(&WebView::OnProgress), this);
  g_signal_connect(view_, "mouse-target-changed", G_CALLBACK(&WebView::OnMouseTarget), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebView::OnDecidePolicy), this);
  g_signal_connect(view_, "create", G_CALLBACK(&WebView::OnCreate), this);
  // Silent: pages open no dialog boxes of their own (alerts, confirmations).
  g_signal_connect(view_, "script-dialog", G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog*, gpointer) -> gboolean {
                     // TRUE marks each dialog as handled, so WebKit shows none.
                     return TRUE;
                   }), nullptr);
  g_signal_connect(webkit_web_view_get_back_forward_list(view_), "changed",
                   G_CALLBACK(&WebView::OnHistory), this);
}

WebView::~WebView() {
  // Disconnected first, so stopping the load below cannot call back into a half-destroyed object.
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(view_), this);
  g_signal_handlers_disconnect_by_data(view_, this);
  webkit_web_view_stop_loading(view_);
  if (GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view_)))
    gtk_container_remove(GTK_CONTAINER(parent), GTK_WIDGET(view_));
  g_object_unref(view_);
}

void WebView::LoadPageThen(const std::vector<uint8_t>& page, const std::string& charset,
                           const std::string& nextAddress) {
  stopping_ = false;
  next_ = nextAddress;
  pageThenNext_ = true;
  GBytes* bytes = g_bytes_new(page.data(), page.size());
  // g_bytes_new copies the page, so the caller's vector need not outlive the load.
  webkit_web_view_load_bytes(view_, bytes, "text/html", charset.c_str(), nullptr);
  g_bytes_unref(bytes);
}

void WebView::Navigate(const std::string& address) {
  stopping_ = false;
  // Clears a pending LoadPageThen, so its next address is not loaded after this navigation
  // finishes.
  pageThenNext_ = false;
  webkit_web_view_load_uri(view_, address.c_str());
}
void WebView::GoBack() {
  stopping_ = false;
  if (webkit_web_view_can_go_back(view_)) webkit_web_view_go_back(view_);
}
void WebView::GoForward() {
  stopping_ = false;
  if (webkit_web_view_can_go_forward(view_)) webkit_web_view_go_forward(view_);
}
// A stop that comes while the load is still being started (its navigation
// not yet decided) reaches no load and would be lost, the load going on:
// the load is stopped again wherever it shows itself next.
void WebView::Stop() {
  // Set only when a load is running; stopping while idle leaves the next load unaffected.
  stopping_ = Loading();
  webkit_web_view_stop_loading(view_);
}
void WebView::Reload() {
  stopping_ = false;
  webkit_web_view_reload(view_);
}
bool WebView::Loading() const { return webkit_web_view_is_loading(view_) != FALSE; }
std::string WebView::Address() const {
  const char* uri = webkit_web_view_get_uri(view_);
  return uri != nullptr ? uri : "";
}
std::string WebView::Title() const {
  const char* title = webkit_web_view_get_title(view_);
  return title != nullptr ? title : "";
}

void WebView::ReportHistory() {
  if (!onCommandState) return;
  // Command 1 is forward and command 2 is back.
  onCommandState(1, webkit_web_view_can_go_forward(view_) != FALSE);
  onCommandState(2, webkit_web_view_can_go_back(view_) != FALSE);
}

void WebView::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer p) {
  auto* self = static_cast<WebView*>(p);
  const std::string uri = self->Address();
  // While a stop is pending, each start, redirect or commit of the load is stopped again.
  if (self->stopping_ && event != WEBKIT_LOAD_FINISHED) webkit_web_view_stop_loading(view);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      if (self->onBeforeNavigate) self->onBeforeNavigate();
      if (self->onStatusText) self->onStatusText(uri);
      break;
    case WEBKIT_LOAD_REDIRECTED:
    case WEBKIT_LOAD_COMMITTED:
      if (self->onStatusText) self->onStatusText(uri);
      break;
    case WEBKIT_LOAD_FINISHED: {
      // -1 tells the owner that loading has ended rather than giving a fraction.
      if (self->onProgress) self->onProgress(-1, 100);
      // Puts the status back to the hovered link, or empty text when none is hovered.
      if (self->onStatusText) self->onStatusText(self->hoverLink_);
      self->ReportHistory();
      if (self->onLoaded) self->onLoaded(uri);
      // The page shown first has finished: now go on to the real address.
      if (self->pageThenNext_) {
        self->pageThenNext_ = false;
        // An empty next address leaves the first page shown.
        if (!self->next_.empty()) webkit_web_view_load_uri(view, self->next_.c_str());
      }
      break;
    }
  }
}

namespace {
// Classifies by error domain first, then by code, then by substrings of the message, in the order
// below. A message holding both "timed out" and "TLS" counts as TimedOut. The match is
// case-sensitive, so "nreachable" catches both "Unreachable" and "unreachable".
LoadError KindOf(const GError* error) {
  if (error == nullptr) return LoadError::Other;
  if (error->domain == G_RESOLVER_ERROR) return LoadError::NameNotResolved;
  if (error->domain == G_TLS_ERROR) return LoadError::Certificate;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED: return LoadError::Refused;
      case G_IO_ERROR_TIMED_OUT: return LoadError::TimedOut;
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_HOST_UNREACHABLE: return LoadError::Unreachable;
      default: return LoadError::Other;
    }
  }
  if (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL)
    return LoadError::Other;
  // The network layer reports some failures only by their message.
  const std::string text = error->message != nullptr ? error->message : "";
  auto has = [&text](const char* part) { return g_strrstr(text.c_str(), part) != nullptr; };
  if (has("resolv") || has("Name or service not known")) return LoadError::NameNotResolved;
  if (has("refused")) return LoadError::Refused;
  if (has("timed out") || has("Timeout")) return LoadError::TimedOut;
  if (has("nreachable")) return LoadError::Unreachable;
  if (has("certificate") || has("TLS")) return LoadError::Certificate;
  return LoadError::Other;
}

bool Cancelled(const GError* error) {
  return error != nullptr &&
         ((error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED) ||
          (error->domain == WEBKIT_POLICY_ERROR &&
           error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
          g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED));
}
}  // namespace

gboolean WebView::OnLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, gpointer p) {
  auto* self = static_cast<WebView*>(p);
  const std::string address = uri != nullptr ? uri : "";
  const std::string message = error != nullptr && error->message != nullptr ? error->message : "";
  // Called for every failure, including cancelled ones that get no failure page.
  if (self->onFailed) self->onFailed(address, message);
  // A stopped load, or a download handed to the desktop, leaves the page
  // as it is.
  if (Cancelled(error) || !self->failurePage) return FALSE;
  const std::string html = self->failurePage(address, KindOf(error), message);
  // An empty page from the owner leaves WebKit's own handling in place.
  if (html.empty()) return FALSE;
  // Shown as the failed address's content: Reload tries the address again.
  self->stopping_ = false;
  self->pageThenNext_ = false;
  webkit_web_view_load_alternate_html(view, html.c_str(), address.c_str(), nullptr);
  // TRUE keeps WebKit from showing its own error page.
  return TRUE;
}

void WebView::OnProgress(GObject*, GParamSpec*, gpointer p) {
  auto* self = static_cast<WebView*>(p);
  const double progress = webkit_web_view_get_estimated_load_progress(self->view_);
  // Rounded to whole percent, for example 0.456 becomes 46.
  if (self->onProgress) self->onProgress(static_cast<int32_t>(std::lround(progress * 100)), 100);
}

void WebView::OnHistory(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer p) {
  static_cast<WebView*>(p)->ReportHistory();
}

void WebView::OnMouseTarget(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer p) {
  auto* self = static_cast<WebView*>(p);
  // Only a link gives text, so moving off a link clears the status.
  const char* link = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
  self->hoverLink_ = link != nullptr ? link : "";
  if (self->onStatusText) self->onStatusText(self->hoverLink_);
}

void WebView::External(const std::string& uri) {
  // Only web addresses leave the program; nothing local is opened for a page.
  if (IsWeb(uri) && openExternally) openExternally(uri);
}

gboolean WebView::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer p) {
  auto* self = static_cast<WebView*>(p);
  // The load a stop was asked for goes no further.
  if (self->stopping_ && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitURIRequest* request = webkit_navigation_action_get_request(webkit_navigation_policy_decision_get_navigation_action(nav));
    self->External(webkit_uri_request_get_uri(request));
    // The view never opens a new window; the address only reaches the desktop opener.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitURIRequest* request = webkit_navigation_action_get_request(webkit_navigation_policy_decision_get_navigation_action(nav));
    const std::string target = webkit_uri_request_get_uri(request);
    // A web page may not lead the view to local files.
    if (HasScheme(target, "file:") && IsWeb(self->Address())) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    // Content the view cannot display (such as a download) is handed outside and not loaded here.
    if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
      WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
      self->External(webkit_uri_request_get_uri(request));
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

GtkWidget* WebView::OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer p) {
  auto* self = static_cast<WebView*>(p);
  self->External(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  // Returning null creates no new view, so the request ends here.
  return nullptr;
}

}  // namespace desktop
