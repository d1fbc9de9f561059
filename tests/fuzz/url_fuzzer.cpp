// libFuzzer target for the URL parser. Beyond the sanitizers' findings, it aborts when a parsed
// URL breaks one of these properties:
//   - its href parses again, to the same href and the same serialized origin, with or without base;
//   - its href is printable ASCII, and the getters' pieces agree with one another and rebuild it;
//   - its domain holds no U+FFFD, and no host written with bytes that are not UTF-8 parses.
// Every input is tried without a base and against a fixed base.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "escaped.hpp"
#include "url/url.hpp"

namespace {

constexpr std::string_view BASE = "https://example.org/a/b?c#d";

const url::Url& fixed_base() {
  static const url::Url base = url::parse(BASE).value();
  return base;
}

// Reports a broken property and aborts, which libFuzzer records as a crash with the input saved.
[[noreturn]] void violation(const char* property, std::string_view input, const url::Url* base,
                            std::string_view href) {
  std::fprintf(stderr, "URL property violated: %s\n  input: \"%s\"\n  base:  %s\n  href:  \"%s\"\n",
               property, fuzz::escaped(input).c_str(),
               base != nullptr ? base->href().c_str() : "(none)", fuzz::escaped(href).c_str());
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

// Whether `bytes` is well-formed UTF-8: no overlong form, surrogate, value above U+10FFFF or
// cut-off sequence.
bool is_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = lead < 0x80   ? 1
                               : lead < 0xC2 ? 0
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                               : lead < 0xF5 ? 4
                                             : 0;
    if (length == 0 || i + length > bytes.size()) {
      return false;
    }
    std::uint32_t code_point = length == 1 ? lead : lead & (0x7Fu >> length);
    for (std::size_t k = i + 1; k < i + length; ++k) {
      const auto byte = static_cast<unsigned char>(bytes[k]);
      if ((byte & 0xC0) != 0x80) {
        return false;
      }
      code_point = code_point << 6 | (byte & 0x3Fu);
    }
    const std::uint32_t smallest = length == 1   ? 0
                                   : length == 2 ? 0x80
                                   : length == 3 ? 0x800
                                                 : 0x10000;
    if (code_point < smallest || code_point > 0x10FFFF ||
        (code_point >= 0xD800 && code_point <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

int hex_value(char c) {
  if (is_digit(c)) {
    return c - '0';
  }
  const char lower = static_cast<char>(c | 0x20);
  return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// RFC 3492 section 6.2 as its sample code does it, kept apart from the library's decoder: nullopt
// when `encoded` is not Punycode. Quadratic, which the fuzzer's input sizes allow.
std::optional<std::u32string> decode_punycode(std::string_view encoded) {
  constexpr std::uint64_t RADIX = 36, TMIN = 1, TMAX = 26, MAXINT = 0x7FFFFFFF;
  const std::size_t delimiter = encoded.rfind('-');
  const std::size_t b = delimiter == std::string_view::npos ? 0 : delimiter;
  std::u32string output;
  for (std::size_t j = 0; j < b; ++j) {
    if (static_cast<unsigned char>(encoded[j]) >= 0x80) {
      return std::nullopt;
    }
    output.push_back(static_cast<unsigned char>(encoded[j]));
  }
  std::uint64_t n = 0x80, i = 0, bias = 72;
  for (std::size_t in = b > 0 ? b + 1 : 0; in < encoded.size();) {
    const std::uint64_t old_i = i;
    std::uint64_t w = 1;
    for (std::uint64_t k = RADIX;; k += RADIX) {
      if (in >= encoded.size()) {
        return std::nullopt;
      }
      const char c = static_cast<char>(encoded[in++] | 0x20);
      const std::uint64_t digit = is_digit(c)         ? static_cast<std::uint64_t>(c - '0') + 26
                                  : is_lower_alpha(c) ? static_cast<std::uint64_t>(c - 'a')
                                                      : RADIX;
      if (digit >= RADIX || digit * w > MAXINT - i) {
        return std::nullopt;
      }
      i += digit * w;
      const std::uint64_t t = k <= bias ? TMIN : k >= bias + TMAX ? TMAX : k - bias;
      if (digit < t) {
        break;
      }
      if (w > MAXINT / (RADIX - t)) {
        return std::nullopt;
      }
      w *= RADIX - t;
    }
    const std::uint64_t points = output.size() + 1;
    std::uint64_t delta = old_i == 0 ? (i - old_i) / 700 : (i - old_i) / 2;
    delta += delta / points;
    std::uint64_t k = 0;
    for (; delta > ((RADIX - TMIN) * TMAX) / 2; k += RADIX) {
      delta /= RADIX - TMIN;
    }
    bias = k + (RADIX - TMIN + 1) * delta / (delta + 38);
    n += i / points;
    i %= points;
    if (n > 0x10FFFF) {
      return std::nullopt;
    }
    output.insert(output.begin() + static_cast<std::ptrdiff_t>(i), static_cast<char32_t>(n));
    ++i;
  }
  return output;
}

// The host of an "http://" or "https://" input as written, or nullopt when the input has any other
// shape (leading or embedded control characters, more slashes, an IPv6 address, no such scheme).
std::optional<std::string_view> written_http_host(std::string_view input) {
  const auto lower_starts_with = [&](std::string_view prefix) {
    return input.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), input.begin(), [](char p, char c) {
             return p == (c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c);
           });
  };
  const std::size_t after_slashes = lower_starts_with("https://")  ? 8
                                    : lower_starts_with("http://") ? 7
                                                                   : 0;
  if (after_slashes == 0 || input.find_first_of("\t\n\r") != std::string_view::npos ||
      static_cast<unsigned char>(input.back()) <= 0x20 ||
      (after_slashes < input.size() &&
       (input[after_slashes] == '/' || input[after_slashes] == '\\'))) {
    return std::nullopt;
  }
  std::string_view authority = input.substr(after_slashes);
  authority = authority.substr(0, authority.find_first_of("/?#\\"));
  const std::size_t at = authority.rfind('@');
  const std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
  if (host.starts_with('[')) {
    return std::nullopt;
  }
  return host.substr(0, host.find(':'));
}

// UTF-8 decoding puts U+FFFD in place of ill-formed bytes, and UTS #46 disallows it, so a domain
// never holds it. href is printable ASCII (checked above), so the bytes EF BF BD cannot be there:
// only an "xn--" label can carry U+FFFD. The URL Standard only lower-cases a domain that is all
// ASCII, so such a label may stand as written in the input (percent-decoding and case aside), and
// then it is no fault. And since skipping ill-formed bytes could join the rest into a valid host
// that shows no trace of them, a host written with bytes that are not UTF-8 must not parse at all.
const char* broken_host_property(std::string_view input, const url::Url& url) {
  if (const auto host = written_http_host(input); host && !is_utf8(percent_decoded(*host))) {
    return "a host written with bytes that are not UTF-8 does not parse";
  }
  const auto host = url.parsed_host();
  if (!host || !std::holds_alternative<url::Domain>(*host)) {
    return nullptr;
  }
  const std::string_view domain = url.hostname();
  for (std::size_t start = 0; start <= domain.size();) {
    const std::size_t dot = std::min(domain.find('.', start), domain.size());
    const std::string_view label = domain.substr(start, dot - start);
    start = dot + 1;
    if (!label.starts_with("xn--")) {
      continue;
    }
    const auto decoded = decode_punycode(label.substr(4));
    if (!decoded || decoded->find(U'\uFFFD') == std::u32string::npos) {
      continue;
    }
    std::string written;
    for (const char c : percent_decoded(input)) {
      if (c != '\t' && c != '\n' && c != '\r') {
        written.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c);
      }
    }
    if (written.find(domain) == std::string::npos) {
      return "a domain holds no U+FFFD, unless written so in ASCII";
    }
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
  if (const char* property = broken_host_property(input, *parsed)) {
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
