/*
 * Checks precedence() on chains of versions listed in strictly increasing order, comparing every
 * pair in both directions. It also checks that versions differing only in build metadata rank
 * equal yet are not ==.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string_view>
#include <vector>

#include "semver/semver.hpp"
#include "test_support.hpp"

namespace {

using semver_test::parse_valid;

struct Chain {
  std::string_view name;
  std::vector<std::string_view> ascending;  // strictly increasing precedence
};

void PrintTo(const Chain& chain, std::ostream* os) {
  *os << chain.name;
}

// "1.0.0-10a" ranks below "1.0.0-9a" because identifiers with letters compare in ASCII order,
// where '1' precedes '9'. "1.0.0--" is the lowest alphanumeric identifier because '-' sorts before
// digits and letters. In the last chain the build parts run against the order, showing they take
// no part.
const Chain CHAINS[] = {
    {"semver.org §11 example for major, minor and patch", {"1.0.0", "2.0.0", "2.1.0", "2.1.1"}},
    {"semver.org §11 example for pre-releases",
     {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
      "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0"}},
    {"major, minor and patch compare as numbers, before any pre-release",
     {"0.0.1", "0.1.0", "1.9.0", "1.10.0", "2.0.0-rc.1", "2.0.0", "2.0.1-0",
      "18446744073709551615.0.0"}},
    {"numeric pre-release identifiers compare by value, below every alphanumeric one",
     {"1.0.0-1", "1.0.0-2", "1.0.0-10", "1.0.0-18446744073709551615", "1.0.0-18446744073709551616",
      "1.0.0-99999999999999999999999", "1.0.0--", "1.0.0-0a", "1.0.0-10a", "1.0.0-9a", "1.0.0-A",
      "1.0.0-Z", "1.0.0-a", "1.0.0-a.0", "1.0.0-a.a", "1.0.0-a-b", "1.0.0-b"}},
    {"build metadata does not take part",
     {"1.0.0-alpha+zzz", "1.0.0-alpha.1+aaa", "1.0.0+0", "1.0.1-0+z"}},
};

class PrecedenceChain : public testing::TestWithParam<Chain> {};

// All n*n ordered pairs are compared, self included, so each order is checked together with its
// mirror and each version ranks equal to itself.
TEST_P(PrecedenceChain, OrdersEveryPairAndMirrorsIt) {
  std::vector<semver::Version> versions;
  for (const std::string_view text : GetParam().ascending) {
    versions.push_back(parse_valid(text));
  }
  for (std::size_t i = 0; i < versions.size(); ++i) {
    for (std::size_t j = 0; j < versions.size(); ++j) {
      // Names the pair being compared in any failure message from this iteration.
      SCOPED_TRACE(testing::Message()
                   << GetParam().ascending[i] << " vs " << GetParam().ascending[j]);
      const auto order = semver::precedence(versions[i], versions[j]);
      if (i < j) {
        EXPECT_TRUE(order < 0);
      } else if (i > j) {
        EXPECT_TRUE(order > 0);
      } else {
        EXPECT_TRUE(order == 0);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, PrecedenceChain, testing::ValuesIn(CHAINS));

struct SamePrecedence {
  std::string_view a;
  std::string_view b;
};

void PrintTo(const SamePrecedence& row, std::ostream* os) {
  *os << row.a << " and " << row.b;
}

const SamePrecedence SAME_PRECEDENCE[] = {
    {"1.0.0", "1.0.0+build.5"},
    {"1.0.0+a", "1.0.0+b"},
    {"1.0.0-alpha+001", "1.0.0-alpha"},
    {"1.0.0-rc.1+x", "1.0.0-rc.1+x.y"},
};

class BuildMetadata : public testing::TestWithParam<SamePrecedence> {};

TEST_P(BuildMetadata, GivesEqualPrecedenceButNotEquality) {
  const semver::Version a = parse_valid(GetParam().a);
  const semver::Version b = parse_valid(GetParam().b);
  EXPECT_TRUE(semver::precedence(a, b) == 0);
  EXPECT_TRUE(semver::precedence(b, a) == 0);
  EXPECT_NE(a, b);
  // A fresh parse of the same text is ==, so the inequality above comes from the differing build
  // text alone.
  EXPECT_EQ(a, parse_valid(GetParam().a));
}

INSTANTIATE_TEST_SUITE_P(Table, BuildMetadata, testing::ValuesIn(SAME_PRECEDENCE));

}  // namespace
