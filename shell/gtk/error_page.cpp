#include "error_page.hpp"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include "gobject_ptr.hpp"

namespace shell::gtk {
namespace {

// The page's look: system colours of its own for light and dark, nothing loaded from anywhere.
constexpr std::string_view STYLE = R"(
:root { color-scheme: light dark; --background: #ffffff; --text: #1f2328; --muted: #59636e;
        --box: #eef1f4; --accent: #0b57d0; --on-accent: #ffffff; }
@media (prefers-color-scheme: dark) {
  :root { --background: #1c1c1f; --text: #e8e8ea; --muted: #a5a8ae;
          --box: #2c2c31; --accent: #8ab4f8; --on-accent: #0b1a33; }
}
html, body { margin: 0; background: var(--background); color: var(--text);
             font: 16px/1.5 system-ui, -apple-system, "Segoe UI", Cantarell, sans-serif; }
main { max-width: 38em; margin: 14vh auto 2em; padding: 0 24px; }
h1 { font-size: 1.6em; font-weight: 600; line-height: 1.25; margin: 0 0 0.75em; }
p { margin: 0 0 0.75em; }
.address { font-family: ui-monospace, "DejaVu Sans Mono", monospace; font-size: 0.9em;
           background: var(--box); padding: 0.1em 0.4em; border-radius: 4px;
           overflow-wrap: anywhere; }
.details, .note { color: var(--muted); font-size: 0.875em; overflow-wrap: anywhere; }
button { margin-top: 1em; padding: 0.55em 1.5em; border: 0; border-radius: 6px;
         background: var(--accent); color: var(--on-accent); font: inherit; font-weight: 600;
         cursor: pointer; }
button:focus-visible { outline: 3px solid var(--text); outline-offset: 2px; }
)";

void append_escaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
}

}  // namespace

LoadFailure classify_load_failure(GQuark domain, int code) {
  if (domain == WEBKIT_NETWORK_ERROR) {
    return code == WEBKIT_NETWORK_ERROR_CANCELLED ? LoadFailure::not_shown : LoadFailure::other;
  }
  if (domain == WEBKIT_POLICY_ERROR) {
    return code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE
               ? LoadFailure::not_shown
               : LoadFailure::other;
  }
  if (domain == WEBKIT_PLUGIN_ERROR) {
    return code == WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD ? LoadFailure::not_shown
                                                        : LoadFailure::other;
  }
  if (domain == G_RESOLVER_ERROR) {
    return LoadFailure::name_not_found;
  }
  if (domain == G_TLS_ERROR) {
    return LoadFailure::secure_connection;
  }
  if (domain == G_IO_ERROR) {
    switch (code) {
      case G_IO_ERROR_CANCELLED:
      case G_IO_ERROR_TIMED_OUT:
        return LoadFailure::timed_out;
      case G_IO_ERROR_CONNECTION_REFUSED:
        return LoadFailure::refused;
      case G_IO_ERROR_HOST_NOT_FOUND:
        return LoadFailure::name_not_found;
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_HOST_UNREACHABLE:
        return LoadFailure::network_unreachable;
      case G_IO_ERROR_CONNECTION_CLOSED:
      case G_IO_ERROR_PARTIAL_INPUT:
        return LoadFailure::connection_lost;
      default:
        return LoadFailure::other;
    }
  }
  return LoadFailure::other;
}

std::string_view failure_reason(LoadFailure failure) {
  switch (failure) {
    case LoadFailure::not_shown:
      return "";
    case LoadFailure::timed_out:
      return "The request timed out: the server did not answer in time.";
    case LoadFailure::refused:
      return "The server refused the connection. It may be down or restarting.";
    case LoadFailure::name_not_found:
      return "The server's address could not be found. Check your internet connection.";
    case LoadFailure::network_unreachable:
      return "The network cannot be reached. Check your internet connection.";
    case LoadFailure::secure_connection:
      return "A secure connection to the server could not be established.";
    case LoadFailure::connection_lost:
      return "The connection to the server was lost before the page arrived.";
    case LoadFailure::other:
      return "The page could not be loaded.";
  }
  return "The page could not be loaded.";
}

std::string escape_html(std::string_view text) {
  // NUL would end the page early as a C string; the rest of ill-formed UTF-8 GLib replaces.
  std::string without_nul;
  without_nul.reserve(text.size());
  for (const char c : text) {
    if (c == '\0') {
      without_nul += "\xEF\xBF\xBD";
    } else {
      without_nul += c;
    }
  }
  const GLibPtr<gchar, &g_free> valid(
      g_utf8_make_valid(without_nul.data(), static_cast<gssize>(without_nul.size())));
  std::string out;
  append_escaped(out, valid.get());
  return out;
}

std::string error_page_html(const ErrorPageContent& content) {
  const std::string name = escape_html(content.app_name);
  std::string html;
  html += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  html += "<meta name=\"color-scheme\" content=\"light dark\">\n";
  html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  html += "<title>" + name + " cannot be reached</title>\n<style>";
  html += STYLE;
  html += "</style>\n</head>\n<body>\n<main>\n";
  html += "<h1>" + name + " cannot be reached</h1>\n";
  html += "<p>The application at <span class=\"address\">" + escape_html(content.address) +
          "</span> could not be loaded.</p>\n";
  html += "<p class=\"reason\">" + escape_html(content.reason) + "</p>\n";
  if (!content.details.empty()) {
    html += "<p class=\"details\">Details: " + escape_html(content.details) + "</p>\n";
  }
  html += "<p class=\"note\">" + name +
          " tries again by itself, and as soon as the network comes back.</p>\n";
  // Inside the page, its own location is about:blank (WebKit's document for alternate HTML), so
  // location.reload() would only show a blank page: the button loads the address in its place.
  html += "<button id=\"try-again\" type=\"button\" autofocus data-address=\"" +
          escape_html(content.address) +
          "\" onclick=\"location.replace(this.dataset.address)\">Try again</button>\n";
  html += "</main>\n</body>\n</html>\n";
  return html;
}

}  // namespace shell::gtk
