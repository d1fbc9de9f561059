// Extensions: named units registered on the builder, each with an optional navigation hook, page
// script, commands and a set-up step that receives the extension's settings section.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "result/result.hpp"
#include "url/url.hpp"

namespace shell {

class App;
class WebView;

/// Decides a top-level navigation of `web_view` to `target`: true lets it proceed. Called on the
/// UI thread; it must not block.
using NavigationHook = std::function<bool(const WebView& web_view, const url::Url& target)>;

/// What a command answers: a JSON result, or an error text that the page's call fails with.
using CommandResult = result::Result<nlohmann::json, std::string>;

/// A command an extension offers through the page bridge. On the wire it is called
/// "<extension>:<command>" (see command_wire_name).
struct Command {
  std::string name;
  std::function<CommandResult(App& app, const nlohmann::json& arguments)> run;
};

struct Extension {
  /// Unique within the builder.
  std::string name;
  /// Absent: the extension allows every navigation.
  NavigationHook on_navigation;
  /// JavaScript injected at document start into every frame, after the page bridge's own script.
  std::optional<std::string> page_script;
  std::vector<Command> commands;
  /// Runs while the application is built, in registration order, with the extension's settings
  /// section (JSON text) or nullopt; an error aborts the run operation.
  std::function<result::Status<std::string>(App& app, const std::optional<std::string>& settings)>
      setup;
};

/// The name under which a page calls `command` of `extension`: "<extension>:<command>". Names
/// without a registered extension prefix are application commands.
std::string command_wire_name(std::string_view extension, std::string_view command);

}  // namespace shell
