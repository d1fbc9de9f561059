// The seam between the platform-neutral shell and a windowing back end (GTK + WebKitGTK on Linux,
// Win32 + WebView2 on Windows). The build links exactly one back end; tests supply fakes.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "result/result.hpp"
#include "shell/errors.hpp"
#include "shell/ico_image.hpp"

namespace shell {

class App;

class Platform {
 public:
  virtual ~Platform() = default;

  /// Creates the windows the application's configuration declares, runs the event loop on the
  /// calling thread and ends the process with the loop's exit status. Returns only when something
  /// fails before the loop runs.
  virtual RunError run(std::shared_ptr<App> app) = 0;

  /// Opens `uri` with the system's default handler for it, naming no particular application.
  /// Blocking: call it on a blocking worker, never on the UI thread.
  virtual result::Status<OsError> open_with_default_handler(std::string_view uri) = 0;
};

/// The back end the build selected.
std::shared_ptr<Platform> make_native_platform();

/// The executable's own icon decoded to RGBA, or nullopt when it is missing or unreadable.
std::optional<RgbaImage> load_default_window_icon();

}  // namespace shell
