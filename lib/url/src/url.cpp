/*
 * Reads a URL's components out of one serialized string, href_, as views between stored offsets
 * rather than as separate strings. query_start_ and fragment_start_ point at the character just
 * before each component's text, and NONE marks an absent one. The path ends where the query
 * begins, or else where the fragment begins. origin() relies on parse() and default_port() to
 * choose between a tuple and an opaque origin.
 */
#include "url/url.hpp"

#include <utility>

namespace url {

std::size_t Url::query_end() const {
  return fragment_start_ != NONE ? fragment_start_ : href_.size();
}

std::size_t Url::path_end() const {
  return query_start_ != NONE ? query_start_ : query_end();
}

std::string_view Url::port() const {
  return port_ ? view(host_end_ + 1, authority_end_) : std::string_view();
}

std::string_view Url::search() const {
  // A query that holds only its leading character (query_start_ 10, query_end() 11) gives an empty
  // search(), while query() still returns a present, empty view.
  if (query_start_ == NONE || query_end() == query_start_ + 1) {
    return {};
  }
  return view(query_start_, query_end());
}

std::string_view Url::hash() const {
  if (fragment_start_ == NONE || href_.size() == fragment_start_ + 1) {
    return {};
  }
  return view(fragment_start_, href_.size());
}

std::optional<std::string_view> Url::query() const {
  if (query_start_ == NONE) {
    return std::nullopt;
  }
  return view(query_start_ + 1, query_end());
}

std::optional<std::string_view> Url::fragment() const {
  if (fragment_start_ == NONE) {
    return std::nullopt;
  }
  return view(fragment_start_ + 1, href_.size());
}

std::optional<Host> Url::parsed_host() const {
  switch (host_kind_) {
    case HostKind::none:
      return std::nullopt;
    case HostKind::domain:
      return Domain{std::string(hostname())};
    case HostKind::ipv4:
      return ipv4_;
    case HostKind::ipv6:
      return ipv6_;
    case HostKind::opaque:
      return OpaqueHost{std::string(hostname())};
    case HostKind::empty:
      return EmptyHost{};
  }
  // Reached only when host_kind_ holds a value outside the listed enumerators.
  return std::nullopt;
}

Origin Url::origin() const {
  const std::string_view own_scheme = scheme();
  if (own_scheme == "blob") {
    // The origin of the URL that the blob URL's path spells, if it is an http(s) or file URL.
    const auto path_url = parse(pathname());
    if (path_url && (path_url->scheme() == "http" || path_url->scheme() == "https" ||
                     path_url->scheme() == "file")) {
      return path_url->origin();
    }
    return Origin::opaque();
  }
  // Only a scheme with a default port and a host gets a tuple origin. A stored port_ takes
  // precedence, and otherwise the scheme's default port fills in.
  if (const auto default_port_number = default_port(own_scheme);
      default_port_number && host_kind_ != HostKind::none) {
    return Origin::tuple(std::string(own_scheme), *parsed_host(),
                         port_.value_or(*default_port_number));
  }
  return Origin::opaque();
}

}  // namespace url
