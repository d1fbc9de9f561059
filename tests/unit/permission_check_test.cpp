// Classifying the calling page and admitting bridge commands.
#include "permission_check.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "url/url.hpp"

namespace {

constexpr std::string_view APP = "https://app.vantrel.example/";

url::Url parse_or_die(std::string_view input) {
  auto parsed = url::parse(input);
  EXPECT_TRUE(parsed) << input;
  return parsed ? std::move(parsed).value() : url::Url{};
}

// --- is_local_page --------------------------------------------------------------------------

struct LocalPageCase {
  const char* name;
  std::string_view page;
  bool local;
  std::string_view app = APP;
};

class IsLocalPageTest : public ::testing::TestWithParam<LocalPageCase> {};

TEST_P(IsLocalPageTest, Classifies) {
  const LocalPageCase& c = GetParam();
  EXPECT_EQ(shell::is_local_page(parse_or_die(c.page), parse_or_die(c.app)), c.local) << c.page;
}

INSTANTIATE_TEST_SUITE_P(
    Table, IsLocalPageTest,
    ::testing::Values(
        LocalPageCase{"AppAddressItself", APP, true},
        LocalPageCase{"OtherPathQueryFragment", "https://app.vantrel.example/a/b?c#d", true},
        LocalPageCase{"ExplicitDefaultPort", "https://app.vantrel.example:443/x", true},
        LocalPageCase{"UpperCase", "HTTPS://APP.Vantrel.EXAMPLE/X", true},
        LocalPageCase{"Credentials", "https://u:p@app.vantrel.example/", true},
        LocalPageCase{"HttpOnAppHost", "http://app.vantrel.example/", false},
        LocalPageCase{"HttpOnAppHostPort443", "http://app.vantrel.example:443/", false},
        LocalPageCase{"OtherPort", "https://app.vantrel.example:8443/", false},
        LocalPageCase{"Subdomain", "https://sub.app.vantrel.example/", false},
        LocalPageCase{"ParentDomain", "https://vantrel.example/", false},
        LocalPageCase{"AppHostAsPrefix", "https://app.vantrel.example.evil/", false},
        LocalPageCase{"AssetProtocol", "asset://localhost/index.html", true},
        LocalPageCase{"BridgeProtocol", "ipc://localhost/", true},
        LocalPageCase{"AboutBlank", "about:blank", false},
        LocalPageCase{"DataUrl", "data:text/html,hi", false},
        LocalPageCase{"BlobOfAppOrigin", "blob:https://app.vantrel.example/1234", false},
        // A non-special URL has an opaque origin, yet it can share scheme, host and port.
        LocalPageCase{"NonSpecialSameHostPort", "sc://host:7/x", true, "sc://host:7/"},
        LocalPageCase{"NonSpecialOtherPort", "sc://host/x", false, "sc://host:7/"},
        LocalPageCase{"NonSpecialNoHost", "sc:path", false, "sc:other"},
        LocalPageCase{"AppAddressIpv4", "http://127.0.0.1:80/", true, "http://127.0.0.1/"},
        LocalPageCase{"AppAddressIpv4Spelling", "http://0x7f.1/", true, "http://127.0.0.1/"}),
    [](const ::testing::TestParamInfo<LocalPageCase>& row) { return row.param.name; });

// --- check_permission -----------------------------------------------------------------------

enum class Outcome { allowed, to_application, rejected };

struct Verdict {
  Outcome outcome;
  std::string message;  // for rejected
};

Verdict summarize(const shell::PermissionVerdict& verdict) {
  if (const auto* rejected = std::get_if<shell::PermissionRejected>(&verdict)) {
    return {Outcome::rejected, rejected->message};
  }
  if (std::holds_alternative<shell::PermissionAllowed>(verdict)) {
    return {Outcome::allowed, ""};
  }
  return {Outcome::to_application, ""};
}

// Extension commands as the application would report them: two of the opener's and the shell's
// fetch.
bool known_extension_command(std::string_view name) {
  return name == "opener:open_url" || name == "opener:reveal" ||
         name == shell::FETCH_CHANNEL_DATA_COMMAND;
}

struct OutcomeCase {
  const char* name;
  std::optional<std::string_view> page;  // nullopt: a URL that did not parse
  std::string command;
  Outcome outcome;
  std::string message = "";
  bool application_has_manifest = false;
};

class CheckPermissionTest : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(CheckPermissionTest, DecidesByEmptyPermissionSet) {
  const OutcomeCase& c = GetParam();
  shell::PermissionSet permissions;
  permissions.application_has_manifest = c.application_has_manifest;
  const std::optional<url::Url> page = c.page ? std::optional(parse_or_die(*c.page)) : std::nullopt;

