// Whether two addresses name the same resource although the network library may have rewritten
// one of them. libsoup rewrites a request's address before it goes out: it decodes the escapes of
// unreserved characters (%41 is sent as A, %7e as ~) and upper-cases the hex digits of the rest
// (%2f is sent as %2F), so the address of a response is not always the string the request had.
// Both sides are brought to one form: scheme and host lower-cased, a default port dropped, dot
// segments removed, unreserved characters unescaped and every other escape in upper case.
#pragma once

#include <glib.h>

#include <optional>
#include <string>
#include <string_view>

#include "gobject_ptr.hpp"

namespace shell::gtk {

namespace detail {

inline bool is_unreserved(unsigned char c) {
  return g_ascii_isalnum(static_cast<gchar>(c)) != FALSE || c == '-' || c == '.' || c == '_' ||
         c == '~';
}

inline int hex_value(char c) {
  return g_ascii_xdigit_value(c);
}

/// Unescapes unreserved characters and upper-cases the hex digits of every other escape.
inline std::string normalise_escapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      const auto decoded =
          static_cast<unsigned char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      if (is_unreserved(decoded)) {
        out += static_cast<char>(decoded);
      } else {
        out += '%';
        out += g_ascii_toupper(text[i + 1]);
        out += g_ascii_toupper(text[i + 2]);
      }
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace detail

/// The form in which two addresses of one resource compare equal; nullopt when `uri` is no
/// absolute URI.
inline std::optional<std::string> comparable_uri(const char* uri) {
  if (uri == nullptr) {
    return std::nullopt;
  }
  const GLibPtr<GUri, &g_uri_unref> parsed(g_uri_parse(
      uri, static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE), nullptr));
  if (!parsed) {
    return std::nullopt;
  }
  const char* host = g_uri_get_host(parsed.get());
  const GLibPtr<gchar, &g_free> lower_host(host != nullptr ? g_ascii_strdown(host, -1) : nullptr);
  const GLibPtr<gchar, &g_free> scheme(g_ascii_strdown(g_uri_get_scheme(parsed.get()), -1));
  // The fragment never reaches the network.
  const GLibPtr<gchar, &g_free> joined(
      g_uri_join(G_URI_FLAGS_ENCODED, scheme.get(), g_uri_get_userinfo(parsed.get()),
                 lower_host.get(), g_uri_get_port(parsed.get()), g_uri_get_path(parsed.get()),
                 g_uri_get_query(parsed.get()), nullptr));
  std::string result = detail::normalise_escapes(joined.get());
  return result;
}

/// Whether `a` and `b` address the same resource (comparable_uri).
inline bool same_resource(const char* a, const char* b) {
  const auto left = comparable_uri(a);
  return left && left == comparable_uri(b);
}

}  // namespace shell::gtk
