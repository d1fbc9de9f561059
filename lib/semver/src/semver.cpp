#include "semver/semver.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <system_error>

namespace semver {
namespace {

using Status = result::Status<ParseError>;

constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// <identifier character> ::= <digit> | <non-digit>, and <non-digit> is a letter or "-".
constexpr bool is_identifier_character(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool is_all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
}

// Reads the grammar's productions one after another from the front of the input. Each step
// consumes what it accepts and leaves the pointer on the first character it did not take.
class Parser {
 public:
  explicit Parser(std::string_view input) : input_(input) {}

  result::Result<Version, ParseError> run() {
    if (input_.empty()) {
      return result::Failure{ParseError::empty};
    }
    Version version;
    // <valid semver> ::= <version core> ["-" <pre-release>] ["+" <build>]
    if (Status core = parse_version_core(version); !core) {
      return result::Failure{core.error()};
    }
    if (at('-')) {
      ++pointer_;
      if (Status pre_release = parse_identifiers(version.pre_release, true); !pre_release) {
        return result::Failure{pre_release.error()};
      }
    }
    if (at('+')) {
      ++pointer_;
      if (Status build = parse_identifiers(version.build, false); !build) {
        return result::Failure{build.error()};
      }
    }
    // Both identifier lists run to the end of the input or stop on an error, and the version core
    // checks what follows it, so nothing can be left over here.
    return version;
  }

 private:
  bool at_end() const { return pointer_ == input_.size(); }
  bool at(char c) const { return !at_end() && input_[pointer_] == c; }

  std::string_view take_while(bool (*accept)(char)) {
    const std::size_t start = pointer_;
    while (!at_end() && accept(input_[pointer_])) {
      ++pointer_;
    }
    return input_.substr(start, pointer_ - start);
  }

  // <version core> ::= <major> "." <minor> "." <patch>
  Status parse_version_core(Version& version) {
    if (Status major = parse_numeric_part(version.major); !major) {
      return major;
    }
    if (Status dot = expect_dot_after_part(); !dot) {
      return dot;
    }
    if (Status minor = parse_numeric_part(version.minor); !minor) {
      return minor;
    }
    if (Status dot = expect_dot_after_part(); !dot) {
      return dot;
    }
    if (Status patch = parse_numeric_part(version.patch); !patch) {
      return patch;
    }
    if (!at_end() && !at('-') && !at('+')) {
      return result::Failure{ParseError::trailing_garbage};
    }
    return {};
  }

  // <major>, <minor> and <patch> are each a <numeric identifier>:
  // "0" | <positive digit> [<digits>], held here in 64 bits.
  Status parse_numeric_part(std::uint64_t& part) {
    const std::string_view digits = take_while(is_digit);
    if (digits.empty()) {
      // "1..0" and "1.0." lack a part; "v1.0.0" and "1.x.0" have one that is not a number.
      return result::Failure{at_end() || at('.') ? ParseError::missing_part
                                                 : ParseError::non_numeric_part};
    }
    if (digits.size() > 1 && digits.front() == '0') {
      return result::Failure{ParseError::leading_zero};
    }
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), part);
    if (parsed.ec == std::errc::result_out_of_range) {
      return result::Failure{ParseError::numeric_overflow};
    }
    return {};
  }

  Status expect_dot_after_part() {
    // "1.0" and "1.0-rc.1" end the version core before its third part.
    if (at_end() || at('-') || at('+')) {
      return result::Failure{ParseError::missing_part};
    }
    if (!at('.')) {
      return result::Failure{ParseError::non_numeric_part};
    }
    ++pointer_;
    return {};
  }

