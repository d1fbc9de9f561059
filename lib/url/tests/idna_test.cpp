// WPT IdnaTestV2.json and IdnaTestV2-removed.json (UTS #46 conformance data), run as WPT's
// IdnaTestV2 test does: `new URL("https://" + input + "/x")`, skipping the one empty input, which
// cannot be written as a URL host.
//
// The data is generated for a newer Unicode version than this machine's ICU may have. Cases that
// fail only because a code point is unassigned in ICU's version are listed, with the code point
// and the version that assigned it, in idna_newer_unicode_cases.json. A listed case must still
// fail, and the list is checked against ICU, so it cannot hide a regression.

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/uversion.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "wpt_data.hpp"

namespace {

struct ListedCase {
  std::string file;
  std::string input;
  std::string reason;  // names each code point as "U+XXXX" and the version as "Unicode N.N"
};

std::map<std::pair<std::string, std::string>, ListedCase> load_listed_cases() {
  std::map<std::pair<std::string, std::string>, ListedCase> listed;
  for (const nlohmann::json& entry : url_test::load_json(VANTREL_IDNA_NEWER_UNICODE_CASES)) {
    if (!entry.is_object()) {
      continue;
    }
    ListedCase listed_case{entry.at("file").get<std::string>(),
                           entry.at("input").get<std::string>(),
                           entry.at("reason").get<std::string>()};
    listed.emplace(std::pair(listed_case.file, listed_case.input), std::move(listed_case));
  }
  return listed;
}

const std::map<std::pair<std::string, std::string>, ListedCase>& listed_cases() {
  static const auto loaded = load_listed_cases();
  return loaded;
}

std::vector<url_test::HostCase> load_cases() {
  std::vector<url_test::HostCase> cases;
  for (const char* file : {"IdnaTestV2.json", "IdnaTestV2-removed.json"}) {
    for (url_test::HostCase& host_case : url_test::load_host_cases(file)) {
      if (!host_case.input.empty()) {
        cases.push_back(std::move(host_case));
      }
    }
  }
  return cases;
}

const std::vector<url_test::HostCase>& cases() {
  static const std::vector<url_test::HostCase> loaded = load_cases();
  return loaded;
}

class IdnaTestV2 : public testing::TestWithParam<url_test::HostCase> {};

TEST_P(IdnaTestV2, Parse) {
  const url_test::HostCase& host_case = GetParam();
  const std::optional<std::string> mismatch = url_test::host_case_mismatch(host_case);
  const auto listed = listed_cases().find(std::pair(host_case.file, host_case.input));
  if (listed == listed_cases().end()) {
    if (mismatch) {
      ADD_FAILURE() << *mismatch;
    }
  } else {
    EXPECT_TRUE(mismatch) << "listed as needing newer Unicode but passes now: remove it from the "
                             "list (reason given: "
                          << listed->second.reason << ")";
  }
}

std::string case_name(const testing::TestParamInfo<url_test::HostCase>& info) {
  const std::string prefix = info.param.file == "IdnaTestV2.json" ? "" : "removed_";
  return prefix + url_test::host_case_name(info.param);
}

INSTANTIATE_TEST_SUITE_P(IdnaTestV2, IdnaTestV2, testing::ValuesIn(cases()), case_name);

TEST(IdnaTestV2Files, HaveEveryCase) {
  EXPECT_EQ(cases().size(), 2670u + 20u);  // IdnaTestV2.json less its empty input, and removed
}

std::vector<char32_t> code_points(std::string_view utf8) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto decoded = url_test::decode_utf8_at(utf8, i);
    out.push_back(decoded ? decoded->value : U'\uFFFD');
    i += decoded ? decoded->length : 1;
  }
  return out;
}

// Every listed case exists in the data, and its reason holds on this machine: each code point it
// names is in the input and unassigned in ICU's Unicode version, which is older than the version
// the reason says assigned it.
TEST(IdnaNewerUnicodeList, EveryEntryIsExplainedByTheUnicodeVersion) {
  UVersionInfo icu_unicode{};
  u_getUnicodeVersion(icu_unicode);
  const std::regex code_point_pattern("U\\+([0-9A-F]{4,6})");
  const std::regex version_pattern("Unicode ([0-9]+)\\.([0-9]+)");

  for (const auto& [key, listed] : listed_cases()) {
    SCOPED_TRACE(listed.file + " input \"" + url_test::escaped(listed.input) + "\"");
    EXPECT_TRUE(std::any_of(cases().begin(), cases().end(), [&](const auto& host_case) {
      return host_case.file == listed.file && host_case.input == listed.input;
    })) << "not a case of the data any more: remove it from the list";

    std::smatch version;
    ASSERT_TRUE(std::regex_search(listed.reason, version, version_pattern)) << listed.reason;
    const int major = std::stoi(version[1]);
    const int minor = std::stoi(version[2]);
    EXPECT_TRUE(major > icu_unicode[0] || (major == icu_unicode[0] && minor > icu_unicode[1]))
        << "ICU already has Unicode " << int{icu_unicode[0]} << "." << int{icu_unicode[1]};

    const std::vector<char32_t> input = code_points(listed.input);
    std::size_t named = 0;
    for (auto it =
             std::sregex_iterator(listed.reason.begin(), listed.reason.end(), code_point_pattern);
         it != std::sregex_iterator(); ++it, ++named) {
      const auto code_point = static_cast<char32_t>(std::stoul((*it)[1], nullptr, 16));
      EXPECT_TRUE(std::find(input.begin(), input.end(), code_point) != input.end())
          << it->str() << " is not in the input";
      UVersionInfo age{};
      u_charAge(static_cast<UChar32>(code_point), age);
      EXPECT_EQ(int{age[0]}, 0) << it->str() << " is assigned in ICU's Unicode " << int{age[0]}
                                << "." << int{age[1]};
    }
    EXPECT_GT(named, 0u) << "the reason names no code point: " << listed.reason;
  }
}

}  // namespace
