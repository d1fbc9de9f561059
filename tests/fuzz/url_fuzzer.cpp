// libFuzzer target for the URL parser. Beyond the sanitizers' findings, it aborts when a parsed
// URL breaks one of these properties:
//   - its href parses again, to the same href and the same serialized origin, with or without base;
//   - its href is printable ASCII, and the getters' pieces agree with one another and rebuild it.
// Every input is tried without a base and against a fixed base.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace {

constexpr std::string_view BASE = "https://example.org/a/b?c#d";

const url::Url& fixed_base() {
  static const url::Url base = url::parse(BASE).value();
  return base;
}

// The bytes with quotes, backslashes and anything but printable ASCII shown as \xNN.
std::string escaped(std::string_view bytes) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      out += c;
    } else {
      out += "\\x";
      out += HEX[byte >> 4];
      out += HEX[byte & 0xF];
    }
  }
  return out;
}

// Reports a broken property and aborts, which libFuzzer records as a crash with the input saved.
[[noreturn]] void violation(const char* property, std::string_view input, const url::Url* base,
                            std::string_view href) {
  std::fprintf(stderr, "URL property violated: %s\n  input: \"%s\"\n  base:  %s\n  href:  \"%s\"\n",
               property, escaped(input).c_str(), base != nullptr ? base->href().c_str() : "(none)",
               escaped(href).c_str());
  std::abort();
}

bool is_lower_alpha(char c) {
  return c >= 'a' && c <= 'z';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_scheme(std::string_view scheme) {
  if (scheme.empty() || !is_lower_alpha(scheme.front())) {
    return false;
  }
  for (const char c : scheme) {
    if (!is_lower_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') {
      return false;
    }
  }
  return true;
}

bool is_special_scheme(std::string_view scheme) {
  return scheme == "ftp" || scheme == "file" || scheme == "http" || scheme == "https" ||
         scheme == "ws" || scheme == "wss";
}

// The serialized URL built back from the getters (https://url.spec.whatwg.org/#url-serializing).
std::string rebuild(const url::Url& url) {
  std::string out(url.protocol());
  if (url.parsed_host()) {
    out += "//";
    if (url.has_credentials()) {
      out += url.username();
      if (!url.password().empty()) {
        out += ':';
        out += url.password();
      }
      out += '@';
    }
    out += url.host();
  } else if (!url.has_opaque_path() && url.pathname().starts_with("//")) {
    out += "/.";
  }
  out += url.pathname();
  if (const auto query = url.query()) {
    out += '?';
    out += *query;
  }
  if (const auto fragment = url.fragment()) {
    out += '#';
    out += *fragment;
  }
  return out;
}

// The property that `url` breaks, or nullptr.
const char* broken_property(const url::Url& url) {
  const std::string& href = url.href();
  for (const char c : href) {
    if (c < 0x20 || c > 0x7E) {
      return "href is printable ASCII";
    }
  }

  const std::string_view scheme = url.scheme();
  if (!is_scheme(scheme)) {
    return "scheme is lower-case ASCII alpha followed by alphanumerics, + - .";
  }
  if (url.protocol() != std::string(scheme) + ":") {
    return "protocol is the scheme and a colon";
  }
  if (url.is_special() != is_special_scheme(scheme)) {
    return "is_special() matches the scheme";
  }

  const std::string_view port = url.port();
  if (!port.empty()) {
    if (port.size() > 5 || (port.size() > 1 && port.front() == '0')) {
      return "port is a decimal number without leading zeros";
    }
    unsigned long value = 0;
    for (const char c : port) {
      if (!is_digit(c)) {
        return "port is a decimal number without leading zeros";
      }
      value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (value > 65535 || url.port_number() != value) {
      return "port() and port_number() agree, within 0..65535";
    }
    if (url::default_port(scheme) == value) {
      return "port is never the scheme's default port";
    }
  } else if (url.port_number()) {
    return "port() and port_number() agree";
  }

  const auto host = url.parsed_host();
  if (host) {
    if (url::serialize(*host) != url.hostname()) {
      return "hostname is the serialized host";
    }
    const std::string expected_host = port.empty()
                                          ? std::string(url.hostname())
                                          : std::string(url.hostname()) + ":" + std::string(port);
    if (url.host() != expected_host) {
      return "host is hostname, then ':' and the port when there is one";
    }
  } else if (!url.host().empty() || !url.hostname().empty() || !port.empty() ||
             url.has_credentials()) {
    return "a URL without host has no host, port or credentials";
  }
  if (url.is_special() && !host) {
    return "a special URL has a host";
  }
  if (url.is_special() && scheme != "file" && url.hostname().empty()) {
    return "a special URL other than file: has a non-empty host";
  }
  if (scheme == "file" && (!port.empty() || url.has_credentials())) {
    return "a file: URL has no port or credentials";
  }

  if (url.has_opaque_path()) {
    if (host || url.pathname().starts_with('/')) {
      return "an opaque path has no host and does not start with '/'";
    }
  } else if (!url.pathname().empty() && !url.pathname().starts_with('/')) {
    return "a path that is not opaque starts with '/'";
  }
  if (url.is_special() && !url.pathname().starts_with('/')) {
    return "a special URL's path starts with '/'";
  }

  const auto query = url.query();
  if (url.search() != (query && !query->empty() ? "?" + std::string(*query) : "")) {
    return "search is '?' and the query, or empty when the query is null or empty";
  }
  const auto fragment = url.fragment();
  if (url.hash() != (fragment && !fragment->empty() ? "#" + std::string(*fragment) : "")) {
    return "hash is '#' and the fragment, or empty when the fragment is null or empty";
  }

  if (rebuild(url) != href) {
    return "the getters' pieces rebuild href";
  }

  const url::Origin origin = url.origin();
  if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
      scheme == "ftp") {
    if (origin.is_opaque() ||
        origin.serialize() != std::string(url.protocol()) + "//" + std::string(url.host())) {
      return "a tuple origin serializes as protocol, '//' and host";
    }
  } else if (scheme == "blob") {
    if (!origin.is_opaque() && !origin.serialize().starts_with("http")) {
      return "a blob: URL's origin is opaque or that of an http(s) URL";
    }
  } else if (!origin.is_opaque() || origin.serialize() != "null") {
    return "other schemes have an opaque origin, serialized as null";
  }
  return nullptr;
}

void check(std::string_view input, const url::Url* base) {
  const auto parsed = url::parse(input, base);
  if (!parsed) {
    return;
  }
  const std::string& href = parsed->href();
  if (const char* property = broken_property(*parsed)) {
    violation(property, input, base, href);
  }
  const auto again = url::parse(href);
  if (!again) {
    violation("href parses again", input, base, href);
  }
  if (again->href() != href) {
    violation("href parses again to the same href", input, base, again->href());
  }
  if (again->origin().serialize() != parsed->origin().serialize()) {
    violation("href parses again to the same origin", input, base, href);
  }
  const auto against_base = url::parse(href, &fixed_base());
  if (!against_base || against_base->href() != href) {
    violation("href parses against a base to the same href", input, base, href);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // libFuzzer hands over a buffer of exactly `size` bytes, so ASan sees any read past the end.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check(input, nullptr);
  check(input, &fixed_base());
  return 0;
}
