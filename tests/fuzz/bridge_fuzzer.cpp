// libFuzzer target for the page bridge's native half: each input is one raw message, answered by
// App::handle_bridge_message of an application assembled as src/main.cpp assembles it (the
// `opener` extension, the "vantrel-navigation" extension, the compiled-in configuration) on a
// back end that aborts if it is ever asked to open anything. Every message is sent from two pages:
// the application's own page in the main window, and a page of another site.
//
// Beyond the sanitizers' findings, it aborts when a reply breaks one of these properties:
//   - it is one JSON object in ASCII with an "id" member and exactly one of "result" or "error",
//     and nothing else; an error is a string;
//   - its id is the request's id whenever that can be read (see readable_id), and otherwise a
//     number or null;
//   - it carries a result only for the shell's channel-data fetch, which runs nothing: the
//     compiled-in permissions allow no command, so no command ever runs.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge_protocol.hpp"
#include "escaped.hpp"
#include "navigation_guard.hpp"
#include "opener.hpp"
#include "permission_check.hpp"
#include "platform.hpp"
#include "shell/app.hpp"
#include "shell/builder.hpp"
#include "vantrel/config.hpp"

namespace {

using nlohmann::json;

// Reports a broken property and aborts, which libFuzzer records as a crash with the input saved.
[[noreturn]] void violation(const char* property, std::string_view message, std::string_view page,
                            std::string_view reply) {
  std::fprintf(
      stderr, "bridge property violated: %s\n  page:    %s\n  message: \"%s\"\n  reply:   \"%s\"\n",
      property, std::string(page).c_str(), fuzz::escaped(message).c_str(),
      fuzz::escaped(reply).c_str());
  std::abort();
}

/// A back end for a process that shows nothing: no command may reach the system through it.
class NeverOpens final : public shell::Platform {
 public:
  shell::RunError run(std::shared_ptr<shell::App> /*app*/,
                      std::vector<shell::WindowPlan> /*plans*/) override {
    return shell::RunError{"the fuzzer runs no loop"};
  }

  result::Status<shell::OsError> open_with_default_handler(std::string_view uri) override {
    std::fprintf(stderr, "bridge property violated: a command opened \"%s\"\n",
                 fuzz::escaped(uri).c_str());
    std::abort();
  }

  std::optional<std::string> user_folder(shell::UserFolder /*kind*/) const override {
    return std::nullopt;
  }

  std::string_view bridge_transport_script() const override { return {}; }

  std::optional<shell::RgbaImage> default_window_icon() const override { return std::nullopt; }
};

shell::App& application() {
  static const std::shared_ptr<shell::App> app = [] {
    auto built = shell::build(
        shell::Builder(std::make_shared<NeverOpens>())
            .register_extension(shell::opener::extension())
            .register_extension(shell::Extension{.name = "vantrel-navigation",
                                                 .on_navigation = vantrel::allow_navigation}),
        vantrel::create_config());
    if (!built) {
      std::fprintf(stderr, "the application does not build: %s\n",
                   built.error().description.c_str());
      std::abort();
    }
    return std::move(built).value();
  }();
  return *app;
}

std::optional<double> finite_number(const json& value) {
  if (!value.is_number() || !std::isfinite(value.get<double>())) {
    return std::nullopt;
  }
  return value.get<double>();
}

/// The request's id as read here, apart from the decoder: the top-level "id" member of a message
/// that parses as a whole, or else the number between a leading `{"id":` and the next comma or
/// brace, the form in which bridge.js writes every request. A message over the size limit is never
/// parsed, so only the second applies to it.
std::optional<double> readable_id(std::string_view message) {
  if (message.size() <= shell::MAX_BRIDGE_MESSAGE_BYTES) {
    const json parsed = json::parse(message, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_discarded()) {
      if (!parsed.is_object() || !parsed.contains("id")) {
        return std::nullopt;
      }
      return finite_number(parsed["id"]);
    }
  }
  constexpr std::string_view PREFIX = R"({"id":)";
  const std::size_t end = message.find_first_of(",}", PREFIX.size());
  if (!message.starts_with(PREFIX) || end == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view token = message.substr(PREFIX.size(), end - PREFIX.size());
  if (token.find_first_not_of("+-.0123456789Ee \t\n\r") != std::string_view::npos) {
    return std::nullopt;
  }
  return finite_number(json::parse(token, nullptr, /*allow_exceptions=*/false));
}

/// The command of a message that parses as a whole, or nullopt.
std::optional<std::string> readable_command(std::string_view message) {
  const json parsed = json::parse(message, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object() || !parsed.contains("command") || !parsed["command"].is_string()) {
    return std::nullopt;
  }
  return parsed["command"].get<std::string>();
}

void check_reply(std::string_view message, std::string_view page, const std::string& reply) {
  for (const char c : reply) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      violation("the reply is ASCII", message, page, reply);
    }
  }
  const json parsed = json::parse(reply, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) {
    violation("the reply is one JSON object", message, page, reply);
  }
  const bool has_result = parsed.contains("result");
  const bool has_error = parsed.contains("error");
  if (!parsed.contains("id") || has_result == has_error || parsed.size() != 2) {
    violation("the reply has an id and exactly one of result and error", message, page, reply);
  }
  if (has_error && !parsed["error"].is_string()) {
    violation("an error is a string", message, page, reply);
  }

  const json& id = parsed["id"];
  if (const std::optional<double> expected = readable_id(message)) {
    if (!id.is_number() || id.get<double>() != *expected) {
      violation("the reply's id is the request's", message, page, reply);
    }
  } else if (!id.is_null() && !finite_number(id)) {
    violation("the reply's id is a number or null", message, page, reply);
  }

  if (has_result && (readable_command(message) != shell::FETCH_CHANNEL_DATA_COMMAND ||
                     !parsed["result"].is_null())) {
    violation("no command runs", message, page, reply);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // libFuzzer hands over a buffer of exactly `size` bytes, so ASan sees any read past the end.
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  shell::App& app = application();
  for (const std::string_view page : {std::string_view(app.config().frontend_source.href()),
                                      std::string_view("https://elsewhere.example/page")}) {
    const std::string reply = app.handle_bridge_message(shell::PageContext{"main", page}, message);
    check_reply(message, page, reply);
  }
  return 0;
}
