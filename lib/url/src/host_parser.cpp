/*
 * Implements the host parser. parse_host picks a path from the input's form: a bracketed input
 * goes to the IPv6 parser; an opaque host is checked for forbidden code points and
 * percent-encoded; anything else is percent-decoded, UTF-8 decoded, put through domain to ASCII
 * and checked for forbidden domain code points, and is then parsed as IPv4 if it ends in a number.
 * The serialization is appended straight to the caller's `out`, while the returned ParsedHost
 * carries the kind and the binary address. The helpers in the anonymous namespace each follow one
 * algorithm of the standard.
 */
#include "host_parser.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <optional>

#include "ascii.hpp"
#include "host_serializer.hpp"
#include "idna.hpp"
#include "percent_encoding.hpp"
#include "utf8.hpp"

namespace url::detail {
namespace {

using result::Failure;

// https://url.spec.whatwg.org/#forbidden-host-code-point
constexpr bool is_forbidden_host_code_point(char c) {
  switch (c) {
    case '\0':
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// https://url.spec.whatwg.org/#forbidden-domain-code-point, as a table.
constexpr auto FORBIDDEN_DOMAIN_CODE_POINTS = C0_CONTROL_PERCENT_ENCODE.with(" #/:<>?@[\\]^|%");

constexpr bool is_forbidden_domain_code_point(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // The table holds ASCII only, so any byte above 0x7F counts as not forbidden here.
  return byte < 0x80 && FORBIDDEN_DOMAIN_CODE_POINTS.contains(byte);
}

// https://url.spec.whatwg.org/#concept-ipv6-parser
std::optional<IPv6Address> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  // Past the end c() yields '\0', which stands in for the standard's EOF, so the lookahead
  // comparisons fail at the end without separate bounds checks.
  const auto c = [&]() -> char { return pointer < input.size() ? input[pointer] : '\0'; };
  const auto at_end = [&] { return pointer >= input.size(); };

  // 5. A leading "::".
  if (c() == ':') {
    // A lone leading ':' fails, while "::1" skips both colons and sets compress to piece 1.
    if (pointer + 1 >= input.size() || input[pointer + 1] != ':') {
      return std::nullopt;
    }
    pointer += 2;
    ++piece_index;
    compress = piece_index;
  }
  // 6.
  while (!at_end()) {
    if (piece_index == 8) {
      return std::nullopt;
    }
    // A ':' at the start of a piece follows one already consumed below, so it marks a "::"; a
    // second such compression fails.
    if (c() == ':') {
      if (compress) {
        return std::nullopt;
      }
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four hex digits; a fifth stops the loop and then fails below because it is neither
    // ':' nor the end.
    while (length < 4 && !at_end() && is_hex_digit(c())) {
      value = value * 0x10 + static_cast<unsigned>(hex_value(c()));
      ++pointer;
      ++length;
    }
    // A '.' after the digits means an embedded IPv4 address. The pointer rewinds to reread the
    // piece as decimal, and that address needs two free pieces, hence piece_index > 6 fails.
    if (c() == '.' && !at_end()) {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) {
        return std::nullopt;
      }
      pointer -= length;
      if (piece_index > 6) {
        return std::nullopt;
      }
      int numbers_seen = 0;
      while (!at_end()) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (c() == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::nullopt;
          }
        }
        if (at_end() || !is_ascii_digit(c())) {
          return std::nullopt;
        }
        while (!at_end() && is_ascii_digit(c())) {
          const auto number = static_cast<unsigned>(c() - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) {
            return std::nullopt;
          }
          ++pointer;
        }
        address[piece_index] =
            static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) {
          ++piece_index;
        }
      }
      if (numbers_seen != 4) {
        return std::nullopt;
      }
      // The IPv4 loop ran to the end of the input, so nothing may follow it.
      break;
    }
    if (!at_end() && c() == ':') {
      ++pointer;
      // A trailing single ':' as in "1:" fails.
      if (at_end()) {
        return std::nullopt;
      }
    } else if (!at_end()) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  // 7-8.
  if (compress) {
    // Moves the pieces after the compression point to the end. For "1::2", address is [1,2,0,...]
    // with piece_index 2 and compress 1, so one swap of address[7] with address[1] gives
    // [1,0,0,0,0,0,0,2].
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  IPv6Address bytes{};
  // Stores each 16-bit piece high byte first, that is, in network order.
  for (std::size_t i = 0; i < 8; ++i) {
    bytes[2 * i] = static_cast<std::uint8_t>(address[i] >> 8);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(address[i] & 0xFF);
  }
  return bytes;
}

// https://url.spec.whatwg.org/#ipv4-number-parser. Values above 2^32 saturate there: anything that
// large fails the range checks of the IPv4 parser the same way.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) {
    return std::nullopt;
  }
  unsigned radix = 10;
  // "0x" or "0X" selects hex and a leading '0' with more after it selects octal, while "0" alone
  // stays decimal. A bare "0x" leaves nothing to read and yields 0.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  // 2^33 exceeds every limit parse_ipv4 accepts, and capping at it keeps value * 16 + 15 far below
  // uint64_t overflow.
  constexpr std::uint64_t SATURATED = std::uint64_t{1} << 33;
  std::uint64_t value = 0;
  for (char c : input) {
    unsigned digit = 0;
    if (radix == 16 && is_hex_digit(c)) {
      digit = static_cast<unsigned>(hex_value(c));
    } else if (is_ascii_digit(c) && static_cast<unsigned>(c - '0') < radix) {
      digit = static_cast<unsigned>(c - '0');
    } else {
      return std::nullopt;
    }
    value = std::min(value * radix + digit, SATURATED);
  }
  return value;
}

