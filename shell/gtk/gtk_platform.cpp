// The Linux back end: GTK 3 and WebKitGTK 4.1, with GIO for the default handlers.
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "embedded_icon.hpp"
#include "gobject_ptr.hpp"
#include "main_window.hpp"
#include "shell/app.hpp"
#include "shell/platform.hpp"
#include "web_environment.hpp"

namespace shell {
namespace gtk {
namespace {

class GtkPlatform final : public Platform {
 public:
  RunError run(std::shared_ptr<App> app) override {
    if (gtk_init_check(nullptr, nullptr) == FALSE) {
      return RunError{"GTK could not be initialised (no display?)"};
    }
    auto context = create_web_context(app->config());
    std::vector<std::unique_ptr<MainWindow>> windows;
    for (const WindowConfig& config : app->config().windows) {
      if (!config.create) {
        continue;
      }
      auto window = MainWindow::create(app, config, context.get());
      if (!window) {
        return window.error();
      }
      windows.push_back(std::move(window).value());
    }
    if (windows.empty()) {
      return RunError{"the configuration declares no window to create"};
    }
    gtk_main();
    // The last window has closed. Background workers may still be busy with hand-offs; they are
    // not waited for.
    std::exit(EXIT_SUCCESS);
  }

  result::Status<OsError> open_with_default_handler(std::string_view uri) override {
    const std::string text(uri);
    GErrorPtr error;
    if (g_app_info_launch_default_for_uri(text.c_str(), nullptr, error.out()) == FALSE) {
      return result::Failure{
          OsError{error ? error.get()->code : 0, error ? error.get()->message : "no handler"}};
    }
    return {};
  }
};

}  // namespace
}  // namespace gtk

std::shared_ptr<Platform> make_native_platform() {
  return std::make_shared<gtk::GtkPlatform>();
}

std::optional<RgbaImage> load_default_window_icon() {
  return decode_embedded_app_icon();
}

}  // namespace shell
