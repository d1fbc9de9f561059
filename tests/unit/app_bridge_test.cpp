// The application's half of the page bridge, end to end: a message in, a JSON reply out.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge_protocol.hpp"
#include "fake_platform.hpp"
#include "page_bridge_scripts.hpp"
#include "permission_check.hpp"
#include "shell/app.hpp"
#include "url/url.hpp"

namespace {

using nlohmann::json;
using namespace std::string_literals;

// In the reply table below, pages under this URL, even with a path, query or fragment, count as
// the app's own, while the same host over plain http is judged remote.
constexpr std::string_view APP_URL = "https://app.vantrel.example/";

/// What the fixture's commands saw.
struct CommandLog {
  // Holds one entry per open_url call, in call order, each being the arguments object that call
  // received; tests use its size to show whether the command ran at all.
  std::vector<json> open_url_calls;
};

/// An application with an `opener`-like extension whose open_url records its arguments, plus
/// commands that fail as a value and by throwing.
std::shared_ptr<shell::App> make_app(CommandLog& log, shell::PermissionSet permissions = {}) {
  shell::Config config;
  // This frontend source is the origin that the reply table and the permission rules compare page
  // URLs against.
  config.frontend_source = url::parse(APP_URL).value();
  config.permissions = std::move(permissions);

  shell::Extension opener;
  opener.name = "opener";
  opener.page_script = "/* link click */";
  // The command captures `log` by reference, so the CommandLog must outlive the app. Each call
  // records its arguments and returns the string "opened", which the reply carries as its result.
  opener.commands.push_back(
      {"open_url", [&log](shell::App& /*app*/, const json& arguments) -> shell::CommandResult {
         log.open_url_calls.push_back(arguments);
         return json("opened");
       }});
  opener.commands.push_back(
      {"refuse", [](shell::App& /*app*/, const json& /*arguments*/) -> shell::CommandResult {
         // The failure text holds quotes and a comma, so the error-reply test shows that it
         // reaches the page escaped yet unchanged.
         return result::Failure(std::string("no, \"never\""));
       }});
  // Careless on purpose: it reads `url` as a string whatever the page sent.
  opener.commands.push_back(
      {"careless", [](shell::App& /*app*/, const json& arguments) -> shell::CommandResult {
         // at() throws when `url` is missing, and get<std::string>() throws when it is not a
         // string; the test sends a url of 5 to drive that throw into an error reply.
         return json(arguments.at("url").get<std::string>());
       }});

  // quiet has no commands and no page script: any quiet: command is "not found", and page_scripts
  // yields no entry for it.
  shell::Extension quiet;
  quiet.name = "quiet";
  shell::Extension other;
  other.name = "other";
  other.page_script = "/* other */";

  // Extensions are listed in this order, and page_scripts emits their scripts in the same order.
  return std::make_shared<shell::App>(std::move(config),
                                      std::vector<shell::Extension>{opener, quiet, other},
                                      std::make_shared<test::FakePlatform>());
}

std::string handle(shell::App& app, std::string_view page, std::string_view message,
                   std::string window = "main") {
  // Every call comes from window "main" unless a test names another window; the permission rules
  // match on this window name as well as on the page.
  return app.handle_bridge_message(shell::PageContext{window, page}, message);
}

std::string request(std::string_view command, int id = 1) {
  return json{{"id", id}, {"command", command}, {"arguments", {{"url", "https://x.example/"}}}}
      .dump();
}

struct ReplyCase {
  const char* name;
  std::string_view page;
  std::string message;
  json reply;
};

class HandleBridgeMessageTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(HandleBridgeMessageTest, RepliesAndRunsNothing) {
  const ReplyCase& c = GetParam();
  CommandLog log;
  const auto app = make_app(log);
  // Every row must end in a reply without running any command, so the log stays empty. The reply
  // must parse as JSON before it is compared.
  const std::string reply = handle(*app, c.page, c.message);
  ASSERT_TRUE(json::accept(reply)) << reply;
  EXPECT_EQ(json::parse(reply), c.reply);
  EXPECT_TRUE(log.open_url_calls.empty());
}

json error_reply(json id, std::string text) {
  // The id is passed through as the row gives it, including null when the message's id could not
  // be read.
  return {{"id", std::move(id)}, {"error", text}};
}

// No permissions are granted here. Local pages calling opener commands that exist are refused by
// the ACL, while unknown commands and application commands are "not found". Remote pages, an empty
// page URL and an unparsable one are refused even for commands that do not exist. The fetch
// channel command answers with a null result from both local and remote pages. Decoder failures
// keep the id when it could be read.
INSTANTIATE_TEST_SUITE_P(
    Table, HandleBridgeMessageTest,
    ::testing::Values(
        ReplyCase{"LocalOpenUrl", "https://app.vantrel.example/work?x#y",
                  request("opener:open_url", 7),
                  error_reply(7, "Command opener:open_url not allowed by ACL")},
        ReplyCase{"LocalApplicationCommand", APP_URL, request("save", 8),
                  error_reply(8, "Command save not found")},
        ReplyCase{"LocalUnknownCommandOfKnownExtension", APP_URL, request("opener:nope"),
                  error_reply(1, "Command opener:nope not found")},
        ReplyCase{"LocalExtensionWithoutCommands", APP_URL, request("quiet:anything"),
                  error_reply(1, "Command quiet:anything not found")},
        ReplyCase{"RemoteOpenUrl", "https://evil.example/", request("opener:open_url"),
                  error_reply(1, "Command opener:open_url not allowed by ACL")},
        ReplyCase{"RemoteApplicationCommand", "http://app.vantrel.example/", request("save"),
                  error_reply(1, "Command save not allowed by ACL")},
        ReplyCase{"PageWithoutUrl", "", request("save"),
                  error_reply(1, "Command save not allowed by ACL")},
        ReplyCase{"UnparsablePageUrl", "https://[::1/", request("save"),
                  error_reply(1, "Command save not allowed by ACL")},
        ReplyCase{"FetchFromLocalPage", APP_URL, request(shell::FETCH_CHANNEL_DATA_COMMAND, 3),
                  json{{"id", 3}, {"result", nullptr}}},
        ReplyCase{"FetchFromRemotePage", "https://evil.example/",
                  request(shell::FETCH_CHANNEL_DATA_COMMAND, 4),
                  json{{"id", 4}, {"result", nullptr}}},
        ReplyCase{"NotJson", APP_URL, "{",
                  error_reply(nullptr, "The bridge message is not valid JSON")},
        // A message the decoder refuses still answers the call whose id it carries.
        ReplyCase{"LoneSurrogateKeepsId", APP_URL, R"({"id":11,"command":"opener:open_url\udc00"})",
                  error_reply(11, "The bridge message is not valid JSON")},
        ReplyCase{"NulKeepsId", APP_URL, "{\"id\":12,\"command\":\"save\0\"}"s,
                  error_reply(12, "The bridge message is not valid JSON")},
        ReplyCase{"TooDeepKeepsId", APP_URL,
                  R"({"id":13,"command":"opener:open_url","arguments":{"url":)" +
                      std::string(200, '[') + std::string(200, ']') + "}}",
                  error_reply(13, "The bridge message is nested deeper than 128 levels")},
        ReplyCase{"TooLargeKeepsId", APP_URL,
                  R"({"id":14,"command":"opener:open_url","arguments":{"url":")" +
                      std::string(shell::MAX_BRIDGE_MESSAGE_BYTES, 'x') + "\"}}",
                  error_reply(14, "The bridge message is larger than 1048576 bytes")},
        ReplyCase{"EmptyCommandKeepsId", APP_URL, R"({"id":9,"command":""})",
                  error_reply(9, "The bridge message has an empty command")},
        ReplyCase{"HostileName", APP_URL, request("\"}\n<\xc3\xb6>"),
                  error_reply(1, "Command \"}\n<\xc3\xb6> not found")}),
    [](const ::testing::TestParamInfo<ReplyCase>& row) { return row.param.name; });