  // <pre-release> ::= <pre-release identifier> ("." <pre-release identifier>)*
  // <build>       ::= <build identifier> ("." <build identifier>)*
  // Both identifier kinds are runs of identifier characters; only a numeric pre-release identifier
  // is held to "no leading zero" (https://semver.org/#spec-item-9), since build identifiers of
  // digits alone are <digits>, not <numeric identifier>. A pre-release ends at "+" or the end of
  // the input; a build ends only at the end.
  Status parse_identifiers(std::vector<std::string>& identifiers, bool is_pre_release) {
    while (true) {
      const std::string_view identifier = take_while(is_identifier_character);
      if (!at_end() && !at('.') && !(is_pre_release && at('+'))) {
        return result::Failure{ParseError::invalid_character};
      }
      if (identifier.empty()) {
        return result::Failure{ParseError::empty_identifier};
      }
      if (is_pre_release && identifier.size() > 1 && identifier.front() == '0' &&
          is_all_digits(identifier)) {
        return result::Failure{ParseError::leading_zero_in_pre_release};
      }
      identifiers.emplace_back(identifier);
      if (!at('.')) {
        return {};
      }
      ++pointer_;
    }
  }

  std::string_view input_;
  std::size_t pointer_ = 0;
};

// https://semver.org/#spec-item-11, step 4.1: identifiers of digits alone compare numerically and
// have lower precedence than those with letters or hyphens, which compare in ASCII order.
std::weak_ordering compare_identifiers(std::string_view a, std::string_view b) {
  const bool a_is_numeric = is_all_digits(a);
  const bool b_is_numeric = is_all_digits(b);
  if (a_is_numeric && b_is_numeric) {
    // Pre-release numbers have no upper bound, so compare them as decimal strings: without
    // leading zeros the longer one is the larger. Zeros are dropped only for hand-built versions;
    // parse() never lets them through.
    a.remove_prefix(std::min(a.find_first_not_of('0'), a.size() - 1));
    b.remove_prefix(std::min(b.find_first_not_of('0'), b.size() - 1));
    if (a.size() != b.size()) {
      return a.size() <=> b.size();
    }
    return a <=> b;
  }
  if (a_is_numeric != b_is_numeric) {
    return a_is_numeric ? std::weak_ordering::less : std::weak_ordering::greater;
  }
  return a <=> b;
}

}  // namespace

std::string_view describe(ParseError error) {
  switch (error) {
    case ParseError::empty:
      return "empty version";
    case ParseError::missing_part:
      return "missing major, minor or patch number";
    case ParseError::non_numeric_part:
      return "major, minor or patch is not a number";
    case ParseError::leading_zero:
      return "leading zero in major, minor or patch";
    case ParseError::numeric_overflow:
      return "major, minor or patch is too large";
    case ParseError::trailing_garbage:
      return "unexpected characters after major.minor.patch";
    case ParseError::empty_identifier:
      return "empty pre-release or build identifier";
    case ParseError::invalid_character:
      return "invalid character in pre-release or build identifier";
    case ParseError::leading_zero_in_pre_release:
      return "leading zero in numeric pre-release identifier";
  }
  return "unknown error";
}

result::Result<Version, ParseError> parse(std::string_view input) {
  return Parser(input).run();
}

std::weak_ordering precedence(const Version& a, const Version& b) {
  // Step 2: major, minor and patch, numerically, in that order.
  if (const auto order = a.major <=> b.major; order != 0) {
    return order;
  }
  if (const auto order = a.minor <=> b.minor; order != 0) {
    return order;
  }
  if (const auto order = a.patch <=> b.patch; order != 0) {
    return order;
  }
  // Step 3: a pre-release version has lower precedence than the normal version.
  if (a.pre_release.empty() != b.pre_release.empty()) {
    return a.pre_release.empty() ? std::weak_ordering::greater : std::weak_ordering::less;
  }
  // Step 4: identifier by identifier; when all of the shorter list match, the longer list wins.
  return std::lexicographical_compare_three_way(a.pre_release.begin(), a.pre_release.end(),
                                                b.pre_release.begin(), b.pre_release.end(),
                                                compare_identifiers);
}

std::string to_string(const Version& version) {
  std::string text = std::to_string(version.major) + '.' + std::to_string(version.minor) + '.' +
                     std::to_string(version.patch);
  const auto append = [&text](char prefix, const std::vector<std::string>& identifiers) {
    for (std::size_t i = 0; i < identifiers.size(); ++i) {
      text += i == 0 ? prefix : '.';
      text += identifiers[i];
    }
  };
  append('-', version.pre_release);
  append('+', version.build);
  return text;
}

}  // namespace semver
