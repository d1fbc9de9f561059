// The application's half of the page bridge: answering calls and listing the scripts that carry
// them.
#include <exception>
#include <string>
#include <utility>
#include <variant>

#include "page_bridge_scripts.hpp"
#include "shell/app.hpp"
#include "shell/bridge_protocol.hpp"
#include "shell/permission_check.hpp"
#include "url/url.hpp"

namespace shell {
namespace {

/// The command that a page calls by `wire_name`, or nullptr. A known extension with an unknown
/// command ("opener:nope") finds nothing, so such a name counts as an application command.
const Command* find_command(const std::vector<Extension>& extensions, std::string_view wire_name) {
  for (const Extension& extension : extensions) {
    for (const Command& command : extension.commands) {
      if (command_wire_name(extension.name, command.name) == wire_name) {
        return &command;
      }
    }
  }
  return nullptr;
}

std::string not_found(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

}  // namespace

std::string App::handle_bridge_message(const WebView& web_view, std::string_view message) {
  auto decoded = decode_bridge_request(message);
  if (!decoded) {
    return encode_bridge_error(decoded.error().id, decoded.error().message);
  }
  const BridgeRequest& request = *decoded;

  // A URL we cannot parse is treated as a remote page, which may call nothing without a rule.
  const auto page = url::parse(web_view.current_url());
  const IsExtensionCommand is_extension_command = [this](std::string_view name) {
    return name == FETCH_CHANNEL_DATA_COMMAND || find_command(extensions_, name) != nullptr;
  };
  const PermissionVerdict verdict =
      check_permission(request.command, page ? &page.value() : nullptr, web_view.window_label(),
                       config_.frontend_source, config_.permissions, is_extension_command);

  if (const auto* rejected = std::get_if<PermissionRejected>(&verdict)) {
    return encode_bridge_error(request.id, rejected->message);
  }
  if (std::holds_alternative<PermissionToApplication>(verdict)) {
    // The shell offers no application command handler.
    return encode_bridge_error(request.id, not_found(request.command));
  }
  if (request.command == FETCH_CHANNEL_DATA_COMMAND) {
    // Channels are opened only by commands, and none here opens one: there is nothing to read.
    return encode_bridge_result(request.id, nullptr);
  }

  const Command* command = find_command(extensions_, request.command);
  if (command == nullptr || !command->run) {
    return encode_bridge_error(request.id, not_found(request.command));
  }
  // Commands report failure as values; the catch only keeps a careless one (reading a page's
  // argument of the wrong JSON type, say) from taking the process down with it.
  try {
    const CommandResult outcome = command->run(*this, request.arguments);
    if (!outcome) {
      return encode_bridge_error(request.id, outcome.error());
    }
    return encode_bridge_result(request.id, outcome.value());
  } catch (const std::exception& error) {
    return encode_bridge_error(request.id,
                               "Command " + request.command + " failed: " + error.what());
  }
}

std::vector<std::string> App::page_scripts(std::string_view transport) const {
  // The transport and the bridge go in as one script, so that nothing can ever run between the
  // transport leaving its connect function and the bridge taking it.
  std::string bridge(transport);
  if (!bridge.empty() && bridge.back() != '\n') {
    bridge.push_back('\n');
  }
  bridge.append(bridge_script());

  std::vector<std::string> scripts;
  scripts.push_back(std::move(bridge));
  for (const Extension& extension : extensions_) {
    if (extension.page_script) {
      scripts.push_back(*extension.page_script);
    }
  }
  return scripts;
}

}  // namespace shell
