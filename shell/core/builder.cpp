#include "shell/builder.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform.hpp"
#include "shell/app.hpp"
#include "shell/fatal.hpp"
#include "window_plan.hpp"

namespace shell {

Builder::Builder(std::shared_ptr<Platform> platform) : platform_(std::move(platform)) {
  // From the first step of start-up on, an exception that escapes on any thread of the process
  // ends it through the fatal path, as every other fatal failure does.
  std::set_terminate(&report_uncaught_exception);
}

Builder Builder::register_extension(Extension extension) && {
  const bool taken =
      std::any_of(extensions_.begin(), extensions_.end(),
                  [&](const Extension& registered) { return registered.name == extension.name; });
  if (!taken) {
    extensions_.push_back(std::move(extension));
  } else if (!duplicate_name_) {
    // Remembered rather than reported here, so that registration stays a plain chain of calls and
    // the run operation is the one place where assembly errors come out.
    duplicate_name_ = extension.name;
  }
  return std::move(*this);
}

result::Result<std::shared_ptr<App>, RunError> build(Builder builder, Config config) {
  if (builder.duplicate_name_) {
    return result::Failure(
        RunError{"extension \"" + *builder.duplicate_name_ + "\" is registered more than once"});
  }
  if (!config.default_window_icon) {
    config.default_window_icon = builder.platform_->default_window_icon();
  }
  auto app = std::make_shared<App>(std::move(config), std::move(builder.extensions_),
                                   std::move(builder.platform_));
  const auto& settings_by_name = app->config().extension_settings;
  for (const Extension& extension : app->extensions()) {
    if (!extension.setup) {
      continue;
    }
    std::optional<std::string> settings;
    if (const auto found = settings_by_name.find(extension.name); found != settings_by_name.end()) {
      settings = found->second;
    }
    const auto status = extension.setup(*app, settings);
    if (!status) {
      return result::Failure(
          RunError{"extension \"" + extension.name + "\" failed to set up: " + status.error()});
    }
  }
  return app;
}

RunError run(Builder builder, Config config) {
  // Held here as well: the back end must outlive its own run() even if it lets go of the app.
  const std::shared_ptr<Platform> platform = builder.platform_;
  auto built = build(std::move(builder), std::move(config));
  if (!built) {
    return built.error();
  }
  auto plans = plan_windows(**built);
  if (!plans) {
    return plans.error();
  }
  return platform->run(std::move(built).value(), std::move(plans).value());
}

}  // namespace shell
