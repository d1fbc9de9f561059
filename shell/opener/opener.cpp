#include "opener.hpp"

#include <memory>
#include <string>
#include <utility>

#include "embedded/link_click_script.hpp"
#include "handoff_escape.hpp"
#include "platform.hpp"
#include "shell/fatal.hpp"

namespace shell::opener {
namespace {

// The open-URL command: the page gets its answer at once, and how the open ends is not reported.
CommandResult open_url(App& app, const nlohmann::json& arguments) {
  const auto url = arguments.find("url");
  if (url == arguments.end() || !url->is_string()) {
    return result::Failure{
        std::string("invalid args `url` for command `open_url`: expected a string")};
  }
  // A worker that cannot start fails the page's call.
  const auto handed_off = hand_off(app.shared_from_this(), url->get<std::string>());
  if (!handed_off) {
    return result::Failure{"could not start a worker: " + handed_off.error().describe()};
  }
  return nlohmann::json(nullptr);
}

}  // namespace

Extension extension() {
  return Extension{
      .name = std::string(EXTENSION_NAME),
      .on_navigation = {},
      .page_script = std::string(embedded::link_click_script_text()),
      .commands = {Command{.name = std::string(OPEN_URL_COMMAND), .run = open_url}},
      .setup = {},
  };
}

result::Status<OsError> open_with_default_handler(const App& app, std::string_view url) {
  if (app.find_extension(EXTENSION_NAME) == nullptr) {
    fatal("the `opener` extension is not registered");
  }
  return app.platform().open_with_default_handler(escape_for_default_handler(url));
}

result::Status<OsError> hand_off(std::shared_ptr<App> app, std::string url) {
  // The job holds a reference of its own; ours keeps the pool alive while submit() runs, even if
  // the job is destroyed unrun.
  SubmitResult submitted = app->blocking_pool().submit(
      [app, url = std::move(url)] { (void)open_with_default_handler(*app, url); });
  if (submitted.outcome == SubmitOutcome::spawn_failed) {
    return result::Failure(std::move(submitted.error));
  }
  return {};
}

result::Status<OsError> hand_off(const WebView& from, std::string url) {
  std::shared_ptr<App> app = from.app();
  if (app == nullptr || !from.take_hand_off()) {
    return {};
  }
  return hand_off(std::move(app), std::move(url));
}

}  // namespace shell::opener