// https://url.spec.whatwg.org/#ends-in-a-number-checker
bool ends_in_a_number(std::string_view input) {
  // One trailing dot is ignored, and "." alone does not end in a number.
  if (!input.empty() && input.back() == '.') {
    input.remove_suffix(1);
    if (input.empty()) {
      return false;
    }
  }
  const std::size_t dot = input.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  // An all-digit last label counts without parsing, however long; otherwise forms like "0x1f"
  // count, while "foo" and an empty label do not.
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit)) {
    return true;
  }
  return parse_ipv4_number(last).has_value();
}

// https://url.spec.whatwg.org/#concept-ipv4-parser
std::optional<IPv4Address> parse_ipv4(std::string_view input) {
  if (!input.empty() && input.back() == '.') {
    input.remove_suffix(1);
  }
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  for (std::size_t start = 0;;) {
    const std::size_t dot = input.find('.', start);
    // With no dot, npos - start still reaches the end of the view; an empty part, as in "1..2",
    // fails in parse_ipv4_number.
    const std::string_view part = input.substr(start, dot - start);
    if (count == 4) {
      return std::nullopt;
    }
    const auto number = parse_ipv4_number(part);
    if (!number) {
      return std::nullopt;
    }
    numbers[count++] = *number;
    if (dot == std::string_view::npos) {
      break;
    }
    start = dot + 1;
  }
  // Every part but the last must fit in one byte.
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) {
      return std::nullopt;
    }
  }
  const std::uint64_t last = numbers[count - 1];
  // The last part fills the bytes the others left: with count 1 it must be below 2^32, with count
  // 4 below 256.
  if (last >= (std::uint64_t{1} << (8 * (5 - count)))) {
    return std::nullopt;
  }
  std::uint64_t ipv4 = last;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    ipv4 += numbers[i] << (8 * (3 - i));
  }
  return static_cast<IPv4Address>(ipv4);
}