// A rule that lets the app's pages in window "main" run the opener's commands.
shell::PermissionSet allow_opener_in_main() {
  shell::PermissionSet permissions;
  for (const char* command : {"opener:open_url", "opener:refuse", "opener:careless"}) {
    // Each of the three commands gets one rule pairing window "main" with the app's URL, so the
    // same page in any other window fails the ACL.
    permissions.allowed_commands[command] = {shell::CommandRule{{"main"}, {std::string(APP_URL)}}};
  }
  return permissions;
}

TEST(HandleBridgeMessage, AllowedCommandRunsWithItsArguments) {
  CommandLog log;
  const auto app = make_app(log, allow_opener_in_main());

  // The reply wraps the command's return value under "result" with the request's id, and the
  // command receives exactly the request's arguments.
  EXPECT_EQ(json::parse(handle(*app, APP_URL, request("opener:open_url", 5))),
            (json{{"id", 5}, {"result", "opened"}}));
  ASSERT_EQ(log.open_url_calls.size(), 1U);
  EXPECT_EQ(log.open_url_calls[0], (json{{"url", "https://x.example/"}}));

  // The same call from another window, or without arguments, is judged and run on its own terms.
  EXPECT_EQ(json::parse(handle(*app, APP_URL, request("opener:open_url", 6), "settings")),
            error_reply(6, "Command opener:open_url not allowed by ACL"));
  // When the arguments member is absent, the command still runs and receives an empty object, as
  // the second log entry shows.
  EXPECT_EQ(json::parse(handle(*app, APP_URL, R"({"id":2,"command":"opener:open_url"})")),
            (json{{"id", 2}, {"result", "opened"}}));
  ASSERT_EQ(log.open_url_calls.size(), 2U);
  EXPECT_EQ(log.open_url_calls[1], json::object());
}

