/*
 * Sorts a WebKit load failure into a user-facing kind, gives each kind one plain sentence, and
 * builds the error page from the embedded template. error_page_html escapes the four content
 * fields through escape_html and hands them to fill_page, which looks each tag up with value_of.
 * escape_html first swaps NUL bytes, then lets GLib repair the rest of the UTF-8, and finally
 * calls append_escaped. A template that names an unknown value, leaves "{{" unclosed or does not
 * end a section stops the program through fatal.
 */
#include "error_page.hpp"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <span>

#include "embedded/error_page_template.hpp"
#include "gobject_ptr.hpp"
#include "shell/fatal.hpp"

namespace shell::gtk {
namespace {

// Appends rather than returns, so escape_html builds a single string. Bytes other than the five
// special characters pass through unchanged, which keeps multi-byte UTF-8 intact; "a<b" becomes
// "a&lt;b".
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

struct PageValue {
  std::string_view name;
  std::string text;  // already escaped
};

// A linear search over the handful of values in which the first matching name wins. An unknown
// name is a fault in the template, so it ends the program rather than filling in nothing.
const std::string& value_of(std::span<const PageValue> values, std::string_view name) {
  const auto found = std::find_if(values.begin(), values.end(),
                                  [&](const PageValue& value) { return value.name == name; });
  if (found == values.end()) {
    fatal("the error page's template names no such value", name);
  }
  return found->text;
}

// Fills in error_page.html: "{{name}}" stands for the value of that name; the text from
// "{{#name}}" to "{{/name}}" is left out when that value is empty. What is filled in is not read
// again, so a value that holds "{{" stays as it is.
std::string fill_page(std::string_view page, std::span<const PageValue> values) {
  std::string out;
  // `at` is the first byte of the page not yet copied or skipped; the loop resumes its search for
  // "{{" from there.
  std::size_t at = 0;
  for (std::size_t open = page.find("{{"); open != std::string_view::npos;
       open = page.find("{{", at)) {
    const std::size_t close = page.find("}}", open);
    if (close == std::string_view::npos) {
      fatal("the error page's template has an unclosed \"{{\"");
    }
    out.append(page.substr(at, open - at));
    // For "{{address}}" with open = 10 and close = 19, the tag is the seven bytes from 12,
    // "address", and `at` becomes 21.
    const std::string_view tag = page.substr(open + 2, close - open - 2);
    at = close + 2;
    // With a non-empty value, the opening tag writes nothing and filling goes on inside the
    // section; its "{{/name}}" is later dropped by the '/' branch. With an empty value, `at` jumps
    // past the first matching end tag, so nothing in between is copied, tags included.
    if (tag.starts_with('#')) {
      if (value_of(values, tag.substr(1)).empty()) {
        const std::string end_tag = "{{/" + std::string(tag.substr(1)) + "}}";
        const std::size_t end = page.find(end_tag, at);
        if (end == std::string_view::npos) {
          fatal("the error page's template does not end a section", tag);
        }
        at = end + end_tag.size();
      }
    } else if (!tag.starts_with('/')) {
      out.append(value_of(values, tag));
    }
  }
  // Copies what follows the last tag, or the whole page when it has no tags.
  out.append(page.substr(at));
  return out;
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

// The return after the switch covers a value outside the listed enumerators.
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
  // Each NUL grows the text by two bytes, so this reserve is a lower bound.
  without_nul.reserve(text.size());
  for (const char c : text) {
    if (c == '\0') {
      without_nul += "\xEF\xBF\xBD";
    } else {
      without_nul += c;
    }
  }
  // The length is passed, so GLib reads exactly these bytes. It returns a new NUL-terminated
  // string that g_free releases. append_escaped then reads it only up to its first NUL, which is
  // why NULs were replaced above.
  const GLibPtr<gchar, &g_free> valid(
      g_utf8_make_valid(without_nul.data(), static_cast<gssize>(without_nul.size())));
  std::string out;
  append_escaped(out, valid.get());
  return out;
}

std::string error_page_html(const ErrorPageContent& content) {
  // Each field is escaped here, so fill_page inserts it as it is. The names must match the
  // template's tags, or value_of ends the program.
  const std::array<PageValue, 4> values = {{
      {"app_name", escape_html(content.app_name)},
      {"address", escape_html(content.address)},
      {"reason", escape_html(content.reason)},
      {"details", escape_html(content.details)},
  }};
  return fill_page(embedded::error_page_template_text(), values);
}

}  // namespace shell::gtk
