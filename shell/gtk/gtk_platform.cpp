// The Linux back end: GTK 3 and WebKitGTK 4.1, with GIO for the default handlers.
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gobject_ptr.hpp"
#include "main_window.hpp"
#include "page_bridge_scripts.hpp"
#include "platform.hpp"
#include "shell/app.hpp"
#include "shell/builder.hpp"
#include "web_environment.hpp"

namespace shell {
namespace gtk {
namespace {

/// A web context and the profile folders it was made for.
struct SharedContext {
  std::optional<std::string> data_folder;
  std::optional<std::string> cache_folder;
  GObjectPtr<WebKitWebContext> context;
};

class GtkPlatform final : public Platform {
 public:
  RunError run(std::shared_ptr<App> app, std::vector<WindowPlan> plans) override {
    if (gtk_init_check(nullptr, nullptr) == FALSE) {
      return RunError{"GTK could not be initialised (no display?)"};
    }
    // Windows with the same profile folders share one context: two contexts over the same
    // storage would each run a network process over the same files.
    std::vector<SharedContext> contexts;
    std::vector<std::unique_ptr<MainWindow>> windows;
    for (WindowPlan& plan : plans) {
      auto shared = std::find_if(contexts.begin(), contexts.end(), [&](const SharedContext& c) {
        return c.data_folder == plan.data_folder && c.cache_folder == plan.cache_folder;
      });
      if (shared == contexts.end()) {
        contexts.push_back(SharedContext{plan.data_folder, plan.cache_folder,
                                         create_web_context(plan, app->config())});
        shared = std::prev(contexts.end());
      }
      windows.push_back(MainWindow::create(app, std::move(plan), shared->context.get()));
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

  std::optional<std::string> user_folder(UserFolder kind) const override {
    const gchar* folder =
        kind == UserFolder::local_data ? g_get_user_data_dir() : g_get_user_cache_dir();
    if (folder == nullptr || *folder == '\0') {
      return std::nullopt;
    }
    return folder;
  }

  std::string_view bridge_transport_script() const override { return webkit_transport_script(); }
};

}  // namespace
}  // namespace gtk

std::shared_ptr<Platform> make_native_platform() {
  return std::make_shared<gtk::GtkPlatform>();
}

}  // namespace shell
