// Hosts as the URL Standard defines them: https://url.spec.whatwg.org/#concept-host
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>

namespace url {

/// A domain in the ASCII form that "domain to ASCII" produced (lower case, IDNA labels as xn--).
struct Domain {
  std::string ascii;
  friend bool operator==(const Domain&, const Domain&) = default;
};

/// An IPv4 address as its 32-bit value (https://url.spec.whatwg.org/#concept-ipv4).
using IPv4Address = std::uint32_t;

/// An IPv6 address as its 16 bytes in network order (https://url.spec.whatwg.org/#concept-ipv6).
using IPv6Address = std::array<std::uint8_t, 16>;

/// The host of a non-special URL, percent-encoded (https://url.spec.whatwg.org/#opaque-host).
struct OpaqueHost {
  std::string text;
  friend bool operator==(const OpaqueHost&, const OpaqueHost&) = default;
};

/// The empty host of "file:///" and "sc://" URLs.
struct EmptyHost {
  friend bool operator==(const EmptyHost&, const EmptyHost&) = default;
};

using Host = std::variant<Domain, IPv4Address, IPv6Address, OpaqueHost, EmptyHost>;

enum class HostKind : std::uint8_t { none, domain, ipv4, ipv6, opaque, empty };

/// The host serializer (https://url.spec.whatwg.org/#concept-host-serializer): IPv6 in brackets
/// with the longest run of zero pieces compressed, IPv4 dotted-decimal, the others as they are.
std::string serialize(const Host& host);

}  // namespace url