TEST(HandleBridgeMessage, AllowedCommandFailuresBecomeErrorReplies) {
  CommandLog log;
  const auto app = make_app(log, allow_opener_in_main());

  // A command's Failure value becomes the error text word for word, quotes included.
  EXPECT_EQ(json::parse(handle(*app, APP_URL, request("opener:refuse", 1))),
            error_reply(1, "no, \"never\""));

  // careless throws because url is 5. The app turns the exception into an error reply under the
  // same id, prefixed "Command opener:careless failed: "; the test does not fix the wording that
  // follows.
  const json thrown = json::parse(
      handle(*app, APP_URL, R"({"id":2,"command":"opener:careless","arguments":{"url":5}})"));
  EXPECT_EQ(thrown["id"], 2);
  EXPECT_TRUE(thrown["error"].get<std::string>().starts_with("Command opener:careless failed: "))
      << thrown;
}

TEST(PageScripts, TransportAndBridgeFirstThenExtensionScriptsInOrder) {
  CommandLog log;
  const auto app = make_app(log);

  // The first entry is the given transport followed by the bridge script. Then comes each
  // extension's page_script in extension order, so opener and other give three scripts in all.
  const std::vector<std::string> scripts = app->page_scripts(shell::webkit_transport_script());
  ASSERT_EQ(scripts.size(), 3U);
  EXPECT_EQ(scripts[0],
            std::string(shell::webkit_transport_script()) + std::string(shell::bridge_script()));
  EXPECT_EQ(scripts[1], "/* link click */");
  EXPECT_EQ(scripts[2], "/* other */");

  // A transport whose last line is a comment must not swallow the bridge's first line.
  EXPECT_EQ(app->page_scripts("// t")[0], "// t\n" + std::string(shell::bridge_script()));
}

TEST(PageScripts, EmbeddedScriptsAreTheRealFiles) {
  // All three embedded scripts must begin with the same header comment and end with a closed
  // function call plus a newline.
  for (const std::string_view script : {shell::bridge_script(), shell::webkit_transport_script(),
                                        shell::webview2_transport_script()}) {
    EXPECT_TRUE(script.starts_with("// Page bridge")) << script.substr(0, 80);
    EXPECT_TRUE(script.ends_with("})();\n")) << script.substr(script.size() - 20);
  }
  // Each script is checked for one marker of its role: the bridge's invoke name, WebKit's
  // messageHandlers, and WebView2's chrome.webview object.
  EXPECT_NE(shell::bridge_script().find("__VANTREL_INVOKE__"), std::string_view::npos);
  EXPECT_NE(shell::webkit_transport_script().find("messageHandlers"), std::string_view::npos);
  EXPECT_NE(shell::webview2_transport_script().find("chrome?.webview"), std::string_view::npos);
}

}  // namespace
