// The host parser's two codecs on their own, where their faults show most directly: UTF-8 decode
// without BOM (the Encoding Standard), whose replacements every host case only sees as a failure,
// and Punycode (RFC 3492), whose long labels the WPT data never reaches.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "punycode.hpp"
#include "utf8.hpp"
#include "wpt_data.hpp"

namespace {

using url::detail::punycode_decode;
using url::detail::punycode_encode;
using url::detail::utf8_decode_without_bom;

const std::string FFFD = "\xEF\xBF\xBD";

struct Utf8Case {
  std::string bytes;
  std::string decoded;
};

// https://encoding.spec.whatwg.org/#utf-8-decoder: one U+FFFD per maximal subpart, that is per
// longest start of a well-formed sequence; the byte that ends a subpart is read again.
TEST(Utf8DecodeWithoutBom, ReplacesEachMaximalSubpart) {
  const Utf8Case cases[] = {
      {"", ""},
      {"a\xC3\x9F\xE2\x98\x83\xF0\x9F\x98\x80", "a\xC3\x9F\xE2\x98\x83\xF0\x9F\x98\x80"},
      {"\xEF\xBB\xBF"
       "a",
       "\xEF\xBB\xBF"
       "a"},  // no BOM is removed
      // The bytes of https://app.vantrel.com%C2%E3%85%A4%AD/: U+3164 stays between two U+FFFD.
      {"\xC2\xE3\x85\xA4\xAD", FFFD + "\xE3\x85\xA4" + FFFD},
      {"\xE2\xE3\x85\xA4\x98\x83", FFFD + "\xE3\x85\xA4" + FFFD + FFFD},
      {"\xF0\x9F\x98", FFFD},  // one subpart, cut off by the end
      {"\xF0\x9F\x98"
       "a",
       FFFD + "a"},                                     // one subpart, cut off by a byte
      {"\xC2\xC2\xAD", FFFD + "\xC2\xAD"},              // the second lead byte starts over
      {"\xE0\x80\xAF", FFFD + FFFD + FFFD},             // overlong: E0 needs A0-BF next
      {"\xED\xA0\x80", FFFD + FFFD + FFFD},             // surrogate: ED needs 80-9F next
      {"\xF4\x90\x80\x80", FFFD + FFFD + FFFD + FFFD},  // above U+10FFFF
      {"\xC0\xAF\xC1\xBF", FFFD + FFFD + FFFD + FFFD},  // C0 and C1 never start a sequence
      {"\xF5\x80\xFF", FFFD + FFFD + FFFD},
      {"\xED\x9F\xBF\xF4\x8F\xBF\xBF", "\xED\x9F\xBF\xF4\x8F\xBF\xBF"},  // the edges that are valid
  };
  for (const Utf8Case& c : cases) {
    EXPECT_EQ(url_test::escaped(utf8_decode_without_bom(c.bytes)), url_test::escaped(c.decoded))
        << "bytes \"" << url_test::escaped(c.bytes) << "\"";
  }
}

struct PunycodeCase {
  std::u32string label;
  std::string encoded;
};

// RFC 3492 section 7.1, samples (A), (B), (L), (R) and (S).
TEST(Punycode, Rfc3492Samples) {
  const PunycodeCase cases[] = {
      {U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631"
       U"\u0628\u064A\u061F",
       "egbpdaj6bu4bxfgehfvwxn"},
      {U"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587", "ihqwcrb4cv8a8dqg056pqjye"},
      {U"3\u5E74B\u7D44\u91D1\u516B\u5148\u751F", "3B-ww4c5e180e575a65lsy2b"},
      {U"\u305D\u306E\u30B9\u30D4\u30FC\u30C9\u3067", "d9juau41awczczp"},
      {U"-> $1.00 <-", "-> $1.00 <--"},
  };
  for (const PunycodeCase& c : cases) {
    EXPECT_EQ(punycode_encode(c.label), c.encoded);
    EXPECT_EQ(punycode_decode(c.encoded), c.label) << c.encoded;
  }
}

TEST(Punycode, DecodingFailures) {
  const std::optional<std::string> surrogate = punycode_encode(U"a\xD800");
  const std::optional<std::string> beyond_unicode = punycode_encode(std::u32string(1, 0x110000));
  ASSERT_TRUE(surrogate && beyond_unicode);
  const std::string cases[] = {
      "ls8h=",          // not a digit
      "zc",             // the last number is cut off
      "-",              // a lone leading delimiter is read as a digit
      "\xC3\x9F-zca",   // a code point before the delimiter that is not ASCII
      "99999999999a",   // beyond 2^31 - 1
      *surrogate,       // decodes to U+D800
      *beyond_unicode,  // decodes to 0x110000
  };
  for (const std::string& encoded : cases) {
    EXPECT_EQ(punycode_decode(encoded), std::nullopt) << url_test::escaped(encoded);
  }
}

// RFC 3492's sample encoder as the section 6.3 pseudocode writes it: one pass over the label per
// code point value. Slow, and plainly the RFC's, to check the faster encoder against.
std::string reference_encode(std::u32string_view label) {
  constexpr std::uint64_t BASE = 36, TMIN = 1, TMAX = 26;
  const auto adapt = [](std::uint64_t delta, std::uint64_t numpoints, bool firsttime) {
    delta = firsttime ? delta / 700 : delta / 2;
    delta += delta / numpoints;
    std::uint64_t k = 0;
    for (; delta > ((BASE - TMIN) * TMAX) / 2; k += BASE) {
      delta /= BASE - TMIN;
    }
    return k + (BASE - TMIN + 1) * delta / (delta + 38);
  };
  const auto digit = [](std::uint64_t d) {
    return static_cast<char>(d < 26 ? 'a' + d : '0' + d - 26);
  };
  std::string output;
  for (const char32_t c : label) {
    if (c < 0x80) {
      output.push_back(static_cast<char>(c));
    }
  }
  const std::uint64_t b = output.size();
  if (b > 0) {
    output.push_back('-');
  }
  std::uint64_t n = 0x80, delta = 0, bias = 72, h = b;
  while (h < label.size()) {
    std::uint64_t m = UINT64_MAX;
    for (const char32_t c : label) {
      if (c >= n && c < m) {
        m = c;
      }
    }
    delta += (m - n) * (h + 1);
    n = m;
    for (const char32_t c : label) {
      if (c < n) {
        ++delta;
      }
      if (c == n) {
        std::uint64_t q = delta;
        for (std::uint64_t k = BASE;; k += BASE) {
          const std::uint64_t t = k <= bias ? TMIN : k >= bias + TMAX ? TMAX : k - bias;
          if (q < t) {
            break;
          }
          output.push_back(digit(t + (q - t) % (BASE - t)));
          q = (q - t) / (BASE - t);
        }
        output.push_back(digit(q));
        bias = adapt(delta, h + 1, h == b);
        delta = 0;
        ++h;
      }
    }
    ++delta;
    ++n;
  }
  return output;
}

// Long labels with repeats, ASCII in between and code points from every plane in use, the cases
// where counting smaller code points between two positions can go wrong.
TEST(Punycode, LongLabelsMatchTheReferenceAndRoundTrip) {
  std::uint32_t state = 12345;
  const auto next = [&] {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  for (const std::size_t length : {1u, 2u, 1000u, 1001u, 4000u}) {
    std::u32string label;
    for (std::size_t i = 0; i < length; ++i) {
      switch (next() % 5) {
        case 0:
          label.push_back(static_cast<char32_t>('a' + next() % 26));
          break;
        case 1:
          label.push_back(U'\u00DF');
          break;
        case 2:
          label.push_back(static_cast<char32_t>(0x4E00 + next() % 300));
          break;
        default: {
          const std::uint32_t code_point = 0x80 + next() % 0x40000;
          label.push_back(static_cast<char32_t>(code_point < 0xD800 || code_point > 0xDFFF
                                                    ? code_point
                                                    : code_point + 0x800));  // no surrogates
          break;
        }
      }
    }
    SCOPED_TRACE("length " + std::to_string(length));
    const std::optional<std::string> encoded = punycode_encode(label);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(*encoded, reference_encode(label));
    EXPECT_EQ(punycode_decode(*encoded), label);
  }
}

}  // namespace
