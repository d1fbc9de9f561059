// WPT urltestdata.json: one test per row, run as WPT's url-constructor test does.

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "wpt_data.hpp"

namespace {

struct Row {
  std::size_t index = 0;  // position in the file's top-level array, comments included
  nlohmann::json entry;   // the row as written
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << "urltestdata.json[" << row.index << "] input \""
       << url_test::escaped(row.entry.at("input").get<std::string>()) << "\"";
  if (row.entry.at("base").is_string()) {
    *out << " base \"" << url_test::escaped(row.entry.at("base").get<std::string>()) << "\"";
  }
}

std::vector<Row> load_rows() {
  const nlohmann::json data = url_test::load_json(url_test::wpt_path("urltestdata.json"));
  std::vector<Row> rows;
  for (std::size_t index = 0; index < data.size(); ++index) {
    if (data[index].is_object()) {
      rows.push_back(Row{index, data[index]});
    }
  }
  return rows;
}

const std::vector<Row>& rows() {
  static const std::vector<Row> loaded = load_rows();
  return loaded;
}

// The getters WPT compares, in the order it compares them.
struct Getter {
  const char* name;
  std::string_view (*get)(const url::Url&);
};
constexpr Getter GETTERS[] = {
    {"href", [](const url::Url& u) { return std::string_view(u.href()); }},
    {"protocol", [](const url::Url& u) { return u.protocol(); }},
    {"username", [](const url::Url& u) { return u.username(); }},
    {"password", [](const url::Url& u) { return u.password(); }},
    {"host", [](const url::Url& u) { return u.host(); }},
    {"hostname", [](const url::Url& u) { return u.hostname(); }},
    {"port", [](const url::Url& u) { return u.port(); }},
    {"pathname", [](const url::Url& u) { return u.pathname(); }},
    {"search", [](const url::Url& u) { return u.search(); }},
    {"hash", [](const url::Url& u) { return u.hash(); }},
};

class UrlTestData : public testing::TestWithParam<Row> {};

TEST_P(UrlTestData, Parse) {
  const nlohmann::json& entry = GetParam().entry;
  const std::string input = entry.at("input").get<std::string>();
  const bool expect_failure = entry.value("failure", false);

  std::optional<url::Url> base;
  if (entry.at("base").is_string()) {
    auto parsed_base = url_test::parse_exact(entry.at("base").get<std::string>());
    if (!parsed_base) {
      // new URL(input, base) throws when the base does not parse, whatever the input.
      EXPECT_TRUE(expect_failure) << "the base fails to parse: "
                                  << url::describe(parsed_base.error());
      return;
    }
    base = std::move(parsed_base).value();
  }

  const auto parsed = url_test::parse_exact(input, base ? &*base : nullptr);
  if (expect_failure) {
    EXPECT_FALSE(parsed) << "parsed as \"" << url_test::escaped(parsed->href()) << "\"";
    return;
  }
  ASSERT_TRUE(parsed) << "failed: " << url::describe(parsed.error());
  for (const Getter& getter : GETTERS) {
    EXPECT_EQ(url_test::escaped(getter.get(*parsed)),
              url_test::escaped(entry.at(getter.name).get<std::string>()))
        << "field " << getter.name;
  }
  if (entry.contains("origin")) {
    EXPECT_EQ(parsed->origin().serialize(), entry.at("origin").get<std::string>()) << "origin";
  }
}

std::string row_name(const testing::TestParamInfo<Row>& info) {
  std::string name = "row" + std::to_string(info.param.index);
  const std::string text = url_test::name_fragment(info.param.entry.at("input").get<std::string>());
  if (!text.empty() && text != "_") {
    name += "_" + text;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(urltestdata, UrlTestData, testing::ValuesIn(rows()), row_name);

// A file that loads but lost or gained rows would still pass row by row.
TEST(UrlTestDataFile, HasEveryRow) {
  EXPECT_EQ(rows().size(), 891u);
}

// Rows that fail without a base but carry "relativeTo" must parse against such a base. WPT's
// document-relative tests use the page's own URL, http or https; "http:@/x" needs an http base and
// "https:@/x" an https one, so a row passes if either resolves it. "sc:opaque" stands for a base
// with an opaque path.
TEST(UrlTestDataFile, RelativeToRowsParseAgainstABase) {
  const auto http_base = url::parse("http://example.org/dir/file");
  const auto https_base = url::parse("https://example.org/dir/file");
  const auto opaque_base = url::parse("sc:opaque");
  ASSERT_TRUE(http_base && https_base && opaque_base);
  std::size_t checked = 0;
  for (const Row& row : rows()) {
    if (!row.entry.contains("relativeTo")) {
      continue;
    }
    ++checked;
    const std::string input = row.entry.at("input").get<std::string>();
    EXPECT_TRUE(url_test::parse_exact(input, &*http_base) ||
                url_test::parse_exact(input, &*https_base))
        << testing::PrintToString(row);
    if (row.entry.at("relativeTo") == "any-base") {
      EXPECT_TRUE(url_test::parse_exact(input, &*opaque_base))
          << testing::PrintToString(row) << " against sc:opaque";
    }
  }
  EXPECT_EQ(checked, 17u);
}

}  // namespace
