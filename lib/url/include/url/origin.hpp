// Origins as HTML defines them (https://html.spec.whatwg.org/multipage/browsers.html#origin) and
// the URL Standard computes them (https://url.spec.whatwg.org/#concept-url-origin).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "url/host.hpp"

namespace url {

class Origin {
 public:
  /// A new opaque origin: it equals itself and its copies, and nothing else.
  static Origin opaque();
  /// A tuple origin; `port` is the effective port (the scheme's default when the URL had none).
  static Origin tuple(std::string scheme, Host host, std::uint16_t port);

  bool is_opaque() const { return opaque_identity_ != nullptr; }
  std::string_view scheme() const { return scheme_; }
  const Host& host() const { return host_; }
  std::uint16_t port() const { return port_; }

  /// The ASCII serialization (https://html.spec.whatwg.org/#ascii-serialisation-of-an-origin):
  /// "null" for an opaque origin, else scheme "://" host, then ":" port unless it is the default.
  std::string serialize() const;

  /// Same origin (https://html.spec.whatwg.org/#same-origin).
  friend bool operator==(const Origin& a, const Origin& b);

 private:
  struct OpaqueIdentity {
    char unused = 0;
  };
  Origin() = default;

  std::string scheme_;
  Host host_;
  std::uint16_t port_ = 0;
  std::shared_ptr<const OpaqueIdentity> opaque_identity_;
};

/// The default port of a special scheme, or nullopt (https://url.spec.whatwg.org/#default-port).
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace url
