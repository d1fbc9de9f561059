/*
 * Computes web origins: an opaque origin serializes as "null" and compares by the identity of its
 * shared OpaqueIdentity object, which `opaque()` allocates afresh on each call; a tuple origin
 * compares scheme, host and port.
 */
#include "url/origin.hpp"

#include <utility>

namespace url {

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") {
    return 80;
  }
  if (scheme == "https" || scheme == "wss") {
    return 443;
  }
  if (scheme == "ftp") {
    return 21;
  }
  return std::nullopt;
}

Origin Origin::opaque() {
  Origin origin;
  origin.opaque_identity_ = std::make_shared<const OpaqueIdentity>();
  return origin;
}

Origin Origin::tuple(std::string scheme, Host host, std::uint16_t port) {
  Origin origin;
  origin.scheme_ = std::move(scheme);
  origin.host_ = std::move(host);
  origin.port_ = port;
  return origin;
}

std::string Origin::serialize() const {
  if (is_opaque()) {
    return "null";
  }
  std::string result = scheme_;
  result += "://";
  result += url::serialize(host_);
  // `default_port` returns nullopt for schemes it doesn't list, and nullopt never equals a port,
  // so "https" with 443 omits it, "ws" with 8080 prints ":8080", and an unlisted scheme always
  // shows its port.
  if (default_port(scheme_) != port_) {
    result.push_back(':');
    result += std::to_string(port_);
  }
  return result;
}

bool operator==(const Origin& a, const Origin& b) {
  if (a.is_opaque() || b.is_opaque()) {
    return a.opaque_identity_ == b.opaque_identity_;
  }
  return a.scheme_ == b.scheme_ && a.host_ == b.host_ && a.port_ == b.port_;
}

}  // namespace url
