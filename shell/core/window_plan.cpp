/*
 * Turns the configuration's windows into the plans a back end applies, in configuration order.
 * plan_windows skips windows not marked for creation. For each remaining window it normalises the
 * layout, resolves the start page against the frontend source and composes the browser arguments,
 * and the first failure ends the whole plan. The profile and cache folders come from the
 * platform's local data and cache folders joined with the application identifier, unless the
 * window names its own data directory. The page scripts are computed once and copied into every
 * plan.
 */
#include "window_plan.hpp"

#include <utility>

#include "browser_arguments.hpp"
#include "platform.hpp"
#include "shell/app.hpp"

namespace shell {
namespace {

/// The profile folder: the one the window names, else the user's local data folder joined with
/// the application's identifier.
std::optional<std::string> profile_folder(const WindowConfig& window, const std::string& identifier,
                                          const std::optional<std::string>& local_data) {
  // A folder the window names is used as it is, even when the local data folder or the identifier
  // is unknown.
  if (window.data_directory) {
    return window.data_directory;
  }
  // Without all three parts no folder is made up, and nullopt leaves the profile to the system web
  // view.
  if (!local_data || local_data->empty() || identifier.empty()) {
    return std::nullopt;
  }
  return join_folder(*local_data, identifier);
}

}  // namespace

result::Result<url::Url, url::ParseError> resolve_start_page(std::string_view app_page,
                                                             const url::Url& frontend_source) {
  // The default page name stands for the frontend source itself, so the first request goes to
  // the application address as written ("/"), not to "/index.html".
  if (app_page == "index.html") {
    return frontend_source;
  }
  return url::parse(app_page, &frontend_source);
}

std::string join_folder(std::string_view folder, std::string_view name) {
  const char separator = folder.find('\\') != std::string_view::npos ? '\\' : '/';
  std::string joined(folder);
  // No separator goes after an empty folder or one already ending in either separator, so "/data/"
  // with "app" gives "/data/app" and "" gives "app".
  if (!joined.empty() && joined.back() != '\\' && joined.back() != '/') {
    joined.push_back(separator);
  }
  joined.append(name);
  return joined;
}

result::Result<std::vector<WindowPlan>, RunError> plan_windows(const App& app) {
  const Config& config = app.config();
  const Platform& platform = app.platform();
  const std::string& identifier = config.identity.identifier;
  const auto local_data = platform.user_folder(UserFolder::local_data);
  const auto cache = platform.user_folder(UserFolder::cache);
  // Computed once, before the loop, as the same scripts go into every plan.
  const std::vector<std::string> page_scripts =
      app.page_scripts(platform.bridge_transport_script());

  std::vector<WindowPlan> plans;
  for (const WindowConfig& window : config.windows) {
    if (!window.create) {
      continue;
    }
    auto layout = normalise_window(window);
    if (!layout) {
      return result::Failure(layout.error());
    }
    const auto start_page = resolve_start_page(window.url, config.frontend_source);
    if (!start_page) {
      return result::Failure(RunError{"the start page \"" + window.url + "\" does not resolve: " +
                                      std::string(url::describe(start_page.error()))});
    }
    auto arguments = compose_browser_arguments(window);
    if (!arguments) {
      return result::Failure(RunError{"the web view's browser arguments: " + arguments.error()});
    }
    WindowPlan plan{
        .label = window.label,
        .layout = std::move(layout).value(),
        .web_view = web_view_options(window),
        .start_url = start_page->href(),
        .data_folder = profile_folder(window, identifier, local_data),
        .cache_folder = std::nullopt,
        .browser_arguments = std::move(arguments).value(),
        .page_scripts = page_scripts,
    };
    // A window with its own data directory gets no cache folder, leaving the cache to the web view
    // rather than to the identifier's folder.
    if (cache && !cache->empty() && !identifier.empty() && !window.data_directory) {
      plan.cache_folder = join_folder(*cache, identifier);
    }
    plans.push_back(std::move(plan));
  }
  // Also reached when every window has create off or the list is empty.
  if (plans.empty()) {
    return result::Failure(RunError{"the configuration declares no window to create"});
  }
  return plans;
}

}  // namespace shell
