// The page the main window shows when the application cannot be reached, in place of WebKit's
// own error page (WebView2 shows a page of its own on Windows). Pure: which failures show it, the
// reason in plain words, and the page's HTML.
#pragma once

#include <glib.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace shell::gtk {

/// Why a main-frame load failed, as far as the error page tells the user.
enum class LoadFailure : std::uint8_t {
  not_shown,            // not a failure the user sees: a superseded or stopped load, a download
  timed_out,            // the server did not answer in time
  refused,              // nothing accepts connections at the address
  name_not_found,       // the host name does not resolve
  network_unreachable,  // no route to the network or the host
  secure_connection,    // TLS: the handshake or the certificate failed
  connection_lost,      // the connection closed before a whole response came
  other,                // anything else that ended the load
};

/// Classifies the error of WebKitWebView's load-failed by its domain and code.
///
/// What WebKitGTK 2.50 reports (measured): a refused connection is G_IO_ERROR_CONNECTION_REFUSED,
/// an unknown host a G_RESOLVER_ERROR, a bad certificate or handshake a G_TLS_ERROR. A server
/// that accepts the connection and never answers the TLS handshake ends, after about 10 s, with
/// G_IO_ERROR_CANCELLED "Operation was cancelled": libsoup's own time limit, so it counts as
/// timed out. WebKit's own cancellations (WEBKIT_NETWORK_ERROR_CANCELLED: a load stopped or
/// replaced by another one, as the navigation guard's refusals are) and loads that became
/// downloads (WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) show nothing.
LoadFailure classify_load_failure(GQuark domain, int code);

/// The reason in plain words, one sentence; empty for not_shown.
std::string_view failure_reason(LoadFailure failure);

/// What the error page shows.
struct ErrorPageContent {
  std::string_view app_name;  // the product name: "Vantrel"
  std::string_view address;   // the address that could not be loaded
  std::string_view reason;    // failure_reason()
  std::string_view details;   // the error's own message, or empty
};

/// The error page: error_page.html (embedded at build time) with the content filled in. One
/// self-contained HTML document (inline style, no external resource) that reads well in light and
/// dark (prefers-color-scheme), says that the application cannot be reached, shows the address,
/// the reason and the details, and has a "Try again" button (focused, so Enter presses it) that
/// loads the address in the page's place (location.replace: no entry of its own in the history).
/// Every text is escaped.
std::string error_page_html(const ErrorPageContent& content);

/// `text` as HTML text and attribute values: &, <, >, " and ' as character references. Ill-formed
/// UTF-8 and NUL become U+FFFD, so the page is valid UTF-8 and one C string.
std::string escape_html(std::string_view text);

}  // namespace shell::gtk
