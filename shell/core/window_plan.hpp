// What a back end needs to create one window, decided by the core from the configuration and the
// platform's answers: the back end only applies it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result/result.hpp"
#include "shell/config.hpp"
#include "shell/errors.hpp"
#include "url/url.hpp"
#include "window_layout.hpp"

namespace shell {

class App;

struct WindowPlan {
  /// The window's identifier within the shell (permission rules match windows by it).
  std::string label;
  /// Placement, size, state and flags, normalised (window_layout.hpp).
  WindowLayout layout;
  /// What the web view is told.
  WebViewOptions web_view;
  /// The first page the web view loads.
  std::string start_url;
  /// Where the web view keeps its profile; nullopt: the system web view's default place.
  std::optional<std::string> data_folder;
  /// Where the web view keeps its cache, for web views that keep it apart from the profile;
  /// nullopt: the system web view decides.
  std::optional<std::string> cache_folder;
  /// Command-line arguments for a Chromium-based system web view.
  std::string browser_arguments;
  /// Scripts to inject at document start into every frame, in this order.
  std::vector<std::string> page_scripts;
};

/// The plans of the windows the configuration creates, in its order. Fails, with what could not
/// be resolved, when an entry asks for what no back end supports, a start page does not resolve,
/// the browser arguments cannot be composed or no window is to be created.
[[nodiscard]] result::Result<std::vector<WindowPlan>, RunError> plan_windows(const App& app);

/// The start page of a window: the app page "index.html" is the frontend source itself; any other
/// name is resolved as a relative reference against it. Fails when the name does not resolve.
[[nodiscard]] result::Result<url::Url, url::ParseError> resolve_start_page(
    std::string_view app_page, const url::Url& frontend_source);

/// `folder` joined with one more component, `name`, using the separator the folder itself uses
/// ("\" for a folder written with backslashes, "/" otherwise).
std::string join_folder(std::string_view folder, std::string_view name);

}  // namespace shell
