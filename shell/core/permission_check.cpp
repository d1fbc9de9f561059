#include "permission_check.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "url/origin.hpp"

namespace shell {
namespace {

/// The URL's port, or its scheme's default when it has none; nullopt for a scheme without a
/// default port and no explicit one.
std::optional<std::uint16_t> effective_port(const url::Url& page) {
  if (page.port_number()) {
    return page.port_number();
  }
  return url::default_port(page.scheme());
}

bool window_matches(const CommandRule& rule, std::string_view window_label) {
  return std::any_of(rule.windows.begin(), rule.windows.end(), [&](const std::string& window) {
    return window == "*" || window == window_label;
  });
}

/// A plain string prefix would let "https://a.example" cover "https://a.example.evil/", so the
/// match has to end where a URL component ends.
bool prefix_matches(std::string_view prefix, std::string_view href) {
  if (prefix.empty() || !href.starts_with(prefix)) {
    return false;
  }
  if (prefix.back() == '/' || href.size() == prefix.size()) {
    return true;
  }
  const char next = href[prefix.size()];
  return next == '/' || next == '?' || next == '#';
}

bool page_matches(const CommandRule& rule, const url::Url* page_url) {
  if (page_url == nullptr) {
    return false;
  }
  return std::any_of(
      rule.page_url_prefixes.begin(), rule.page_url_prefixes.end(),
      [&](const std::string& prefix) { return prefix_matches(prefix, page_url->href()); });
}

bool any_rule_matches(const std::map<std::string, std::vector<CommandRule>>& rules,
                      std::string_view command, const url::Url* page_url,
                      std::string_view window_label) {
  const auto found = rules.find(std::string(command));
  if (found == rules.end()) {
    return false;
  }
  return std::any_of(found->second.begin(), found->second.end(), [&](const CommandRule& rule) {
    return window_matches(rule, window_label) && page_matches(rule, page_url);
  });
}

}  // namespace

bool is_local_page(const url::Url& page_url, const url::Url& app_url) {
  if (page_url.scheme() == ASSET_SCHEME || page_url.scheme() == BRIDGE_SCHEME) {
    return true;
  }
  // NOTE: not origin equality: a non-special URL has an opaque origin that equals nothing else,
  // yet it can still share scheme, host and port with the application address.
  const std::optional<url::Host> page_host = page_url.parsed_host();
  return page_host.has_value() && page_url.scheme() == app_url.scheme() &&
         page_host == app_url.parsed_host() && effective_port(page_url) == effective_port(app_url);
}

bool rule_allows(std::string_view command, const url::Url* page_url, std::string_view window_label,
                 const PermissionSet& permissions) {
  return any_rule_matches(permissions.allowed_commands, command, page_url, window_label) &&
         !any_rule_matches(permissions.denied_commands, command, page_url, window_label);
}

PermissionVerdict check_permission(std::string_view command, bool extension_command,
                                   const url::Url* page_url, std::string_view window_label,
                                   const url::Url& app_url, const PermissionSet& permissions) {
  // The fetch only reads a channel that an admitted command opened earlier, so the check already
  // happened there.
  if (command == FETCH_CHANNEL_DATA_COMMAND) {
    return PermissionAllowed{};
  }
  const bool remote = page_url == nullptr || !is_local_page(*page_url, app_url);
  if ((extension_command || permissions.application_has_manifest || remote) &&
      !rule_allows(command, page_url, window_label, permissions)) {
    return PermissionRejected{"Command " + std::string(command) + " not allowed by ACL"};
  }
  if (extension_command) {
    return PermissionAllowed{};
  }
  return PermissionToApplication{};
}

}  // namespace shell
