// The application's half of the page bridge: answering calls and listing the scripts that carry
// them.
#include <exception>
#include <string>
#include <utility>
#include <variant>

#include "bridge_protocol.hpp"
#include "page_bridge_scripts.hpp"
#include "permission_check.hpp"
#include "shell/app.hpp"
#include "url/url.hpp"

namespace shell {
namespace {

/// The command that a page calls by `wire_name`, or nullptr. A known extension with an unknown
/// command ("opener:nope") finds nothing, so such a name counts as an application command.
const Command* find_command(const std::vector<Extension>& extensions, std::string_view wire_name) {
  for (const Extension& extension : extensions) {
    const std::string_view name = extension.name;
    if (wire_name.size() <= name.size() || !wire_name.starts_with(name) ||
        wire_name[name.size()] != ':') {
      continue;
    }
    const std::string_view command_name = wire_name.substr(name.size() + 1);
    for (const Command& command : extension.commands) {
      if (command.name == command_name) {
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

std::string App::handle_bridge_message(const PageContext& page, std::string_view message) {
  auto decoded = decode_bridge_request(message);
  if (!decoded) {
    return encode_bridge_error(decoded.error().id, decoded.error().message);
  }
  const BridgeRequest& request = *decoded;

  // A URL we cannot parse is treated as a remote page, which may call nothing without a rule.
  const auto page_url = url::parse(page.page_url);
  const Command* command = find_command(extensions_, request.command);
  const bool extension_command =
      command != nullptr || request.command == FETCH_CHANNEL_DATA_COMMAND;
  const PermissionVerdict verdict =
      check_permission(request.command, extension_command, page_url ? &page_url.value() : nullptr,
                       page.window_label, config_.frontend_source, config_.permissions);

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