// https://url.spec.whatwg.org/#concept-domain-to-ascii with beStrict false, appending to `out`.
// An ASCII domain only needs ASCII lower-casing ("xn--" labels included); a domain with a
// non-ASCII code point goes through UTS #46.
bool append_domain_to_ascii(std::string& out, std::string_view domain) {
  // Lowercases ASCII straight into `out`. At the first non-ASCII byte it truncates `out` back to
  // `start` and hands the whole domain to UTS #46; an empty domain or an empty UTS #46 result
  // fails.
  const std::size_t start = out.size();
  out.resize(start + domain.size());
  char* lowered = out.data() + start;
  for (const char c : domain) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      out.resize(start);
      const auto ascii = unicode_to_ascii(domain);
      if (!ascii || ascii->empty()) {
        return false;
      }
      out += *ascii;
      return true;
    }
    *lowered++ = to_ascii_lower(c);
  }
  return !domain.empty();
}

}  // namespace

result::Result<ParsedHost, ParseError> parse_host(std::string_view input, bool is_opaque,
                                                  std::string& out) {
  ParsedHost host;
  // 1. IPv6.
  if (!input.empty() && input.front() == '[') {
    // Checking size also rejects a lone "[", whose last character is the '[' itself.
    if (input.back() != ']' || input.size() < 2) {
      return Failure{ParseError::ipv6_unclosed};
    }
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) {
      return Failure{ParseError::ipv6_invalid};
    }
    host.kind = HostKind::ipv6;
    host.ipv6 = *address;
    out.push_back('[');
    append_ipv6(out, *address);
    out.push_back(']');
    return host;
  }
  // 2. The opaque-host parser.
  if (is_opaque) {
    // The check runs on the raw input; '%' is not forbidden here, so existing percent-escapes pass
    // through the encoding unchanged.
    if (std::any_of(input.begin(), input.end(), is_forbidden_host_code_point)) {
      return Failure{ParseError::forbidden_code_point};
    }
    append_encoded(out, input, C0_CONTROL_PERCENT_ENCODE);
    host.kind = input.empty() ? HostKind::empty : HostKind::opaque;
    return host;
  }
  // 4. The domain: UTF-8 decode without BOM of the percent-decoded input. Decoding never repairs:
  // each ill-formed sequence becomes U+FFFD, which UTS #46 disallows, so such a host fails. Both
  // steps leave ASCII as it is, and most hosts have neither "%" nor a byte above 0x7F.
  std::string percent_decoded;
  std::string_view domain = input;
  // Decoding is skipped when there is no '%', which avoids a copy.
  if (domain.find('%') != std::string_view::npos) {
    percent_decoded = percent_decode(domain);
    domain = percent_decoded;
  }
  std::string utf8_decoded;
  if (std::any_of(domain.begin(), domain.end(), [](char c) { return (c & 0x80) != 0; })) {
    utf8_decoded = utf8_decode_without_bom(domain);
    domain = utf8_decoded;
  }
  // 5. Domain to ASCII.
  const std::size_t start = out.size();
  const bool converted = append_domain_to_ascii(out, domain);
  const std::string_view ascii_domain = std::string_view(out).substr(start);
  if (!converted) {
    return Failure{ParseError::domain_to_ascii};
  }
  // The check follows decoding and conversion, so "%2F" in the input, decoded to '/', fails here.
  if (std::any_of(ascii_domain.begin(), ascii_domain.end(), is_forbidden_domain_code_point)) {
    return Failure{ParseError::forbidden_code_point};
  }
  // 6. A domain that ends in a number must be an IPv4 address.
  if (ends_in_a_number(ascii_domain)) {
    const auto address = parse_ipv4(ascii_domain);
    if (!address) {
      return Failure{ParseError::ipv4_invalid};
    }
    host.kind = HostKind::ipv4;
    host.ipv4 = *address;
    out.resize(start);
    append_ipv4(out, *address);
    return host;
  }
  host.kind = HostKind::domain;
  return host;
}

}  // namespace url::detail
