/*
 * Checks parse() against two tables, each row becoming one parameterised test. Valid inputs must
 * yield exactly the expected fields and be written back unchanged by to_string(). Invalid inputs
 * must fail with the expected ParseError and have a non-empty description. The PrintTo overloads
 * make gtest name a failing row by its input text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "semver/semver.hpp"
#include "test_support.hpp"

namespace {

using namespace std::literals;
using semver::ParseError;
using semver_test::parse_exact;

// The largest value a 64-bit major, minor or patch can hold. The valid table checks that this
// limit parses, and the invalid table checks that one more overflows.
constexpr std::uint64_t MAX = UINT64_MAX;

struct ValidCase {
  std::string_view input;
  semver::Version expected;
};

// Lets gtest show a failing row by its input text instead of the raw bytes of the struct.
void PrintTo(const ValidCase& row, std::ostream* os) {
  semver_test::print_quoted(row.input, os);
}

// Builds the expected Version in the struct's field order. Omitted identifier lists stay empty, as
// parse() leaves them for a version with no '-' or '+'.
semver::Version version(std::uint64_t major, std::uint64_t minor, std::uint64_t patch,
                        std::vector<std::string> pre_release = {},
                        std::vector<std::string> build = {}) {
  return {major, minor, patch, std::move(pre_release), std::move(build)};
}

// Every row must also round-trip through to_string(), so each input is in the form it writes. In
// "1.0.0-0.0a.01a+001.0000" only "0" is all digits among the pre-release identifiers, so "01a"
// passes, and build identifiers are never checked for leading zeros.
const ValidCase VALID[] = {
    {"0.0.0", version(0, 0, 0)},
    {"10.20.30", version(10, 20, 30)},
    {"18446744073709551615.18446744073709551615.18446744073709551615", version(MAX, MAX, MAX)},
    // Examples from semver.org §9 and §10.
    {"1.0.0-alpha", version(1, 0, 0, {"alpha"})},
    {"1.0.0-alpha.1", version(1, 0, 0, {"alpha", "1"})},
    {"1.0.0-0.3.7", version(1, 0, 0, {"0", "3", "7"})},
    {"1.0.0-x.7.z.92", version(1, 0, 0, {"x", "7", "z", "92"})},
    {"1.0.0-x-y-z.--", version(1, 0, 0, {"x-y-z", "--"})},
    {"1.0.0-alpha+001", version(1, 0, 0, {"alpha"}, {"001"})},
    {"1.0.0+20130313144700", version(1, 0, 0, {}, {"20130313144700"})},
    {"1.0.0-beta+exp.sha.5114f85", version(1, 0, 0, {"beta"}, {"exp", "sha", "5114f85"})},
    {"1.0.0+21AF26D3----117B344092BD", version(1, 0, 0, {}, {"21AF26D3----117B344092BD"})},
    // Every identifier character class, and identifiers made of hyphens alone.
    {"1.0.0-AZaz09-.-+-.AZaz09-", version(1, 0, 0, {"AZaz09-", "-"}, {"-", "AZaz09-"})},
    // A leading zero is fine in an alphanumeric pre-release identifier and in any build one.
    {"1.0.0-0.0a.01a+001.0000", version(1, 0, 0, {"0", "0a", "01a"}, {"001", "0000"})},
    // Pre-release numbers have no 64-bit limit.
    {"1.0.0-18446744073709551616", version(1, 0, 0, {"18446744073709551616"})},
};

class ValidVersion : public testing::TestWithParam<ValidCase> {};

TEST_P(ValidVersion, ParsesEveryFieldAndWritesBackTheSameText) {
  const ValidCase& row = GetParam();
  const auto parsed = parse_exact(row.input);
  // The streamed description is built only when the assertion fails, which is when error() holds
  // the populated half.
  ASSERT_TRUE(parsed.has_value()) << describe(parsed.error());
  EXPECT_EQ(parsed->major, row.expected.major);
  EXPECT_EQ(parsed->minor, row.expected.minor);
  EXPECT_EQ(parsed->patch, row.expected.patch);
  EXPECT_EQ(parsed->pre_release, row.expected.pre_release);
  EXPECT_EQ(parsed->build, row.expected.build);
  // The text comes back exactly because identifiers are stored as written and the numeric parts
  // cannot carry leading zeros.
  EXPECT_EQ(semver::to_string(*parsed), row.input);
}

INSTANTIATE_TEST_SUITE_P(Table, ValidVersion, testing::ValuesIn(VALID));

struct InvalidCase {
  std::string_view input;
  ParseError expected;
};

void PrintTo(const InvalidCase& row, std::ostream* os) {
  semver_test::print_quoted(row.input, os);
  *os << " (expects: " << describe(row.expected) << ')';
}

// Each row names the first rule the input breaks, in the order parse() checks them. "1.0+build"
// reaches '+' where a dot was needed, so it gives missing_part. "1.0.0+a+b" fails on the second
// '+' because a build runs to the end. The sv suffix keeps an embedded NUL inside the view, where
// a plain literal would end there.
const InvalidCase INVALID[] = {
    {"", ParseError::empty},

    {"1", ParseError::missing_part},
    {"1.0", ParseError::missing_part},
    {"1.0.", ParseError::missing_part},
    {"1..0", ParseError::missing_part},
    {".0.0", ParseError::missing_part},
    {"1.0-rc.1", ParseError::missing_part},
    {"1.0+build", ParseError::missing_part},

    {"v1.0.0", ParseError::non_numeric_part},
    {" 1.0.0", ParseError::non_numeric_part},
    {"-1.0.0", ParseError::non_numeric_part},
    {"1a.0.0", ParseError::non_numeric_part},
    {"1.x.0", ParseError::non_numeric_part},
    {"1.0.x", ParseError::non_numeric_part},

    {"01.0.0", ParseError::leading_zero},
    {"1.00.0", ParseError::leading_zero},
    {"1.0.01", ParseError::leading_zero},

    {"18446744073709551616.0.0", ParseError::numeric_overflow},
    {"0.18446744073709551616.0", ParseError::numeric_overflow},
    {"0.0.99999999999999999999999", ParseError::numeric_overflow},

    {"1.0.0 ", ParseError::trailing_garbage},
    {"1.0.0.0", ParseError::trailing_garbage},
    {"1.0.0a", ParseError::trailing_garbage},
    {"1.0.0\0"sv, ParseError::trailing_garbage},

    {"1.0.0-", ParseError::empty_identifier},
    {"1.0.0+", ParseError::empty_identifier},
    {"1.0.0-+build", ParseError::empty_identifier},
    {"1.0.0-rc+", ParseError::empty_identifier},
    {"1.0.0-.a", ParseError::empty_identifier},
    {"1.0.0-a.", ParseError::empty_identifier},
    {"1.0.0-a..b", ParseError::empty_identifier},
    {"1.0.0+a..b", ParseError::empty_identifier},
    {"1.0.0+a.", ParseError::empty_identifier},

    {"1.0.0-a_b", ParseError::invalid_character},
    {"1.0.0-a b", ParseError::invalid_character},
    {"1.0.0-_", ParseError::invalid_character},
    {"1.0.0-a\0b"sv, ParseError::invalid_character},
    {"1.0.0-\xC3\xA9", ParseError::invalid_character},
    {"1.0.0+a_b", ParseError::invalid_character},
    {"1.0.0+a+b", ParseError::invalid_character},
    {"1.0.0-rc.1+b ", ParseError::invalid_character},

    {"1.0.0-01", ParseError::leading_zero_in_pre_release},
    {"1.0.0-alpha.00", ParseError::leading_zero_in_pre_release},
    {"1.0.0-rc.1.02+build", ParseError::leading_zero_in_pre_release},
};

class InvalidVersion : public testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidVersion, IsRejectedWithTheBrokenRule) {
  const InvalidCase& row = GetParam();
  const auto parsed = parse_exact(row.input);
  // The message dereferences the result, but it is built only if the assertion fails, which is
  // exactly when a value was parsed.
  ASSERT_FALSE(parsed.has_value()) << "parsed as " << semver::to_string(*parsed);
  EXPECT_EQ(parsed.error(), row.expected);
  // describe() must yield some text for each error the table reaches.
  EXPECT_FALSE(semver::describe(parsed.error()).empty());
}

INSTANTIATE_TEST_SUITE_P(Table, InvalidVersion, testing::ValuesIn(INVALID));

}  // namespace
