// The shell's configuration object: everything an application built on the shell declares, as one
// plain value. The application builds it once and hands it to the run operation, which owns it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "semver/semver.hpp"
#include "url/url.hpp"

namespace shell {

/// An image of width × height pixels, 4 bytes per pixel in the order red, green, blue, alpha,
/// rows from top to bottom.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;

  friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

enum class Theme : std::uint8_t { light, dark };
enum class ScrollBarStyle : std::uint8_t { default_style, fluent_overlay };

/// A window to create. Every member starts at the value the configuration format gives a key that
/// is absent, so an application sets only what it means; sizes are logical pixels of the client
/// area.
struct WindowConfig {
  std::string label = "main";
  bool create = true;
  /// An app page: a name resolved against the frontend source (see resolve_start_page).
  std::string url = "index.html";
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x;
  std::optional<double> y;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<bool> prevent_overflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title = "";
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> window_classname;
  bool no_redirection_bitmap = false;
  std::optional<Theme> theme;
  /// Replaces the shell's default web-view arguments entirely when set.
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  std::optional<std::string> window_effects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<url::Url> proxy_url;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
  std::optional<std::uint32_t> background_color;  // 0xRRGGBBAA
  bool javascript_disabled = false;
  std::optional<std::string> data_directory;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::default_style;
  bool general_autofill_enabled = true;
};

struct Identity {
  std::string product_name;
  std::string version;
  /// Reverse-domain application identifier; names the web view's data folder.
  std::string identifier;
  std::optional<std::string> main_binary_name;
  std::optional<std::string> schema;
};

enum class WebviewInstallMode : std::uint8_t {
  download_bootstrapper,
  embed_bootstrapper,
  offline_installer,
  fixed_runtime,
  skip
};

struct PackagingSettings {
  std::vector<std::string> icons;
  WebviewInstallMode webview_install_mode = WebviewInstallMode::download_bootstrapper;
  bool webview_install_silent = true;
};

enum class BridgePattern : std::uint8_t { brownfield };

struct SecurityConfig {
  std::optional<std::string> content_security_policy;
  std::optional<std::string> dev_content_security_policy;
  bool freeze_prototype = false;
  bool disable_served_page_policy_modification = false;
  BridgePattern pattern = BridgePattern::brownfield;
  bool file_protocol_enabled = false;
  std::vector<std::string> file_protocol_scope;
  std::vector<std::string> capabilities;
  std::optional<std::map<std::string, std::string>> headers;
};

/// Content the shell could serve to pages itself, with the policy hashes of each page.
struct AssetTable {
  std::map<std::string, std::vector<std::uint8_t>> assets;
  std::vector<std::string> global_hashes;
  std::map<std::string, std::vector<std::string>> page_hashes;
};

/// A rule that allows or denies a command for windows (by label) and pages (by URL prefix); how
/// they match is rule_allows in permission_check.hpp.
struct CommandRule {
  std::vector<std::string> windows;
  std::vector<std::string> page_url_prefixes;
};

/// The access-control data consulted for every call through the page bridge.
struct PermissionSet {
  std::map<std::string, std::vector<std::string>> manifests;  // owner → permission names
  bool application_has_manifest = false;
  std::map<std::string, std::vector<CommandRule>> allowed_commands;
  std::map<std::string, std::vector<CommandRule>> denied_commands;
  std::map<std::string, std::vector<std::string>> command_scopes;
  std::vector<std::string> global_scopes;

  bool empty() const {
    return manifests.empty() && !application_has_manifest && allowed_commands.empty() &&
           denied_commands.empty() && command_scopes.empty() && global_scopes.empty();
  }
};

struct PackageInfo {
  std::string name;
  semver::Version version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

struct Config {
  Identity identity;
  std::vector<WindowConfig> windows;
  /// Where the application's pages come from.
  url::Url frontend_source;
  std::optional<url::Url> dev_url;
  PackagingSettings packaging;
  /// extension name → its settings section, as JSON text
  std::map<std::string, std::string> extension_settings;
  SecurityConfig security;
  PackageInfo package_info;
  /// The icon of every window that names none of its own. When absent, the run operation asks the
  /// back end for its default (the executable's own icon); it stays absent when there is none.
  std::optional<RgbaImage> default_window_icon;
  AssetTable assets;
  PermissionSet permissions;
  std::optional<std::vector<std::string>> page_scripts;
};

}  // namespace shell
