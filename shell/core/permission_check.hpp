// The permission check that admits or refuses every call a page makes through the page bridge.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "shell/config.hpp"
#include "url/url.hpp"

namespace shell {

/// The shell's own local protocols: the one that would serve the asset table and the one that
/// carries page-bridge calls where a back end needs a protocol for them.
inline constexpr std::string_view ASSET_SCHEME = "asset";
inline constexpr std::string_view BRIDGE_SCHEME = "ipc";

/// The shell's internal command that reads data from a channel an earlier command opened; it is
/// exempt from the check.
inline constexpr std::string_view FETCH_CHANNEL_DATA_COMMAND = "shell:fetch_channel_data";

struct PermissionAllowed {};        // run the extension's (or the shell's) command
struct PermissionToApplication {};  // hand the call to the application's command handler
struct PermissionRejected {         // fail the call with this text
  std::string message;
};
using PermissionVerdict =
    std::variant<PermissionAllowed, PermissionToApplication, PermissionRejected>;

/// Whether the page at `page_url` is local: a page of the shell's own protocols, or one with the
/// same scheme, host and port as the application address.
bool is_local_page(const url::Url& page_url, const url::Url& app_url);

/// Whether a rule of `permissions` allows `command` for the window labelled `window_label` showing
/// the page at `page_url` (nullptr: a page whose URL could not be read, which no page rule
/// matches). A rule matches a window when its `windows` list holds the label or "*", and a page
/// when one of its `page_url_prefixes` is a prefix of the page's href that ends at a boundary: the
/// prefix ends in "/", or the href ends right after it or goes on with "/", "?" or "#". So the
/// prefix "https://a.example" covers "https://a.example/x" but not "https://a.example.evil/". A
/// matching rule among `denied_commands` outweighs any among `allowed_commands`.
bool rule_allows(std::string_view command, const url::Url* page_url, std::string_view window_label,
                 const PermissionSet& permissions);

/// Admits or refuses the call of `command` (the name as sent) from the page at `page_url` in the
/// window labelled `window_label`. `extension_command` tells whether the name is that of a command
/// of a registered extension or of the shell itself. `page_url` is nullptr when the web view
/// reports a URL that does not parse; such a page is remote.
///
/// An extension (or shell) command, any command when the application has a permission manifest,
/// and any command from a remote page is rejected with "Command <name> not allowed by ACL" unless
/// a rule allows it. The shell's channel-data fetch is exempt and always allowed. What remains is
/// allowed when it is an extension command and goes to the application otherwise.
PermissionVerdict check_permission(std::string_view command, bool extension_command,
                                   const url::Url* page_url, std::string_view window_label,
                                   const url::Url& app_url, const PermissionSet& permissions);

}  // namespace shell
