/*
 * Turns a Host into its text. serialize visits the variant: domains and opaque hosts come back as
 * stored, the empty host as an empty string, and IPv4 and IPv6 addresses go through append_ipv4
 * and append_ipv6. Those two append to a caller's string, which lets the host parser write the
 * serialization directly into its output.
 */
#include <array>
#include <cstdint>
#include <string>

#include "host_serializer.hpp"
#include "url/host.hpp"

namespace url {
namespace detail {

void append_ipv4(std::string& out, IPv4Address address) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) {
      out.push_back('.');
    }
  }
}

void append_ipv6(std::string& out, const IPv6Address& address) {
  std::array<std::uint16_t, 8> pieces{};
  for (std::size_t i = 0; i < 8; ++i) {
    pieces[i] = static_cast<std::uint16_t>(address[2 * i] << 8 | address[2 * i + 1]);
  }
  // 1-2. compress is the first longest run of two or more zero pieces.
  std::size_t compress = 8;
  // Starting at 1 keeps a single zero piece from being compressed, and the strict > below keeps
  // the first of equal runs; compress 8 means no run was found.
  std::size_t longest = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t end = i;
    while (end < 8 && pieces[end] == 0) {
      ++end;
    }
    if (end - i > longest) {
      longest = end - i;
      compress = i;
    }
    // Jump past a zero run, or step one piece past a nonzero one.
    i = end == i ? i + 1 : end;
  }
  // 3-4.
  static constexpr char HEX[] = "0123456789abcdef";
  bool ignore0 = false;
  for (std::size_t piece_index = 0; piece_index < 8; ++piece_index) {
    const std::uint16_t piece = pieces[piece_index];
    if (ignore0 && piece == 0) {
      continue;
    }
    ignore0 = false;
    // At index 0 no ':' has been written yet, so the run needs "::"; elsewhere the previous piece
    // already wrote its ':'. For pieces 1,0,0,0,0,0,0,1 this gives "1:" then ":" and then "1", so
    // "1::1"; a run that reaches the end gives "1::".
    if (compress == piece_index) {
      out += piece_index == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    bool leading = true;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 0xF;
      // Leading zero digits are dropped, but the last digit always prints: 0 gives "0" and 0x0db8
      // gives "db8".
      if (leading && digit == 0 && shift != 0) {
        continue;
      }
      leading = false;
      out.push_back(HEX[digit]);
    }
    if (piece_index != 7) {
      out.push_back(':');
    }
  }
}

}  // namespace detail

std::string serialize(const Host& host) {
  struct Serializer {
    std::string operator()(const Domain& domain) const { return domain.ascii; }
    std::string operator()(IPv4Address address) const {
      std::string out;
      detail::append_ipv4(out, address);
      return out;
    }
    std::string operator()(const IPv6Address& address) const {
      std::string out = "[";
      detail::append_ipv6(out, address);
      out.push_back(']');
      return out;
    }
    std::string operator()(const OpaqueHost& host) const { return host.text; }
    std::string operator()(const EmptyHost&) const { return {}; }
  };
  return std::visit(Serializer{}, host);
}

}  // namespace url
