// What the main window does about main-frame loads that do not arrive: it shows the error page
// (error_page.hpp) for a load that failed, and tries the address again while that page shows.
//
// - No time limit: a load in progress is never cut short, however slowly its server answers, as
//   in a browser tab and in WebView2; the page shown stays until the new one commits. Only a load
//   that fails (the connection refused, reset or closed, TLS refused, the name not found, libsoup
//   giving up on a server that sends nothing during its handshake) shows the error page. A server
//   that takes the request and never answers thus keeps the load pending until the user reloads
//   or navigates: any limit short of that would cut pages that are merely slow (a report that
//   takes a minute to build), and its retries would ask an overloaded server for the same work
//   again and again.
// - Error page: loaded with webkit_web_view_load_alternate_html for the failing address, so the
//   web view's URI stays that address: the page is the application's page as far as the page
//   bridge and the history go, and reloading it (F5, its "Try again" button, the retries) loads
//   the address again. WebKit loads its document as "about:blank"; is_error_page_document() tells
//   that load from the application's own, which the time limit watches.
// - Retries, while the error page shows: 2 s after it first shows, then after 4, 8, 16 and then
//   every 30 s (RetrySchedule); each failure shows the page anew and waits for the next step. A
//   server that restarts is found within 30 s without the network changing. When GIO's network
//   monitor reports the network available again, the address is tried within half a second and
//   the schedule starts over. The schedule also starts over once a page other than the error
//   page is shown.
#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <string>

#include "error_page.hpp"

namespace shell::gtk {

/// The waits between retries: `first`, doubling each time up to `longest`.
class RetrySchedule {
 public:
  RetrySchedule(std::chrono::milliseconds first, std::chrono::milliseconds longest)
      : first_(first), longest_(longest), next_(first) {}

  /// The wait before the next retry; each call moves one step on.
  std::chrono::milliseconds next();
  /// Back to the first step.
  void reset() { next_ = first_; }

 private:
  std::chrono::milliseconds first_;
  std::chrono::milliseconds longest_;
  std::chrono::milliseconds next_;
};

class LoadWatch {
 public:
  static constexpr std::chrono::seconds FIRST_RETRY{2};
  static constexpr std::chrono::seconds LONGEST_RETRY_WAIT{30};
  static constexpr std::chrono::milliseconds NETWORK_SETTLE{500};

  /// Watches the main-frame loads of `web_view`, as the window reports them; `app_name` (the
  /// product name) names the application on the error page.
  LoadWatch(WebKitWebView* web_view, std::string app_name);
  ~LoadWatch();
  LoadWatch(const LoadWatch&) = delete;
  LoadWatch& operator=(const LoadWatch&) = delete;

  /// Whether the main-frame load of `target` now starting is the error page's own document.
  bool is_error_page_document(const char* target) const;

  /// For load-failed, once the window has set aside its own refusals: shows the error page for a
  /// failure the user should see. Always handled (true), so WebKit never shows its own page.
  bool handle_load_failed(const char* failing_uri, const GError* error);

  /// Whether the error page is what the web view shows.
  bool showing_error_page() const { return showing_; }

  /// For resource-load-started: a load of the web view began.
  void resource_load_started(WebKitWebResource* resource, WebKitURIRequest* request);
  /// For load-changed: the main frame's load went on to `event`.
  void load_changed(WebKitLoadEvent event);
  /// The web view is gone: no more timers, no more retries.
  void web_view_gone();

 private:
  static void on_network_changed(GNetworkMonitor* monitor, gboolean available, gpointer self);
  static gboolean on_retry(gpointer self);

  void show_error_page(const char* address, LoadFailure failure, const char* details);
  void start_timer(guint& id, std::chrono::milliseconds wait, GSourceFunc function);
  static void stop_timer(guint& id);

  WebKitWebView* web_view_;   // the window's; nullptr once it is gone
  GNetworkMonitor* monitor_;  // GIO's default monitor, owned by GIO
  std::string app_name_;
  RetrySchedule retries_{FIRST_RETRY, LONGEST_RETRY_WAIT};
  guint retry_timer_ = 0;
  bool error_page_requested_ = false;  // the error page's document is loading
  bool showing_ = false;               // the error page is committed and shown
};

}  // namespace shell::gtk
