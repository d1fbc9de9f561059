// The Linux back end: GTK 3 and WebKitGTK 4.1, with GIO for the default handlers.
#include <gio/gio.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cache_base.hpp"
#include "desktop_session.hpp"
#include "gobject_ptr.hpp"
#include "page_bridge_scripts.hpp"
#include "platform.hpp"
#include "profile_identity.hpp"
#include "shell/app.hpp"
#include "shell/builder.hpp"
#include "window_icon.hpp"

namespace shell {
namespace gtk {
namespace {

void on_activate(GApplication* application, gpointer session) {
  static_cast<DesktopSession*>(session)->open_windows(GTK_APPLICATION(application));
}

// Asked to end (logging out, kill, Ctrl+C in a terminal): the program ends as when its last
// window closes, and cleans up the same way.
gboolean on_end_signal(gpointer application) {
  g_application_quit(G_APPLICATION(application));
  return G_SOURCE_CONTINUE;
}

void on_window_removed(GtkApplication* application, GtkWindow* window, gpointer session) {
  static_cast<DesktopSession*>(session)->forget(application, window);
}

// Without a session bus, or with an identifier that is no bus name, each start runs alone.
GObjectPtr<GtkApplication> register_application(const std::string& name) {
  if (g_application_id_is_valid(name.c_str()) == FALSE) {
    auto alone =
        GObjectPtr<GtkApplication>::adopt(gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE));
    g_application_register(G_APPLICATION(alone.get()), nullptr, nullptr);
    return alone;
  }
  auto application = GObjectPtr<GtkApplication>::adopt(
      gtk_application_new(name.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  if (g_application_register(G_APPLICATION(application.get()), nullptr, nullptr) != FALSE) {
    return application;
  }
  application = GObjectPtr<GtkApplication>::adopt(
      gtk_application_new(name.c_str(), G_APPLICATION_NON_UNIQUE));
  g_application_register(G_APPLICATION(application.get()), nullptr, nullptr);
  return application;
}

// The cache folder the plans give their web views (one for the whole program, named by its
// identifier), if any.
std::optional<std::string> profile_cache_folder(const std::vector<WindowPlan>& plans) {
  for (const WindowPlan& plan : plans) {
    if (plan.cache_folder) {
      return plan.cache_folder;
    }
  }
  return std::nullopt;
}

class GtkPlatform final : public Platform {
 public:
  RunError run(std::shared_ptr<App> app, std::vector<WindowPlan> plans) override {
    // First, before GTK or WebKit ask GLib for the cache folder.
    if (const auto folder = profile_cache_folder(plans)) {
      auto users = take_cache_base(*folder);
      if (!users) {
        return RunError{users.error()};
      }
      users_cache_home_ = std::move(users).value();
    }
    if (gtk_init_check(nullptr, nullptr) == FALSE) {
      return RunError{"GTK could not be initialised (no display?)"};
    }
    const auto application =
        register_application(single_instance_name(app->config().identity.identifier, plans));
    if (g_application_get_is_remote(G_APPLICATION(application.get())) != FALSE) {
      // Another instance runs: it opens the windows; this process ends here.
      std::exit(g_application_run(G_APPLICATION(application.get()), 0, nullptr));
    }
    auto session = DesktopSession::create(std::move(app), std::move(plans));
    if (!session) {
      return RunError{session.error()};
    }
    g_signal_connect(application.get(), "activate", signal_callback(&on_activate), session->get());
    g_signal_connect(application.get(), "window-removed", signal_callback(&on_window_removed),
                     session->get());
    for (const int end_signal : {SIGTERM, SIGINT, SIGHUP}) {
      g_unix_signal_add(end_signal, &on_end_signal, application.get());
    }
    // Held, so that the session, not GTK, decides when the program ends: when its last window
    // has closed.
    g_application_hold(G_APPLICATION(application.get()));
    const int status = g_application_run(G_APPLICATION(application.get()), 0, nullptr);
    const int exit_status = status != 0 ? status : (*session)->exit_status();
    // The session goes before the process ends, and with it what it left outside the process
    // (the navigation server's socket). Background workers may still be busy with hand-offs; they
    // are not waited for.
    g_signal_handlers_disconnect_by_data(application.get(), session->get());
    session->reset();
    std::exit(exit_status);
  }

  result::Status<OsError> open_with_default_handler(std::string_view uri) override {
    const std::string text(uri);
    const auto context = users_cache_home_ ? users_launch_context(*users_cache_home_)
                                           : GObjectPtr<GAppLaunchContext>();
    GErrorPtr error;
    if (g_app_info_launch_default_for_uri(text.c_str(), context.get(), error.out()) == FALSE) {
      return result::Failure{
          OsError{error ? error.get()->code : 0, error ? error.get()->message : "no handler"}};
    }
    return {};
  }

  std::optional<std::string> user_folder(UserFolder kind) const override {
    if (kind == UserFolder::cache) {
      return users_cache_folder();
    }
    const gchar* folder = g_get_user_data_dir();
    if (folder == nullptr || *folder == '\0') {
      return std::nullopt;
    }
    return folder;
  }

  std::string_view bridge_transport_script() const override { return webkit_transport_script(); }

  std::optional<RgbaImage> default_window_icon() const override { return decode_window_icon(); }

 private:
  // Set by run() before the loop, hence before any hand-off: the user's own cache setting, which
  // the programs started for the user get back.
  std::optional<UsersCacheHome> users_cache_home_;
};

}  // namespace
}  // namespace gtk

std::shared_ptr<Platform> make_native_platform() {
  return std::make_shared<gtk::GtkPlatform>();
}

}  // namespace shell
