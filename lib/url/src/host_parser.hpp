// The host parser: https://url.spec.whatwg.org/#host-parsing
#pragma once

#include <string>
#include <string_view>

#include "result/result.hpp"
#include "url/host.hpp"
#include "url/url.hpp"

namespace url::detail {

/// What the host parser found, besides the serialization it appended.
struct ParsedHost {
  HostKind kind = HostKind::none;
  IPv4Address ipv4 = 0;
  IPv6Address ipv6{};
};

/// Parses `input` as the host of a special URL (`is_opaque` false) or of a non-special one, and
/// appends the host's serialization to `out`. On failure `out` holds partial output.
result::Result<ParsedHost, ParseError> parse_host(std::string_view input, bool is_opaque,
                                                  std::string& out);

}  // namespace url::detail
