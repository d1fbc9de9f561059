// The window seam between the platform-neutral shell and a windowing back end (GTK + WebKitGTK on
// Linux, Win32 + WebView2 on Windows, a null back end for tools and tests). The core decides what
// each window is (window_plan.hpp); a back end applies those plans and reports events back
// through the application's doors (app.hpp). The build links exactly one back end; tests supply
// a fake.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result/result.hpp"
#include "shell/errors.hpp"
#include "window_plan.hpp"

namespace shell {

class App;

/// Folders the system keeps for the current user.
enum class UserFolder : std::uint8_t {
  local_data,  // application data that stays on this machine
  cache,       // data that may be thrown away
};

class Platform {
 public:
  virtual ~Platform() = default;

  /// Creates a window for each plan, in order, runs the event loop on the calling thread and ends
  /// the process with the loop's exit status. Returns only when something fails before the loop
  /// runs.
  virtual RunError run(std::shared_ptr<App> app, std::vector<WindowPlan> plans) = 0;

  /// Opens `uri` with the system's default handler for it, naming no particular application.
  /// Blocking: call it on a blocking worker, never on the UI thread.
  virtual result::Status<OsError> open_with_default_handler(std::string_view uri) = 0;

  /// The user's folder of the given kind, or nullopt when the system cannot tell it or keeps no
  /// such folder apart.
  virtual std::optional<std::string> user_folder(UserFolder kind) const = 0;

  /// The back end's half of the page bridge: the page script through which the bridge's messages
  /// reach this back end (empty for a back end without web views).
  virtual std::string_view bridge_transport_script() const = 0;

  /// The window icon for a configuration that brings none: the executable's own icon, decoded;
  /// nullopt when there is none or it cannot be read. Tied to no window: callable before run().
  virtual std::optional<RgbaImage> default_window_icon() const = 0;
};

}  // namespace shell
