// Percent-encode sets and percent-decoding: https://url.spec.whatwg.org/#percent-encoded-bytes
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace url::detail {

/// A set of bytes to percent-encode, as a 256-bit table. Every byte >= 0x80 is in every set: they
/// are the bytes of non-ASCII code points, which UTF-8 percent-encoding always encodes.
class EncodeSet {
 public:
  constexpr bool contains(unsigned char byte) const {
    return (bits_[byte >> 6] >> (byte & 63)) & 1;
  }
  constexpr EncodeSet with(std::string_view bytes) const {
    EncodeSet result = *this;
    for (char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      result.bits_[byte >> 6] |= std::uint64_t{1} << (byte & 63);
    }
    return result;
  }
  static constexpr EncodeSet c0_control() {
    EncodeSet set;
    set.bits_ = {0x00000000FFFFFFFFull, 0x8000000000000000ull,  // 0x00-0x1F, 0x7F
                 ~std::uint64_t{0}, ~std::uint64_t{0}};         // 0x80-0xFF
    return set;
  }

 private:
  std::array<std::uint64_t, 4> bits_{};
};

// https://url.spec.whatwg.org/#c0-control-percent-encode-set and the sets built on it.
inline constexpr EncodeSet C0_CONTROL_PERCENT_ENCODE = EncodeSet::c0_control();
inline constexpr EncodeSet FRAGMENT_PERCENT_ENCODE = C0_CONTROL_PERCENT_ENCODE.with(" \"<>`");
inline constexpr EncodeSet QUERY_PERCENT_ENCODE = C0_CONTROL_PERCENT_ENCODE.with(" \"#<>");
inline constexpr EncodeSet SPECIAL_QUERY_PERCENT_ENCODE = QUERY_PERCENT_ENCODE.with("'");
inline constexpr EncodeSet PATH_PERCENT_ENCODE = QUERY_PERCENT_ENCODE.with("?^`{}");
inline constexpr EncodeSet USERINFO_PERCENT_ENCODE = PATH_PERCENT_ENCODE.with("/:;=@[\\]|");

/// Appends `byte`, percent-encoded when it is in `set`.
inline void append_encoded(std::string& out, unsigned char byte, const EncodeSet& set) {
  if (!set.contains(byte)) {
    out.push_back(static_cast<char>(byte));
    return;
  }
  static constexpr char HEX[] = "0123456789ABCDEF";
  const char encoded[3] = {'%', HEX[byte >> 4], HEX[byte & 15]};
  out.append(encoded, 3);
}

/// Appends every byte of `input`, percent-encoded when it is in `set`.
void append_encoded(std::string& out, std::string_view input, const EncodeSet& set);

/// https://url.spec.whatwg.org/#percent-decode
std::string percent_decode(std::string_view input);

}  // namespace url::detail
