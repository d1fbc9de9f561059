// Semantic Versioning 2.0.0: https://semver.org/spec/v2.0.0.html
//
//   auto parsed = semver::parse("1.0.0-rc.1+build.5");
//   if (parsed && semver::precedence(*parsed, minimum) >= 0) ...
//
// Two notions of "the same version" are kept apart on purpose. operator== compares every field,
// build metadata included. precedence() ignores build metadata, as semver.org §10 and §11 require,
// so 1.0.0+a != 1.0.0+b although neither has precedence over the other. That is why precedence()
// returns std::weak_ordering and Version has no operator<=>.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "result/result.hpp"

namespace semver {

/// A version as the grammar at
/// https://semver.org/#backusnaur-form-grammar-for-valid-semver-versions describes it. Identifiers
/// are kept as written, without the "-", "+" and "." that separate them.
struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  /// The dot-separated identifiers after "-" (https://semver.org/#spec-item-9); empty for a
  /// normal version.
  std::vector<std::string> pre_release;
  /// The dot-separated identifiers after "+" (https://semver.org/#spec-item-10).
  std::vector<std::string> build;

  /// Exact equality, build metadata included. For equal precedence use precedence(a, b) == 0.
  friend bool operator==(const Version&, const Version&) = default;
};

/// Why parse() rejected its input: the first rule of the grammar that the input breaks.
enum class ParseError : std::uint8_t {
  empty,
  missing_part,                 // fewer than three of major.minor.patch, or an empty one
  non_numeric_part,             // a character other than a digit in major, minor or patch
  leading_zero,                 // major, minor or patch written with a leading zero
  numeric_overflow,             // major, minor or patch above 2^64 - 1
  trailing_garbage,             // major.minor.patch followed by something other than "-" or "+"
  empty_identifier,             // a pre-release or build identifier with no characters
  invalid_character,            // an identifier character outside [0-9A-Za-z-]
  leading_zero_in_pre_release,  // a numeric pre-release identifier with a leading zero
};

/// A short English description of the error, for people.
std::string_view describe(ParseError error);

/// Parses a whole string as a <valid semver>. Nothing around the version is accepted: no "v"
/// prefix, no whitespace.
[[nodiscard]] result::Result<Version, ParseError> parse(std::string_view input);

/// Orders two versions by precedence (https://semver.org/#spec-item-11). Build metadata plays no
/// part. A Version built by hand is compared as if it were valid: an identifier counts as numeric
/// when it is all digits.
[[nodiscard]] std::weak_ordering precedence(const Version& a, const Version& b);

/// Writes the version in the form parse() reads, so parse(to_string(v)) == v for a valid v.
[[nodiscard]] std::string to_string(const Version& version);

}  // namespace semver
