#include "vantrel/config.hpp"

#include <optional>
#include <source_location>
#include <utility>

#include "result/result.hpp"
#include "semver/semver.hpp"
#include "shell/fatal.hpp"
#include "url/url.hpp"
#include "vantrel/app_address.hpp"
#include "vantrel/identity.hpp"

namespace vantrel {
namespace {

constexpr std::string_view UNWRAP_FAILED = "called `Result::unwrap()` on an `Err` value";

/// The value of a result that cannot fail for the compiled-in data; a failure is fatal.
template <class T, class E>
T unwrap(result::Result<T, E> parsed,
         std::source_location location = std::source_location::current()) {
  if (!parsed) {
    shell::fatal(UNWRAP_FAILED, describe(parsed.error()), location);
  }
  return std::move(parsed).value();
}

/// Sets only what differs from an absent key; the label "main", create, the app page
/// "index.html" and every other field keep the format's defaults.
shell::WindowConfig main_window() {
  shell::WindowConfig window;
  window.title = std::string(PRODUCT_NAME);
  window.width = 1280;
  window.height = 820;
  window.min_width = 900;
  window.min_height = 600;
  window.center = true;
  window.drag_drop_enabled = false;
  return window;
}

/// The narrowest setting throughout: no policy or prototype freezing added to pages, no local
/// files served, no capability declared.
shell::SecurityConfig security() {
  return shell::SecurityConfig{
      .content_security_policy = std::nullopt,
      .dev_content_security_policy = std::nullopt,
      .freeze_prototype = false,
      .disable_served_page_policy_modification = false,
      .pattern = shell::BridgePattern::brownfield,
      .file_protocol_enabled = false,
      .file_protocol_scope = {},
      .capabilities = {},
      .headers = std::nullopt,
  };
}

}  // namespace

shell::Config create_config() {
  shell::Config config;
  config.windows.push_back(main_window());
  config.frontend_source = unwrap(url::parse(VANTREL_APP_URL));

  config.identity = shell::Identity{
      .product_name = std::string(PRODUCT_NAME),
      .version = std::string(VERSION),
      .identifier = std::string(APP_IDENTIFIER),
      .main_binary_name = std::nullopt,
      .schema = std::nullopt,
  };
  config.packaging = shell::PackagingSettings{
      .icons = {"icons/icon.ico"},
      .webview_install_mode = shell::WebviewInstallMode::download_bootstrapper,
      .webview_install_silent = true,
  };
  config.extension_settings = {};
  config.security = security();
  // No default window icon of its own: the shell gives the window the executable's icon, the one
  // the packaging icon list names, as the back end decodes it (absent when it cannot).
  config.default_window_icon = std::nullopt;

  config.package_info = shell::PackageInfo{
      .name = config.identity.product_name,
      .version = unwrap(semver::parse(VERSION)),
      .authors = PRODUCT_NAME,
      .description = DESCRIPTION,
      .package_name = PACKAGE_NAME,
  };

  config.permissions = shell::PermissionSet{};
  config.assets = shell::AssetTable{};
  config.page_scripts = std::nullopt;
  return config;
}

}  // namespace vantrel
