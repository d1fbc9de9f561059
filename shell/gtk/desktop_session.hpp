// Everything one running program holds on Linux: its web contexts (one per profile, with the
// answers to permission requests kept there), the server its web processes ask about navigations,
// the desktop notifications, and its windows. Each
// activation of the application, the first one and those forwarded from later starts of the
// program, opens the configured windows anew.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main_window.hpp"
#include "navigation_server.hpp"
#include "page_permissions.hpp"
#include "shell/app.hpp"
#include "web_environment.hpp"
#include "window_life.hpp"
#include "window_plan.hpp"

namespace shell::gtk {

class DesktopSession {
 public:
  /// Sets up what every window needs; fails, with the reason, when that cannot be done.
  static result::Result<std::unique_ptr<DesktopSession>, std::string> create(
      std::shared_ptr<App> app, std::vector<WindowPlan> plans);

  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  /// Opens the configured windows, as parts of `application`.
  void open_windows(GtkApplication* application);
  /// Forgets a window the user closed; ends `application`'s loop when it was the last.
  void forget(GtkApplication* application, GtkWindow* window);
  /// The exit status the program ends with once the loop has ended.
  int exit_status() const { return exit_status_; }

 private:
  DesktopSession(std::shared_ptr<App> app, std::vector<WindowPlan> plans);

  /// A web context, the profile folders it was made for, and the answers kept in that profile.
  struct SharedContext {
    std::optional<std::string> data_folder;
    std::optional<std::string> cache_folder;
    GObjectPtr<WebKitWebContext> context;
    std::shared_ptr<PermissionStore> answers;
  };
  const SharedContext& context_for(const WindowPlan& plan);

  std::shared_ptr<App> app_;
  std::vector<WindowPlan> plans_;
  std::unique_ptr<NavigationServer> navigation_server_;
  WebExtensionSetup extension_;
  std::shared_ptr<DesktopNotifications> notifications_;
  // Windows with the same profile folders share one context: two contexts over the same storage
  // would each run a network process over the same files.
  std::vector<SharedContext> contexts_;
  std::vector<std::unique_ptr<MainWindow>> windows_;
  WindowSet window_set_;
  int exit_status_ = 0;
};

}  // namespace shell::gtk
