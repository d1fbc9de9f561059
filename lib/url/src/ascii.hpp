// ASCII character classes of https://infra.spec.whatwg.org/#ascii-code-point
#pragma once

namespace url::detail {

constexpr bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
constexpr bool is_ascii_alpha(char c) {
  // Setting bit 0x20 folds 'A'-'Z' onto 'a'-'z' and leaves lower case alone; non-letters such as
  // '@' (0x40 to 0x60) stay outside the range.
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
constexpr bool is_ascii_alphanumeric(char c) {
  return is_ascii_digit(c) || is_ascii_alpha(c);
}
constexpr bool is_hex_digit(char c) {
  return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
// Meaningful only when is_hex_digit(c) holds: 'F' gives 'f' - 'a' + 10 = 15.
constexpr int hex_value(char c) {
  return is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}
constexpr char to_ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c;
}

}  // namespace url::detail
