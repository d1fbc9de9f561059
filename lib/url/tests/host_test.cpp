// Host cases of our own, run as WPT's host files are (url_test::host_case_mismatch): byte
// sequences that are not UTF-8, and labels longer than ICU's Punycode accepts. The expected hosts
// are those of Node's `new URL()`, except where a comment says why the standard differs.

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wpt_data.hpp"

namespace {

using url_test::HostCase;

std::string repeat(std::string_view text, std::size_t count) {
  std::string out;
  out.reserve(text.size() * count);
  for (std::size_t i = 0; i < count; ++i) {
    out += text;
  }
  return out;
}

// "%XX" escapes decoded, so that a case runs with its bytes raw as well as percent-encoded.
std::string raw_bytes(std::string_view input) {
  std::string out;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '%' && i + 2 < input.size()) {
      out.push_back(static_cast<char>(std::stoi(std::string(input.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(input[i]);
    }
  }
  return out;
}

// Each case must also agree with the state machine alone and serialize to a fixed point.
void expect_host_case(const HostCase& host_case) {
  SCOPED_TRACE(testing::PrintToString(host_case));
  if (const auto mismatch = url_test::host_case_mismatch(host_case)) {
    ADD_FAILURE() << *mismatch;
  }
  const std::string input = "https://" + host_case.input + "/x";
  const auto parsed = url::parse(input);
  const auto without_shortcut = url::detail::parse_without_shortcut(input, nullptr);
  ASSERT_EQ(parsed.has_value(), without_shortcut.has_value());
  if (parsed) {
    EXPECT_EQ(parsed->href(), without_shortcut->href());
    const auto again = url_test::parse_exact(parsed->href());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->href(), parsed->href());
  }
}

HostCase host(std::string input, std::optional<std::string> output, std::string comment) {
  return HostCase{.file = "host_test",
                  .index = 0,
                  .input = std::move(input),
                  .output = std::move(output),
                  .comment = std::move(comment)};
}

// The host parser runs UTF-8 decode without BOM on the percent-decoded host, which turns each
// maximal subpart of an ill-formed sequence into U+FFFD; UTS #46 disallows U+FFFD, so the host
// fails. Skipping the bad bytes instead would let what stands around them join up, as in the first
// two cases, where C2 .. AD became an ignored soft hyphen and E2 .. 98 83 a snowman once the
// ignored U+3164 between them was gone.
TEST(IllFormedUtf8Host, Fails) {
  const char* const inputs[] = {
      "app.vantrel.com%C2%E3%85%A4%AD",
      "%E2%E3%85%A4%98%83",
      "a%C2%C2%ADb",         // a lead byte, then a whole soft hyphen
      "a%80b",               // a lone continuation byte
      "a%C3",                // cut off by the end of the host
      "a%F0%9F%98b",         // a four-byte sequence missing its last byte
      "a%C0%AFb",            // an overlong "/"
      "a%E0%80%AFb",         // the same, three bytes long
      "a%ED%A0%80b",         // a surrogate
      "a%F4%90%80%80b",      // above U+10FFFF
      "a%FFb",               // never in UTF-8
      "xn--zca.%C2.%C3%9F",  // one bad label in an otherwise valid domain
      "a%EF%BF%BDb",         // U+FFFD itself is disallowed too
  };
  for (const char* input : inputs) {
    expect_host_case(host(input, std::nullopt, "percent-encoded"));
    expect_host_case(host(raw_bytes(input), std::nullopt, "raw bytes"));
  }
}

// The same code points well-formed, for contrast: what fails above is the ill-formed bytes alone.
TEST(IllFormedUtf8Host, WellFormedNeighboursParse) {
  const HostCase cases[] = {
      host("app.vantrel.com%C2%AD", "app.vantrel.com", "U+00AD is ignored"),
      // Ignored in the current IdnaMappingTable, disallowed in ICU 72's and Node 20's.
      host("app.vantrel.com%E3%85%A4", "app.vantrel.com", "U+3164 is ignored"),
      host("%E2%98%83", "xn--n3h", "a snowman"),
      host("%EF%BB%BFa", "a", "UTF-8 decode without BOM keeps U+FEFF, which UTS #46 ignores"),
  };
  for (const HostCase& host_case : cases) {
    expect_host_case(host_case);
    expect_host_case(host(raw_bytes(host_case.input), host_case.output, "raw bytes"));
  }
}

// UTS #46 with VerifyDnsLength false, as the URL Standard calls it, sets no length limit; ICU's
// Punycode stops at 1,000 code points, both ways. Neighbours of that limit, and the checks that
// must still run on a long label.
TEST(LongLabelHost, MatchesTheStandard) {
  const std::string a1000 = repeat("a", 1000);
  const std::string long_punycode = "xn--zc" + repeat("a", 1999);  // 1,999 times U+00DF
  const HostCase cases[] = {
      host(repeat("\u00DF", 1000), "xn--zc" + repeat("a", 1000), "1,000 code points"),
      host(repeat("\u00DF", 1001), "xn--zc" + repeat("a", 1001), "1,001 code points"),
      host("a." + repeat("\u00DF", 1001) + ".b", "a.xn--zc" + repeat("a", 1001) + ".b",
           "between short labels"),
      host(repeat("a", 999) + "\u00DF", "xn--" + repeat("a", 999) + "-3m2f", "mixed ASCII, 1,000"),
      host(a1000 + "\u00DF", "xn--" + a1000 + "-up2f", "mixed ASCII, 1,001"),
      host(repeat("\uFF21", 1001), repeat("a", 1001), "maps to ASCII only: no Punycode"),
      host(long_punycode + ".\u00DF", long_punycode + ".xn--zca", "decodes to 1,999 code points"),
      host(repeat("\u00DF", 1001) + "\u200D", std::nullopt, "CheckJoiners still applies"),
      // Punycode's integers stop at 2^31 - 1 here as in ICU and Node: the first delta is
      // (U+323AF - 0x80) * (10,400 + 1) below it, and with 10,500 ASCII letters above it.
      host(repeat("a", 10400) + "\U000323AF", "xn--" + repeat("a", 10400) + "-pz91965o",
           "largest delta"),
      host(repeat("a", 10500) + "\U000323AF", std::nullopt, "Punycode overflow"),
  };
  for (const HostCase& host_case : cases) {
    expect_host_case(host_case);
  }
}

// A label decoded from Punycode is held to the validity criteria, however long.
TEST(LongLabelHost, DecodedLabelsAreValidated) {
  const HostCase cases[] = {
      // 1,500 times U+00DF, then U+00E0; and the same with U+00C0, which UTS #46 maps to U+00E0:
      // a mapped code point is not valid in a decoded label.
      host("xn--zc" + repeat("a", 1500) + "51m.\u00DF",
           "xn--zc" + repeat("a", 1500) + "51m.xn--zca", "valid"),
      host("xn--3ba5d" + repeat("a", 1499) + ".\u00DF", std::nullopt, "a mapped code point"),
      // Decodes to "xn--ab\u00DF". UTS #46's validity criteria: with CheckHyphens false, a label
      // must not begin with "xn--" (IdnaTestV2's V4). ICU 72 and Node 20 predate the rule and
      // accept it; an ASCII domain with such a label is not checked at all, and stays as it is.
      host("xn--xn--ab-gta.\u00DF", std::nullopt, "decodes to a label starting with xn--"),
      host("xn--xn--ab-gta", "xn--xn--ab-gta", "ASCII domains are only lower-cased"),
  };
  for (const HostCase& host_case : cases) {
    expect_host_case(host_case);
  }
}

}  // namespace
