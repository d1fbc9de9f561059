#pragma once

#include <string>

#include "url/host.hpp"

namespace url::detail {

/// https://url.spec.whatwg.org/#concept-ipv4-serializer
void append_ipv4(std::string& out, IPv4Address address);
/// https://url.spec.whatwg.org/#concept-ipv6-serializer, without the brackets.
void append_ipv6(std::string& out, const IPv6Address& address);

}  // namespace url::detail
