// What a default handler is given for a refused target.
#include "handoff_escape.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct EscapeCase {
  const char* name;
  std::string target;
  std::string handed_off;
};

class EscapeForDefaultHandler : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeForDefaultHandler, EscapesWhatACommandLineCouldSplitAndNothingElse) {
  EXPECT_EQ(shell::opener::escape_for_default_handler(GetParam().target), GetParam().handed_off);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EscapeForDefaultHandler,
    testing::Values(
        // As the URL parser serializes them: quotes and spaces stay literal in opaque paths.
        EscapeCase{"QuoteBreakingOutOfOutlooksArgument",
                   R"(mailto:victim@example.com" /a "C:\secret.txt)",
                   "mailto:victim@example.com%22%20/a%20%22C:%5Csecret.txt"},
        EscapeCase{"QuoteAddingAFlag", R"(tel:+15550100" --evil-flag "x)",
                   "tel:+15550100%22%20--evil-flag%20%22x"},
        EscapeCase{"ShellMetacharacters", "mailto:a@b.example?body=1&2|3^4<5>6`7{8}9",
                   "mailto:a@b.example?body=1&2%7C3%5E4%3C5%3E6%607%7B8%7D9"},
        EscapeCase{"ControlsAndDelete", "tel:1\t2\n3\x7f", "tel:1%092%0A3%7F"},
        EscapeCase{"StrayPercentSigns", "tel:%zz%4%", "tel:%25zz%254%25"},
        // Unchanged: valid escapes, the URL syntax's own characters, ordinary URLs.
        EscapeCase{"ValidEscapesStay", "mailto:a@b.example?subject=Hello%20there%2a",
                   "mailto:a@b.example?subject=Hello%20there%2a"},
        EscapeCase{"OrdinaryUrl", "https://example.com/a/b?c=d&e='f'(g)*!$;,=@~#frag#ment",
                   "https://example.com/a/b?c=d&e='f'(g)*!$;,=@~#frag#ment"},
        EscapeCase{"Ipv6Host", "http://[::1]:8080/", "http://[::1]:8080/"},
        EscapeCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<EscapeCase>& row) { return row.param.name; });

}  // namespace
