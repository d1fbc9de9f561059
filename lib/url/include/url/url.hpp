// A WHATWG URL Standard parser: https://url.spec.whatwg.org/
//
//   auto parsed = url::parse("HTTPS://Example.COM:443/a/../b?q#f");
//   if (parsed) parsed->href();  // "https://example.com/b?q#f"
//
// A Url keeps its serialization (href) in one string and the component boundaries as offsets into
// it, so the getters are views and href() costs nothing after parsing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "result/result.hpp"
#include "url/host.hpp"
#include "url/origin.hpp"

namespace url {

/// Why the basic URL parser returned failure. One value per failure step of the standard.
enum class ParseError : std::uint8_t {
  missing_scheme_non_relative_url,  // no scheme and no usable base
  host_missing,                     // special URL with an empty host, or "user@" with no host
  port_out_of_range,
  port_invalid,
  ipv6_unclosed,
  ipv6_invalid,
  ipv4_invalid,         // a host ending in a number that is not a valid IPv4 address
  domain_to_ascii,      // IDNA (UTS #46) rejected the domain
  forbidden_code_point  // a forbidden host or domain code point
};

/// A short English description of the failure, for people.
std::string_view describe(ParseError error);

class Url;

namespace detail {
/// The basic URL parser's state machine alone, without the shortcut parse() takes for plain http(s)
/// URLs; for tests that check the two agree.
result::Result<Url, ParseError> parse_without_shortcut(std::string_view input, const Url* base);
}  // namespace detail

/// The basic URL parser without state override
/// (https://url.spec.whatwg.org/#concept-basic-url-parser). `input` is UTF-8. NOTE: outside
/// domains, bytes that are not valid UTF-8 are percent-encoded one by one where the standard would
/// first have replaced them with U+FFFD. In a domain (raw or percent-encoded) they do become
/// U+FFFD, as the host parser's UTF-8 decode says, and the host fails: UTS #46 disallows U+FFFD.
result::Result<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);

class Url {
 public:
  /// The URL serializer's output, fragment included (https://url.spec.whatwg.org/#dom-url-href).
  const std::string& href() const { return href_; }

  // The API getters of the URL Standard (https://url.spec.whatwg.org/#api).
  std::string_view protocol() const { return view(0, scheme_end_ + 1); }
  std::string_view username() const { return view(username_start_, username_end_); }
  std::string_view password() const { return view(password_start_, password_end_); }
  std::string_view host() const { return view(host_start_, authority_end_); }
  std::string_view hostname() const { return view(host_start_, host_end_); }
  std::string_view port() const;
  std::string_view pathname() const { return view(path_start_, path_end()); }
  std::string_view search() const;
  std::string_view hash() const;

  /// The scheme without its colon, ASCII lower case.
  std::string_view scheme() const { return view(0, scheme_end_); }
  /// The parsed host; nullopt when the URL's host is null.
  std::optional<Host> parsed_host() const;
  /// The explicit port; nullopt when absent or equal to the scheme's default port.
  std::optional<std::uint16_t> port_number() const { return port_; }
  /// The query without "?"; nullopt when the query is null (distinct from empty).
  std::optional<std::string_view> query() const;
  /// The fragment without "#"; nullopt when the fragment is null.
  std::optional<std::string_view> fragment() const;

  bool is_special() const { return special_; }
  bool has_opaque_path() const { return opaque_path_; }
  bool has_credentials() const {
    return username_end_ > username_start_ || password_end_ > password_start_;
  }

  /// https://url.spec.whatwg.org/#concept-url-origin. An opaque origin is fresh on every call.
  Origin origin() const;

 private:
  friend class Parser;
  friend result::Result<Url, ParseError> parse(std::string_view input, const Url* base);
  static constexpr std::size_t NONE = static_cast<std::size_t>(-1);

  std::string_view view(std::size_t begin, std::size_t end) const {
    return std::string_view(href_).substr(begin, end - begin);
  }
  std::size_t path_end() const;
  std::size_t query_end() const;

  std::string href_;
  // Offsets into href_. Components that are absent have begin == end.
  std::size_t scheme_end_ = 0;      // the ":" after the scheme
  std::size_t username_start_ = 0;  // after "//" when there is a host
  std::size_t username_end_ = 0;
  std::size_t password_start_ = 0;  // after ":"
  std::size_t password_end_ = 0;
  std::size_t host_start_ = 0;
  std::size_t host_end_ = 0;
  std::size_t authority_end_ = 0;   // after the port; equals host_end_ when there is none
  std::size_t path_start_ = 0;      // after a "/." that keeps a host-less path from reading as one
  std::size_t query_start_ = NONE;  // the "?", or NONE when the query is null
  std::size_t fragment_start_ = NONE;  // the "#", or NONE when the fragment is null
  std::optional<std::uint16_t> port_;
  HostKind host_kind_ = HostKind::none;
  bool special_ = false;
  bool opaque_path_ = false;
  IPv6Address ipv6_{};    // valid when host_kind_ is ipv6
  IPv4Address ipv4_ = 0;  // valid when host_kind_ is ipv4
};

}  // namespace url
