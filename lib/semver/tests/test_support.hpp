#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string_view>

#include "semver/semver.hpp"

namespace semver {

// Lets GoogleTest print versions and errors in failure messages.
inline void PrintTo(const Version& version, std::ostream* os) {
  *os << to_string(version);
}
inline void PrintTo(ParseError error, std::ostream* os) {
  *os << describe(error);
}

}  // namespace semver

namespace semver_test {

// Writes text in double quotes with bytes outside printable ASCII as \xNN, so that inputs holding
// NUL or UTF-8 stay readable in failure messages and in the test names CTest derives from them.
inline void print_quoted(std::string_view text, std::ostream* os) {
  *os << '"';
  for (const char c : text) {
    if (c >= ' ' && c <= '~') {
      *os << c;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
      *os << escaped;
    }
  }
  *os << '"';
}

// Parses from a heap copy of exactly the input's size, so a read past the end trips
// AddressSanitizer.
inline result::Result<semver::Version, semver::ParseError> parse_exact(std::string_view input) {
  const auto buffer = std::make_unique<char[]>(input.size());
  std::copy(input.begin(), input.end(), buffer.get());
  return semver::parse(std::string_view(buffer.get(), input.size()));
}

// For versions a test writes as known-good fixtures; a typo in one fails the test instead of
// quietly comparing 0.0.0.
inline semver::Version parse_valid(std::string_view input) {
  auto parsed = parse_exact(input);
  if (!parsed) {
    ADD_FAILURE() << "fixture \"" << input << "\" does not parse: " << describe(parsed.error());
    return {};
  }
  return *std::move(parsed);
}

}  // namespace semver_test