  const Verdict verdict = summarize(
      shell::check_permission(c.command, known_extension_command(c.command),
                              page ? &*page : nullptr, "main", parse_or_die(APP), permissions));
  EXPECT_EQ(verdict.outcome, c.outcome);
  EXPECT_EQ(verdict.message, c.message);
}

const std::string FETCH(shell::FETCH_CHANNEL_DATA_COMMAND);

INSTANTIATE_TEST_SUITE_P(
    Table, CheckPermissionTest,
    ::testing::Values(
        OutcomeCase{"LocalExtensionCommand", APP, "opener:open_url", Outcome::rejected,
                    "Command opener:open_url not allowed by ACL"},
        OutcomeCase{"LocalApplicationCommand", "https://app.vantrel.example/x", "save",
                    Outcome::to_application},
        // A known extension with a command it does not have is an application command.
        OutcomeCase{"LocalUnknownCommandOfKnownExtension", APP, "opener:nope",
                    Outcome::to_application},
        OutcomeCase{"LocalApplicationCommandWithManifest", APP, "save", Outcome::rejected,
                    "Command save not allowed by ACL", true},
        OutcomeCase{"RemoteApplicationCommand", "https://evil.example/", "save", Outcome::rejected,
                    "Command save not allowed by ACL"},
        OutcomeCase{"RemoteExtensionCommand", "http://app.vantrel.example/", "opener:open_url",
                    Outcome::rejected, "Command opener:open_url not allowed by ACL"},
        OutcomeCase{"UnparsablePage", std::nullopt, "save", Outcome::rejected,
                    "Command save not allowed by ACL"},
        // The name is echoed as sent, whatever it holds.
        OutcomeCase{"NameAsSent", "about:blank", "a b\"\n\xc3\xb6", Outcome::rejected,
                    "Command a b\"\n\xc3\xb6 not allowed by ACL"},
        OutcomeCase{"FetchFromLocalPage", APP, FETCH, Outcome::allowed},
        OutcomeCase{"FetchFromRemotePage", "https://evil.example/", FETCH, Outcome::allowed},
        OutcomeCase{"FetchFromUnparsablePage", std::nullopt, FETCH, Outcome::allowed},
        OutcomeCase{"FetchWithManifest", APP, FETCH, Outcome::allowed, "", true}),
    [](const ::testing::TestParamInfo<OutcomeCase>& row) { return row.param.name; });

// --- rules ----------------------------------------------------------------------------------

// The open-URL command is allowed in window "main" on the app's documentation pages, except its
// private part; the application command "save" is allowed for a partner's pages in any window.
shell::PermissionSet rule_fixture() {
  shell::PermissionSet permissions;
  permissions.allowed_commands["opener:open_url"] = {
      shell::CommandRule{{"main"}, {"https://app.vantrel.example/docs/"}}};
  permissions.denied_commands["opener:open_url"] = {
      shell::CommandRule{{"*"}, {"https://app.vantrel.example/docs/private"}}};
  permissions.allowed_commands["save"] = {shell::CommandRule{{"*"}, {"https://partner.example"}}};
  return permissions;
}

struct RuleCase {
  const char* name;
  std::string_view window;
  std::string_view page;
  std::string command;
  Outcome outcome;
};

class RuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RuleTest, Decides) {
  const RuleCase& c = GetParam();
  const url::Url page = parse_or_die(c.page);
  const Verdict verdict =
      summarize(shell::check_permission(c.command, known_extension_command(c.command), &page,
                                        c.window, parse_or_die(APP), rule_fixture()));
  EXPECT_EQ(verdict.outcome, c.outcome) << verdict.message;
  if (c.outcome == Outcome::rejected) {
    EXPECT_EQ(verdict.message, "Command " + c.command + " not allowed by ACL");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RuleTest,
    ::testing::Values(
        RuleCase{"AllowedWindowAndPage", "main", "https://app.vantrel.example/docs/a",
                 "opener:open_url", Outcome::allowed},
        RuleCase{"AllowedAtPrefixItself", "main", "https://app.vantrel.example/docs/",
                 "opener:open_url", Outcome::allowed},
        RuleCase{"OtherWindow", "settings", "https://app.vantrel.example/docs/a", "opener:open_url",
                 Outcome::rejected},
        RuleCase{"OtherPage", "main", "https://app.vantrel.example/doc", "opener:open_url",
                 Outcome::rejected},
        RuleCase{"DeniedPage", "main", "https://app.vantrel.example/docs/private",
                 "opener:open_url", Outcome::rejected},
        RuleCase{"DeniedBelowPage", "main", "https://app.vantrel.example/docs/private/x",
                 "opener:open_url", Outcome::rejected},
        RuleCase{"DeniedPageWithQuery", "main", "https://app.vantrel.example/docs/private?x",
                 "opener:open_url", Outcome::rejected},
        // The deny prefix stops at a path boundary, so a longer segment is not covered by it.
        RuleCase{"DenyPrefixStopsAtBoundary", "main", "https://app.vantrel.example/docs/privateer",
                 "opener:open_url", Outcome::allowed},
        RuleCase{"RuleIsPerCommand", "main", "https://app.vantrel.example/docs/a", "opener:reveal",
                 Outcome::rejected},
        // A rule makes a remote page's application command reach the application.
        RuleCase{"RemoteAllowedApplicationCommand", "any", "https://partner.example/x", "save",
                 Outcome::to_application},
        RuleCase{"RemotePrefixStopsAtHost", "any", "https://partner.example.evil/", "save",
                 Outcome::rejected}),
    [](const ::testing::TestParamInfo<RuleCase>& row) { return row.param.name; });

TEST(RuleAllows, PageThatDidNotParseMatchesNoPageRule) {
  EXPECT_FALSE(shell::rule_allows("save", nullptr, "main", rule_fixture()));
}

}  // namespace
