#include "opener.hpp"

#include <memory>
#include <string>

#include "embedded/link_click_script.hpp"
#include "handoff_escape.hpp"
#include "platform.hpp"
#include "shell/fatal.hpp"

namespace shell::opener {
namespace {

// The open-URL command: the open itself blocks, so it goes to a blocking worker and the page gets
// its answer at once; how the open ends is not reported.
CommandResult open_url(App& app, const nlohmann::json& arguments) {
  const auto url = arguments.find("url");
  if (url == arguments.end() || !url->is_string()) {
    return result::Failure{
        std::string("invalid args `url` for command `open_url`: expected a string")};
  }
  std::shared_ptr<App> keep_alive = app.shared_from_this();
  const SubmitResult submitted =
      app.blocking_pool().submit([app = std::move(keep_alive), target = url->get<std::string>()] {
        (void)open_with_default_handler(*app, target);
      });
  if (submitted.outcome == SubmitOutcome::spawn_failed) {
    return result::Failure{"could not start a worker: " + submitted.error.describe()};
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

}  // namespace shell::opener
